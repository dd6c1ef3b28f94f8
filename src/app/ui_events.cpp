/*
 * Sorts SDL events into those delivered at once and those held until next_frame() replays them
 * through push().
 */
#include "app/ui_events.hpp"

#include <algorithm>

namespace ob {

void UiEventQueue::push(const SDL_Event& e) {
  const bool key = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
  if (!key && e.type != SDL_TEXTINPUT) {
    deliver_(e);
    return;
  }
  if (!waiting_.empty()) {
    waiting_.push_back(e);
    return;
  }
  // A held key's repeats change nothing.
  if (key && !e.key.repeat) {
    const SDL_Scancode sc = e.key.keysym.scancode;
    if (std::find(changed_.begin(), changed_.end(), sc) != changed_.end()) {
      waiting_.push_back(e);
      return;
    }
    changed_.push_back(sc);
  }
  deliver_(e);
}

void UiEventQueue::next_frame() {
  changed_.clear();
  // push() holds everything while waiting_ has entries, so it is emptied first. Kept up, down of
  // one key: up goes on, down waits again.
  for (const SDL_Event& e : std::exchange(waiting_, {})) push(e);
}

}  // namespace ob
