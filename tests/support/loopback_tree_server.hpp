#pragma once
// A small tree database with the REST shape of hosted realtime trees: GET and
// PUT of JSON at /<segments>.json, "auth" checked against a token, ETags on
// request (X-Firebase-ETag: true) and conditional writes (if-match), which
// are refused with 412 plus the current value and ETag on a mismatch.
// Segments are percent-decoded one by one from the raw request target, so a
// segment holding '/' or ".." stays one key; '.', '#', '$', '[' and ']'
// must arrive encoded.
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace ob::test {

class LoopbackTreeServer {
 public:
  struct Seen {
    std::string method;
    std::string target;  // raw, with the query
    std::string auth;    // decoded "auth" parameter
    std::string if_match;
    bool etag_requested = false;
  };

  // Routes are registered before start, which begins listening on another thread.
  explicit LoopbackTreeServer(std::string token) : token_(std::move(token)) {
    server_.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    server_.http().Put(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    server_.start();
  }

  std::string url() const { return server_.url(); }
  LoopbackServer& server() { return server_; }
  void set_fault(Fault fault) { server_.set_fault(fault); }
  // Writes are kept but their replies are cut off: the client cannot know that they landed.
  void set_lose_write_replies(bool lose) { lose_write_replies_ = lose; }

  nlohmann::json value(const std::vector<std::string>& path) const {
    std::lock_guard lock(mutex_);
    return value_at(path);
  }
  // Changes the value behind a client's back: an ETag fetched earlier no longer matches, so a
  // conditional PUT with it gets 412.
  void put(const std::vector<std::string>& path, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    put_at(path, value);
  }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int conflicts() const {
    std::lock_guard lock(mutex_);
    return conflicts_;
  }

  // Hashes the serialized value, so equal values share a tag wherever they sit. An absent path
  // reads as null and has a tag too, which lets a client write only if nothing is there yet. The
  // quotes are part of the tag and must come back in if-match.
  static std::string etag_of(const nlohmann::json& value) {
    return '"' + std::to_string(std::hash<std::string>{}(value.dump())) + '"';
  }

 private:
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  static bool decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] != '%') {
        out += in[i];
        continue;
      }
      // An escape needs two hex digits after the percent sign: "%2" fails the length test, while
      // "%2F" gives 2 * 16 + 15 = 47, a slash.
      if (i + 2 >= in.size() || hex(in[i + 1]) < 0 || hex(in[i + 2]) < 0) return false;
      out += static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
      i += 2;
    }
    return true;
  }
  // "/a/b%2Fc.json?auth=x" -> {"a", "b/c"}
  static bool parse_path(const std::string& target, std::vector<std::string>& path) {
    std::string raw = target.substr(0, target.find('?'));
    const std::string suffix = ".json";
    // The shortest valid target is "/.json", which leaves an empty path and means the root.
    if (raw.empty() || raw[0] != '/' || raw.size() < 1 + suffix.size() ||
        raw.compare(raw.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    raw = raw.substr(1, raw.size() - 1 - suffix.size());
    // Like hosted trees, refuse characters that are not allowed in keys.
    if (raw.find_first_of(".#$[]") != std::string::npos) return false;
    path.clear();
    if (raw.empty()) return true;
    size_t start = 0;
    for (;;) {
      const size_t slash = raw.find('/', start);
      std::string segment;
      // For the last segment slash is npos, and substr clamps the huge count to the end. Empty
      // segments are refused, as in "/a//b.json".
      if (!decode(raw.substr(start, slash - start), segment) || segment.empty()) return false;
      path.push_back(segment);
      if (slash == std::string::npos) return true;
      start = slash + 1;
    }
  }

  nlohmann::json value_at(const std::vector<std::string>& path) const {
    const nlohmann::json* node = &root_;
    for (const auto& key : path) {
      // Checked before indexing, because a const operator[] must not be given a missing key.
      if (!node->is_object() || !node->contains(key)) return nullptr;
      node = &(*node)[key];
    }
    return *node;
  }
  void put_at(const std::vector<std::string>& path, const nlohmann::json& value) {
    if (path.empty()) {
      root_ = value;
      return;
    }
    // Writing null deletes. A missing parent ends it early, before operator[] could create one.
    if (value.is_null()) {
      std::vector<nlohmann::json*> chain{&root_};
      for (size_t i = 0; i + 1 < path.size(); ++i) {
        nlohmann::json& node = *chain.back();
        if (!node.is_object() || !node.contains(path[i])) return;
        chain.push_back(&node[path[i]]);
      }
      if (chain.back()->is_object()) chain.back()->erase(path.back());
      // Goes from the deepest parent up, as one removal can empty the next: clearing a/b/c in
      // {"a":{"b":{"c":1}}} drops c, then b, then a.
      for (size_t i = chain.size() - 1; i > 0; --i)  // drop parents left empty
        if (chain[i]->is_object() && chain[i]->empty()) chain[i - 1]->erase(path[i - 1]);
      return;
    }
    nlohmann::json* node = &root_;
    for (const auto& key : path) {
      // A scalar or array in the way is replaced: writing a/b over {"a":5} loses the 5.
      if (!node->is_object()) *node = nlohmann::json::object();
      node = &(*node)[key];
    }
    *node = value;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    if (server_.apply_fault(req, res)) return;
    std::lock_guard lock(mutex_);
    Seen seen{req.method, req.target, req.has_param("auth") ? req.get_param_value("auth") : "",
              req.get_header_value("if-match"), req.get_header_value("X-Firebase-ETag") == "true"};
    seen_.push_back(seen);
    if (seen.auth != token_) {
      res.status = 401;
      res.set_content("{\"error\":\"Permission denied\"}", "application/json");
      return;
    }
    std::vector<std::string> path;
    if (!parse_path(req.target, path)) {
      res.status = 400;
      res.set_content("{\"error\":\"bad path\"}", "application/json");
      return;
    }
    const nlohmann::json current = value_at(path);
    if (req.method == "GET") {
      if (seen.etag_requested) res.set_header("ETag", etag_of(current));
      res.set_content(current.dump(), "application/json");
      return;
    }
    const nlohmann::json written = nlohmann::json::parse(req.body, nullptr, false);
    if (written.is_discarded()) {
      res.status = 400;
      res.set_content("{\"error\":\"bad JSON\"}", "application/json");
      return;
    }
    if (!seen.if_match.empty() && seen.if_match != etag_of(current)) {
      ++conflicts_;
      res.status = 412;
      res.set_header("ETag", etag_of(current));
      res.set_content(current.dump(), "application/json");
      return;
    }
    put_at(path, written);
    if (lose_write_replies_) {
      res.set_content_provider(1000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // abandons the reply: the connection closes
        sink.write("{\"partial\":", 11);
        return true;
      });
      return;
    }
    res.set_header("ETag", etag_of(written));
    res.set_content(written.dump(), "application/json");
  }

  std::string token_;
  mutable std::mutex mutex_;
  nlohmann::json root_;  // null: empty tree
  std::vector<Seen> seen_;
  int conflicts_ = 0;
  std::atomic<bool> lose_write_replies_{false};
  LoopbackServer server_;  // last: stops before the rest goes away
};

}  // namespace ob::test
