// Synthetic input: driver operations schedule real SDL events for later
// frames, and bad commands are refused with a message.
#include "app/scripted_events.hpp"
#include "sim/driver.hpp"
#include "support/engine_fixture.hpp"

#include <SDL.h>

namespace ob {
namespace {

// Each test sends JSON lines to a driver that carries the script's operations, then steps through
// frame numbers by hand. Clicks, keys and text are read back through SDL's own event queue, while
// delayed commands and screenshots are taken straight from the script.
class ScriptedEventsTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Without a window SDL keeps text events off; the app's window turns them on.
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    // The tests count events exactly, so anything SDL queued while starting up must go first.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    load("demo");
    // The 7 is the window id the scheduled events carry; the click test reads it back.
    script.add_operations(driver, 7);
  }
  void TearDown() override { SDL_Quit(); }

  // Emptying the queue on each call means a result holds only what came due since the call before.
  std::vector<SDL_Event> pushed(int frame) {
    script.push_due(frame);
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type != SDL_TEXTEDITING) out.push_back(e);
    return out;
  }
  Json send(const std::string& line) { return Json::parse(driver.handle_line(line)); }

  Driver driver{engine()};
  ScriptedEvents script;
};

TEST_F(ScriptedEventsTest, ClickMovesPressesAndReleasesOnItsFrames) {
  // Pressed on frame 3 and held for 4, the button comes up on frame 3 + 4 = 7, so frame 6 is still
  // quiet.
  ASSERT_TRUE(send(R"({"op":"window_click","x":100,"y":50,"frame":3,"hold":4})")["ok"]);
  EXPECT_TRUE(pushed(2).empty());
  const auto at3 = pushed(3);
  ASSERT_EQ(at3.size(), 2u);
  EXPECT_EQ(at3[0].type, SDL_MOUSEMOTION);
  EXPECT_EQ(at3[0].motion.x, 100);
  // With no earlier motion the step is counted from zero: 100 - 0 = 100.
  EXPECT_EQ(at3[0].motion.xrel, 100);
  EXPECT_EQ(at3[1].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(at3[1].button.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(at3[1].button.windowID, 7u);
  EXPECT_TRUE(pushed(6).empty());
  const auto at7 = pushed(7);
  ASSERT_EQ(at7.size(), 1u);
  EXPECT_EQ(at7[0].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(at7[0].button.y, 50);
  EXPECT_EQ(script.pending(), 0u);
}

TEST_F(ScriptedEventsTest, KeysTextAndLateFramesCatchUp) {
  ASSERT_TRUE(send(R"({"op":"window_key","key":"W","frame":1})")["ok"]);
  // The text is 49 bytes in UTF-8, as each Cyrillic letter takes two, and an SDL2 text event holds
  // 32 with its terminator. It therefore needs at least two events, which with the key's press and
  // release makes the four expected below.
  ASSERT_TRUE(send(R"({"op":"window_text","text":"Ада Lovelace, the first programmer of them all","frame":1})")["ok"]);
  // A frame number already passed is pushed with the next frame.
  const auto events = pushed(5);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].type, SDL_KEYDOWN);
  EXPECT_EQ(events[0].key.keysym.scancode, SDL_SCANCODE_W);
  std::string typed;
  for (const auto& e : events)
    if (e.type == SDL_TEXTINPUT) typed += e.text.text;
  EXPECT_EQ(typed, "Ада Lovelace, the first programmer of them all");
  // The release comes after the text, although both were overdue by frame 5.
  EXPECT_EQ(events.back().type, SDL_KEYUP);
}

TEST_F(ScriptedEventsTest, CommandsForLaterFramesComeBackInOrder) {
  // Sent in the order 4, 2, so coming back as 2, 4 shows that the frame decides and not the
  // arrival.
  ASSERT_TRUE(send(R"({"op":"at_frame","frame":4,"command":{"op":"scene"}})")["ok"]);
  ASSERT_TRUE(send(R"({"op":"at_frame","frame":2,"command":{"op":"list"}})")["ok"]);
  EXPECT_TRUE(script.take_commands(1).empty());
  const auto due = script.take_commands(4);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0]["op"], "list");
  EXPECT_EQ(due[1]["op"], "scene");
}

TEST_F(ScriptedEventsTest, PicturesAskedForComeDueOnTheirFramesInOrder) {
  ASSERT_TRUE(send(R"({"op":"window_screenshot","frame":9,"file":"late.png"})")["ok"]);
  ASSERT_TRUE(send(R"({"op":"window_screenshot","frame":3,"file":"early.png"})")["ok"]);
  // Two pictures share frame 3; they must keep the order they were asked for.
  ASSERT_TRUE(send(R"({"op":"window_screenshot","frame":3,"file":"early too.png"})")["ok"]);
  EXPECT_TRUE(script.has_shots());
  EXPECT_FALSE(script.shot_due(2));
  EXPECT_TRUE(script.take_shots(2).empty());
  ASSERT_TRUE(script.shot_due(3));
  EXPECT_EQ(script.take_shots(3), (std::vector<std::string>{"early.png", "early too.png"}));
  // Taking the shots of frame 3 removed them, and the one left waits for frame 9.
  EXPECT_FALSE(script.shot_due(8));
  // A frame already passed comes due with the next frame drawn.
  EXPECT_EQ(script.take_shots(12), std::vector<std::string>{"late.png"});
  EXPECT_FALSE(script.has_shots());
  EXPECT_EQ(script.pending(), 0u);
}

TEST_F(ScriptedEventsTest, BadCommandsAreRefused) {
  // Well formed apart from its length.
  const std::string too_long = R"({"op":"window_text","text":")" + std::string(1001, 'a') + R"("})";
  for (const std::string& line : std::vector<std::string>{
           R"({"op":"window_click","x":"left","y":5})",
           R"({"op":"window_click","y":5})",
           R"({"op":"window_click","x":1e300,"y":5})",
           R"({"op":"window_click","x":1,"y":5,"frame":-1})",
           R"({"op":"window_click","x":1,"y":5,"frame":2.5})",
           R"({"op":"window_click","x":1,"y":5,"hold":0})",
           R"({"op":"window_key","key":"NoSuchKey"})",
           R"({"op":"window_key"})",
           R"({"op":"window_text","text":7})",
           too_long,
           R"({"op":"at_frame","frame":1,"command":"step"})",
           R"({"op":"window_screenshot","frame":1})",
           R"({"op":"window_screenshot","frame":1,"file":""})",
           R"({"op":"window_screenshot","frame":1,"file":["a.png"]})",
           R"({"op":"window_screenshot","frame":-3,"file":"a.png"})",
       }) {
    // Parsing the reply also requires a refusal to be valid JSON.
    const Json answer = send(line);
    EXPECT_FALSE(answer["ok"]) << line;
    EXPECT_FALSE(answer.value("error", "").empty()) << line;
  }
  // A refused command must leave nothing half scheduled, such as a press without its release.
  // Asking for frame 100 would bring out any leftover due by then.
  EXPECT_EQ(script.pending(), 0u);
  EXPECT_TRUE(pushed(100).empty());
}

}  // namespace
}  // namespace ob
