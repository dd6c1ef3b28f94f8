/*
 * Runs the GoogleTest cases with logs below warning hidden.
 */
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  spdlog::set_level(spdlog::level::warn);
  // Nonzero if a test fails.
  return RUN_ALL_TESTS();
}
