// The UI's keys and text reach Dear ImGui paced so that a key pressed and let go between two
// frames still counts, once per press, and what was typed keeps its order. The field below
// reads its input the way ImGui 1.86 does: once a frame, each key as up or down, the typed
// characters first and then the keys that went down since the last frame.
#include "app/ui_events.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ob {
namespace {

SDL_Event key(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  return e;
}

SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, t, sizeof e.text.text - 1);
  return e;
}

SDL_Event motion(int x) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  return e;
}

// A one-line text field as the UI keeps it: Backspace rubs out, Return ends the edit.
struct Field {
  std::map<SDL_Scancode, bool> down, was_down;
  std::string queued, text;
  int ends = 0, repeats = 0, moves = 0;

  void take(const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT) queued += e.text.text;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      down[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
      repeats += e.key.repeat;
    }
    if (e.type == SDL_MOUSEMOTION) ++moves;
  }
  bool pressed(SDL_Scancode sc) { return down[sc] && !was_down[sc]; }
  // One UI frame.
  void read() {
    text += std::exchange(queued, {});
    if (pressed(SDL_SCANCODE_BACKSPACE) && !text.empty()) text.pop_back();
    if (pressed(SDL_SCANCODE_RETURN)) ++ends;
    was_down = down;
  }
};

TEST(UiEventQueue, EveryPressBetweenTwoFramesCountsOnceAndTypingKeepsItsOrder) {
  const SDL_Scancode bs = SDL_SCANCODE_BACKSPACE, enter = SDL_SCANCODE_RETURN;
  struct Case {
    const char* what;
    std::vector<SDL_Event> between_two_frames;
    std::string text;
    int ends;
  } cases[] = {
      {"an instant Enter", {text("Ore"), key(enter, true), key(enter, false)}, "Ore", 1},
      {"two instant Backspaces", {text("Orexy"), key(bs, true), key(bs, false), key(bs, true), key(bs, false)}, "Ore", 0},
      {"a letter typed after a rub-out stays", {text("ab"), key(bs, true), key(bs, false), text("c")}, "ac", 0},
      {"a rub-out, Enter and more typing",
       {text("Orx"), key(bs, true), key(bs, false), text("e"), key(enter, true), key(enter, false), text("!")},
       "Ore!", 1},
      {"Enter held over the frame and let go in the next", {text("Ore"), key(enter, true)}, "Ore", 1},
  };
  for (const Case& c : cases) {
    Field field;
    UiEventQueue queue([&](const SDL_Event& e) { field.take(e); });
    for (const SDL_Event& e : c.between_two_frames) queue.push(e);
    for (int frame = 0; frame < 10; ++frame) {
      field.read();
      queue.next_frame();
      if (frame == 0 && c.between_two_frames.back().type == SDL_KEYDOWN) queue.push(key(enter, false));
    }
    EXPECT_EQ(field.text, c.text) << c.what;
    EXPECT_EQ(field.ends, c.ends) << c.what;
    EXPECT_EQ(queue.waiting(), 0u) << c.what;
    for (const auto& [sc, down] : field.down) EXPECT_FALSE(down) << c.what << ": a key is left down";
  }
}

TEST(UiEventQueue, RepeatsAndThePointerAreNotHeldBack) {
  Field field;
  UiEventQueue queue([&](const SDL_Event& e) { field.take(e); });
  const SDL_Scancode w = SDL_SCANCODE_W, enter = SDL_SCANCODE_RETURN;
  // A held key's repeats go on with it; different keys in one frame do not wait for each other.
  for (const SDL_Event& e : {key(w, true), key(w, true, true), key(w, true, true), key(enter, true)}) queue.push(e);
  EXPECT_EQ(queue.waiting(), 0u);
  EXPECT_EQ(field.repeats, 2);
  EXPECT_TRUE(field.down[w] && field.down[enter]);
  // While a release waits for the next frame, the pointer still moves at once.
  queue.push(key(enter, false));
  queue.push(motion(10));
  EXPECT_EQ(queue.waiting(), 1u);
  EXPECT_EQ(field.moves, 1);
  EXPECT_TRUE(field.down[enter]);
  field.read();
  queue.next_frame();
  EXPECT_FALSE(field.down[enter]);
  EXPECT_EQ(field.ends, 1);
}

}  // namespace
}  // namespace ob
