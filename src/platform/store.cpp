#include "platform/stores.hpp"

#include "platform/data_dir.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <spdlog/spdlog.h>

namespace ob {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// MemoryStore

int32_t MemoryStore::get_int(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return 0;
  const int32_t* value = std::get_if<int32_t>(&found->second);
  return value ? *value : 0;
}

std::string MemoryStore::get_text(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return {};
  const std::string* value = std::get_if<std::string>(&found->second);
  return value ? *value : std::string();
}

bool MemoryStore::writable() {
  if (batch_depth_ > 0 && (batch_failed_ || fail_writes_)) {
    batch_failed_ = true;
    return false;
  }
  return !fail_writes_;
}

bool MemoryStore::set_int(std::string_view key, int32_t value) {
  if (!writable()) return false;
  values_.insert_or_assign(std::string(key), value);
  return true;
}

bool MemoryStore::set_text(std::string_view key, std::string_view value) {
  if (!writable()) return false;
  values_.insert_or_assign(std::string(key), std::string(value));
  return true;
}

bool MemoryStore::delete_all() {
  if (!writable()) return false;
  values_.clear();
  ++wipes_;
  return true;
}

bool MemoryStore::remove(std::string_view key) {
  if (!writable()) return false;
  if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
  return true;
}

void MemoryStore::begin_batch() {
  if (batch_depth_++ > 0) return;
  before_batch_ = values_;
  batch_failed_ = false;
}

bool MemoryStore::end_batch() {
  if (batch_depth_ == 0 || --batch_depth_ > 0) return !batch_failed_;
  if (batch_failed_) values_ = std::move(before_batch_);
  before_batch_.clear();
  return !batch_failed_;
}

std::vector<SaveStore::Entry> MemoryStore::entries() const {
  std::vector<Entry> result;
  result.reserve(values_.size());
  for (const auto& [key, value] : values_) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) {
      result.push_back({key, false, *number, {}});
    } else {
      result.push_back({key, true, 0, std::get<std::string>(value)});
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// SqliteStore

namespace {

// The schema text is compared verbatim with what an existing file holds.
constexpr const char* kSchemaSql =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, tval TEXT, "
    "CHECK ((ival IS NULL) <> (tval IS NULL))) WITHOUT ROWID";

constexpr std::array<const char*, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

fs::path with_suffix(const fs::path& path, const char* suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A string_view of an empty std::string may have a null data(); SQLite would bind that as NULL.
const char* text_or_empty(std::string_view text) { return text.data() ? text.data() : ""; }

int bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  return sqlite3_bind_text64(statement, index, text_or_empty(text), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (!bytes) return {};
  return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Stored values are never validated, but a number another program wrote outside 32 bits (or a
// non-integer in the integer column) has no meaning for the game: it reads as the default 0.
int32_t column_int32(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) return 0;
  const sqlite3_int64 value = sqlite3_column_int64(statement, column);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

// Resets a statement on every way out of a read or write, so no read transaction stays open.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// A system's message as part of a sentence: "permission denied".
std::string lowercase_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string plain_errno(int number) { return lowercase_first(std::strerror(number)); }

// Cheap look at the file before SQLite touches it, so a foreign file is never opened read-write
// (SQLite could roll back its hot journal and change its bytes). Empty string: looks like ours.
// `unreadable` is set when the file could not be read at all, which proves nothing about it.
std::string header_problem(const fs::path& path, bool* unreadable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *unreadable = true;
    return "cannot be read: " + plain_errno(errno);
  }
  std::array<unsigned char, 100> header{};
  size_t got = 0;
  while (got < header.size()) {
    const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      *unreadable = true;
      return "cannot be read: " + plain_errno(saved);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got == 0) return "empty file";
  if (got < header.size()) return "too short to be a database";
  if (std::memcmp(header.data(), "SQLite format 3", 16) != 0) return "not an SQLite database";
  const uint32_t application_id = (uint32_t{header[68]} << 24) | (uint32_t{header[69]} << 16) |
                                  (uint32_t{header[70]} << 8) | uint32_t{header[71]};
  if (application_id != static_cast<uint32_t>(SqliteStore::kApplicationId)) {
    return "SQLite database of another program (application_id " + std::to_string(application_id) + ")";
  }
  return {};
}

// What SQLite said, with the system's reason where it had one ("disk I/O error: No space left
// on device"), and in words a player can act on for the usual causes.
std::string sqlite_reason(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  const int system_errno = db ? sqlite3_system_errno(db) : 0;
  if (primary == SQLITE_FULL || system_errno == ENOSPC || rc == SQLITE_IOERR_SHMSIZE) return "the disk is full";
  if (system_errno == EACCES || system_errno == EPERM || primary == SQLITE_PERM) return "permission denied";
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (system_errno != 0) text += " (" + plain_errno(system_errno) + ")";
  return text;
}

// Failures about the machine (I/O, space, permissions, locks, memory) say nothing about the
// file, which must then stay where it is; the others come from what the file holds (damage, an
// unsupported format, a file shorter than its header says).
bool proves_not_ours(int rc) {
  if (rc == SQLITE_IOERR_SHORT_READ) return true;
  switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_ABORT:
      return false;
    default:
      return true;
  }
}

// Reasons can hold text from the file itself (integrity_check rows span lines, name tables):
// keep the log to one line and free of control characters.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

bool is_busy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs a statement that returns at most one row with one column; fills `value` from that row.
int query_single(sqlite3* db, const char* sql, std::string* value) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) {
    if (value) *value = column_text(raw, 0);
    rc = sqlite3_step(raw);
  }
  const int final_rc = sqlite3_finalize(raw);
  return rc == SQLITE_DONE ? SQLITE_OK : (final_rc != SQLITE_OK ? final_rc : rc);
}

bool is_full(int rc) { return (rc & 0xff) == SQLITE_FULL; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

enum class Verdict { ours, not_ours, busy, failed };

// Checks an open connection on an existing file. `reason` says what is wrong otherwise.
Verdict check_existing(sqlite3* db, std::string* reason) {
  auto sqlite_problem = [&](int rc) {
    *reason = sqlite_reason(db, rc);
    if (is_busy(rc)) return Verdict::busy;
    return proves_not_ours(rc) ? Verdict::not_ours : Verdict::failed;
  };
  std::string text;
  if (int rc = query_single(db, "PRAGMA application_id", &text); rc != SQLITE_OK) return sqlite_problem(rc);
  if (text != std::to_string(SqliteStore::kApplicationId)) {
    *reason = "application_id " + text + " is not ours";
    return Verdict::not_ours;
  }
  if (int rc = query_single(db, "PRAGMA user_version", &text); rc != SQLITE_OK) return sqlite_problem(rc);
  if (text != std::to_string(SqliteStore::kSchemaVersion)) {
    *reason = "unknown schema version " + text;
    return Verdict::not_ours;
  }

  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &raw, nullptr);
  if (rc != SQLITE_OK) return sqlite_problem(rc);
  int rows = 0;
  bool schema_matches = true;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    ++rows;
    schema_matches = schema_matches && column_text(raw, 0) == "table" && column_text(raw, 1) == "kv" &&
                     column_text(raw, 2) == "kv" && column_text(raw, 3) == kSchemaSql;
  }
  sqlite3_finalize(raw);
  if (rc != SQLITE_DONE) return sqlite_problem(rc);
  if (rows != 1 || !schema_matches) {
    *reason = "unexpected schema";
    return Verdict::not_ours;
  }

  // integrity_check returns one row "ok", or one row per problem found. It is used rather than
  // quick_check because it also finds keys out of order, which would make them unfindable; on a
  // store of the game's size it takes well under a millisecond.
  rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr);
  if (rc != SQLITE_OK) return sqlite_problem(rc);
  std::string first;
  rows = 0;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (rows++ == 0) first = column_text(raw, 0);
  }
  sqlite3_finalize(raw);
  if (rc != SQLITE_DONE) return sqlite_problem(rc);
  if (rows != 1 || first != "ok") {
    *reason = "integrity check failed: " + first;
    return Verdict::not_ours;
  }
  return Verdict::ours;
}

// The store's name as SQLite gets it: the folder's real path (links above the store are the
// player's to make, and SQLite's NOFOLLOW refuses a link anywhere in a name) and the file's own
// name, which open() has already checked is no link. Empty with `reason` when the folder cannot
// be reached.
fs::path real_store_name(const fs::path& path, std::string* reason) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) {
    *reason = "cannot reach the folder " + folder.string() + ": " + lowercase_first(ec.message());
    return {};
  }
  return real / path.filename();
}

sqlite3* open_connection(const fs::path& path, const SqliteStore::Options& options, std::string* reason,
                         int* rc_out) {
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_URI, and an absolute name: Debian's SQLite is built to read any name that
  // starts with "file:" as a URI, and a data directory of that name must stay a directory.
  // NOFOLLOW: the store is never reached through a symbolic link.
  const int flags = (options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
  const fs::path real = real_store_name(path, reason);
  if (real.empty()) {
    *rc_out = SQLITE_CANTOPEN;
    return nullptr;
  }
  const std::string name = real.string();
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, options.vfs.empty() ? nullptr : options.vfs.c_str());
  *rc_out = rc;
  if (rc != SQLITE_OK) {
    *reason = sqlite_reason(db, rc);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, options.busy_timeout_ms);
  // The file may come from anywhere: no schema-defined functions or triggers get to run, and
  // SQL cannot corrupt the file on purpose.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Until the file is known to be ours, closing must not checkpoint a foreign WAL into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

// Creates the schema in one rollback-journal transaction, so the main file holds either nothing
// or a complete empty store before WAL mode is switched on.
bool create_schema(sqlite3* db, std::string* reason) {
  const std::string sql = "BEGIN IMMEDIATE;"
                          "PRAGMA application_id = " + std::to_string(SqliteStore::kApplicationId) + ";"
                          "PRAGMA user_version = " + std::to_string(SqliteStore::kSchemaVersion) + ";" +
                          kSchemaSql + ";COMMIT;";
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    *reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// Renames `path` and its companions to "<path>.corrupt-<stamp>[-N]". Returns the new main path,
// or empty with `error` set.
fs::path move_aside(const fs::path& path, std::string* error) {
  const std::string base = path.string() + ".corrupt-" + utc_stamp();
  fs::path target;
  for (int counter = 0;; ++counter) {
    target = counter == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(counter));
    bool taken = exists_no_follow(target);
    for (const char* suffix : kCompanionSuffixes) taken = taken || exists_no_follow(with_suffix(target, suffix));
    if (!taken) break;
  }
  std::error_code ec;
  if (exists_no_follow(path)) {
    fs::rename(path, target, ec);
    if (ec) {
      *error = "cannot move " + path.string() + " aside to " + target.string() + ": " + ec.message();
      return {};
    }
  }
  // A stale WAL left next to a fresh file would be replayed into it, so companions must go too.
  for (const char* suffix : kCompanionSuffixes) {
    const fs::path companion = with_suffix(path, suffix);
    if (!exists_no_follow(companion)) continue;
    fs::rename(companion, with_suffix(target, suffix), ec);
    if (ec) {
      *error = "moved " + path.string() + " to " + target.string() + " but cannot move " + companion.string() +
               " along: " + ec.message();
      return {};
    }
  }
  return target;
}

// The steps of SqliteStore::open, in order. A step that returns a reason ends the open with it.

// The data folder is made on first use (never for a read-only look).
std::string make_parent_folder(const fs::path& path, const SqliteStore::Options& options) {
  std::error_code ec;
  if (!options.read_only && path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create directory " + path.parent_path().string() + ": " + ec.message();
  }
  return {};
}

// A link could lead SQLite out of the data directory (a dangling one makes it create its
// target there), and a linked companion would put another file's bytes into the store. None
// of it proves anything about the store, so nothing is moved: the player is told instead.
std::string refuse_links(const fs::path& path, const fs::file_status& status) {
  if (fs::is_symlink(status)) return path.string() + " is a symbolic link; the game does not follow links";
  std::error_code ec;
  for (const char* suffix : kCompanionSuffixes) {
    const fs::path companion = with_suffix(path, suffix);
    const fs::file_status companion_status = fs::symlink_status(companion, ec);
    if (fs::is_symlink(companion_status)) return companion.string() + " is a symbolic link; the game does not follow links";
    if (fs::exists(companion_status) && !fs::is_regular_file(companion_status)) {
      return companion.string() + " is not a plain file";
    }
  }
  return {};
}

// What is at the store's path before anything is changed.
struct Found {
  sqlite3* db = nullptr;  // a connection to a file that is ours
  std::string not_ours;   // non-empty: the file at the path is proven not ours and moves aside
  std::optional<std::string> failure;  // the store cannot be used, and nothing is touched
};

// An existing file: ours (connected and checked), proven not ours, or unusable as it is (locked,
// unreadable), which leaves it where it is.
Found inspect_existing(const fs::path& path, const fs::file_status& status, const SqliteStore::Options& options) {
  Found found;
  if (!fs::is_regular_file(status)) {
    found.not_ours = "not a regular file";
    return found;
  }
  bool unreadable = false;
  found.not_ours = header_problem(path, &unreadable);
  if (unreadable) return {nullptr, {}, found.not_ours};
  if (!found.not_ours.empty()) return found;

  std::string problem;
  int rc = SQLITE_OK;
  sqlite3* db = open_connection(path, options, &problem, &rc);
  if (!db && is_busy(rc)) return {nullptr, {}, "locked by another program: " + problem};
  if (!db && !proves_not_ours(rc)) return {nullptr, {}, problem.empty() ? "cannot be opened" : problem};
  if (!db) return {nullptr, problem.empty() ? "cannot be opened" : problem, {}};

  std::string reason;
  const Verdict verdict = check_existing(db, &reason);
  if (verdict == Verdict::ours) return {db, {}, {}};
  sqlite3_close(db);
  if (verdict == Verdict::busy) return {nullptr, {}, "locked by another program: " + reason};
  if (verdict == Verdict::failed) return {nullptr, {}, reason};
  return {nullptr, reason, {}};
}

Found inspect(const fs::path& path, const fs::file_status& status, const SqliteStore::Options& options) {
  if (fs::exists(status)) return inspect_existing(path, status, options);
  Found found;
  bool orphans = false;
  for (const char* suffix : kCompanionSuffixes) orphans = orphans || exists_no_follow(with_suffix(path, suffix));
  if (orphans) found.not_ours = "journal files without their database";
  return found;
}

// A fresh store in place of nothing, or of what was proven not ours (moved aside first, so the
// player can still look at it). Returns the connection, or null with `reason`.
sqlite3* start_fresh(const fs::path& path, const SqliteStore::Options& options, const std::string& not_ours,
                     std::string* reason) {
  if (!not_ours.empty()) {
    std::string move_error;
    const fs::path moved = move_aside(path, &move_error);
    if (moved.empty()) {
      *reason = not_ours + "; " + move_error;
      return nullptr;
    }
    spdlog::error("Save store {} is unusable ({}); moved it to {} and started a fresh store", path.string(),
                  one_line(not_ours), moved.string());
  }
  int rc = SQLITE_OK;
  sqlite3* db = open_connection(path, options, reason, &rc);
  if (!db) {
    *reason = "cannot create: " + *reason;
    return nullptr;
  }
  if (!create_schema(db, reason)) {
    sqlite3_close(db);
    *reason = "cannot create: " + *reason;
    return nullptr;
  }
  return db;
}

// The journal and sync settings of a store the game writes to.
void tune_for_writing(sqlite3* db, const fs::path& path) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  std::string mode;
  const std::string journal = data_dir_journal_mode();
  const int mode_rc = query_single(db, ("PRAGMA journal_mode = " + journal).c_str(), &mode);
  if (mode_rc != SQLITE_OK || !equal_ignoring_case(mode, journal)) {
    spdlog::warn("Save store {} runs without {} journal ({}): {}", path.string(), journal, mode, sqlite3_errmsg(db));
  }
  query_single(db, "PRAGMA synchronous = NORMAL", nullptr);
  // The log is checkpointed every 1000 pages (4 MiB, SQLite's own default: a checkpoint syncs
  // twice, so doing it ten times as often made a set cost twice what SQLite's does) and cut
  // back to 400 KiB after each one. A small disk is kept by write(): a set refused for space
  // checkpoints and truncates the log at once and is tried again.
  query_single(db, "PRAGMA wal_autocheckpoint = 1000", nullptr);
  query_single(db, "PRAGMA journal_size_limit = 409600", nullptr);
  if (sqlite3_db_readonly(db, "main") == 1) {
    spdlog::warn("Save store {} is read-only; progress will not be saved", path.string());
  }
}

}  // namespace

void SqliteStore::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteStore::SqliteStore(fs::path path, sqlite3* db) : path_(std::move(path)), db_(db) {}

SqliteStore::~SqliteStore() {
  get_int_.reset();
  get_text_.reset();
  set_int_.reset();
  set_text_.reset();
  delete_all_.reset();
  remove_.reset();
  entries_.reset();
  sqlite3_close(db_);
}

std::unique_ptr<SqliteStore> SqliteStore::open(const fs::path& path, std::string* error) {
  return open(path, Options{}, error);
}

std::unique_ptr<SqliteStore> SqliteStore::open(const fs::path& path, const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<SqliteStore> {
    spdlog::error("Save store {} cannot be used: {}", path.string(), one_line(why));
    if (error) *error = why;
    return nullptr;
  };
  if (std::string why = make_parent_folder(path, options); !why.empty()) return fail(why);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (std::string why = refuse_links(path, status); !why.empty()) return fail(why);

  Found found = inspect(path, status, options);
  if (found.failure) return fail(*found.failure);
  sqlite3* db = found.db;
  if (options.read_only) {
    if (!found.not_ours.empty()) return fail(found.not_ours);
    if (!db) return fail("there is no save yet");
  }
  if (!db) {
    std::string reason;
    db = start_fresh(path, options, found.not_ours, &reason);
    if (!db) return fail(reason);
  }
  if (!options.read_only) tune_for_writing(db, path);

  std::unique_ptr<SqliteStore> store(new SqliteStore(path, db));
  std::string reason;
  if (!store->prepare_statements(&reason)) return fail(reason);
  // A new store, or a damaged one moved aside.
  if (!options.read_only) data_dir_written();
  return store;
}

bool SqliteStore::prepare_statements(std::string* error) {
  auto prepare = [&](const char* sql, Statement& out) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
      *error = std::string("cannot prepare statement: ") + sqlite3_errmsg(db_);
      return false;
    }
    out.reset(raw);
    return true;
  };
  // A row that another program gave both kinds reads as its text everywhere, as entries() lists it.
  return prepare("SELECT ival FROM kv WHERE key = ?1 AND tval IS NULL", get_int_) &&
         prepare("SELECT tval FROM kv WHERE key = ?1", get_text_) &&
         prepare("INSERT INTO kv(key, ival, tval) VALUES (?1, ?2, NULL) "
                 "ON CONFLICT(key) DO UPDATE SET ival = excluded.ival, tval = NULL",
                 set_int_) &&
         prepare("INSERT INTO kv(key, ival, tval) VALUES (?1, NULL, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET ival = NULL, tval = excluded.tval",
                 set_text_) &&
         prepare("DELETE FROM kv", delete_all_) && prepare("DELETE FROM kv WHERE key = ?1", remove_) &&
         prepare("SELECT key, ival, tval FROM kv ORDER BY key", entries_);
}

void SqliteStore::note_read_failure(int rc) const {
  if (read_failure_logged_) return;
  read_failure_logged_ = true;
  spdlog::error("Save store {}: read failed, using defaults: {}", path_.string(), sqlite3_errstr(rc));
}

int32_t SqliteStore::get_int(std::string_view key) const {
  sqlite3_stmt* statement = get_int_.get();
  ResetOnExit reset{statement};
  if (int rc = bind_text(statement, 1, key); rc != SQLITE_OK) {
    note_read_failure(rc);
    return 0;
  }
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return column_int32(statement, 0);
  if (rc != SQLITE_DONE) note_read_failure(rc);
  return 0;
}

std::string SqliteStore::get_text(std::string_view key) const {
  sqlite3_stmt* statement = get_text_.get();
  ResetOnExit reset{statement};
  if (int rc = bind_text(statement, 1, key); rc != SQLITE_OK) {
    note_read_failure(rc);
    return {};
  }
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return column_text(statement, 0);
  if (rc != SQLITE_DONE) note_read_failure(rc);
  return {};
}

int SqliteStore::execute(const Write& write) {
  sqlite3_stmt* statement = nullptr;
  int rc = SQLITE_OK;
  switch (write.kind) {
    case Write::Kind::set_int:
      statement = set_int_.get();
      rc = bind_text(statement, 1, write.key);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 2, write.int_value);
      break;
    case Write::Kind::set_text:
      statement = set_text_.get();
      rc = bind_text(statement, 1, write.key);
      if (rc == SQLITE_OK) rc = bind_text(statement, 2, write.text_value);
      break;
    case Write::Kind::delete_all:
      statement = delete_all_.get();
      break;
    case Write::Kind::remove:
      statement = remove_.get();
      rc = bind_text(statement, 1, write.key);
      break;
  }
  ResetOnExit reset{statement};
  if (rc != SQLITE_OK) return rc;
  return sqlite3_step(statement);
}

// The log may have used up the disk: copy it into the store and cut it to nothing, which gives
// its space back.
void SqliteStore::checkpoint_for_space() {
  sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

// After a failure for space inside a batch: drop what the transaction holds, free the log's
// space, and write the batch (and `extra`) again in a new transaction.
bool SqliteStore::replay_batch_after_checkpoint(const Write* extra) {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  checkpoint_for_space();
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  for (const Write& w : batch_) {
    if (execute(w) != SQLITE_DONE) return false;
  }
  return !extra || execute(*extra) == SQLITE_DONE;
}

void SqliteStore::note_write(int rc, const char* what) {
  if (rc == SQLITE_DONE || rc == SQLITE_OK) {
    if (write_failing_) {
      write_failing_ = false;
      spdlog::info("Save store {}: writes work again", path_.string());
    }
    return;
  }
  if (!write_failing_) {
    write_failing_ = true;
    spdlog::error("Save store {}: {} failed, progress is not being saved: {}", path_.string(), what,
                  sqlite_reason(db_, rc));
  }
}

bool SqliteStore::write(Write w) {
  const char* what = w.kind == Write::Kind::delete_all ? "deleting all keys" : "writing a key";
  if (batch_depth_ == 0) {
    int rc = execute(w);
    if (is_full(rc)) {
      checkpoint_for_space();
      rc = execute(w);
    }
    // An error inside autocommit rolls the statement back; make sure no transaction lingers.
    if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    note_write(rc, what);
    if (rc == SQLITE_DONE) data_dir_written();
    return rc == SQLITE_DONE;
  }
  if (batch_failed_) return false;
  int rc = SQLITE_OK;
  if (sqlite3_get_autocommit(db_)) rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = execute(w);
  if (rc != SQLITE_DONE && is_full(rc) && replay_batch_after_checkpoint(&w)) rc = SQLITE_DONE;
  if (rc != SQLITE_DONE) {
    // All or nothing: the batch's earlier writes go too.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    batch_failed_ = true;
    batch_.clear();
    note_write(rc, what);
    return false;
  }
  batch_.push_back(std::move(w));
  return true;
}

void SqliteStore::begin_batch() {
  if (batch_depth_++ > 0) return;
  batch_.clear();
  batch_failed_ = false;
}

bool SqliteStore::end_batch() {
  if (batch_depth_ == 0 || --batch_depth_ > 0) return !batch_failed_;
  const bool had_writes = !batch_.empty();
  bool kept = !batch_failed_;
  if (kept && had_writes) {
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && is_full(rc) && replay_batch_after_checkpoint(nullptr)) {
      rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      kept = false;
    }
    note_write(rc, "saving an action");
    if (kept) data_dir_written();
  }
  batch_.clear();
  batch_failed_ = false;
  return kept;
}

bool SqliteStore::set_int(std::string_view key, int32_t value) {
  return write({Write::Kind::set_int, std::string(key), value, {}});
}

bool SqliteStore::set_text(std::string_view key, std::string_view value) {
  return write({Write::Kind::set_text, std::string(key), 0, std::string(value)});
}

bool SqliteStore::delete_all() {
  if (!write({Write::Kind::delete_all, {}, 0, {}})) return false;
  ++wipes_;
  return true;
}

bool SqliteStore::remove(std::string_view key) { return write({Write::Kind::remove, std::string(key), 0, {}}); }

std::vector<SaveStore::Entry> SqliteStore::entries() const {
  std::vector<Entry> result;
  sqlite3_stmt* statement = entries_.get();
  ResetOnExit reset{statement};
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    Entry entry{column_text(statement, 0), sqlite3_column_type(statement, 2) != SQLITE_NULL, 0, {}};
    if (entry.is_text) {
      entry.text_value = column_text(statement, 2);
    } else {
      entry.int_value = column_int32(statement, 1);
    }
    result.push_back(std::move(entry));
  }
  if (rc != SQLITE_DONE) note_read_failure(rc);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Locations

namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

// The save and its journal are created next to each other, so the folder itself must take a
// new file; asking is the only sure way (root passes permission checks that sysfs or a
// read-only mount still refuse). SQLite would only say "unable to open database file".
bool directory_takes_files(const fs::path& dir, std::string* error) {
  const fs::path probe = dir / (".orebase-write-check-" + std::to_string(getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int saved = errno;
    if (error) *error = "cannot write to " + dir.string() + ": " + plain_errno(saved);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool ensure_directory(const fs::path& dir, std::string* error) {
  std::error_code ec;
  // A link is followed (the player's folders are theirs to arrange); one that leads nowhere, or to
  // something that is no folder, is said as such rather than as a failed creation.
  const fs::file_status own = fs::symlink_status(dir, ec);
  if (fs::is_symlink(own)) {
    const fs::file_status target = fs::status(dir, ec);
    if (!fs::exists(target) || !fs::is_directory(target)) {
      std::error_code read_ec;
      const fs::path to = fs::read_symlink(dir, read_ec);
      if (error)
        *error = "data directory " + dir.string() + " is a link to " + to.string() +
                 (fs::exists(target) ? ", which is not a folder" : ", which does not exist");
      return false;
    }
  } else if (fs::exists(own) && !fs::is_directory(own)) {
    if (error) *error = "data directory " + dir.string() + " is not a folder";
    return false;
  }
  ec.clear();
  if (!fs::is_directory(dir, ec)) fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    std::string why = ec ? ": " + lowercase_first(ec.message()) : std::string();
    // A link above it that leads nowhere is the likely cause; name it.
    for (fs::path up = dir.parent_path(); !up.empty() && up != up.parent_path(); up = up.parent_path()) {
      std::error_code up_ec;
      if (fs::is_symlink(fs::symlink_status(up, up_ec)) && !fs::exists(fs::status(up, up_ec))) {
        why = ": " + up.string() + " is a link to " + fs::read_symlink(up, up_ec).string() + ", which does not exist";
        break;
      }
    }
    if (error) *error = "cannot create data directory " + dir.string() + why;
    return false;
  }
  return directory_takes_files(dir, error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The data directory's lock

namespace {

std::string read_all(int fd) {
  std::string text;
  char chunk[512];
  ssize_t n;
  if (lseek(fd, 0, SEEK_SET) < 0) return text;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() < 4096) text.append(chunk, static_cast<size_t>(n));
  return text;
}

// "orebase drive --scene demo": this process's command line, for the holder's description.
std::string own_command_line() {
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "orebase";
  std::string text = read_all(fd);
  ::close(fd);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  if (text.size() > 200) text.resize(200);
  return text;
}

}  // namespace

std::unique_ptr<DataDirLock> DataDirLock::acquire(const fs::path& data_dir, std::string* error,
                                                  bool* held_elsewhere) {
  if (held_elsewhere) *held_elsewhere = false;
  const fs::path path = data_dir / "orebase.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) {
      *error = "cannot write to " + data_dir.string() + ": " +
               (errno == ELOOP ? std::string("orebase.lock is a symbolic link") : plain_errno(errno));
    }
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    if (saved == EWOULDBLOCK) {
      // The holder writes its name just after it takes the lock; give it a moment.
      std::string holder;
      for (int attempt = 0; attempt < 50; ++attempt) {
        holder = read_all(fd);
        if (holder.find('\n') != std::string::npos) break;
        usleep(10000);
      }
      ::close(fd);
      if (held_elsewhere) *held_elsewhere = true;
      if (const auto nl = holder.find('\n'); nl != std::string::npos) holder.resize(nl);
      for (char& c : holder) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      }
      if (error) {
        *error = data_dir.string() + " is in use by another copy of the game (" +
                 (holder.empty() ? std::string("a process that has just started") : holder) + "); close it first";
      }
      return nullptr;
    }
    ::close(fd);
    if (error) *error = "cannot lock " + path.string() + ": " + plain_errno(saved);
    return nullptr;
  }
  const std::string holder = "process " + std::to_string(getpid()) + ": " + own_command_line() + "\n";
  if (::ftruncate(fd, 0) == 0) {
    (void)!::pwrite(fd, holder.data(), holder.size(), 0);
  }
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() { ::close(fd_); }

fs::path default_data_dir(std::string* error) {
  fs::path dir;
  // The XDG rules say a relative value is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    dir = fs::path(xdg) / "orebase";
  } else if (fs::path home = home_dir(); !home.empty()) {
    dir = home / ".local" / "share" / "orebase";
  } else {
    if (error) *error = "no home directory to keep the data in; use --data-dir";
    return {};
  }
  ensure_directory(dir, error);
  return dir;
}

fs::path resolve_data_dir(const fs::path& data_dir_option, std::string* error) {
  if (data_dir_option.empty()) return default_data_dir(error);
  ensure_directory(data_dir_option, error);
  return data_dir_option;
}

fs::path store_path(const fs::path& data_dir) { return data_dir / "save.db"; }

}  // namespace ob
