#pragma once
// The game's persistent key-value store: 32-bit integers and texts under text keys.
//
// The game treats the store as a write-through mirror: owners keep their values in memory, read
// them once and write the full new value after every change. Nothing here throws; a failed write
// is reported by the return value and the game keeps playing.
//
// This header is the contract the game writes through; the stores themselves (in memory, SQLite)
// and the data directory are in stores.hpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace ob
