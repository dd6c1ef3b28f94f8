#pragma once
// Placeholder interface until the SQLite store lands.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ob {

class SaveStore {
 public:
  virtual ~SaveStore() = default;
  virtual int32_t get_int(std::string_view key) const = 0;
  virtual std::string get_text(std::string_view key) const = 0;
  virtual bool set_int(std::string_view key, int32_t value) = 0;
  virtual bool set_text(std::string_view key, std::string_view value) = 0;
  virtual bool delete_all() = 0;
  struct Entry {
    std::string key;
    bool is_text;
    int32_t int_value;
    std::string text_value;
  };
  virtual std::vector<Entry> entries() const = 0;
};

class MemoryStore final : public SaveStore {
 public:
  int32_t get_int(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() || it->second.is_text ? 0 : it->second.int_value;
  }
  std::string get_text(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() || !it->second.is_text ? "" : it->second.text_value;
  }
  bool set_int(std::string_view key, int32_t value) override {
    values_[std::string(key)] = Entry{std::string(key), false, value, {}};
    return true;
  }
  bool set_text(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = Entry{std::string(key), true, 0, std::string(value)};
    return true;
  }
  bool delete_all() override {
    values_.clear();
    return true;
  }
  std::vector<Entry> entries() const override {
    std::vector<Entry> out;
    for (auto& [k, v] : values_) out.push_back(v);
    return out;
  }

 private:
  std::map<std::string, Entry> values_;
};

}  // namespace ob
