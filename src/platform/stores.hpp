#pragma once
// The save stores (in memory for tests, SQLite on disk) and the data directory they live in.
#include "platform/store.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ob {

// In-memory store for tests; same semantics as SqliteStore.
class MemoryStore final : public SaveStore {
 public:
  int32_t get_int(std::string_view key) const override;
  std::string get_text(std::string_view key) const override;
  bool set_int(std::string_view key, int32_t value) override;
  bool set_text(std::string_view key, std::string_view value) override;
  bool delete_all() override;
  bool remove(std::string_view key) override;
  void begin_batch() override;
  bool end_batch() override;
  std::vector<Entry> entries() const override;

  // Lets tests of the game see how it copes with a store that refuses writes (disk full).
  void set_fail_writes(bool fail) { fail_writes_ = fail; }

 private:
  bool writable();

  using Values = std::map<std::string, std::variant<int32_t, std::string>, std::less<>>;
  Values values_;
  Values before_batch_;
  int batch_depth_ = 0;
  bool batch_failed_ = false;
  bool fail_writes_ = false;
};

// The store on disk: one SQLite file in WAL mode, one row per key, every set its own commit.
//
// Durability: synchronous=NORMAL. In WAL mode a committed set is in the WAL file before set
// returns, so it survives the process being killed; a power cut may lose the last few sets but
// never leaves a broken file. FULL would add an fsync to every set, which the game (writing a
// key per unit of resource moved) cannot afford.
//
// Space: the WAL is checkpointed every 4 MiB and cut back to 400 KiB after that; a write refused
// because the disk is full checkpoints and truncates it at once and is tried again.
//
// Reads go to the database every time (no cache), so what get returns is what is on disk, also
// when another connection wrote it. One connection per object; use it from one thread.
class SqliteStore final : public SaveStore {
 public:
  struct Options {
    int busy_timeout_ms = 200;  // how long a set waits for another program's lock
    std::string vfs;            // SQLite VFS name; empty for the default (tests inject faults)
    bool read_only = false;     // look only: never create, change or move a file
  };

  // Opens (creating if needed) the store file at `path`. A file proven not to be a store of ours
  // (not an SQLite file, another program's application id or schema, a failed integrity check)
  // is never used and never deleted: it is renamed aside to "<path>.corrupt-<UTC
  // YYYYmmddTHHMMSSZ>" (with "-N" added if that name is taken; its -wal and -shm companions move
  // along), one error line naming both paths is logged, and a fresh store is started at `path`.
  // Any other failure (unreadable file, full disk, a symbolic link where the store or a companion
  // should be, a lock held by another program) leaves every file as it is and returns null with
  // the reason in plain words in `error`. Links are never followed.
  static std::unique_ptr<SqliteStore> open(const std::filesystem::path& path, std::string* error = nullptr);
  static std::unique_ptr<SqliteStore> open(const std::filesystem::path& path, const Options& options,
                                           std::string* error = nullptr);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  int32_t get_int(std::string_view key) const override;
  std::string get_text(std::string_view key) const override;
  bool set_int(std::string_view key, int32_t value) override;
  bool set_text(std::string_view key, std::string_view value) override;
  bool delete_all() override;
  bool remove(std::string_view key) override;
  void begin_batch() override;
  bool end_batch() override;
  std::vector<Entry> entries() const override;

  // Identify our files (PRAGMA application_id / user_version).
  static constexpr int32_t kApplicationId = 0x4F726542;  // "OreB"
  static constexpr int32_t kSchemaVersion = 1;

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  // One write, kept so that a batch can be replayed after the WAL was truncated.
  struct Write {
    enum class Kind { set_int, set_text, delete_all, remove } kind;
    std::string key;
    int32_t int_value = 0;
    std::string text_value;
  };

  SqliteStore(std::filesystem::path path, sqlite3* db);
  bool prepare_statements(std::string* error);
  int execute(const Write& write);
  bool write(Write write);
  bool replay_batch_after_checkpoint(const Write* extra);
  void checkpoint_for_space();
  void note_write(int rc, const char* what);
  void note_read_failure(int rc) const;

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  Statement get_int_;
  Statement get_text_;
  Statement set_int_;
  Statement set_text_;
  Statement delete_all_;
  Statement remove_;
  Statement entries_;
  std::vector<Write> batch_;  // the open batch's writes so far
  int batch_depth_ = 0;
  bool batch_failed_ = false;
  bool write_failing_ = false;           // a failure was logged; stay quiet until a write works
  mutable bool read_failure_logged_ = false;
};

// One program at a time owns a data directory: an advisory lock on "<data dir>/orebase.lock",
// held while the object lives and dropped by the system when the process ends, however it ends.
class DataDirLock {
 public:
  // Null when another process holds the lock (`error` names it, `held_elsewhere` is set) or the
  // lock file cannot be made.
  static std::unique_ptr<DataDirLock> acquire(const std::filesystem::path& data_dir, std::string* error,
                                              bool* held_elsewhere = nullptr);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

// The data directory: $XDG_DATA_HOME/orebase if that is set to an absolute path, else
// ~/.local/share/orebase; created if needed. On failure the path is still returned and `error`
// says why it could not be created or cannot take files ("cannot write to DIR: permission denied").
std::filesystem::path default_data_dir(std::string* error = nullptr);
// --data-dir if given (non-empty; created if needed), else default_data_dir().
std::filesystem::path resolve_data_dir(const std::filesystem::path& data_dir_option, std::string* error = nullptr);
// The store file inside the data directory: "<data dir>/save.db".
std::filesystem::path store_path(const std::filesystem::path& data_dir);

}  // namespace ob
