// A new player's first steps, driven through `orebase drive` as an outside
// tool would: sign in, the first level's tutorial pages and quests, the first
// purchase, a gate opening, and the main menu afterwards.
#include "sim/sim_layout.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ob::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// `orebase drive` on its own data directory, one command line in, one answer line out.
class DriveSession {
 public:
  // Both pipes must exist before the fork so that parent and child share them. If either fails,
  // the streams stay null and running() reports false, which the test asserts before anything
  // else.
  explicit DriveSession(const fs::path& data_dir) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      // After dup2 the child needs none of the four originals. Keeping to_child[1] open would make
      // the child a writer of its own stdin, and it would then never see end of input.
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
      const std::string data = data_dir.string();
      execl(OREBASE_BINARY, OREBASE_BINARY, "--data-dir", data.c_str(), "--scenes", OREBASE_SOURCE_SCENES,
            "--network", "online", "--seed", "3", "drive", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output copied
      // from the test process; the parent then reads end of file and send answers with an error.
      _exit(127);
    }
    // The parent drops the ends it doesn't use. With from_child[1] still open here, reading from a
    // driver that has ended would block instead of returning EOF.
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }
  // The input is closed before waitpid because the driver runs until its input ends; waiting first
  // would leave both processes waiting for each other.
  ~DriveSession() {
    if (in_) fclose(in_);  // end of input ends the driver
    if (out_) fclose(out_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  // True when both streams were opened. It doesn't look at the process itself: a driver that has
  // exited shows up as an error answer from send.
  bool running() const { return in_ && out_; }

  // Strict lockstep: one line is written, then one line is read, so answers can't drift from their
  // commands. dump() without indentation escapes newlines inside strings, which keeps each command
  // on one line. The flush is needed because a stream on a pipe is fully buffered; without it the
  // command would stay here while fgetc waits for its answer.
  Json send(const Json& command) {
    const std::string line = command.dump() + "\n";
    if (!running() || fputs(line.c_str(), in_) < 0 || fflush(in_) != 0) return Json{{"ok", false}, {"error", "no driver"}};
    std::string answer;
    for (int ch; (ch = fgetc(out_)) != EOF && ch != '\n';) answer += static_cast<char>(ch);
    // With exceptions turned off, a bad line gives a discarded value, which becomes an ordinary
    // failed answer holding the raw text. An EOF before any character takes the same way, with
    // empty text.
    Json j = Json::parse(answer, nullptr, false);
    return j.is_discarded() ? Json{{"ok", false}, {"error", "not JSON: " + answer}} : j;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// Owns the data directory and the driver working on it, and wraps the driver's commands as player
// actions. Helpers find object ids in the scene layout, then act on those ids in the running
// driver.
class NewPlayer : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running at the same time out of each other's
  // saves. The directory is created before the driver that is pointed at it starts.
  NewPlayer() : dir_(fs::temp_directory_path() / ("orebase_new_player_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    drive_ = std::make_unique<DriveSession>(dir_);
  }
  ~NewPlayer() override {
    // The driver is ended and waited for first, so it can't write into the directory while it is
    // being removed. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    drive_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The checked form: an answer without ok true fails the test but is still returned, so the run
  // goes on. Where a refusal is a legitimate answer, the code calls drive_->send directly.
  Json send(const Json& c) {
    const Json a = drive_->send(c);
    EXPECT_TRUE(a.value("ok", false)) << c.dump() << " -> " << a.dump();
    return a;
  }
  // Reads from the same scene directory that the driver was started with, so ids found in the
  // layout name the objects the driver loads.
  SceneLayout layout(const std::string& scene) {
    std::string error;
    auto l = SceneLayout::read(fs::path(OREBASE_SOURCE_SCENES) / (scene + ".json"), &error);
    if (!l) throw std::runtime_error(error);
    return std::move(*l);
  }
  // The first button of the layout bound to Type.Operation.
  static std::string button_for(const SceneLayout& l, const std::string& component, const std::string& operation,
                                const std::string& under = {}) {
    for (const auto* b : l.buttons(under))
      for (const auto& bind : b->bindings())
        if (bind.component == component && bind.operation == operation) return b->id;
    return {};
  }
  // False both for an object that is switched off and for one the driver can't find. Checks that
  // something is really gone therefore use a plain get. The ok test must come first, since
  // indexing a const Json with a missing key is undefined.
  bool shown(const std::string& id) {
    const Json a = drive_->send({{"op", "get"}, {"object", id}});
    return a.value("ok", false) && a["value"].value("active", false);
  }
  std::string text(const std::string& label) {
    const Json a = drive_->send({{"op", "get"}, {"object", label}, {"component", "Label"}, {"field", "text"}});
    return a.value("ok", false) ? a["value"].get<std::string>() : std::string();
  }
  // Reads the leading integer of a label: "12/15" gives 12 and "-4" gives -4. Empty text, or text
  // that starts with anything else, counts as 0 and never reaches stoi, which would throw.
  int number(const std::string& label) {
    const std::string t = text(label);
    return t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-') ? 0 : std::stoi(t);
  }
  // Two separate checks: send covers the command being carried out, and "pressed" covers the
  // button having taken the press.
  void press(const std::string& button) {
    const Json a = send({{"op", "press"}, {"object", button}});
    EXPECT_TRUE(a.value("pressed", false)) << button;
  }
  // A button inside a closed panel is reached as a player reaches it: by the
  // button that opens the panel.
  void open_to(const SceneLayout& l, const std::string& button) {
    if (shown(button)) return;
    for (const auto* b : l.buttons())
      for (const auto& bind : b->bindings())
        if (bind.operation == "SetActive" && bind.argument == "true" && l.inside(button, bind.target) &&
            !l.inside(b->id, bind.target)) {
          press(b->id);
          send({{"op", "step"}, {"frames", 1}});
          return;
        }
  }
  // Steps half seconds until done() or `seconds` have passed.
  bool advance_until(const std::function<bool()>& done, double seconds) {
    // For 5 seconds this makes at most ten half-second advances, with done() tried before each and
    // once more after the last. The time is the driver's simulated time, not the test's waiting
    // time.
    for (double t = 0; t < seconds; t += 0.5) {
      if (done()) return true;
      send({{"op", "advance"}, {"seconds", 0.5}});
    }
    return done();
  }
  // The button under `panel` that hides it.
  static std::string close_button(const SceneLayout& l, const std::string& panel) {
    for (const auto* b : l.buttons(panel))
      for (const auto& bind : b->bindings())
        if (bind.operation == "SetActive" && bind.argument == "false") return b->id;
    return {};
  }
  // Closes the panels that pop up by themselves (the help offer, notices).
  void dismiss(const SceneLayout& l) {
    std::vector<std::string> popups;
    for (const auto* h : l.with("Help")) popups.push_back(h->ref("Help", "GUI"));
    for (const auto* m : l.with("Money_Controller")) popups.push_back(m->ref("Money_Controller", "Message_3_Attack"));
    for (const auto* e : l.with("BuyedCheck")) popups.push_back(e->ref("BuyedCheck", "Message_2"));
    // A reference may be empty, and most popups are closed at any moment, so only those showing
    // now are pressed away.
    for (const auto& p : popups)
      if (!p.empty() && shown(p)) press(close_button(l, p));
    send({{"op", "step"}, {"frames", 1}});
  }
  // Brings an object on screen with the joystick, then taps it.
  void tap(const SceneLayout& l, const std::string& id) {
    dismiss(l);
    for (int i = 0; i < 60; ++i) {
      const Json v = send({{"op", "view"}, {"object", id}});
      // Being on screen isn't enough: the thing hit at the object's screen point must be the
      // object itself, or the tap would land on whatever covers it.
      if (v.value("on_screen", false) && v["hit"].is_object() && v["hit"].value("id", "") == id) break;
      // Right of the middle: the camera goes +x; below it: the camera goes -z.
      const double dx = v["screen"][0].get<double>() - 640, dy = v["screen"][1].get<double>() - 400;
      // The push grows with the distance from the middle and is full from 300 pixels on: an object
      // at x 790 gives dx 150 and a push of 0.5, one at x 1000 gives 1.0. dy changes sign because
      // screen y grows downward.
      send({{"op", "joystick"}, {"horizontal", std::clamp(dx / 300, -1.0, 1.0)}, {"vertical", std::clamp(-dy / 300, -1.0, 1.0)}});
      send({{"op", "step"}, {"frames", 3}});
      send({{"op", "joystick_release"}});
    }
    send({{"op", "step"}, {"frames", 1}});
    // Sent unchecked, since a refusal here just leads to the search for a visible edge below.
    if (drive_->send({{"op", "tap"}, {"object", id}}).value("ok", false)) {
      send({{"op", "step"}, {"frames", 1}});
      return;
    }
    // Its middle is out of the camera's reach: a player taps the edge that shows.
    const Json at = send({{"op", "position"}, {"object", id}})["position"];
    // Tries up to six points around the object's position, slightly raised, and accepts one only
    // if the view reports this same object as hit there. The tap then uses the screen point from
    // that answer, so it lands where the check was made.
    for (double dz : {0.6, 0.3})
      for (double dx : {0.0, 0.6, -0.6}) {
        const Json p = {at[0].get<double>() + dx, at[1].get<double>() + 0.3, at[2].get<double>() + dz};
        const Json v = send({{"op", "view"}, {"point", p}});
        if (!v.value("on_screen", false) || !v["hit"].is_object() || v["hit"].value("id", "") != id) continue;
        send({{"op", "tap"}, {"screen", v["screen"]}});
        send({{"op", "step"}, {"frames", 1}});
        return;
      }
    ADD_FAILURE() << id << " cannot be tapped";
  }

  fs::path dir_;
  std::unique_ptr<DriveSession> drive_;
};

TEST_F(NewPlayer, SignsInLearnsTheBaseBuysOpensAGateAndReturnsToTheMenu) {
  ASSERT_TRUE(drive_->running());

  // Sign-in: a nickname, then the first level.
  const SceneLayout sign_in = layout("Sign_In");
  ASSERT_FALSE(sign_in.with("InputField").empty());
  send({{"op", "load"}, {"scene", "Sign_In"}});
  send({{"op", "step"}, {"frames", 2}});
  send({{"op", "type"}, {"object", sign_in.with("InputField").front()->id}, {"text", "Nova_7"}});
  press(button_for(sign_in, "SignIn", "Play"));
  ASSERT_TRUE(advance_until([&] { return send({{"op", "scene"}})["scene"] == "Level_1"; }, 5));
  EXPECT_EQ(send({{"op", "store_get"}, {"key", "UserName"}, {"kind", "text"}})["value"], "Nova_7");

  const SceneLayout level = layout("Level_1");
  const LayoutObject* tutorial = level.with("Tutorial").front();
  const auto pages = tutorial->refs("Tutorial", "All_Page_S");
  // Seven pages are used by index: 0 to 3 are the introduction, and 4, 5 and 6 each follow a
  // finished quest.
  ASSERT_GE(pages.size(), 7u);
  const std::string arrows[3] = {tutorial->ref("Tutorial", "Quest_1_Arrow_S"), tutorial->ref("Tutorial", "Quest_2_Arrow_S"),
                                 tutorial->ref("Tutorial", "Quest_3_Arrow_S")};
  auto page_button = [&](int i) {
    const auto b = level.buttons(pages[i]);
    return b.empty() ? std::string() : b.front()->id;
  };
  const LayoutObject* ledger = level.with("GameController").front();
  // Maps a field of the ledger to its label's id. Plain names such as Crystal_S_Text hold the
  // carried amount, and the same names with D_ in front hold what is banked.
  auto ledger_label = [&](const char* field) { return ledger->ref("GameController", field); };

  // The four introduction pages, one after the other; then the first quest's arrows.
  send({{"op", "step"}, {"frames", 2}});
  // Each turn asserts that its page is up, so the loop also proves that closing one page brings
  // the next.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(shown(pages[i])) << "page " << i;
    press(page_button(i));
    send({{"op", "step"}, {"frames", 1}});
    EXPECT_FALSE(shown(pages[i])) << "page " << i;
  }
  EXPECT_TRUE(shown(arrows[0]));

  // Quest 1: carry three of each kind. The approach buttons walk to the deposits.
  const struct {
    const char* button_op;
    const char* carried;
  } kinds[] = {{"toCrystal", "Crystal_S_Text"}, {"toMeteorite", "Meteorite_S_Text"}, {"toGold", "Gold_S_Text"}};
  for (const auto& k : kinds) {
    press(button_for(level, "Spaceman", k.button_op));
    EXPECT_TRUE(advance_until([&] { return number(ledger_label(k.carried)) >= 3; }, 60)) << k.button_op;
  }
  ASSERT_TRUE(advance_until([&] { return shown(pages[4]); }, 2));
  EXPECT_FALSE(shown(arrows[0]));
  press(page_button(4));
  EXPECT_TRUE(shown(arrows[1]));

  // Quest 2: bank them at the station.
  press(button_for(level, "Spaceman", "Go_to_Deposit"));
  ASSERT_TRUE(advance_until([&] { return shown(pages[5]); }, 60));
  for (const char* d : {"D_Crystal_S_Text", "D_Meteorite_S_Text", "D_Gold_S_Text"}) EXPECT_GE(number(ledger_label(d)), 3) << d;
  press(page_button(5));
  EXPECT_TRUE(shown(arrows[2]));

  // Quest 3: buy the first machine. Gather its price as its panel shows it.
  const int prime = tutorial->int_field("Tutorial", "Prim_Object_Index");
  const std::string element = "shop_" + std::to_string(prime);
  const LayoutObject* shop = level.find(element);
  ASSERT_NE(shop, nullptr);
  const std::string panel = shop->ref("BuyedCheck", "GUI_Element");
  const LayoutObject* prices = level.find(panel);
  ASSERT_NE(prices, nullptr);
  tap(level, element);
  ASSERT_TRUE(shown(panel));
  const char* price_fields[3] = {"Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text"};
  int price[3];
  for (int k = 0; k < 3; ++k) price[k] = number(prices->ref("PriceCorection", price_fields[k]));
  EXPECT_EQ(number(prices->ref("PriceCorection", "Barrel_S_Text")), 0) << "the first machine needs no oil";
  // The panel was opened just to read the prices; it is closed again before the walk to the
  // deposits and reopened for the purchase.
  press(close_button(level, panel));
  // Same order as kinds and price_fields, since one index k runs through all three arrays and
  // price.
  const char* deposits[3] = {"D_Crystal_S_Text", "D_Meteorite_S_Text", "D_Gold_S_Text"};
  for (int k = 0; k < 3; ++k) {
    // What quest 2 banked counts toward the price: at a price of 10 with 3 banked, 7 are still to
    // be gathered. A kind already covered is skipped.
    const int missing = price[k] - number(ledger_label(deposits[k]));
    if (missing <= 0) continue;
    press(button_for(level, "Spaceman", kinds[k].button_op));
    // The wait is capped at 15, so a larger shortfall stops here at one load and is then reported
    // by the assertion below instead of running into the timeout.
    EXPECT_TRUE(advance_until([&] { return number(ledger_label(kinds[k].carried)) >= std::min(missing, 15); }, 90));
    ASSERT_LE(missing, 15) << "the first machine costs more than one load";
  }
  press(button_for(level, "Spaceman", "Go_to_Deposit"));
  // All kinds are banked on one trip, so the wait ends when every deposit covers its price, not at
  // the first one that does.
  ASSERT_TRUE(advance_until([&] {
    for (int k = 0; k < 3; ++k)
      if (number(ledger_label(deposits[k])) < price[k]) return false;
    return true;
  }, 60));
  tap(level, element);
  ASSERT_TRUE(shown(panel));
  // The search is limited to this panel so that the button found belongs to this element and not
  // to another one's Buy.
  press(button_for(level, "BuyedCheck", "Buy", panel));
  send({{"op", "step"}, {"frames", 2}});
  EXPECT_EQ(send({{"op", "store_get"}, {"key", std::to_string(prime)}})["value"], 777);
  EXPECT_TRUE(shown(shop->ref("BuyedCheck", "Shop_Element")));
  // The get itself has to fail: the object must be gone, not merely hidden. The default of true
  // makes an answer without "ok" count as a failure too.
  EXPECT_FALSE(drive_->send({{"op", "get"}, {"object", element}}).value("ok", true)) << "the marker stays";
  ASSERT_TRUE(advance_until([&] { return shown(pages[6]); }, 2));
  press(page_button(6));
  send({{"op", "step"}, {"frames", 2}});
  EXPECT_FALSE(drive_->send({{"op", "get"}, {"object", tutorial->id}}).value("ok", true)) << "the tutorial stays";

  // A gate: its points come with machines. Their price is put into the save (as
  // deposits a returning player brings back) and the level restarted.
  const LayoutObject* gate = nullptr;
  // Picks the gate with the smallest z; on a tie the earlier one stays, and a gate without a
  // position counts as standing at the origin.
  for (const auto* g : level.with("Gates"))
    if (!gate || g->json->value("position", Json::array({0, 0, 0}))[2] < gate->json->value("position", Json::array({0, 0, 0}))[2])
      gate = g;
  ASSERT_NE(gate, nullptr);
  std::vector<const LayoutObject*> holders;  // shop elements whose machine carries a point of this gate
  for (const auto* p : level.with("Gate_Point")) {
    if (p->ref("Gate_Point", "Gates") != gate->id) continue;
    for (const auto* e : level.with("BuyedCheck"))
      if (level.inside(p->id, e->ref("BuyedCheck", "Shop_Element"))) holders.push_back(e);
  }
  ASSERT_FALSE(holders.empty());
  for (const char* key : {"D_Barrel_S0", "D_Crystal_S0", "D_Meteorite_S0", "D_Gold_S0"})
    send({{"op", "store_set"}, {"key", key}, {"value", 5000}});
  open_to(level, button_for(level, "GameController", "Restart"));
  press(button_for(level, "GameController", "Restart"));
  send({{"op", "step"}, {"frames", 3}});
  // Shows that the restarted level took its deposits from the save, before the purchases below
  // rely on them.
  EXPECT_EQ(number(ledger_label("D_Crystal_S_Text")), 5000);
  // Every element before a holder in its chain, then the holder itself.
  std::vector<std::string> to_buy;
  for (const auto* h : holders) {
    std::vector<std::string> chain{h->id};
    // Walks backwards through Next_Element until nothing unbought points at the current element.
    // The first machine is left out because it was bought above. With A to B to C, A being the
    // first machine and C the holder, the chain becomes C, B.
    for (bool found = true; found;) {
      found = false;
      for (const auto* e : level.with("BuyedCheck"))
        if (e->ref("BuyedCheck", "Next_Element") == chain.back() && e->int_field("BuyedCheck", "Index") != prime) {
          chain.push_back(e->id);
          found = true;
        }
    }
    // Reversed, the chain runs in buying order, here B then C. Holders may share earlier elements,
    // so an id already listed isn't added again, as it can be bought only once.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if (std::find(to_buy.begin(), to_buy.end(), *it) == to_buy.end()) to_buy.push_back(*it);
  }
  for (const auto& id : to_buy) {
    const std::string p = level.find(id)->ref("BuyedCheck", "GUI_Element");
    tap(level, id);
    ASSERT_TRUE(shown(p)) << id;
    // The buy button may be bound to either of two components; an empty id from the first search
    // means this panel uses the second.
    const std::string buy = button_for(level, "BuyedCheck", "Buy", p).empty() ? button_for(level, "MultifunctionalBTN", "Buy", p)
                                                                            : button_for(level, "BuyedCheck", "Buy", p);
    press(buy);
    send({{"op", "step"}, {"frames", 2}});
    EXPECT_FALSE(drive_->send({{"op", "get"}, {"object", id}}).value("ok", true)) << id << " was not bought";
  }
  // The baseline for the wait below: the Gates component is there now, so its absence later is a
  // real change. Opening is seen by that component leaving the gate, while the gate object itself
  // can still be queried.
  const Json gate_before = send({{"op", "get"}, {"object", gate->id}});
  EXPECT_NE(gate_before["value"]["components"].dump().find("Gates"), std::string::npos);
  ASSERT_TRUE(advance_until([&] {
    const Json g = send({{"op", "get"}, {"object", gate->id}});
    return g["value"]["components"].dump().find("Gates") == std::string::npos;
  }, 30)) << "the gate did not open";
  EXPECT_EQ(send({{"op", "get"}, {"object", ledger->id}, {"component", "GameController"}, {"field", "local_Level"}})["value"], 1);

  // Back to the menu: the first level is not passed, the second not yet open.
  open_to(level, button_for(level, "GameController", "to_MainMenu"));
  press(button_for(level, "GameController", "to_MainMenu"));
  send({{"op", "step"}, {"frames", 3}});
  ASSERT_EQ(send({{"op", "scene"}})["scene"], "Main Menu");
  const SceneLayout menu = layout("Main Menu");
  const LayoutObject* m = menu.with("Main_Menu").front();
  EXPECT_NE(text(m->ref("Main_Menu", "Text_1")), "Passed");
  EXPECT_EQ(text(m->ref("Main_Menu", "Text_2")), "Not Available");
  // The label and the button state are checked separately, as a level marked unavailable must also
  // refuse the press.
  EXPECT_EQ(send({{"op", "get"}, {"object", m->ref("Main_Menu", "Btn_2")}, {"component", "Button"}, {"field", "interactable"}})["value"],
            false);
  EXPECT_EQ(send({{"op", "get"}, {"object", m->ref("Main_Menu", "Btn_1")}, {"component", "Button"}, {"field", "interactable"}})["value"],
            true);
}

}  // namespace
}  // namespace ob::test
