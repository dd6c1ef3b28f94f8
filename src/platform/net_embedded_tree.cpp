// EmbeddedTree: the online tree kept in a local SQLite file.
//
// Layout: one row per leaf value. A row's key is the node's path, each
// segment percent-encoded and prefixed by '/', so a node's descendants are
// exactly the keys that start with its own key followed by '/'. Objects are
// implied by their leaves; arrays are stored whole as one leaf.
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

#include "platform/net_worker.hpp"
#include "platform/online_tree.hpp"
#include "platform/data_dir.hpp"

namespace ob {
namespace {

using nlohmann::json;

// Joins the first `depth` segments, so depth 0 gives "", the key of the root, and {"Users", "a b"}
// at depth 2 gives "/Users/a%20b". `depth` must not exceed path.size().
std::string node_key(const TreePath& path, std::size_t depth) {
  std::string key;
  for (std::size_t i = 0; i < depth; ++i) key += '/' + tree::encode_segment(path[i]);
  return key;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes tree::encode_segment: "a%20b" becomes "a b". A '%' without two hex digits after it is
// copied as it stands, so decoding has no failure case.
std::string decode_segment(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

// One connection with its reusable statements. Bindings and cursor position live in the
// statements, so the methods reset them around each use and calls must not overlap; once the tree
// is built, only its worker thread makes them.
struct EmbeddedTree::Database {
  sqlite3* handle = nullptr;
  Statement select_subtree;  // ?1 key, ?2 key + "/", ?3 key + "0" ('0' follows '/')
  Statement delete_subtree;
  Statement delete_exact;
  Statement insert;

  // Members are destroyed only after this body, so the statements are finalized by hand first:
  // sqlite3_close refuses with SQLITE_BUSY and leaves the connection open while a prepared
  // statement remains.
  ~Database() {
    select_subtree.reset();
    delete_subtree.reset();
    delete_exact.reset();
    insert.reset();
    if (handle) sqlite3_close(handle);
  }

  std::string last_error() const { return handle ? sqlite3_errmsg(handle) : "tree file not open"; }

  bool exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  Result<void> prepare(Statement& statement, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
      return Result<void>::failure(last_error());
    statement.reset(raw);
    return Result<void>::success();
  }

  static void bind(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. Callers pass temporaries such
    // as key + '/', which are gone before the statement steps.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  // Runs a statement that returns no rows with the key range of `key`.
  Result<void> run_keyed(sqlite3_stmt* statement, const std::string& key, bool with_range) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bind(statement, 1, key);
    // For key "/A" the range runs from "/A/" up to but not including "/A0". It takes in "/A/x" but
    // not the sibling "/AB", which a plain prefix match on "/A" would catch.
    if (with_range) {
      bind(statement, 2, key + '/');
      bind(statement, 3, key + '0');
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return Result<void>::failure(last_error());
    return Result<void>::success();
  }

  // Rebuilds a node from its rows. No rows gives JSON null as a success, a row at the key itself
  // gives that leaf, and rows below the key are merged into nested objects.
  Result<json> read(const TreePath& path) {
    const std::string key = node_key(path, path.size());
    sqlite3_stmt* statement = select_subtree.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bind(statement, 1, key);
    bind(statement, 2, key + '/');
    bind(statement, 3, key + '0');
    json value;  // null
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto* row_key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      const auto* row_text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      const int row_text_size = sqlite3_column_bytes(statement, 1);
      json leaf = json::parse(row_text, row_text + row_text_size, nullptr, false);
      if (leaf.is_discarded()) {
        // This return leaves in the middle of the rows, so the statement is reset here too;
        // otherwise its cursor would stay open.
        sqlite3_reset(statement);
        return Result<json>::failure("tree file holds an unreadable value");
      }
      const std::string_view full(row_key ? row_key : "");
      if (full.size() == key.size()) {  // the node itself is a leaf
        value = std::move(leaf);
        continue;
      }
      // Walk the relative segments below the node, creating objects.
      json* node = &value;
      // Drops the key and the '/' after it. When reading "/Users", the row "/Users/bob/Gold"
      // leaves "bob/Gold", which the loop turns into value["bob"]["Gold"].
      std::string_view rest = full.substr(key.size() + 1);
      for (;;) {
        const std::size_t slash = rest.find('/');
        // Splitting comes before decoding: a '/' inside a name is stored as "%2F", and decoding
        // first would turn it into a separator.
        const std::string segment = decode_segment(rest.substr(0, slash));
        if (!node->is_object()) *node = json::object();
        node = &(*node)[segment];
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
      }
      *node = std::move(leaf);
    }
    sqlite3_reset(statement);
    // The loop also ends on an error, and then the partly built value is dropped rather than
    // returned.
    if (rc != SQLITE_DONE) return Result<json>::failure(last_error());
    return Result<json>::success(std::move(value));
  }

  // Stores one row per leaf by recursion. `depth` counts the segments already in `key`, so an
  // object at depth 32 is refused while a leaf there is accepted. A failure can come after some
  // rows are in, so the caller's transaction has to undo them.
  Result<void> insert_leaves(const std::string& key, const json& value, std::size_t depth) {
    if (value.is_null()) return Result<void>::success();
    if (value.is_object()) {
      if (depth >= tree::max_depth) return Result<void>::failure("tree value is nested too deeply");
      for (const auto& [name, member] : value.items()) {
        if (name.empty()) return Result<void>::failure("tree value has an empty key");
        if (name.size() > tree::max_segment_bytes) return Result<void>::failure("tree value has a key that is too long");
        if (auto r = insert_leaves(key + '/' + tree::encode_segment(name), member, depth + 1); !r) return r;
      }
      return Result<void>::success();
    }
    sqlite3_stmt* statement = insert.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bind(statement, 1, key);
    bind(statement, 2, tree::to_text(value));
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return Result<void>::failure(last_error());
    return Result<void>::success();
  }

  // Inside an open transaction.
  Result<void> write(const TreePath& path, const json& value) {
    const std::string key = node_key(path, path.size());
    // Clears the node and its descendants first. Leaves missing from the new value would otherwise
    // survive, and a row left at a reused key would make the plain INSERT fail on the primary key.
    if (auto r = run_keyed(delete_subtree.get(), key, true); !r) return r;
    const json clean = tree::normalized(value);
    // The delete is done by now. Returning before the loop below spares a leaf higher up: setting
    // null at "/A/B" does not remove a value stored at "/A".
    if (clean.is_null()) return Result<void>::success();
    // A leaf above the node turns into an object holding it.
    for (std::size_t depth = 0; depth < path.size(); ++depth)
      if (auto r = run_keyed(delete_exact.get(), node_key(path, depth), false); !r) return r;
    return insert_leaves(key, clean, path.size());
  }
};

namespace {

// Rolls back unless committed, so every early return leaves the file as it was.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* handle) : handle_(handle) {
    // IMMEDIATE takes the write lock at once, waiting as long as the busy timeout allows. A plain
    // BEGIN would ask for it only at the first write, when the value read before may be outdated
    // and the write could fail.
    open_ = sqlite3_exec(handle_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteTransaction() {
    if (open_) sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool open() const { return open_; }
  bool commit() {
    // A failed COMMIT leaves open_ set, so the destructor still rolls back.
    if (sqlite3_exec(handle_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    open_ = false;
    data_dir_written();
    return true;
  }

 private:
  sqlite3* handle_;
  bool open_ = false;
};

}  // namespace

EmbeddedTree::EmbeddedTree(MainThreadQueue& queue, std::string file_path)
    : queue_(queue), alive_(std::make_shared<std::atomic<bool>>(true)), db_(std::make_unique<Database>()) {
  // run() takes a non-empty open_error_ as the sign of a failed open, and the prefix makes it
  // non-empty whatever `why` holds.
  auto fail = [this](std::string why) { open_error_ = "tree file: " + std::move(why); };
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(file_path).parent_path();
  // The error is not looked at, because a folder that is still missing makes the open below fail,
  // and that failure is reported.
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

  if (sqlite3_open_v2(file_path.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    fail(db_->last_error());
  } else {
    sqlite3_busy_timeout(db_->handle, 5000);
    const bool schema = db_->exec((std::string("PRAGMA journal_mode=") + data_dir_journal_mode()).c_str()) &&
                        db_->exec(
                            "CREATE TABLE IF NOT EXISTS tree_nodes ("
                            " path TEXT PRIMARY KEY NOT NULL,"
                            " value TEXT NOT NULL) WITHOUT ROWID");
    if (!schema) {
      fail(db_->last_error());
    } else {
      // Each later statement is prepared only if the one before succeeded, so error() tells of the
      // first failure. WITHOUT ROWID keeps the rows in path order, which makes a node's
      // descendants one contiguous run.
      Result<void> prepared = db_->prepare(db_->select_subtree,
                                           "SELECT path, value FROM tree_nodes"
                                           " WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
      if (prepared)
        prepared = db_->prepare(db_->delete_subtree,
                                "DELETE FROM tree_nodes WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
      if (prepared) prepared = db_->prepare(db_->delete_exact, "DELETE FROM tree_nodes WHERE path = ?1");
      if (prepared) prepared = db_->prepare(db_->insert, "INSERT INTO tree_nodes (path, value) VALUES (?1, ?2)");
      if (!prepared) fail(prepared.error());
    }
  }
  // Started last, and also after a failed open, since run() needs a worker to deliver the error.
  // Jobs read db_ and open_error_ without a lock, which relies on both being set up before the
  // thread starts.
  worker_ = std::make_unique<NetWorker>();
}

bool EmbeddedTree::busy() { return !worker_->idle(); }

// Belongs on the main thread, where completions test the flag: each has then either run already or
// finds it false. Jobs use `this`, so the worker must end while the other members still exist.
EmbeddedTree::~EmbeddedTree() {
  *alive_ = false;
  worker_.reset();  // joins before the connection closes
}

// Runs `work` on the worker and hands its result to `done` on the main thread.
template <class T, class Done, class Work>
void EmbeddedTree::run(Done done, Work work) {
  worker_->submit([this, alive = alive_, done = std::move(done), work = std::move(work)](
                      const std::atomic<bool>&) mutable {
    Result<T> result = open_error_.empty() ? work(*db_) : Result<T>::failure(open_error_);
    // The posted function holds the shared flag and not `this`, because it may run after the tree
    // is gone.
    queue_.post([alive, done = std::move(done), result = std::move(result)]() mutable {
      if (*alive && done) done(std::move(result));
    });
  });
}

void EmbeddedTree::get(TreePath path, GetDone done) {
  run<json>(std::move(done), [path = std::move(path)](Database& db) {
    if (auto checked = tree::check_path(path); !checked) return Result<json>::failure(checked.error());
    return db.read(path);
  });
}

void EmbeddedTree::set(TreePath path, json value, SetDone done) {
  run<void>(std::move(done), [path = std::move(path), value = std::move(value)](Database& db) {
    if (auto checked = tree::check_path(path); !checked) return checked;
    WriteTransaction transaction(db.handle);
    if (!transaction.open()) return Result<void>::failure("tree file: " + db.last_error());
    if (auto written = db.write(path, value); !written) return Result<void>::failure("tree file: " + written.error());
    // The message is fetched while `transaction` is still alive; its destructor runs ROLLBACK
    // afterwards, which could replace the connection's last error.
    if (!transaction.commit()) return Result<void>::failure("tree file: " + db.last_error());
    return Result<void>::success();
  });
}

void EmbeddedTree::transaction(TreePath path, Update update, TransactionDone done) {
  run<json>(std::move(done), [path = std::move(path), update = std::move(update)](Database& db) {
    if (auto checked = tree::check_path(path); !checked) return Result<json>::failure(checked.error());
    if (!update) return Result<json>::failure("transaction without an update");
    WriteTransaction transaction(db.handle);
    if (!transaction.open()) return Result<json>::failure("tree file: " + db.last_error());
    // Read, update and write happen under one write lock: if this reads 10 and the update adds 5,
    // no other writer can change the 10 before 15 is stored.
    Result<json> current = db.read(path);
    if (!current) return current;
    std::optional<json> next;
    try {
      // Runs with the file locked, so a slow update keeps other writers waiting until their
      // timeout fails them. An exception is caught here because it would otherwise escape the
      // worker's thread function and end the process.
      next = update(current.value());
    } catch (...) {
      return Result<json>::failure("transaction update failed");
    }
    if (!next) return Result<json>::failure("transaction aborted; value left unchanged");
    if (auto written = db.write(path, *next); !written) return Result<json>::failure("tree file: " + written.error());
    // Reading back gives `done` the value as stored, without nulls and empty objects. It comes
    // before the commit, so no other writer can get in between and a failed read still undoes the
    // write.
    Result<json> committed = db.read(path);
    if (!committed) return committed;
    if (!transaction.commit()) return Result<json>::failure("tree file: " + db.last_error());
    return committed;
  });
}

}  // namespace ob
