#include "platform/stores.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/faulty_disk.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace ob {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Small helpers

using test::TempDir;

// A file that cannot be opened reads as an empty string, the same as an empty file. Where the
// difference matters, callers test for existence as well.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The standard fixes the output of mt19937 for a given seed, so the same seed gives the same bytes
// on each run and a failure can be repeated.
std::string random_bytes(size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(engine() & 0xff);
  return bytes;
}

// Every file and directory under `dir`, relative path -> contents ("<dir>" for directories).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> result;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(item.path(), dir).string();
    // Directories are listed too, so an empty one still counts in a comparison. A link to a file
    // is recorded with the bytes of its target.
    result[relative] = item.is_directory() ? "<dir>" : read_file(item.path());
  }
  return result;
}

// The moved-aside names in `dir` ("save.db.corrupt-<stamp>[-N]"), also when only a companion
// file (-wal, -shm, -journal) was moved.
std::vector<fs::path> corrupt_copies(const fs::path& dir) {
  static const std::regex pattern(R"((save\.db\.corrupt-\d{8}T\d{6}Z(-\d+)?)(-wal|-shm|-journal)?)");
  std::set<fs::path> result;
  for (const auto& item : fs::directory_iterator(dir)) {
    std::smatch match;
    const std::string name = item.path().filename().string();
    // Group 1 is the name without a companion suffix, so the database and its log merge into one
    // set entry: save.db.corrupt-<stamp>-1-wal yields save.db.corrupt-<stamp>-1. A test can
    // therefore take the size of the result as the number of times something was moved aside.
    if (std::regex_match(name, match, pattern)) result.insert(dir / match[1].str());
  }
  return {result.begin(), result.end()};
}

// A plain connection, as another program (or a second process) would have.
class RawDb {
 public:
  explicit RawDb(const fs::path& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // SQLite normally hands out a connection even when opening fails, which is why the message
      // can be read from it here and why the destructor closes it in either case.
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // A failed ASSERT leaves this method only, not the calling test, which goes on after recording
  // the failure.
  void must_exec(const std::string& sql) { ASSERT_EQ(exec(sql), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_); }
  // Returns the first column of the first row as text. The markers keep apart a failed or empty
  // query ("<error>") and a NULL value ("<null>"), so neither passes for an empty string.
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // The length is asked for after the text, because column_text may convert the value and the
      // byte count must belong to the converted form. Using it also keeps embedded zero bytes.
      value = text ? std::string(text, sqlite3_column_bytes(statement, 0)) : "<null>";
    }
    // Must run on each path: sqlite3_close refuses to close a connection that still has an open
    // statement.
    sqlite3_finalize(statement);
    return value;
  }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

using test::LogCapture;

SqliteStore::Options quick_options() {
  SqliteStore::Options options;
  options.busy_timeout_ms = 20;  // lock tests would otherwise wait the full default
  return options;
}

std::unique_ptr<SqliteStore> open_store(const fs::path& path, std::string* error = nullptr) {
  return SqliteStore::open(path, quick_options(), error);
}

// ---------------------------------------------------------------------------------------------
// Behaviour shared by every SaveStore: the same tests run on MemoryStore and SqliteStore.

struct MemoryBackend {
  MemoryStore store;
  SaveStore& get() { return store; }
  void break_writes() { store.set_fail_writes(true); }
  void restore_writes() { store.set_fail_writes(false); }
};

// Writes fail because another program holds the write lock; reads still work (WAL).
struct SqliteBackend {
  // The order of the members matters. They are destroyed from last to first, so the lock and the
  // store are closed before the directory goes away.
  TempDir dir;
  std::unique_ptr<SqliteStore> store = open_store(store_path(dir.path()));
  std::unique_ptr<RawDb> locker;
  SaveStore& get() { return *store; }
  void break_writes() {
    // A second connection takes the write lock and holds it until restore_writes. The store's own
    // writes then give up after the 20 ms busy timeout of quick_options, while in WAL mode its
    // reads go on.
    locker = std::make_unique<RawDb>(store->path());
    locker->must_exec("BEGIN EXCLUSIVE");
  }
  void restore_writes() {
    locker->must_exec("ROLLBACK");
    locker.reset();
  }
};

// Typed fixture: a test written once runs for both backends, with a new backend, and so an empty
// store, each time.
template <class Backend>
class SaveStoreBehaviour : public testing::Test {
 protected:
  Backend backend;
  SaveStore& store() { return backend.get(); }
};

using Backends = testing::Types<MemoryBackend, SqliteBackend>;
// Gives the typed tests readable suffixes in the test output in place of type numbers.
class BackendNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryBackend> ? "Memory" : "Sqlite";
  }
};
TYPED_TEST_SUITE(SaveStoreBehaviour, Backends, BackendNames);

using Value = std::variant<int32_t, std::string>;

// Builds what entries() should return from a plain map. std::string compares its characters as
// unsigned bytes, so the map's order is the bytewise order asked of the store, with "\x7f" before
// "\xc3". The field for the other kind stays at its default: 0 for a text, empty for a number.
std::vector<SaveStore::Entry> expected_entries(const std::map<std::string, Value>& model) {
  std::vector<SaveStore::Entry> result;
  for (const auto& [key, value] : model) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) {
      result.push_back({key, false, *number, {}});
    } else {
      result.push_back({key, true, 0, std::get<std::string>(value)});
    }
  }
  return result;
}

TYPED_TEST(SaveStoreBehaviour, AbsentKeysReadAsDefaults) {
  // The this-> is required, since the base class depends on the type parameter and its members are
  // not found by plain name.
  SaveStore& store = this->store();
  for (const char* key : {"D_Barrel_S0", "UserName", "", "58"}) {
    EXPECT_EQ(store.get_int(key), 0) << key;
    EXPECT_EQ(store.get_text(key), "") << key;
  }
  // Reads alone cannot tell an absent key from a stored 0 or empty text, so the entry list has to
  // show that reading created no rows.
  EXPECT_TRUE(store.entries().empty());
}

TYPED_TEST(SaveStoreBehaviour, ValuesRoundTripAndEntriesAreSortedBytewise) {
  SaveStore& store = this->store();
  const std::string long_key(10000, 'k');
  // 1,048,576 bytes that include zeros and invalid UTF-8, so the store has to go by length and may
  // not stop at a zero byte or reject the encoding.
  const std::string big_text = random_bytes(1 << 20, 7);
  std::string utf8_big;
  for (int i = 0; i < 20000; ++i) utf8_big += "日本";
  // Besides the extremes of int32, the keys hold quotes, SQL text, bytes above 0x7f, nothing at
  // all and 10,000 characters. Keys pasted into a statement instead of bound would break on some
  // of them.
  const std::vector<std::pair<std::string, Value>> writes = {
      {"D_Barrel_S0", 0},
      {"D_Barrel_S1", -1},
      {"Money0", std::numeric_limits<int32_t>::max()},
      {"Energy0", std::numeric_limits<int32_t>::min()},
      {"58", 777},
      {"", 5},
      {"'; DROP TABLE kv; --", 1},
      {"a\"b'c", std::string("it's \"quoted\" ; -- ?1")},
      {"UserName", std::string("")},
      {"Key", std::string("line\nbreak\ttab")},
      {"\xc3\xa9t\xc3\xa9", std::string("\xc3\xa9")},
      {"B", 2},
      {"a", 3},
      {"\x7f", 4},
      {long_key, utf8_big},
      {"bytes", big_text},
      {"D_Barrel_S0", 42},  // overwrite keeps one row
  };
  std::map<std::string, Value> model;
  for (const auto& [key, value] : writes) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) {
      ASSERT_TRUE(store.set_int(key, *number)) << key;
    } else {
      ASSERT_TRUE(store.set_text(key, std::get<std::string>(value))) << key;
    }
    // A later write replaces the earlier one, so the model ends with 42 for D_Barrel_S0 and the
    // store must show one row for it.
    model[key] = value;
  }
  for (const auto& [key, value] : model) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) {
      EXPECT_EQ(store.get_int(key), *number) << key;
      EXPECT_EQ(store.get_text(key), "") << key;
    } else {
      // Shortened for the failure message, as one of the keys is 10,000 characters long.
      EXPECT_EQ(store.get_text(key), std::get<std::string>(value)) << key.substr(0, 20);
      EXPECT_EQ(store.get_int(key), 0) << key.substr(0, 20);
    }
  }
  EXPECT_EQ(store.entries(), expected_entries(model));
}

TYPED_TEST(SaveStoreBehaviour, KeyHoldsOneKindAtATime) {
  SaveStore& store = this->store();
  ASSERT_TRUE(store.set_text("k", "nick"));
  ASSERT_TRUE(store.set_int("k", 9));
  EXPECT_EQ(store.get_int("k"), 9);
  // The number replaced the text as a whole. A row that kept the old "nick" beside it would show
  // here or in the entry list.
  EXPECT_EQ(store.get_text("k"), "");
  EXPECT_EQ(store.entries(), (std::vector<SaveStore::Entry>{{"k", false, 9, ""}}));

  ASSERT_TRUE(store.set_text("k", ""));
  EXPECT_EQ(store.get_int("k"), 0);
  EXPECT_EQ(store.get_text("k"), "");
  // Setting an empty text is not a delete: the key stays listed, with is_text true, though both
  // reads give defaults.
  EXPECT_EQ(store.entries(), (std::vector<SaveStore::Entry>{{"k", true, 0, ""}}));
}

// An empty string_view may carry a null pointer; it is still the empty key and the empty text.
TYPED_TEST(SaveStoreBehaviour, EmptyViewsAreTheEmptyKeyAndText) {
  SaveStore& store = this->store();
  // SQLite stores NULL when a text is bound through a null pointer, so a view passed on unchanged
  // would not become the empty string expected here.
  ASSERT_TRUE(store.set_text(std::string_view(), std::string_view()));
  EXPECT_EQ(store.entries(), (std::vector<SaveStore::Entry>{{"", true, 0, ""}}));
  ASSERT_TRUE(store.set_int(std::string_view(), 4));
  EXPECT_EQ(store.get_int(""), 4);
  EXPECT_EQ(store.get_int(std::string_view()), 4);
}

TYPED_TEST(SaveStoreBehaviour, DeleteAllEmptiesTheStoreAndItStaysUsable) {
  SaveStore& store = this->store();
  ASSERT_TRUE(store.set_int("Global_Level_0", 777));
  ASSERT_TRUE(store.set_text("UserName", "Ann"));
  ASSERT_TRUE(store.delete_all());
  EXPECT_EQ(store.get_int("Global_Level_0"), 0);
  EXPECT_EQ(store.get_text("UserName"), "");
  EXPECT_TRUE(store.entries().empty());
  EXPECT_TRUE(store.delete_all());  // on an empty store too

  ASSERT_TRUE(store.set_int("Global_Level_0", 1));
  EXPECT_EQ(store.get_int("Global_Level_0"), 1);
}

TYPED_TEST(SaveStoreBehaviour, RefusedWritesKeepThePreviousValues) {
  SaveStore& store = this->store();
  ASSERT_TRUE(store.set_int("Money0", 5));
  ASSERT_TRUE(store.set_text("UserName", "Ann"));
  const auto before = store.entries();

  this->backend.break_writes();
  // The refused calls cover an overwrite, a new key, a text, a change of kind and a full delete,
  // since they can take different paths in a store. None may leave a trace in the values or in the
  // list.
  EXPECT_FALSE(store.set_int("Money0", 6));
  EXPECT_FALSE(store.set_int("New", 1));
  EXPECT_FALSE(store.set_text("UserName", "Bob"));
  EXPECT_FALSE(store.set_int("UserName", 3));
  EXPECT_FALSE(store.delete_all());
  EXPECT_EQ(store.get_int("Money0"), 5);
  EXPECT_EQ(store.get_int("New"), 0);
  EXPECT_EQ(store.get_text("UserName"), "Ann");
  EXPECT_EQ(store.entries(), before);

  this->backend.restore_writes();
  // The same store object has to recover once the cause is gone, without being opened again.
  EXPECT_TRUE(store.set_int("Money0", 7));
  EXPECT_EQ(store.get_int("Money0"), 7);
}

// ---------------------------------------------------------------------------------------------
// The file on disk

TEST(SqliteStore, FreshFileIsAWalStoreOfOursInANewDirectory) {
  TempDir dir;
  // Neither a nor b exists yet, so opening has to create the whole chain of directories.
  const fs::path path = store_path(dir.path() / "a" / "b");
  LogCapture log;
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->path(), path);
  ASSERT_TRUE(store->set_int("x", 1));

  // Opened while the store is still in use. The values are read from the file by a separate
  // connection, so they do not rest on what the store says about itself.
  RawDb raw(path);
  EXPECT_EQ(raw.scalar("PRAGMA application_id"), std::to_string(SqliteStore::kApplicationId));
  EXPECT_EQ(raw.scalar("PRAGMA user_version"), std::to_string(SqliteStore::kSchemaVersion));
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM kv"), "1");
  EXPECT_TRUE(corrupt_copies(path.parent_path()).empty());
  EXPECT_TRUE(log.lines("error").empty());
}

TEST(SqliteStore, ValuesSurviveReopening) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  // Declared outside the block so that it outlives the first store, which must be closed before
  // the second opening.
  std::vector<SaveStore::Entry> written;
  {
    auto store = open_store(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_int("D_Gold_S1", -30));
    ASSERT_TRUE(store->set_text("UserName", "Ann"));
    written = store->entries();
  }
  LogCapture log;
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->entries(), written);
  EXPECT_EQ(store->get_int("D_Gold_S1"), -30);
  EXPECT_TRUE(log.lines("error").empty());
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST(SqliteStore, EveryWriteIsSeenAtOnceByASecondStoreOnTheSameFile) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  auto first = open_store(path);
  auto second = open_store(path);
  ASSERT_TRUE(first && second);

  ASSERT_TRUE(first->set_int("Money0", 10));
  // Two open stores check each other after each write. A store that answered from a copy held in
  // memory would return the old value here.
  EXPECT_EQ(second->get_int("Money0"), 10);
  ASSERT_TRUE(second->set_text("Money0", "ten"));
  EXPECT_EQ(first->get_int("Money0"), 0);
  EXPECT_EQ(first->get_text("Money0"), "ten");
  ASSERT_TRUE(first->set_int("58", 777));
  EXPECT_EQ(second->entries(), first->entries());
  ASSERT_TRUE(first->delete_all());
  EXPECT_TRUE(second->entries().empty());
}

// Values put there by another program: read without a crash, by the documented rules.
TEST(SqliteStore, ForeignValuesReadByTheStoreRules) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  auto store = open_store(path);
  ASSERT_TRUE(store);
  // 5,242,880 bytes, five times the largest text in the round-trip test.
  const std::string huge(5 << 20, 'h');
  {
    RawDb raw(path);
    // Numbers outside int32 must read as 0, not clipped or cut. The row "over" tells these apart:
    // 2147483648 cut to 32 bits would be -2147483648, and clipped 2147483647. For 1099511627776,
    // which is 2 to the power 40, a cut would give 0 as well and prove nothing.
    raw.must_exec("INSERT INTO kv VALUES ('negative', -5, NULL), ('big', 1099511627776, NULL), "
                  "('small', -1099511627776, NULL), ('max', 2147483647, NULL), ('over', 2147483648, NULL), "
                  "('real', 3.5, NULL), ('word', 'abc', NULL), ('blob', NULL, x'00ff41'), "
                  "('number_text', NULL, 123), (x'6b6579', NULL, 'blob key')");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "INSERT INTO kv VALUES ('huge', NULL, ?1)", -1, &statement, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC makes SQLite use the buffer without copying it, so huge has to stay alive and
    // unchanged until the statement is finalized.
    sqlite3_bind_text(statement, 1, huge.data(), static_cast<int>(huge.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  const std::vector<std::tuple<std::string, int32_t, std::string>> cases = {
      {"negative", -5, ""},
      {"big", 0, ""},
      {"small", 0, ""},
      {"max", std::numeric_limits<int32_t>::max(), ""},
      {"over", 0, ""},
      {"real", 0, ""},
      {"word", 0, ""},
      {"blob", 0, std::string("\0\xff" "A", 3)},
      {"number_text", 0, "123"},
      {"huge", 0, huge},
  };
  for (const auto& [key, as_int, as_text] : cases) {
    EXPECT_EQ(store->get_int(key), as_int) << key;
    EXPECT_EQ(store->get_text(key), as_text) << key;
  }
  const auto entries = store->entries();
  // One more than the cases, because the row whose key is a blob cannot be asked for through them
  // but must still be listed.
  EXPECT_EQ(entries.size(), cases.size() + 1);  // the blob key is listed too
  for (const auto& entry : entries) {
    if (entry.key == "big") {
      EXPECT_EQ(entry.int_value, 0);
    }
    if (entry.key == "huge") {
      EXPECT_EQ(entry.text_value.size(), huge.size());
    }
  }
  // Writing over a foreign value works like any other write.
  EXPECT_TRUE(store->set_int("word", 4));
  EXPECT_EQ(store->get_int("word"), 4);
}

// One way to spoil a save. The function gets the store's path and creates the files there before
// the store is opened; the name becomes part of the test name.
struct DamagedFile {
  const char* name;
  std::function<void(const fs::path& path)> make;
};

void make_foreign_database(const fs::path& path) {
  RawDb raw(path);
  // A valid database that carries no application id of ours, so it must be recognised as foreign
  // by its header and not by being unreadable.
  raw.must_exec("CREATE TABLE players(name TEXT, score INTEGER); INSERT INTO players VALUES ('ann', 3)");
}

void make_store_with_wrong_version(const fs::path& path) {
  RawDb raw(path);
  // The id and a kv table are ours but the version is 99, so matching the id is not enough for a
  // file to be accepted.
  raw.must_exec("PRAGMA application_id = " + std::to_string(SqliteStore::kApplicationId) +
                "; PRAGMA user_version = 99; CREATE TABLE kv(key TEXT PRIMARY KEY, ival INTEGER, tval TEXT)");
}

void make_store_with_extra_trigger(const fs::path& path) {
  { ASSERT_TRUE(SqliteStore::open(path)); }
  RawDb raw(path);
  // With this trigger an insert would succeed and its row would vanish at once. The table itself
  // is unchanged, so the extra object has to be noticed in the schema.
  raw.must_exec("CREATE TRIGGER wipe AFTER INSERT ON kv BEGIN DELETE FROM kv; END");
}

void make_store_with_damaged_page(const fs::path& path) {
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store);
    // 400 rows of some 200 bytes make about 80 KB, enough for many pages of 4096 bytes, so that a
    // page in the middle can be spoiled.
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(store->set_text("key" + std::to_string(i), std::string(200, 'v')));
  }  // closing checkpoints everything into the main file
  std::string bytes = read_file(path);
  ASSERT_GT(bytes.size(), 4u * 4096);
  // Overwrites bytes 8192 to 12287, the third page. The header on the first page stays intact, so
  // the file still looks like ours and the damage shows only when its contents are checked.
  bytes.replace(2 * 4096, 4096, random_bytes(4096, 3));
  write_file(path, bytes);
}

// Page 1 says there are free pages; there are none.
void make_store_with_bad_freelist_count(const fs::path& path) {
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store && store->set_int("Money0", 1));
  }
  std::string bytes = read_file(path);
  // Bytes 36 to 39 of the header hold the number of free pages with the highest byte first, so
  // setting the last one makes the count 5.
  bytes[39] = 5;
  write_file(path, bytes);
}

// A key renamed in place so that its page is no longer in key order.
void make_store_with_keys_out_of_order(const fs::path& path) {
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store);
    // Counting from 100 to 499 keeps the keys at six characters and leaves key000 unused, which
    // the replacement below relies on.
    for (int i = 100; i < 500; ++i) ASSERT_TRUE(store->set_text("key" + std::to_string(i), std::string(200, 'v')));
  }
  std::string bytes = read_file(path);
  const size_t at = bytes.find("key300");
  ASSERT_NE(at, std::string::npos);
  // Six bytes replace six, so no length or offset in the page changes. The page stays readable and
  // the order of the keys is the one thing wrong.
  bytes.replace(at, 6, "key000");
  write_file(path, bytes);
}

// Ours by its header, but a later version whose change is still only in the -wal file.
void make_store_with_newer_version_in_wal(const fs::path& path) {
  { ASSERT_TRUE(SqliteStore::open(path)); }
  RawDb raw(path);
  // Without this, closing the last connection would copy the log into the main file and remove it.
  // The version would then be in the main header, and the case of a change that exists in the log
  // alone would be lost.
  sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  raw.must_exec("PRAGMA user_version = 2; CREATE TABLE extra(x)");
}

// A WAL-mode database of another program whose last changes are still only in its -wal file.
void make_foreign_database_with_wal(const fs::path& path) {
  RawDb raw(path);
  // Keeps the log on disk after closing, so the row "keep me" has to travel with the -wal file
  // when the database is moved.
  sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  raw.must_exec("PRAGMA journal_mode = WAL; CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('keep me')");
}

class DamagedStoreFile : public testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedStoreFile, IsMovedAsideWithItsBytesAndAFreshStoreStarts) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  GetParam().make(path);
  // Taken after the damage and before opening: this is the state that must be found again under
  // the new name.
  const auto before = snapshot(dir.path());
  ASSERT_FALSE(before.empty());

  LogCapture log;
  std::string error;
  auto store = open_store(path, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_TRUE(store->entries().empty());
  ASSERT_TRUE(store->set_int("Money0", 3));
  EXPECT_EQ(store->get_int("Money0"), 3);

  const auto moved = corrupt_copies(dir.path());
  ASSERT_EQ(moved.size(), 1u);
  const std::string moved_name = moved[0].filename().string();
  // Every original file (and a directory's contents, and the -wal) is at its new name, unchanged.
  const auto after = snapshot(dir.path());
  for (const auto& [relative, contents] : before) {
    // rfind with position 0 matches at the start only, so this is a test for the prefix. The
    // renaming below would cut a wrong piece from any other name.
    ASSERT_EQ(relative.rfind("save.db", 0), 0u) << relative;
    // -shm is only an index SQLite rebuilds from the WAL whenever it reads; it holds no data.
    if (relative.size() > 4 && relative.compare(relative.size() - 4, 4, "-shm") == 0) continue;
    // Whatever follows save.db is carried over: save.db-wal becomes the moved name plus -wal, and
    // save.db/inside.txt becomes the moved name plus /inside.txt.
    const std::string renamed = moved_name + relative.substr(std::string("save.db").size());
    ASSERT_TRUE(after.count(renamed)) << renamed;
    // Compared with == inside EXPECT_TRUE so that a failure names the file without printing pages
    // of binary data.
    EXPECT_TRUE(after.at(renamed) == contents) << renamed << " changed";
  }
  const auto errors = log.lines("error");
  // One line for the whole move, however many files went along, and it must name both the old
  // place and the new one so that a player can find the save.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path.string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(moved[0].string()), std::string::npos) << errors[0];

  // The fresh store is accepted as ours next time.
  store.reset();
  auto again = open_store(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_int("Money0"), 3);
  EXPECT_EQ(corrupt_copies(dir.path()).size(), 1u);
  // Still one: opening the fresh store again neither moves it nor logs another error.
  EXPECT_EQ(log.lines("error").size(), 1u);
}

// The cases range from files that are no database to stores of ours with one detail wrong. A file
// of zero length counts as damaged and is kept too. In the last case there is just a -wal file, so
// the main name is free but the leftover log must still be moved, lest it be taken for the log of
// the new store.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStoreFile,
    testing::Values(
        DamagedFile{"RandomBytes", [](const fs::path& p) { write_file(p, random_bytes(8192, 1)); }},
        DamagedFile{"ShortGarbage", [](const fs::path& p) { write_file(p, "SQLite format 3"); }},
        DamagedFile{"ZeroLength", [](const fs::path& p) { write_file(p, ""); }},
        DamagedFile{"Directory",
                    [](const fs::path& p) {
                      fs::create_directory(p);
                      write_file(p / "inside.txt", "hello");
                    }},
        DamagedFile{"OtherProgramsDatabase", make_foreign_database},
        DamagedFile{"OtherProgramsWalDatabase", make_foreign_database_with_wal},
        DamagedFile{"OursWithUnknownVersion", make_store_with_wrong_version},
        DamagedFile{"OursWithExtraTrigger", make_store_with_extra_trigger},
        DamagedFile{"OursWithDamagedPage", make_store_with_damaged_page},
        DamagedFile{"OursWithBadFreelistCount", make_store_with_bad_freelist_count},
        DamagedFile{"OursWithKeysOutOfOrder", make_store_with_keys_out_of_order},
        DamagedFile{"OursWithNewerVersionInWal", make_store_with_newer_version_in_wal},
        DamagedFile{"JournalWithoutDatabase",
                    [](const fs::path& p) { write_file(fs::path(p.string() + "-wal"), random_bytes(4096, 2)); }}),
    [](const testing::TestParamInfo<DamagedFile>& case_info) { return std::string(case_info.param.name); });

// Another program can write rows holding both kinds (the table's rule switched off) and mark the
// file for newer writers only, which makes SQLite open it read-only and skip the rule in its
// integrity check. Such a row reads as its text through every operation, as the dump lists it
// (found by the store fuzzer).
TEST(SqliteStore, RowHoldingBothKindsReadsAsItsTextEverywhere) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  ASSERT_TRUE(open_store(path));
  {
    RawDb raw(path);
    // Leaves WAL mode, so the rows go into the main file and no log holds another copy of the
    // header page that is patched below.
    raw.must_exec("PRAGMA journal_mode = DELETE");
    raw.must_exec("PRAGMA ignore_check_constraints = 1");
    raw.must_exec("INSERT INTO kv VALUES ('Key', 2147483647, 'prefix'), ('D_Gold_S0', 40, '')");
  }
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(18);  // the file format write version: above 2, only newer writers may write
    // The byte after this one, the version needed for reading, is left as it was, so SQLite may
    // still read the file but refuses to write it.
    file.put('\x79');
  }
  LogCapture log;
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_TRUE(log.lines("error").empty());  // used, not moved aside
  // The second row has an empty text beside the number 40 and must still read as text. What counts
  // is that a text is present, not that it has characters.
  for (const auto& [key, text] : {std::pair{"Key", "prefix"}, std::pair{"D_Gold_S0", ""}}) {
    EXPECT_EQ(store->get_int(key), 0) << key;
    EXPECT_EQ(store->get_text(key), text) << key;
  }
  const auto entries = store->entries();
  EXPECT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    EXPECT_TRUE(e.is_text) << e.key;
    EXPECT_EQ(e.text_value, store->get_text(e.key)) << e.key;
  }
}

TEST(SqliteStore, MovedWalDatabaseStillOpensWithItsLastChanges) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  make_foreign_database_with_wal(path);
  ASSERT_TRUE(fs::exists(path.string() + "-wal"));
  LogCapture log;
  ASSERT_TRUE(open_store(path));
  const auto moved = corrupt_copies(dir.path());
  ASSERT_EQ(moved.size(), 1u);
  // Opened without the create flag, so a wrong name fails instead of making an empty database.
  // SQLite looks for the log under the database's own name plus -wal; had the log been renamed
  // differently, the row would be missing.
  RawDb raw(moved[0], SQLITE_OPEN_READWRITE);
  EXPECT_EQ(raw.scalar("SELECT text FROM notes"), "keep me");
}

TEST(SqliteStore, TakenCorruptNameGetsACounter) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  // Occupy the names for the next few seconds so the counter is certainly needed.
  std::vector<std::string> occupied;
  const std::time_t now = std::time(nullptr);
  // The stamp has a resolution of one second and is in UTC, so ten names cover the case that the
  // clock moves on between here and the opening.
  for (int second = 0; second < 10; ++second) {
    const std::time_t at = now + second;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    occupied.push_back(path.string() + ".corrupt-" + stamp);
    write_file(occupied.back(), "older");
  }
  write_file(path, "garbage");
  LogCapture log;
  ASSERT_TRUE(open_store(path));
  int with_counter = 0;
  for (const auto& copy : corrupt_copies(dir.path())) {
    const std::string name = copy.string();
    // The occupied names end in Z, so the ending -1 marks the newly moved file. It must hold the
    // garbage, while the older copies may not have been overwritten.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "-1") == 0) {
      ++with_counter;
      EXPECT_EQ(read_file(copy), "garbage");
    } else {
      EXPECT_EQ(read_file(copy), "older") << name;
    }
  }
  EXPECT_EQ(with_counter, 1);
}

TEST(SqliteStore, FileLockedByAnotherProgramIsNotMovedAside) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  {
    auto store = open_store(path);
    ASSERT_TRUE(store && store->set_int("Money0", 8));
  }
  {
    RawDb locker(path);
    // Stronger than the lock in SqliteBackend: with the exclusive locking mode the connection
    // shuts out readers as well, so opening cannot even look at the contents. The SELECT makes
    // SQLite touch the database within the transaction.
    locker.must_exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM kv");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(open_store(path, &error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  }
  // The locker has closed by now, so the same file must open with its old value.
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_int("Money0"), 8);
}

// Root ignores file modes, so this runs only as an ordinary user (as in CI).
TEST(SqliteStore, ReadOnlyFileIsReadButNotWrittenAndNotMovedAside) {
  if (geteuid() == 0) GTEST_SKIP() << "root can write a read-only file";
  TempDir dir;
  const fs::path path = store_path(dir.path());
  {
    auto store = open_store(path);
    ASSERT_TRUE(store && store->set_int("Money0", 5));
  }
  // Changes the mode of the file alone. Its directory stays writable, so a rename would still be
  // possible and the check that nothing was moved has a meaning.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  LogCapture log;
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_int("Money0"), 5);
  EXPECT_FALSE(store->set_int("Money0", 6));
  EXPECT_EQ(store->get_int("Money0"), 5);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  // Opening, reading and the refused write together give one line.
  EXPECT_EQ(log.lines("error").size(), 1u);
}

TEST(SqliteStore, NoStoreWhenTheDirectoryCannotBeMade) {
  TempDir dir;
  // A regular file stands where a directory is needed, so creating the path below it fails for
  // root as well.
  write_file(dir.path() / "file", "x");
  LogCapture log;
  std::string error;
  EXPECT_FALSE(open_store(store_path(dir.path() / "file" / "sub"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_file(dir.path() / "file"), "x");
}

// A set that returned true is on disk even if the process is killed right after it.
TEST(SqliteStore, CommittedValuesSurviveSigkill) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  // The child reports through this pipe once its last write has returned true, so the kill cannot
  // come before the values it is meant to test.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto store = SqliteStore::open(path);
    bool ok = store != nullptr;
    for (int i = 1; ok && i <= 200; ++i) ok = store->set_int("D_Crystal_S0", i);
    ok = ok && store->set_text("UserName", "Ann");
    const char signal_byte = ok ? 'y' : 'n';
    // _exit ends the child without running the test program's exit handlers, which belong to the
    // parent.
    if (write(ready[1], &signal_byte, 1) != 1) _exit(3);
    // Waits for the signal inside the block, so the store's destructor does not run and nothing
    // gets a chance to tidy up or copy the log.
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read below
  // return 0 instead of blocking for good.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(answer, 'y');
  ASSERT_TRUE(fs::exists(path.string() + "-wal"));  // the writes were never checkpointed

  {
    // Opening the database after the kill makes SQLite recover from the log, and the integrity
    // check then looks at the recovered state.
    RawDb raw(path, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
  }
  LogCapture log;
  auto store = open_store(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_int("D_Crystal_S0"), 200);
  EXPECT_EQ(store->get_text("UserName"), "Ann");
  EXPECT_TRUE(log.lines("error").empty());
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// ---------------------------------------------------------------------------------------------
// Disk full

TEST(SqliteStore, DiskFullRefusesWritesLogsOnceAndKeepsWhatIsOnDisk) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  SqliteStore::Options options = quick_options();
  options.vfs = test::FaultyDisk::name();
  ASSERT_FALSE(options.vfs.empty());
  LogCapture log;
  auto store = SqliteStore::open(path, options);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set_int("Money0", 5));
  ASSERT_TRUE(store->set_text("UserName", "Ann"));
  // Enough rows that a failing write has real pages to spill.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->set_text("filler" + std::to_string(i), std::string(500, 'f')));
  const auto before = store->entries();

  test::FaultyDisk::Scope healthy_afterwards;
  test::FaultyDisk::set(test::FaultyDisk::Mode::full);
  EXPECT_FALSE(store->set_int("Money0", 6));
  EXPECT_FALSE(store->set_text("UserName", std::string(100000, 'B')));
  EXPECT_FALSE(store->delete_all());
  EXPECT_EQ(store->get_int("Money0"), 5);
  EXPECT_EQ(store->entries(), before);
  EXPECT_EQ(log.lines("error").size(), 1u);

  test::FaultyDisk::set(test::FaultyDisk::Mode::healthy);
  EXPECT_TRUE(store->set_int("Money0", 7));
  EXPECT_EQ(log.lines("info").size(), 1u);  // writes work again
  test::FaultyDisk::set(test::FaultyDisk::Mode::full);
  EXPECT_FALSE(store->set_int("Money0", 8));
  EXPECT_EQ(log.lines("error").size(), 2u);  // a new episode is reported again
  test::FaultyDisk::set(test::FaultyDisk::Mode::healthy);

  store.reset();
  auto reopened = open_store(path);  // default VFS: what is really in the file
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->get_int("Money0"), 7);
  EXPECT_EQ(reopened->get_text("UserName"), "Ann");
  EXPECT_EQ(reopened->entries().size(), before.size());
  RawDb raw(path, SQLITE_OPEN_READWRITE);
  EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
}

// ---------------------------------------------------------------------------------------------
// Where the data lives

class ScopedEnv {
 public:
  // Sets a variable for the current scope; a null value removes it. The old value is copied into a
  // string because the pointer from getenv may become invalid once the environment changes.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty old_ means the variable was not set before, which is restored by removing it.
    // Setting it to an empty text would be a different state, and one of the cases below depends
    // on that.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive this object; the callers here pass
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgDataHomeElseHome) {
  TempDir dir;
  const std::string xdg = (dir.path() / "xdg").string();
  const std::string home = (dir.path() / "home").string();
  struct Case {
    const char* xdg;
    fs::path expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path. Unset, empty and relative values all
  // lead to .local/share under HOME.
  const Case cases[] = {
      {xdg.c_str(), dir.path() / "xdg" / "orebase"},
      {nullptr, dir.path() / "home" / ".local" / "share" / "orebase"},
      {"", dir.path() / "home" / ".local" / "share" / "orebase"},
      {"relative/dir", dir.path() / "home" / ".local" / "share" / "orebase"},
  };
  ScopedEnv home_env("HOME", home.c_str());
  for (const Case& c : cases) {
    // Made anew for each case and undone at the end of the pass, so a value from one case does not
    // leak into the next.
    ScopedEnv xdg_env("XDG_DATA_HOME", c.xdg);
    std::string error;
    EXPECT_EQ(default_data_dir(&error), c.expected) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_TRUE(fs::is_directory(c.expected));
    EXPECT_EQ(error, "");
    // An empty path means no choice was made and gives the default directory. A chosen path, as
    // below, is used as it is, without the orebase folder appended.
    EXPECT_EQ(resolve_data_dir({}, &error), c.expected);
  }
  const fs::path chosen = dir.path() / "chosen";
  EXPECT_EQ(resolve_data_dir(chosen), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(store_path(chosen), chosen / "save.db");
}


// The folders above the save are the player's: a linked data directory, XDG_DATA_HOME or home
// opens the one save behind it, and the lock taken through the link is the lock of the real
// folder. A link that leads nowhere is named as such.
TEST(DataDir, LinkedFoldersAboveTheSaveAreFollowed) {
  TempDir dir;
  for (const char* name : {"real", "xdg_real", "home_real"}) fs::create_directories(dir.path() / name);
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
  fs::create_directory_symlink(dir.path() / "xdg_real", dir.path() / "xdg");
  fs::create_directory_symlink(dir.path() / "home_real", dir.path() / "home");
  struct Case {
    const char* name;
    const char* xdg;
    fs::path option;
    fs::path real;
  };
  const std::string xdg = (dir.path() / "xdg").string();
  const Case cases[] = {
      {"--data-dir a link", nullptr, dir.path() / "linked", dir.path() / "real"},
      {"XDG_DATA_HOME a link", xdg.c_str(), {}, dir.path() / "xdg_real" / "orebase"},
      {"home a link", nullptr, {}, dir.path() / "home_real" / ".local" / "share" / "orebase"},
  };
  ScopedEnv home_env("HOME", (dir.path() / "home").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg_env("XDG_DATA_HOME", c.xdg);
    std::string error;
    const fs::path data = resolve_data_dir(c.option, &error);
    ASSERT_EQ(error, "");
    {
      // A new save through the link, then an existing one.
      auto fresh = open_store(store_path(data), &error);
      ASSERT_TRUE(fresh) << error;
      ASSERT_TRUE(fresh->set_int("Money0", 12));
    }
    auto again = open_store(store_path(data), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->get_int("Money0"), 12);
    EXPECT_TRUE(fs::is_regular_file(store_path(c.real))) << "the save is not in the folder behind the link";
    auto by_real = open_store(store_path(c.real));
    ASSERT_TRUE(by_real);
    EXPECT_EQ(by_real->get_int("Money0"), 12);

    auto lock = DataDirLock::acquire(data, &error);
    ASSERT_TRUE(lock) << error;
    bool held = false;
    EXPECT_FALSE(DataDirLock::acquire(c.real, &error, &held));
    EXPECT_TRUE(held) << "a copy started by the real path did not see the one started by the link";
  }

  fs::create_directory_symlink(dir.path() / "gone", dir.path() / "dangling");
  std::string error;
  resolve_data_dir(dir.path() / "dangling", &error);
  EXPECT_NE(error.find((dir.path() / "dangling").string()), std::string::npos) << error;
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  error.clear();
  resolve_data_dir(dir.path() / "dangling" / "below", &error);
  EXPECT_NE(error.find("is a link to " + (dir.path() / "gone").string() + ", which does not exist"), std::string::npos)
      << error;
}

// ---------------------------------------------------------------------------------------------
// Failures that say nothing about the file: it stays where it is, byte for byte

// What a directory holds, without the regular -shm files (SQLite makes and drops that index of
// the log as it pleases, and it holds no data) and without empty -wal files (an empty log is no
// log: SQLite may leave one when it could not write to it).
std::map<std::string, std::string> save_files(const fs::path& dir) {
  auto files = snapshot(dir);
  std::erase_if(files, [&](const auto& item) {
    const std::string& name = item.first;
    auto ends = [&](const char* suffix) {
      const size_t n = std::strlen(suffix);
      return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    // symlink_status looks at the name itself and does not follow a link. A link or a directory
    // called save.db-wal or save.db-shm therefore stays in the comparison, which the cases with
    // links and directories need.
    const bool regular = fs::symlink_status(dir / name).type() == fs::file_type::regular;
    return regular && (ends("-shm") || (ends("-wal") && item.second.empty()));
  });
  return files;
}

// The names whose contents differ between two snapshots.
std::vector<std::string> changed_files(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  // The first pass finds files that are gone or altered, the second those that were added, marked
  // with "(new)". An empty result means the two snapshots are equal.
  std::vector<std::string> changed;
  for (const auto& [name, contents] : before) {
    auto found = after.find(name);
    if (found == after.end() || found->second != contents) changed.push_back(name);
  }
  for (const auto& [name, contents] : after) {
    if (!before.count(name)) changed.push_back(name + " (new)");
  }
  return changed;
}

// Runs `open` as an ordinary user: root reads files of any mode, a player does not.
std::pair<bool, std::string> open_as_player(const std::function<std::pair<bool, std::string>()>& open) {
  // An ordinary user can run it in this process. For root a child is forked that gives up its
  // rights, as they could not be regained here for the later tests.
  if (geteuid() != 0) return open();
  int out[2];
  if (pipe(out) != 0) return {false, "pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // The group goes first: after setuid the process would no longer have the right to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const auto [opened, error] = open();
    // The report is one character for success or failure followed by the error text, so
    // "0permission denied" comes back as false with "permission denied".
    const std::string text = (opened ? "1" : "0") + error;
    (void)!write(out[1], text.data(), text.size());
    _exit(0);
  }
  // The read loop below ends when no write end is open any more, so the parent has to close its
  // own copy first.
  close(out[1]);
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Even a failed open sends the leading 0, so no text at all means that the child ended before it
  // could report, for instance because it could not change its user.
  if (text.empty()) return {false, "the child did not report"};
  return {text[0] == '1', text.substr(1)};
}

// One fault that has nothing to do with the contents of the store. as_player runs the opening
// without root's rights, and full_disk runs it on the simulated disk in its full state.
struct UnusableCase {
  const char* name;
  // Spoils a good store at `data / "save.db"`; `outside` is a folder beside the data directory.
  std::function<void(const fs::path& data, const fs::path& outside)> spoil;
  std::string expected_words;  // the reason, in plain words
  bool as_player = false;
  bool full_disk = false;
  // GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of
  // the struct.
  friend void PrintTo(const UnusableCase& c, std::ostream* out) { *out << c.name; }
};

class UnusableStore : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableStore, IsLeftByteIdenticalAndTheReasonIsSaid) {
  const UnusableCase& c = GetParam();
  TempDir root;
  const fs::path data = root.path() / "data";
  const fs::path outside = root.path() / "outside";
  fs::create_directories(outside);
  {
    // A good store with two values, closed at the end of the block so that the fault is applied to
    // files at rest.
    auto store = open_store(store_path(data));
    ASSERT_TRUE(store && store->set_int("D_Gold_S0", 5) && store->set_text("UserName", "Ann"));
  }
  c.spoil(data, outside);
  if (c.as_player) {
    // The child that runs as another user must be able to enter and write to both directories.
    // Otherwise the opening would fail on the way there and not on the file in question.
    fs::permissions(root.path(), fs::perms::all);
    fs::permissions(data, fs::perms::all);
  }
  const auto before = save_files(root.path());

  test::FaultyDisk::Scope disk;
  if (c.full_disk) test::FaultyDisk::set(test::FaultyDisk::Mode::full);
  LogCapture log;
  // Returns plain values and no store, since the result may have to come back from another
  // process. The store itself, should one open, is closed at once.
  auto open = [&] {
    SqliteStore::Options options = quick_options();
    if (c.full_disk) options.vfs = test::FaultyDisk::name();
    std::string why;
    const bool ok = SqliteStore::open(store_path(data), options, &why) != nullptr;
    return std::pair{ok, why};
  };
  const auto [opened, error] = c.as_player ? open_as_player(open) : open();
  // Ends the fault before the files are compared, also when the case did not set one.
  test::FaultyDisk::set(test::FaultyDisk::Mode::healthy);

  EXPECT_FALSE(opened);
  EXPECT_NE(error.find(c.expected_words), std::string::npos) << error;
  EXPECT_TRUE(corrupt_copies(data).empty());
  // Covers the root and not just the data directory, so a write through a link into the outside
  // folder would be noticed. Comparing with an empty list makes a failure print the names.
  EXPECT_EQ(changed_files(before, save_files(root.path())), std::vector<std::string>{});
}

void make_link(const fs::path& target, const fs::path& link) { fs::create_symlink(target, link); }

// The first case leaves the files alone and relies on the full disk. The link cases place
// something outside that must be neither followed nor replaced, down to a link whose target does
// not exist: no file may appear there.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnusableStore,
    testing::Values(
        UnusableCase{"FullDiskAtStart", [](const fs::path&, const fs::path&) {}, "the disk is full", false, true},
        UnusableCase{"UnreadableFile",
                     [](const fs::path& data, const fs::path&) { fs::permissions(store_path(data), fs::perms::none); },
                     "permission denied", true},
        UnusableCase{"WalIsALink",
                     [](const fs::path& data, const fs::path& outside) {
                       write_file(outside / "notes", "not a log");
                       make_link(outside / "notes", data / "save.db-wal");
                     },
                     "symbolic link"},
        UnusableCase{"ShmIsALink",
                     [](const fs::path& data, const fs::path& outside) {
                       write_file(outside / "notes", "not an index");
                       make_link(outside / "notes", data / "save.db-shm");
                     },
                     "symbolic link"},
        UnusableCase{"DanglingLinkAsTheStore",
                     [](const fs::path& data, const fs::path& outside) {
                       fs::remove(store_path(data));
                       make_link(outside / "elsewhere.db", store_path(data));
                     },
                     "symbolic link"},
        UnusableCase{"LinkToAStoreOutside",
                     [](const fs::path& data, const fs::path& outside) {
                       fs::rename(store_path(data), outside / "moved.db");
                       make_link(outside / "moved.db", store_path(data));
                     },
                     "symbolic link"},
        UnusableCase{"WalIsADirectory",
                     [](const fs::path& data, const fs::path&) { fs::create_directory(data / "save.db-wal"); },
                     "not a plain file"}),
    [](const testing::TestParamInfo<UnusableCase>& case_info) { return std::string(case_info.param.name); });

// Once the fault is gone the same store opens with everything in it.
TEST(SqliteStore, StoreRefusedOnAFullDiskOpensAgainWhenThereIsRoom) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  {
    auto store = open_store(path);
    ASSERT_TRUE(store && store->set_int("Money0", 9));
  }
  test::FaultyDisk::Scope disk;
  SqliteStore::Options options = quick_options();
  options.vfs = test::FaultyDisk::name();
  test::FaultyDisk::set(test::FaultyDisk::Mode::full);
  LogCapture log;
  EXPECT_FALSE(SqliteStore::open(path, options));
  test::FaultyDisk::set(test::FaultyDisk::Mode::healthy);
  // Opened with the same options on the same VFS, so the disk's state is the single difference
  // from the refused attempt.
  auto store = SqliteStore::open(path, options);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_int("Money0"), 9);
}

// Debian's SQLite reads names beginning with "file:" as URIs; a data directory of that name is
// still a directory, and its store a file in it.
TEST(SqliteStore, DataDirectoryNamedLikeAUriIsAPlainPath) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  // The name has to begin with "file:", which an absolute path cannot do, so the test works with
  // relative paths. The old directory is restored at the end, before the temporary one is removed.
  fs::current_path(dir.path());
  for (const std::string name : {"file:saves", "file:saves?mode=memory"}) {
    // Gives the wrong reading a place to succeed: taken as a URI, file:saves/save.db would mean
    // saves/save.db, and the check below would find the file there.
    fs::create_directories("saves");
    {
      auto store = open_store(store_path(name));
      ASSERT_TRUE(store) << name;
      ASSERT_TRUE(store->set_int("Money0", 4));
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(name) / "save.db")) << name;
    EXPECT_FALSE(fs::exists("saves/save.db")) << name;
    auto again = open_store(store_path(name));
    ASSERT_TRUE(again) << name;
    EXPECT_EQ(again->get_int("Money0"), 4) << name;
  }
  fs::current_path(previous);
}

// A disk with room for the store and a little more: the log must not eat the rest of it. Each
// write appends a page to the log until a checkpoint copies the log into the store.
TEST(SqliteStore, LogStaysWithinASmallDisk) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  test::FaultyDisk::Scope disk;
  SqliteStore::Options options = quick_options();
  options.vfs = test::FaultyDisk::name();
  auto store = SqliteStore::open(path, options);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set_text("UserName", "Ann"));
  // Set after the store exists, and equal to 204,800 bytes for the files together with whatever
  // the log adds.
  test::FaultyDisk::set_quota(200 * 1024);
  LogCapture log;
  const char* keys[] = {"D_Barrel_S0", "D_Crystal_S0", "D_Meteorite_S0", "D_Gold_S0", "Energy0"};
  // At one page of 4096 bytes per write, 1500 writes would append about 6 MB to the log, thirty
  // times the quota. The loop can only pass if the log is copied back and reused on the way.
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(store->set_int(keys[i % 5], i)) << "write " << i << " refused";
  }
  {
    SaveBatch batch(*store);
    // A batch commits as one, so its writes cannot be freed from the log halfway; it too has to
    // fit into the room left.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(store->set_int(keys[i % 5], 10000 + i)) << "batched write " << i;
    EXPECT_TRUE(batch.commit());
  }
  EXPECT_TRUE(log.lines("error").empty());
  EXPECT_LE(fs::file_size(path) + fs::file_size(path.string() + "-wal"), 200u * 1024);
  test::FaultyDisk::set_quota(0);
  store.reset();
  auto reopened = open_store(path);
  ASSERT_TRUE(reopened);
  // The keys take turns by i % 5. Energy0 has index 4 and was last written at i = 59, D_Gold_S0
  // has index 3 and was last written at i = 58.
  EXPECT_EQ(reopened->get_int("Energy0"), 10059);
  EXPECT_EQ(reopened->get_int("D_Gold_S0"), 10058);
  EXPECT_EQ(reopened->get_text("UserName"), "Ann");
}

// ---------------------------------------------------------------------------------------------
// Batches: the writes of one action commit together

TYPED_TEST(SaveStoreBehaviour, BatchKeepsAllOrNothing) {
  SaveStore& s = this->store();
  ASSERT_TRUE(s.set_int("D_Gold_S0", 10));
  {
    SaveBatch batch(s);
    EXPECT_TRUE(s.set_int("D_Gold_S0", 4));
    {
      // It ends without a commit of its own, yet its write is kept: the outer batch alone decides.
      SaveBatch inner(s);  // joins the outer batch
      EXPECT_TRUE(s.set_int("101", 777));
    }
    EXPECT_EQ(s.get_int("101"), 777);  // the batch sees its own writes
    EXPECT_TRUE(batch.commit());
  }
  EXPECT_EQ(s.get_int("D_Gold_S0"), 4);
  EXPECT_EQ(s.get_int("101"), 777);

  // A write that fails takes the batch's earlier writes with it. (On SQLite the batch holds the
  // write lock once it has written, so a later write cannot fail from outside; the sweeps of
  // SqliteStore below fail every write, lock and sync of a batch in turn.)
  if constexpr (std::is_same_v<TypeParam, MemoryBackend>) {
    SaveBatch batch(s);
    EXPECT_TRUE(s.set_int("D_Gold_S0", 1));
    this->backend.break_writes();
    EXPECT_FALSE(s.set_int("101", 0));
    this->backend.restore_writes();
    // Writes work again at this point, but the batch has already lost one. Accepting more would
    // let a part of the action be saved without the rest.
    EXPECT_FALSE(s.set_int("102", 777));  // the batch stays failed
    EXPECT_FALSE(batch.commit());
    // Back to the 4 from before the batch, although the write of 1 had returned true. Success
    // inside a batch holds only once commit has returned true.
    EXPECT_EQ(s.get_int("D_Gold_S0"), 4);
    EXPECT_EQ(s.get_int("101"), 777);
    EXPECT_EQ(s.get_int("102"), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// A batch that meets a fault: its writes all fail, nothing of it is stored, and the store goes on
// working afterwards (no transaction is left open to swallow later writes).

TEST(SqliteStore, BatchWhoseFirstWriteFindsTheLockTakenFailsWhollyAndLaterWritesLand) {
  TempDir dir;
  const fs::path path = store_path(dir.path());
  {
    auto store = open_store(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_int("D_Gold_S0", 10));
    RawDb other(path);
    {
      SaveBatch batch(*store);
      other.must_exec("BEGIN IMMEDIATE");  // another program holds the write lock
      EXPECT_FALSE(store->set_int("D_Gold_S0", 4));
      other.must_exec("COMMIT");  // and lets it go: the batch stays failed all the same
      EXPECT_FALSE(store->set_int("101", 777));
      EXPECT_FALSE(store->set_text("UserName", "Ann"));
      EXPECT_FALSE(batch.commit());
    }
    EXPECT_TRUE(store->set_int("Money0", 5));  // an ordinary write after the batch
    EXPECT_EQ(other.scalar("SELECT ival FROM kv WHERE key = 'Money0'"), "5") << "not committed";
  }
  auto reopened = open_store(path);
  ASSERT_TRUE(reopened);
  const std::vector<SaveStore::Entry> want = {{"D_Gold_S0", false, 10, {}}, {"Money0", false, 5, {}}};
  EXPECT_EQ(reopened->entries(), want);
}

// For every n, the n-th write, sync or write lock of a batch fails (another program holds the
// lock just then). Afterwards the file holds the state
// before the batch or after it, and an ordinary write lands. The log is filled to just below its
// checkpoint first, so that the batch's commit also copies it into the file (the syncs).
TEST(SqliteStore, EveryFaultOfABatchLeavesBeforeOrAfterAndLaterWritesLand) {
  using test::FaultyDisk;
  using Op = FaultyDisk::Op;
  const std::vector<SaveStore::Entry> before = {{"D_Barrel_S0", false, 50, {}}, {"D_Gold_S0", false, 50, {}}};
  const std::vector<SaveStore::Entry> after = {
      {"D_Barrel_S0", false, 20, {}}, {"D_Gold_S0", false, 35, {}}, {"purchase_3", false, 1, {}}};
  struct Outcome {
    bool fired = false;
    int64_t syncs = 0;  // during the batch
  };
  // One batch on a fresh store after `fillers` writes, with the n-th `op` failing (0: none).
  auto run = [&](int fillers, Op op, int n) {
    Outcome out;
    TempDir dir;
    const fs::path path = store_path(dir.path());
    FaultyDisk::Scope healthy_afterwards;
    {
      SqliteStore::Options options = quick_options();
      options.busy_timeout_ms = 0;  // a refused lock is not tried again
      options.vfs = FaultyDisk::name();
      auto store = SqliteStore::open(path, options);
      EXPECT_TRUE(store);
      if (!store) return out;
      for (const auto& e : before) EXPECT_TRUE(store->set_int(e.key, e.int_value));
      for (int i = 0; i < fillers; ++i) EXPECT_TRUE(store->set_text("filler", std::string(3000 + i, 'f')));
      const int64_t syncs = FaultyDisk::count(Op::sync);
      FaultyDisk::fail_at(op, n);
      {
        SaveBatch batch(*store);
        store->set_int("D_Barrel_S0", 20);
        store->set_int("D_Gold_S0", 35);
        store->set_int("purchase_3", 1);
        batch.commit();
      }
      out.fired = FaultyDisk::fault_fired();
      out.syncs = FaultyDisk::count(Op::sync) - syncs;
      FaultyDisk::clear_fault();
      EXPECT_TRUE(store->set_int("later", 7)) << "a write after the batch";
    }
    auto reopened = open_store(path);  // the default VFS: what is really on disk
    EXPECT_TRUE(reopened);
    if (!reopened) return out;
    EXPECT_EQ(reopened->get_int("later"), 7) << "the write after the batch is lost";
    std::vector<SaveStore::Entry> seen;
    for (auto& e : reopened->entries())
      if (e.key != "later" && e.key != "filler") seen.push_back(e);
    EXPECT_TRUE(seen == before || seen == after) << "the batch is partly stored";
    return out;
  };

  int fillers = 0;
  while (fillers < 2000 && run(fillers, Op::sync, 0).syncs == 0) ++fillers;
  ASSERT_LT(fillers, 2000) << "no number of writes before the batch makes its commit checkpoint";
  for (Op op : {Op::write, Op::sync, Op::lock}) {
    int faults = 0;
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(op) << " number " << n);
      if (!run(fillers, op, n).fired) break;  // the batch needed fewer than n of them
      ++faults;
    }
    EXPECT_GT(faults, 0) << "no operation of this kind was failed";
    std::printf("batch after %d writes: failed each of its %d %s\n", fillers, faults,
                op == Op::write ? "writes" : op == Op::sync ? "syncs" : "write locks");
  }
}

}  // namespace
}  // namespace ob
