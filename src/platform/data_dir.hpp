#pragma once
// How the data directory's files are kept where the game runs. The desktop and the page each
// link their own definitions (data_dir_native.cpp; web/data_dir_web.cpp).

namespace ob {

// Called after a write has reached a file of the data directory: a committed change of the
// store, a replaced settings file, a change of the embedded tree. On the desktop the file is on
// disk already and this does nothing; in the page the folder lives in memory and this has it
// copied to the browser's storage (web/data_dir_web.cpp). Any thread; returns at once.
void data_dir_written();
// The journal of the data directory's SQLite files: "WAL" on the desktop. The page copies every
// changed file whole to the browser's storage after each write, and has no shared memory
// between connections, so there a rollback journal ("DELETE") keeps each copy to the one small
// database file.
const char* data_dir_journal_mode();

}  // namespace ob
