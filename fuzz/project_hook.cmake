# Included right after project() by the "fuzz" preset (CMAKE_PROJECT_INCLUDE). The fuzz targets
# need the logic library's sources, which the top level defines further down, so their file is
# read once the top level is done. (The path is expanded now: a deferred call's arguments would
# otherwise be expanded in the top level's scope.)
if(OREBASE_FUZZ)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL include [[${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt]])")
endif()
