#include "support/loopback_server.hpp"
#include "support/online_engine.hpp"
#include "support/log_capture.hpp"

#include "platform/http_form.hpp"
#include "platform/ui.hpp"
#include "services/database.hpp"
#include "services/exchange_rubies.hpp"

#include <mutex>

namespace ob {
namespace {

constexpr const char* kEnter = "Enter Nickname";
constexpr const char* kAccepted = "Successful, added for processing.Processing can take up to 12 hours!";
constexpr const char* kRefused = "Please create a Game Pass with a price of 7 R$ and try again!";
constexpr const char* kTooFew = "You don't have enough Rubies :( You need to have at least  100  Rubies!";

// A check endpoint that answers every request with a chosen body.
class CheckEndpoint {
 public:
  struct Seen {
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  static constexpr const char* path = "/CheckData/CheckData.php";

  CheckEndpoint() {
    server_.http().Post(path, [this](const httplib::Request& req, httplib::Response& res) {
      // A request that apply_fault settles itself is not recorded. The slow_reply tests do find
      // theirs in the list, so that fault only delays the steps below.
      if (server_.apply_fault(req, res)) return;
      // The handler runs on a server thread while the test thread calls reply() and requests(), so
      // one lock covers both the list and the reply text.
      std::lock_guard lock(mutex_);
      Seen seen{req.target, req.body, {}};
      for (const auto& [name, value] : req.params) seen.fields.emplace_back(name, value);
      seen_.push_back(std::move(seen));
      res.set_content(reply_, "text/plain");
    });
    server_.start();
  }
  std::string url() const { return server_.url() + path; }
  test::LoopbackServer& server() { return server_; }
  void reply(std::string body) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(body);
  }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::string reply_ = "false";
  std::vector<Seen> seen_;
  // Declared last so that it is destroyed first, while the mutex, reply and list used by its
  // handler still exist.
  test::LoopbackServer server_;
};

EngineConfig exchange_config(const std::string& check_url) {
  EngineConfig c = test::online_config();
  c.check_url = check_url;
  c.allow_insecure_http = true;
  return c;
}

class ExchangeTest : public testing::Test {
 protected:
  ExchangeTest() : game_(exchange_config(check_.url())) {}

  void SetUp() override {
    game_.store().set_text("UserName", "Pilot");
    game_.load("exchange");
    game_.frames(1);
    ASSERT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; }));
  }

  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  Exchange_Rubies& panel() { return game_.comp<Exchange_Rubies>("panel"); }
  std::string message() { return game_.comp<Label>("message_text").text; }

  enum class State { ready, waiting, accepted, answered };
  // Loading alone means waiting and the message alone means accepted. Message and button together
  // mean ready or answered, which only the label text tells apart. Any other mix is reported as a
  // failure, and the value returned after it merely satisfies the signature.
  State state() {
    const bool loading = game_.obj("loading").active_self();
    const bool text = game_.obj("message").active_self();
    const bool button = game_.obj("submit").active_self();
    if (loading && !text && !button) return State::waiting;
    if (!loading && text && !button) return State::accepted;
    if (!loading && text && button) return message() == kEnter ? State::ready : State::answered;
    ADD_FAILURE() << "mixed panel: loading " << loading << ", message " << text << ", button " << button;
    return State::ready;
  }

  // Types `id`, presses the button and waits until the panel has an answer.
  void submit(const std::string& id, int rubies) {
    // Written straight into the account, so the tree keeps its own value and no read is needed
    // before the press.
    account().Point_S = rubies;
    game_.comp<InputField>("exchange_id").type_text(id);
    ASSERT_TRUE(game_.comp<Button>("submit").press());
    ASSERT_TRUE(game_.run_until([&] { return state() != State::waiting; }));
  }

  // The order of these two members matters: the endpoint must be listening before game_ is built
  // with its URL, and game_ must be gone before the endpoint is.
  CheckEndpoint check_;
  test::OnlineEngine game_;
};

TEST_F(ExchangeTest, OpenedPanelIsReady) {
  EXPECT_EQ(state(), State::ready);
  EXPECT_EQ(message(), kEnter);  // replaces the scene's text
}

TEST_F(ExchangeTest, ShortInputOnlyPromptsAgain) {
  // "ü" takes two bytes in UTF-8 but is one character, so a minimum of two counted in bytes would
  // let it through. With 500 Rubies the count cannot be the reason for stopping.
  for (const char* id : {"", "a", "ü"}) {
    SCOPED_TRACE(id);
    submit(id, 500);
    EXPECT_EQ(state(), State::ready);
  }
  EXPECT_TRUE(check_.requests().empty());
}

TEST_F(ExchangeTest, FewerThanAHundredRubiesIsRefusedWithoutARequest) {
  // 99 is the highest count that is refused; the tests below submit with exactly 100. The endpoint
  // would answer "false" here, so a request sent by mistake would show kRefused instead of
  // kTooFew.
  submit("Other", 99);
  EXPECT_EQ(state(), State::answered);
  EXPECT_EQ(message(), kTooFew);
  EXPECT_TRUE(check_.requests().empty());
  // The count as last read: the tree is not asked again.
  EXPECT_EQ(account().Point_S, 99);
}

TEST_F(ExchangeTest, RepliesContainingTrueAreAcceptances) {
  struct Case {
    const char* reply;
    bool accepted;
  };
  // The reply is searched for the lowercase letters "true" and is not parsed: "xtruex" passes,
  // while "True" and "tru e" do not.
  const Case cases[] = {{"true", true}, {"{\"ok\":true}", true}, {"xtruex", true}, {"True", false},
                        {"TRUE", false}, {"false", false},       {"", false},      {"tru e", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    check_.reply(c.reply);
    // An accepted panel hides its button, so without closing and reopening, the press in the round
    // after an acceptance would fail.
    game_.obj("panel").set_active(false);
    game_.obj("panel").set_active(true);
    submit("Other", 100);
    EXPECT_EQ(state(), c.accepted ? State::accepted : State::answered);
    EXPECT_EQ(message(), c.accepted ? kAccepted : kRefused);
    EXPECT_EQ(account().Point_S, 100);  // an accepted request does not lower the count
  }
}

TEST_F(ExchangeTest, RequestIsOneFormFieldCarryingTheTypedText) {
  // Sent unescaped, the "&" would split this text into two fields and the "%" would start an
  // escape, so a single intact field proves the encoding.
  const std::string id = "Name With&Odd=Chars/?#%";
  check_.reply("true");
  submit(id, 100);
  const auto seen = check_.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The server library gathers query and form parameters in the same list. A target equal to the
  // bare path shows that the field travelled in the body.
  EXPECT_EQ(seen[0].target, CheckEndpoint::path);
  ASSERT_EQ(seen[0].fields.size(), 1u);
  EXPECT_EQ(seen[0].fields[0], (std::pair<std::string, std::string>{"ID", id}));
  // The accepted identifier is recorded under the player's record.
  ASSERT_TRUE(game_.run_until([&] { return game_.tree_value({"Leader_S", "Pilot"}) == id; }));
}

TEST_F(ExchangeTest, PanelWaitsWhileTheRequestIsUnderWay) {
  check_.server().set_fault(test::Fault::slow_reply);
  // The delay keeps the request open long enough for the checks made between the press and the
  // answer.
  check_.server().slow_delay = std::chrono::milliseconds(300);
  check_.reply("true");
  account().Point_S = 100;
  game_.comp<InputField>("exchange_id").type_text("Other");
  ASSERT_TRUE(game_.comp<Button>("submit").press());
  // No frame has been stepped since the press, so the press itself must have switched the panel to
  // waiting.
  EXPECT_EQ(state(), State::waiting);
  EXPECT_FALSE(game_.comp<Button>("submit").press());  // hidden
  panel().Check_IF();                                  // and a direct call sends nothing more
  ASSERT_TRUE(game_.run_until([&] { return state() != State::waiting; }));
  EXPECT_EQ(state(), State::accepted);
  EXPECT_EQ(check_.server().received(), 1);
}

TEST_F(ExchangeTest, AcceptedPanelKeepsTheButtonHiddenUntilReopened) {
  check_.reply("true");
  submit("Other", 100);
  EXPECT_EQ(state(), State::accepted);
  // Thirty further frames show that no timer brings the button back.
  game_.frames(30);
  EXPECT_EQ(state(), State::accepted);
  game_.obj("panel").set_active(false);
  game_.obj("panel").set_active(true);
  EXPECT_EQ(state(), State::ready);
}

TEST_F(ExchangeTest, AcceptedIdentifierIsTheTextAtTheMomentOfTheAnswer) {
  check_.server().set_fault(test::Fault::slow_reply);
  check_.server().slow_delay = std::chrono::milliseconds(200);
  check_.reply("true");
  account().Point_S = 100;
  game_.comp<InputField>("exchange_id").type_text("First");
  ASSERT_TRUE(game_.comp<Button>("submit").press());
  // The request already carries "First", but the field is read again when the answer arrives, so
  // "Edited" is what ends up under Leader_S.
  game_.comp<InputField>("exchange_id").type_text("Edited");
  ASSERT_TRUE(game_.run_until([&] { return state() != State::waiting; }));
  EXPECT_EQ(check_.requests().at(0).fields.at(0).second, "First");
  ASSERT_TRUE(game_.run_until([&] { return game_.tree_value({"Leader_S", "Pilot"}) == "Edited"; }));
}

TEST_F(ExchangeTest, ClosingThePanelWhileWaitingDropsTheAnswer) {
  check_.server().set_fault(test::Fault::slow_reply);
  check_.server().slow_delay = std::chrono::milliseconds(200);
  check_.reply("true");
  account().Point_S = 100;
  game_.comp<InputField>("exchange_id").type_text("Other");
  ASSERT_TRUE(game_.comp<Button>("submit").press());
  game_.obj("panel").set_active(false);
  ASSERT_TRUE(game_.run_until([&] { return check_.requests().size() == 1; }));
  // The reply has landed once the client has queued its completion; the next frames run it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a hang guard only
  while (game_.engine().forms().busy() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(game_.engine().forms().busy()) << "the reply never landed";
  game_.frames(2);
  EXPECT_EQ(message(), kEnter);
  game_.obj("panel").set_active(true);
  EXPECT_EQ(state(), State::ready);
  EXPECT_EQ(game_.tree_value({"Leader_S", "Pilot"}), nullptr);
}


// A build without a check endpoint: the panel says so at once, offers no button, and a press
// that still reaches the panel sends nothing and logs nothing.
TEST(ExchangeWithoutEndpoint, PanelSaysItIsNotAvailableAndOffersNoButton) {
  test::LogCapture log;
  // The empty check URL is the only difference from the configuration used by the fixture above.
  test::OnlineEngine game(exchange_config(""));
  game.store().set_text("UserName", "Pilot");
  game.load("exchange");
  game.frames(1);
  EXPECT_EQ(game.comp<Label>("message_text").text, "Exchanges are not available in this version of the game");
  EXPECT_FALSE(game.obj("submit").active_self());
  EXPECT_FALSE(game.obj("loading").active_self());
  // Enough Rubies and a long enough identifier rule out the other two reasons for sending nothing.
  game.comp<DATABASE>("account").Point_S = 500;
  game.comp<InputField>("exchange_id").type_text("Other");
  // Called directly because a hidden button does not accept a press.
  game.comp<Exchange_Rubies>("panel").Check_IF();
  game.frames(30);
  EXPECT_EQ(game.comp<Label>("message_text").text, "Exchanges are not available in this version of the game");
  EXPECT_FALSE(game.obj("loading").active_self());
  EXPECT_FALSE(game.obj("submit").active_self());
  EXPECT_TRUE(log.lines("error").empty());
}
}  // namespace
}  // namespace ob
