#pragma once
// Dear ImGui (1.86) reads each key as up or down once a frame, so a key that goes down and up
// between two frames (a fast typist's Enter, a test's instant press) never shows as pressed.
// The UI's key and text events pass through this queue on their way to ImGui: they go on at
// once and in their order, but a key that has already changed this frame keeps its next
// change for the next frame, and every key and text event after it waits too, so that what
// was typed keeps its order. Other events (the pointer, the window) go on at once: the pointer
// reaches the UI through the game's own input, which keeps a press as held for its frame.
#include <SDL.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ob {

class UiEventQueue {
 public:
  using Deliver = std::function<void(const SDL_Event&)>;
  explicit UiEventQueue(Deliver deliver) : deliver_(std::move(deliver)) {}

  // An event from SDL: handed on now, or kept for a later frame.
  void push(const SDL_Event& e);
  // The UI has read its keys for a frame: what was kept goes on, as much as one frame takes.
  void next_frame();
  // Events kept for later frames.
  size_t waiting() const { return waiting_.size(); }

 private:
  Deliver deliver_;
  std::vector<SDL_Event> waiting_;
  std::vector<SDL_Scancode> changed_;  // keys that went down or up since the UI last read them
};

}  // namespace ob
