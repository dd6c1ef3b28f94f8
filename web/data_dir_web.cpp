// The page's data directory is an IDBFS mount (web/data_dir.js): what the game writes is in
// memory until it is copied to IndexedDB, which this asks for after each write.
#include <emscripten/em_asm.h>

#include "platform/data_dir.hpp"

namespace ob {

void data_dir_written() {
  // The files and IndexedDB belong to the page's thread; the embedded tree writes on a worker.
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module['orebaseDataDir']) Module['orebaseDataDir'].written();
  });
}

const char* data_dir_journal_mode() { return "DELETE"; }

}  // namespace ob
