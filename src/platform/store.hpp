#pragma once
// The game's persistent key-value store: 32-bit integers and texts under text keys.
//
// The game treats the store as a write-through mirror: owners keep their values in memory, read
// them once and write the full new value after every change. Nothing here throws; a failed write
// is reported by the return value and the game keeps playing.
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

class SaveStore {
 public:
  virtual ~SaveStore() = default;
  virtual int32_t get_int(std::string_view key) const = 0;       // 0 when absent or holding a text
  virtual std::string get_text(std::string_view key) const = 0;  // "" when absent or holding an int
  // false when the write did not reach the store; the previous value then stays.
  virtual bool set_int(std::string_view key, int32_t value) = 0;
  virtual bool set_text(std::string_view key, std::string_view value) = 0;
  virtual bool delete_all() = 0;
  // Removes one key (the engine's own bookkeeping keys; the game itself only deletes all). An
  // absent key is removed already.
  virtual bool remove(std::string_view key) = 0;
  // How many delete_all calls have emptied the store through this object, so that a service
  // that keeps keys of its own can see that a reset dropped them.
  std::uint64_t wipes() const { return wipes_; }

  // Groups the writes of one game action (a purchase, a shipment, a reset) into one commit, so
  // that after a crash either all of them or none are in the store. Batches nest; the outermost
  // one commits. Between begin and end, sets still return whether they will be kept: once one
  // fails, the whole batch is dropped and later sets in it fail too. Use SaveBatch.
  virtual void begin_batch() = 0;
  virtual bool end_batch() = 0;  // false when the batch's writes are not in the store

  // For tools and the driver: every key with its kind and value, sorted by key (bytewise).
  struct Entry {
    std::string key;
    bool is_text;
    int32_t int_value;
    std::string text_value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  virtual std::vector<Entry> entries() const = 0;

 protected:
  std::uint64_t wipes_ = 0;
};

// The writes made while it lives commit together (see SaveStore::begin_batch).
class SaveBatch {
 public:
  explicit SaveBatch(SaveStore& store) : store_(store) { store_.begin_batch(); }
  ~SaveBatch() {
    if (!ended_) store_.end_batch();
  }
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
  bool commit() {
    ended_ = true;
    return store_.end_batch();
  }

 private:
  SaveStore& store_;
  bool ended_ = false;
};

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
// Space: the WAL is checkpointed every few hundred KiB and truncated after that; a write refused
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
