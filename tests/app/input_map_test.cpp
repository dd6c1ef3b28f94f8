// SDL events into the game's input: the pointer from mouse and touch, the
// joystick from the keyboard, and presses that belong to the UI.
#include "app/gamepad.hpp"
#include "app/input_map.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ob {
namespace {

SDL_Event mouse_button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event motion(int x, int y, int dx, int dy, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.dx = dx;
  e.tfinger.dy = dy;
  return e;
}

SDL_Event key(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat;
  return e;
}

SDL_Event wheel(float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = notches;
  e.wheel.y = static_cast<Sint32>(notches);
  return e;
}

// One frame as the app runs it: events, then the input written, then the
// engine's own step-2 bookkeeping.
struct Frame {
  bool held, down, up;
};

class InputMapTest : public ::testing::Test {
 protected:
  InputMapTest() {
    // A widget covers the bottom-left corner.
    map.over_widget = [](glm::vec2 p) { return p.x < 200 && p.y > 600; };
  }
  Frame frame(const std::vector<SDL_Event>& events) {
    for (const auto& e : events) map.handle(e);
    map.apply(in);
    in.begin_frame();
    Frame f{in.fire1_held, in.fire1_down, in.fire1_up};
    map.end_ui_frame();
    return f;
  }
  InputMap map;
  InputState in;
};

TEST_F(InputMapTest, LeftButtonIsFire1AtThePointer) {
  EXPECT_TRUE(frame({mouse_button(true, 640, 300)}).down);
  EXPECT_EQ(in.pointer, glm::vec2(640, 300));
  const Frame held = frame({});
  EXPECT_TRUE(held.held);
  EXPECT_FALSE(held.down);
  const Frame up = frame({mouse_button(false, 650, 310)});
  EXPECT_FALSE(up.held);
  EXPECT_TRUE(up.up);
  EXPECT_EQ(in.pointer, glm::vec2(650, 310));
  // Other buttons are not Fire1.
  EXPECT_FALSE(frame({mouse_button(true, 10, 10, SDL_BUTTON_RIGHT)}).held);
}

TEST_F(InputMapTest, PressAndReleaseWithinOneFrameStillTaps) {
  const Frame f = frame({mouse_button(true, 400, 400), mouse_button(false, 400, 400)});
  EXPECT_TRUE(f.held);
  EXPECT_TRUE(f.down);
  const Frame next = frame({});
  EXPECT_FALSE(next.held);
  EXPECT_TRUE(next.up);
}

TEST_F(InputMapTest, PressOnAWidgetGoesToTheUiOnly) {
  const Frame f = frame({mouse_button(true, 100, 650)});
  EXPECT_FALSE(f.held);
  EXPECT_FALSE(f.down);
  EXPECT_EQ(in.pointer, glm::vec2(100, 650));  // the pointer still moves
  // The UI sees its button down until the release, and for the frame of a quick click.
  map.handle(mouse_button(true, 100, 650));
  EXPECT_TRUE(map.ui_button());
  map.handle(mouse_button(false, 100, 650));
  EXPECT_TRUE(map.ui_button());
  map.end_ui_frame();
  EXPECT_FALSE(map.ui_button());
  // A world press is not a UI press, and dragging it onto a widget keeps it the world's.
  EXPECT_TRUE(frame({mouse_button(true, 640, 300)}).held);
  EXPECT_FALSE(map.ui_button());
  EXPECT_TRUE(frame({motion(100, 650, -540, 350)}).held);
  EXPECT_TRUE(frame({mouse_button(false, 100, 650)}).up);
}

TEST_F(InputMapTest, PointerAxesAreMotionAndWheelOfTheFrame) {
  frame({motion(110, 100, 10, -20), motion(130, 100, 20, 0), wheel(1), wheel(2)});
  EXPECT_FLOAT_EQ(in.get_axis("Mouse X"), 30 * kPointerAxisScale);
  EXPECT_FLOAT_EQ(in.get_axis("Mouse Y"), 20 * kPointerAxisScale);  // up is positive
  EXPECT_FLOAT_EQ(in.get_axis("Mouse ScrollWheel"), 3 * kPointerAxisScale);
  in.end_frame();
  frame({});
  EXPECT_EQ(in.get_axis("Mouse X"), 0.f);
  EXPECT_EQ(in.get_axis("Mouse ScrollWheel"), 0.f);
}

TEST_F(InputMapTest, WindowUnitsBecomeDrawablePixels) {
  map.set_window_scale({2, 2});
  frame({motion(100, 50, 4, 0), mouse_button(true, 100, 50)});
  EXPECT_EQ(in.pointer, glm::vec2(200, 100));
  EXPECT_FLOAT_EQ(in.mouse_x, 8 * kPointerAxisScale);
}

TEST_F(InputMapTest, FirstFingerIsThePointer) {
  map.set_drawable_size({1000, 500});
  const Frame down = frame({finger(SDL_FINGERDOWN, 7, 0.5f, 0.2f)});
  EXPECT_TRUE(down.down);
  EXPECT_EQ(in.pointer, glm::vec2(500, 100));
  // A second finger neither moves the pointer nor ends the press.
  frame({finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f), finger(SDL_FINGERUP, 8, 0.9f, 0.9f)});
  EXPECT_TRUE(in.fire1_held);
  EXPECT_EQ(in.pointer, glm::vec2(500, 100));
  frame({finger(SDL_FINGERMOTION, 7, 0.6f, 0.2f, 0.1f, 0)});
  EXPECT_EQ(in.pointer, glm::vec2(600, 100));
  EXPECT_FLOAT_EQ(in.mouse_x, 100 * kPointerAxisScale);
  EXPECT_TRUE(frame({finger(SDL_FINGERUP, 7, 0.6f, 0.2f)}).up);
  // Mouse events that SDL makes up from touches are ignored.
  frame({motion(5, 5, 1, 1, SDL_TOUCH_MOUSEID)});
  EXPECT_EQ(in.pointer, glm::vec2(600, 100));
}

TEST_F(InputMapTest, FingerOnAWidgetIsNotATap) {
  map.set_drawable_size({1280, 720});
  EXPECT_FALSE(frame({finger(SDL_FINGERDOWN, 1, 50.f / 1280, 700.f / 720)}).held);
  EXPECT_TRUE(map.ui_button());
}

// One thumb on the joystick, the other tapping: each finger keeps what it landed on.
TEST_F(InputMapTest, AFingerHoldsTheJoystickWhileAnotherTapsTheWorldAndTheUi) {
  map.set_drawable_size({1000, 1000});
  map.over_joystick = [](glm::vec2 p) { return p.x > 800 && p.y > 300 && p.y < 600; };
  const Frame stick = frame({finger(SDL_FINGERDOWN, 1, 0.9f, 0.4f)});
  EXPECT_TRUE(map.joystick_held());
  EXPECT_FALSE(stick.held);
  EXPECT_EQ(map.joystick_point(), glm::vec2(900, 400));
  // A second finger on the ground taps it; the joystick stays held where the first finger is.
  const Frame tap = frame({finger(SDL_FINGERDOWN, 2, 0.5f, 0.2f)});
  EXPECT_TRUE(tap.down);
  EXPECT_EQ(in.pointer, glm::vec2(500, 200));
  frame({finger(SDL_FINGERMOTION, 1, 0.95f, 0.5f, 0.05f, 0.1f)});
  EXPECT_EQ(map.joystick_point(), glm::vec2(950, 500));
  EXPECT_EQ(in.pointer, glm::vec2(500, 200)) << "the joystick's finger does not move the pointer";
  EXPECT_TRUE(frame({finger(SDL_FINGERUP, 2, 0.5f, 0.2f)}).up);
  EXPECT_TRUE(map.joystick_held());
  // Then a quick tap on a button (the widget in the bottom-left corner): the UI has the
  // press, and the joystick is still held.
  map.handle(finger(SDL_FINGERDOWN, 3, 0.1f, 0.7f));
  map.handle(finger(SDL_FINGERUP, 3, 0.1f, 0.7f));
  EXPECT_TRUE(map.ui_button()) << "a press on a widget while the joystick is held";
  EXPECT_EQ(map.pointer(), glm::vec2(100, 700));
  EXPECT_TRUE(map.joystick_held());
  map.end_ui_frame();
  EXPECT_FALSE(map.ui_button());
  // Another finger on the held joystick is neither a tap nor a press of the UI.
  const Frame extra = frame({finger(SDL_FINGERDOWN, 5, 0.85f, 0.45f)});
  EXPECT_FALSE(extra.held);
  EXPECT_FALSE(map.ui_button());
  frame({finger(SDL_FINGERUP, 5, 0.85f, 0.45f)});
  EXPECT_TRUE(map.joystick_held());
  // Let go, the joystick is free; an advertisement lets go of it too.
  frame({finger(SDL_FINGERUP, 1, 0.95f, 0.5f)});
  EXPECT_FALSE(map.joystick_held());
  frame({finger(SDL_FINGERDOWN, 6, 0.9f, 0.4f)});
  EXPECT_TRUE(map.joystick_held());
  map.block_game();
  EXPECT_FALSE(map.joystick_held());
  frame({finger(SDL_FINGERMOTION, 6, 0.5f, 0.5f, -0.4f, 0.1f), finger(SDL_FINGERUP, 6, 0.5f, 0.5f)});
  EXPECT_FALSE(map.joystick_held());
  EXPECT_FALSE(in.fire1_held);
}

TEST_F(InputMapTest, KeysSteerTheJoystick) {
  struct Case {
    std::vector<SDL_Scancode> held;
    float h, v;
  };
  const std::vector<Case> cases = {
      {{SDL_SCANCODE_W}, 0, 1},
      {{SDL_SCANCODE_S}, 0, -1},
      {{SDL_SCANCODE_A}, -1, 0},
      {{SDL_SCANCODE_D}, 1, 0},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, 1, 1},
      {{SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, -1, -1},
      {{SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 0},  // opposite keys cancel
      {{SDL_SCANCODE_W, SDL_SCANCODE_DOWN}, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<SDL_Event> down, up;
    for (auto sc : c.held) {
      down.push_back(key(sc, true));
      up.push_back(key(sc, false));
    }
    frame(down);
    EXPECT_EQ(in.get_axis("Horizontal"), c.h);
    EXPECT_EQ(in.get_axis("Vertical"), c.v);
    frame(up);
    EXPECT_EQ(in.joystick_h, 0.f);
    EXPECT_EQ(in.joystick_v, 0.f);
  }
}

TEST_F(InputMapTest, KeysLeaveTheJoystickAloneWhenNotInvolved) {
  // Another source (an on-screen joystick) set the axes; idle keys keep them.
  in.joystick_h = 0.5f;
  frame({key(SDL_SCANCODE_SPACE, true)});
  EXPECT_EQ(in.joystick_h, 0.5f);
}

TEST_F(InputMapTest, TypingInATextFieldDoesNotSteer) {
  map.set_keyboard_taken(true);
  frame({key(SDL_SCANCODE_W, true)});
  EXPECT_EQ(in.joystick_v, 0.f);
  // A key held before the field took the keyboard still ends on release.
  map.set_keyboard_taken(false);
  frame({key(SDL_SCANCODE_D, true)});
  map.set_keyboard_taken(true);
  frame({key(SDL_SCANCODE_D, false)});
  EXPECT_EQ(in.joystick_h, 0.f);
}

TEST_F(InputMapTest, LosingFocusReleasesKeys) {
  frame({key(SDL_SCANCODE_RIGHT, true)});
  ASSERT_EQ(in.joystick_h, 1.f);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  frame({e});
  EXPECT_EQ(in.joystick_h, 0.f);
}

TEST_F(InputMapTest, PointerLeavesAndEntersTheWindow) {
  EXPECT_FALSE(map.pointer_in_window());
  frame({motion(10, 10, 0, 0)});
  EXPECT_TRUE(map.pointer_in_window());
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  frame({e});
  EXPECT_FALSE(map.pointer_in_window());
}

// Keys as the player binds them: a new key pans at once and leaves the
// action it had, names round-trip through the settings file, and names that
// are no keys fall back to the defaults.
TEST_F(InputMapTest, ReboundKeysSteerAndTheirNamesRoundTrip) {
  KeyBindings keys;
  ASSERT_TRUE(keys.rebind(KeyAction::PanLeft, SDL_SCANCODE_D));
  EXPECT_EQ(keys.describe(KeyAction::PanLeft), "D / Left") << "the new key takes the first key's place";
  EXPECT_EQ(keys.describe(KeyAction::PanRight), "Right") << "D left the action it had";
  EXPECT_FALSE(keys.rebind(KeyAction::PanLeft, SDL_SCANCODE_ESCAPE)) << "Escape is kept for cancelling";
  map.set_bindings(keys);
  frame({key(SDL_SCANCODE_D, true)});
  EXPECT_EQ(in.joystick_h, -1.f) << "D now pans left";
  frame({key(SDL_SCANCODE_D, false), key(SDL_SCANCODE_A, true)});
  EXPECT_EQ(in.joystick_h, 0.f) << "A was given up for D";
  frame({key(SDL_SCANCODE_A, false), key(SDL_SCANCODE_LEFT, true)});
  EXPECT_EQ(in.joystick_h, -1.f) << "the second key still pans";

  KeyBindings back;
  back.load(keys.names());
  for (const KeyActionInfo& a : key_actions()) EXPECT_EQ(back.describe(a.action), keys.describe(a.action)) << a.id;

  struct Case {
    const char* what;
    std::map<std::string, std::vector<std::string>> names;
    KeyAction action;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"not a key", {{"pan_left", {"NoSuchKey"}}}, KeyAction::PanLeft, "A / Left"},
      {"no keys", {{"pan_left", {}}}, KeyAction::PanLeft, "A / Left"},
      {"unknown action", {{"jump", {"Space"}}}, KeyAction::PanLeft, "A / Left"},
      {"one key", {{"full_screen", {"F10"}}}, KeyAction::FullScreen, "F10"},
      {"twice over", {{"pan_left", {"Q", "Q", "Z", "X"}}}, KeyAction::PanLeft, "Q / Z"},
      {"taken by an earlier action", {{"pan_left", {"Q"}}, {"pan_right", {"Q", "E"}}}, KeyAction::PanRight, "E"},
  };
  for (const Case& c : cases) {
    KeyBindings b;
    b.load(c.names);
    EXPECT_EQ(b.describe(c.action), c.expected) << c.what;
  }
}

TEST_F(InputMapTest, BoundFunctionKeysAreActionsEvenWhileTyping) {
  frame({key(SDL_SCANCODE_F1, true), key(SDL_SCANCODE_F1, false)});
  EXPECT_EQ(map.take_actions(), std::vector<KeyAction>{KeyAction::Controls});
  map.set_keyboard_taken(true);
  frame({key(SDL_SCANCODE_F11, true), key(SDL_SCANCODE_W, true)});
  EXPECT_EQ(map.take_actions(), std::vector<KeyAction>{KeyAction::FullScreen});
  EXPECT_EQ(in.joystick_v, 0.f) << "W is typing";
}

TEST(GamepadAxisTest, TheDeadZoneIsRestAndFullDeflectionIsOne) {
  EXPECT_EQ(pad_axis(0), 0.f);
  EXPECT_EQ(pad_axis(static_cast<Sint16>(32767 * kPadDeadZone * 0.9f)), 0.f);
  EXPECT_FLOAT_EQ(pad_axis(32767), 1.f);
  EXPECT_FLOAT_EQ(pad_axis(-32768), -1.f);
  EXPECT_NEAR(pad_axis(static_cast<Sint16>(32767 * (kPadDeadZone + (1 - kPadDeadZone) / 2))), 0.5f, 1e-3f);
}

}  // namespace
}  // namespace ob
