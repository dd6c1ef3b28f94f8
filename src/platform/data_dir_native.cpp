// The desktop's data directory is on disk: a write is kept once it returns.
#include "platform/data_dir.hpp"

namespace ob {

void data_dir_written() {}

const char* data_dir_journal_mode() { return "WAL"; }

}  // namespace ob
