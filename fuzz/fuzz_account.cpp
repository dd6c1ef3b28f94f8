// The rubies account and the exchange panel on fuzzed replies: the online tree and the check
// endpoint answer with any status, headers and body (or bytes that are no reply at all) while
// the account reads and credits and the panel submits. Whatever comes back, the account and the
// panel stay as their rules say: the count is what the label shows; a failed read or credit
// changes nothing; a credit shows what it wrote; a failed request leaves the panel waiting with
// one "ERROR" line; a reply is an acceptance exactly when it holds "true"; the identifier travels
// only in the form body.
#include "fuzz_replies.hpp"
#include "core/save_keys.hpp"
#include "fuzz_support.hpp"
#include "platform/engine_setup.hpp"
#include "platform/http_form.hpp"
#include "platform/net_curl.hpp"
#include "platform/online_tree.hpp"
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"
#include "services/credit_queue.hpp"
#include "services/database.hpp"
#include "services/exchange_rubies.hpp"
#include "services/nickname_rules.hpp"
#include "services/ruby_count.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
using ob::fuzz::check;
using ob::fuzz::Reply;

// Plays one fuzzed script of reads, credits, leader writes and exchanges against a small game
// scene whose requests go to a loopback server. The input picks the player's name, the steps and
// the server's replies, which are handed out in order and logged with the requests they answered.
// Each step notes the log length and the label first, runs frames until its requests settle, and
// compares the outcome with what the logged reply allows. Exact outcomes are demanded only where a
// reply's meaning is certain. The server and the error counter outlive single inputs, so the reply
// lists are reset before each game is made.
constexpr const char* kEnter = "Enter Nickname";
constexpr const char* kAccepted = "Successful, added for processing.Processing can take up to 12 hours!";
constexpr const char* kRefused = "Please create a Game Pass with a price of 7 R$ and try again!";
constexpr const char* kTooFew = "You don't have enough Rubies :( You need to have at least  100  Rubies!";

// The label starts as "...", a text the account itself did not put there, so a start that leaves
// the label alone can be told from one that writes "0".
constexpr const char* kScene = R"({"objects":[
  {"id":"rubies","components":[{"type":"Label","fields":{"text":"..."}}]},
  {"id":"account","components":[{"type":"DATABASE","fields":{"Point_S_Text":"#rubies/Label"}}]},
  {"id":"panel","components":[{"type":"Exchange_Rubies","fields":{
    "DATABASE":"#account/DATABASE","Loading":"#loading","Text":"#message",
    "UI_Text":"#message_text/Label","IF":"#exchange_id/InputField","BTN":"#submit"}}]},
  {"id":"loading","parent":"panel"},
  {"id":"message","parent":"panel"},
  {"id":"message_text","parent":"message","components":[{"type":"Label","fields":{"text":"scene text"}}]},
  {"id":"exchange_id","parent":"panel","components":[{"type":"InputField"}]},
  {"id":"submit","parent":"panel","components":[
    {"type":"Button","fields":{"text":"Exchange","on_click":["#panel/Exchange_Rubies.Check_IF"]}}]}]})";

// Counts the "ERROR" lines the exchange writes.
class ErrorLines final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Takes the mutex that base_sink holds while it calls sink_it_, so a count can be read while
  // another thread logs.
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 protected:
  // Already runs under the base class's mutex and must not lock it again. Only an error-level line
  // whose whole text is "ERROR" counts, so longer error messages do not disturb the totals.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.level == spdlog::level::err && std::string_view(msg.payload.data(), msg.payload.size()) == "ERROR")
      ++count_;
  }
  void flush_() override {}

 private:
  int count_ = 0;
};

// Holds null until the fuzzer's initialisation fills it, which has to happen before the first
// submit reads a count.
std::shared_ptr<ErrorLines>& error_lines() {
  static std::shared_ptr<ErrorLines> sink;
  return sink;
}

// What the server was asked and which reply it gave (index into the list, -1: none left).
struct Exchange {
  std::string request;
  int reply;
};

struct Server {
  ob::test::LoopbackRawServer raw;
  std::mutex mutex;
  std::vector<Reply> tree, form;
  size_t next_tree = 0, next_form = 0;
  std::vector<Exchange> tree_log, form_log;
  // A slow tree: it takes this long over each request before it looks at it and answers.
  std::atomic<int> tree_delay_ms{0};

  Server() {
    raw.set_responder([this](const std::string& request) {
      const bool form_request = request.rfind("POST ", 0) == 0;
      if (!form_request && tree_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tree_delay_ms));
      std::lock_guard lock(mutex);
      auto& list = form_request ? form : tree;
      auto& next = form_request ? next_form : next_tree;
      auto& log = form_request ? form_log : tree_log;
      // Once the input's replies are used up the server just hangs up.
      const int index = next < list.size() ? static_cast<int>(next++) : -1;
      log.push_back({request, index});
      return index < 0 ? ob::test::RawReply{""} : ob::test::RawReply{list[index].bytes, list[index].end};
    });
  }
  void reset(std::vector<Reply> t, std::vector<Reply> f, int delay_ms) {
    std::lock_guard lock(mutex);
    tree = std::move(t);
    form = std::move(f);
    tree_delay_ms = delay_ms;
    next_tree = next_form = 0;
    tree_log.clear();
    form_log.clear();
  }
  size_t tree_requests() {
    std::lock_guard lock(mutex);
    return tree_log.size();
  }
  std::vector<Exchange> tree_since(size_t from) {
    std::lock_guard lock(mutex);
    return {tree_log.begin() + static_cast<long>(std::min(from, tree_log.size())), tree_log.end()};
  }
  std::vector<Exchange> forms() {
    std::lock_guard lock(mutex);
    return form_log;
  }
  const Reply* tree_reply(int index) {
    std::lock_guard lock(mutex);
    return index >= 0 && static_cast<size_t>(index) < tree.size() ? &tree[static_cast<size_t>(index)] : nullptr;
  }
};

Server& server() {
  static Server* s = new Server();  // lives for the whole run
  return *s;
}

// Skips the four bytes of the blank line that ends the headers. A request without one gives an
// empty body.
std::string body_of(const std::string& request) {
  const size_t at = request.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// A reply whose meaning is certain: clean, or nothing at all (the server hung up).
bool certain(const Reply* r) { return !r || r->clean; }
bool certain_success(const Reply* r) { return r && r->clean && ob::fuzz::success_status(r->status); }

class Game {
 public:
  // An empty nickname or prefix leaves its key unset rather than storing an empty text. The keys
  // are written before any frame runs, because the account reads its count when it starts.
  Game(const std::string& nickname, const std::string& prefix) {
    if (!nickname.empty()) store_.set_text(ob::kUserNameKey, nickname);
    if (!prefix.empty()) store_.set_text(ob::kRecordPrefixKey, prefix);
    ob::EngineConfig config;
    config.tree_url = server().raw.url("");
    config.check_url = server().raw.url("/CheckData/CheckData.php");
    // The loopback server is addressed over plain HTTP, so the engine has to be told to accept
    // that.
    config.allow_insecure_http = true;
    config.network = true;
    engine_ = std::make_unique<ob::Engine>(config, store_);
    auto r = ob::load_scene_text(engine_.get(), kScene, "account.json", "account", 1);
    if (!r.world) ob::fuzz::fault("the account scene does not load: " + r.error);
    engine_->adopt(std::move(r.world));
    account_ = engine_->world()->find_id("account")->get<ob::DATABASE>();
    panel_obj_ = engine_->world()->find_id("panel");
  }

  ob::DATABASE& account() { return *account_; }
  std::string label() { return find<ob::Label>("rubies").text; }
  std::string message() { return find<ob::Label>("message_text").text; }
  ob::InputField& input() { return find<ob::InputField>("exchange_id"); }
  ob::Button& button() { return find<ob::Button>("submit"); }
  bool tree_busy() { return engine_->tree().busy(); }
  void reopen_panel() {
    panel_obj_->set_active(false);
    panel_obj_->set_active(true);
  }
  bool shown(const char* id) { return engine_->world()->find_id(id)->active_self(); }

  // Frames in which game time passes (credits that failed come due again).
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_->frame();
  }
  // Steps frames until `done`. Each frame waits first until the network has finished what is on
  // its way or has handed work back, and no game time passes in them: how many frames a wait
  // takes, and what the game does meanwhile, never depend on how fast the machine is (a slow
  // one once let a credit's retry come due in the middle of a step). A completion that never
  // comes is a hang.
  void run_until(const std::function<bool()>& done, const char* what) {
    for (int frame = 0; !done(); ++frame) {
      if (frame > 100000) ob::fuzz::fault(std::string("never finished: ") + what);
      wait_for_network(what);
      engine_->frame(0.f);
    }
  }
  void wait_for_network(const char* what) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((engine_->tree().busy() || engine_->forms().busy()) && engine_->main_queue().empty()) {
      if (std::chrono::steady_clock::now() > give_up) ob::fuzz::fault(std::string("never finished: ") + what);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  // Frames in which no game time passes, each after the network's wait.
  void still_frames(int n, const char* what) {
    for (int i = 0; i < n; ++i) {
      wait_for_network(what);
      engine_->frame(0.f);
    }
  }
  void settle_account() {
    run_until([this] { return account_->requests_in_flight() == 0; }, "an account request");
  }
  // Until no credit is on its way (a retry that came due with time).
  void settle_credits() {
    run_until([this] { return credits().sending() == 0 && !engine_->tree().busy(); }, "a credit tried again");
  }
  ob::CreditQueue& credits() { return ob::CreditQueue::of(*engine_); }
  // The account's standing rule: the count is the label's number (0 when it has none).
  void check_count() {
    check(account_->Point_S == ob::parse_count(label()).value_or(0),
          "Point_S " + std::to_string(account_->Point_S) + " but the label shows \"" + label() + "\"");
  }

 private:
  template <class T>
  T& find(const char* id) {
    T* c = engine_->world()->find_id(id)->get<T>();
    if (!c) ob::fuzz::fault(std::string("no ") + id);
    return *c;
  }

  // Declared before the engine so that it is destroyed after it, as the engine is built on this
  // store. The two pointers below are borrowed from the engine's world.
  ob::MemoryStore store_;
  std::unique_ptr<ob::Engine> engine_;
  ob::DATABASE* account_ = nullptr;
  ob::GameObject* panel_obj_ = nullptr;
};

// The label after a read whose reply was `r` (null: the server hung up), from `before`.
std::string label_after_read(const Reply* r, const std::string& before) {
  // A refused, unclear or missing reply, or a body that does not parse, keeps the old label. A
  // parsed value is shown as its text if that is a count, and as "0" otherwise: a clean 200 with
  // body 37 gives "37", a 503 leaves the label as it was.
  if (!certain_success(r)) return before;
  auto value = ob::tree::parse_reply(r->body);
  if (!value) return before;
  const std::string text = ob::tree_value_text(value.value());
  return ob::parse_count(text) ? text : "0";
}

void read(Game& g, bool reaches_tree) {
  const std::string before = g.label();
  const size_t from = server().tree_requests();
  g.account().ReadDatabase();
  g.settle_account();
  g.check_count();
  const auto asked = server().tree_since(from);
  if (!reaches_tree) {
    check(asked.empty(), "an account without a usable record key asked the tree");
    return;
  }
  check(asked.size() == 1, "a read asked the tree " + std::to_string(asked.size()) + " times");
  const Reply* r = server().tree_reply(asked[0].reply);
  // A clean reply or a hang-up has one right outcome. For a damaged reply the client may fail or
  // may accept part of it, so the old label, the predicted one, any count or "0" will do.
  if (certain(r))
    check(g.label() == label_after_read(r, before),
          "after a read the label shows \"" + g.label() + "\", expected \"" + label_after_read(r, before) + "\"");
  else
    check(g.label() == before || g.label() == label_after_read(r, before) || ob::parse_count(g.label()) ||
              g.label() == "0",
          "a read left the label at \"" + g.label() + "\"");
}

void credit(Game& g, int amount, bool reaches_tree) {
  const std::string before = g.label();
  const int count_before = g.account().Point_S;
  const size_t from = server().tree_requests();
  // An amount of 1 goes through FS and any other through FS_2. The script passes only 1 and 2.
  if (amount == 1) {
    g.account().FS();
  } else {
    g.account().FS_2();
  }
  g.settle_account();
  g.check_count();
  const auto asked = server().tree_since(from);
  if (!reaches_tree) {
    check(asked.empty() && g.label() == before, "a credit without a usable record key did something");
    return;
  }
  // A changed label is a committed credit: it shows exactly the count that was written.
  if (g.label() != before) {
    // If several PUTs were sent, the last one decides what the label should show.
    std::string written;
    for (const Exchange& e : asked)
      if (e.request.rfind("PUT ", 0) == 0) written = body_of(e.request);
    check(!written.empty() && written == g.label(),
          "a credit shows \"" + g.label() + "\" but wrote \"" + written + "\"");
  }
  // With clean replies throughout, a stored count and a successful write, the outcome is known.
  if (asked.size() == 2 && asked[1].request.rfind("PUT ", 0) == 0) {
    // The first request's reply gave the stored value and the second answered the write. Only when
    // both succeeded and credited_count yields a number is the exact label demanded.
    const Reply* got = server().tree_reply(asked[0].reply);
    const Reply* put = server().tree_reply(asked[1].reply);
    if (certain_success(got) && certain_success(put)) {
      auto stored = ob::tree::parse_reply(got->body);
      if (stored) {
        const auto next = ob::credited_count(stored.value(), amount);
        if (next) check(g.label() == std::to_string(*next), "a clean credit shows \"" + g.label() + "\"");
      }
    }
    // This holds whatever the first reply was: a write the server clearly refused must leave both
    // label and count as they were before the credit.
    if (put && put->clean && !ob::fuzz::success_status(put->status))
      check(g.label() == before && g.account().Point_S == count_before, "a refused write changed the count");
  }
}

enum class Panel { ready, waiting, accepted, answered };

// Reads the state from three visibility flags. Ready and answered show the same objects, message
// and button, and differ only in the text. Any combination outside these states counts as a
// failure.
Panel panel_state(Game& g) {
  const bool loading = g.shown("loading"), text = g.shown("message"), button = g.shown("submit");
  if (loading && !text && !button) return Panel::waiting;
  if (!loading && text && !button) return Panel::accepted;
  if (!loading && text && button) return g.message() == kEnter ? Panel::ready : Panel::answered;
  ob::fuzz::fault("the panel shows a mix: loading " + std::to_string(loading) + ", message " +
                  std::to_string(text) + ", button " + std::to_string(button));
}

void submit(Game& g, const std::string& id, bool reaches_tree) {
  const int count = g.account().Point_S;
  const size_t forms_before = server().forms().size();
  const size_t tree_before = server().tree_requests();
  const int errors_before = error_lines()->count();
  g.input().type_text(id);
  if (!g.button().press()) {  // hidden while waiting and after an acceptance
    check(!g.shown("submit") && server().forms().size() == forms_before, "a hidden button sent a request");
    return;
  }
  std::size_t length = 0;
  if (!ob::utf16_length(g.input().text, &length) || length < 2) {
    check(g.message() == kEnter && server().forms().size() == forms_before, "a short identifier went further");
    return;
  }
  if (count < 100) {
    check(panel_state(g) == Panel::answered && g.message() == kTooFew && server().forms().size() == forms_before,
          "too few rubies did not stop the request");
    return;
  }
  g.run_until([&] { return panel_state(g) != Panel::waiting || error_lines()->count() > errors_before; },
              "an exchange request");
  g.still_frames(2, "an exchange answer");
  const auto sent = server().forms();
  check(sent.size() == forms_before + 1, "an exchange sent " + std::to_string(sent.size() - forms_before) + " forms");
  const std::string& request = sent.back().request;
  check(request.rfind("POST /CheckData/CheckData.php HTTP/1.1\r\n", 0) == 0, "the form went elsewhere");
  check(body_of(request) == "ID=" + ob::net::form_escape(g.input().text), "the form body is not the one field");
  const Reply* r = sent.back().reply >= 0 ? &server().form[static_cast<size_t>(sent.back().reply)] : nullptr;
  const Panel state = panel_state(g);
  const bool failed = error_lines()->count() > errors_before;
  check(!failed || (state == Panel::waiting && error_lines()->count() == errors_before + 1),
        "a failed request did not leave the panel waiting with one ERROR line");
  if (state == Panel::accepted) {
    check(g.message() == kAccepted, "accepted with the message \"" + g.message() + "\"");
    // The identifier is recorded under the player's record (not awaited by the panel).
    if (reaches_tree) {
      g.run_until([&] { return server().tree_requests() > tree_before && !g.tree_busy(); }, "the leader write");
      const auto asked = server().tree_since(tree_before);
      check(asked.size() == 1 && asked[0].request.rfind("PUT /Leader_S/", 0) == 0 &&
                body_of(asked[0].request) == ob::tree::to_text(json(g.input().text)),
            "an acceptance did not record the identifier");
    }
  }
  if (state == Panel::answered) check(g.message() == kRefused, "refused with the message \"" + g.message() + "\"");
  if (certain(r)) {
    const bool ok = r && ob::fuzz::success_status(r->status);
    if (!ok) check(failed, "a failed exchange request was taken for an answer");
    if (ok) check(state == (r->body.find("true") != std::string::npos ? Panel::accepted : Panel::answered),
                  "an exchange reply was misread");
  }
}

}  // namespace

// libFuzzer calls this once before the first input. The counting sink must exist before it becomes
// the default logger, or the exchange's ERROR lines would go uncounted.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  error_lines() = std::make_shared<ErrorLines>();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("fuzz", error_lines()));
  spdlog::set_level(spdlog::level::err);
  server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const std::string nicknames[] = {"Ann", "", "Pilot_7", std::string(800, 'n'), "a/b", "\xc3\x9cn\xc3\xaf"};
  static const std::string prefixes[] = {"", "", "pre_", "x/"};
  const std::string nickname = nicknames[in.ConsumeIntegralInRange<size_t>(0, std::size(nicknames) - 1)];
  const std::string prefix = prefixes[in.ConsumeIntegralInRange<size_t>(0, std::size(prefixes) - 1)];
  const std::string record = nickname.empty() ? std::string() : prefix + nickname;
  const bool reaches_tree = !record.empty() && ob::tree::check_path({"Users", record}).ok();

  struct Step {
    int kind;
    std::string id;
    int pause_frames;
  };
  std::vector<Step> steps;
  const int count = in.ConsumeIntegralInRange(1, 6);
  static const std::string ids[] = {"Other", "a", "", "x&ID=y z", std::string(3000, 'i'), "\xff\xfe", "Ann"};
  for (int i = 0; i < count; ++i) {
    const int kind = in.ConsumeIntegralInRange(0, 6);
    const std::string& id = ids[in.ConsumeIntegralInRange<size_t>(0, std::size(ids) - 1)];
    steps.push_back({kind, id, kind == 6 ? in.ConsumeIntegralInRange(1, 3000) : 0});
  }
  std::vector<Reply> tree, form;
  if (in.ConsumeBool()) {  // often a plain count first, so that the panel gets as far as a request
    Reply count_reply;
    count_reply.status = 200;
    count_reply.body = std::to_string(in.ConsumeIntegralInRange(0, 400));
    count_reply.bytes = ob::test::http_reply(200, count_reply.body);
    count_reply.clean = true;
    tree.push_back(count_reply);
  }
  const int tree_replies = in.ConsumeIntegralInRange(1, 10);
  for (int i = 0; i < tree_replies; ++i) tree.push_back(ob::fuzz::make_reply(in));
  const int form_replies = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < form_replies; ++i) form.push_back(ob::fuzz::make_reply(in));
  // Now and then the tree is slow, as on a loaded machine or far away. How long it takes must
  // change nothing that the checks see: no game time passes while the harness waits for it.
  const int tree_delay_ms = in.ConsumeIntegralInRange(0, 7) == 7 ? in.ConsumeIntegralInRange(1, 60) : 0;
  server().reset(std::move(tree), std::move(form), tree_delay_ms);

  Game g(nickname, prefix);
  const std::string scene_text = g.label();
  g.frames(1);  // the account starts and reads its count
  g.settle_account();
  g.check_count();
  if (!reaches_tree) check(g.label() == (record.empty() ? "0" : scene_text), "an account without a record showed \"" + g.label() + "\"");
  check(panel_state(g) == Panel::ready && g.message() == kEnter, "the opened panel is not ready");

  for (const Step& s : steps) {
    switch (s.kind) {
      case 0: read(g, reaches_tree); break;
      case 1: credit(g, 1, reaches_tree); break;
      case 2: credit(g, 2, reaches_tree); break;
      case 3: {
        const size_t from = server().tree_requests();
        g.account().Add_Leader(s.id);
        if (reaches_tree) {
          g.run_until([&] { return server().tree_requests() > from && !g.tree_busy(); }, "a leader write");
          const auto asked = server().tree_since(from);
          check(asked.size() == 1 && asked[0].request.rfind("PUT /Leader_S/", 0) == 0,
                "a leader write asked the tree " + std::to_string(asked.size()) + " times");
          check(body_of(asked[0].request) == ob::tree::to_text(json(s.id)), "the leader write lost the identifier");
        }
        g.still_frames(1, "a leader write");
        g.check_count();
        break;
      }
      case 6:
        // Time passes: credits that failed are tried again, and land or fail once more.
        g.frames(s.pause_frames);
        g.settle_credits();
        g.check_count();
        break;
      case 4: submit(g, s.id, reaches_tree); break;
      default:
        g.reopen_panel();
        check(panel_state(g) == Panel::ready && g.message() == kEnter, "a reopened panel is not ready");
    }
  }
  g.frames(2);
  g.check_count();
  return 0;
}
