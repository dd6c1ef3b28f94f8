#pragma once
// The keyboard's actions and the keys the player has bound to them. Each
// action has up to two keys (the defaults: W A S D and the arrows pan, F1, F3
// and F11 for the panels and full screen); Settings rebinds any of them, and
// the bindings are kept by key name in the settings file.
#include <SDL.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ob {

enum class KeyAction { PanLeft, PanRight, PanBack, PanForward, Controls, FrameTimes, FullScreen };

struct KeyActionInfo {
  KeyAction action;
  const char* id;    // its name in the settings file and in the scenes' rebind buttons
  const char* what;  // what it does, as the controls panel says it
  SDL_Scancode first, second;  // the default keys (SDL_SCANCODE_UNKNOWN: none)
};

std::span<const KeyActionInfo> key_actions();
const KeyActionInfo* key_action(const std::string& id);

class KeyBindings {
 public:
  KeyBindings();  // the defaults
  // Takes the settings file's names; an action missing, or naming no key SDL
  // knows, keeps its defaults.
  void load(const std::map<std::string, std::vector<std::string>>& names);
  // Every action with its keys' names, for the settings file and the panels.
  std::map<std::string, std::vector<std::string>> names() const;

  std::optional<KeyAction> action_of(SDL_Scancode sc) const;
  const std::vector<SDL_Scancode>& keys(KeyAction a) const { return keys_[static_cast<size_t>(a)]; }
  // `sc` takes the place of the action's first key (the second stays) and
  // leaves any other action, so that one key never does two things. Escape
  // is kept for cancelling.
  bool rebind(KeyAction a, SDL_Scancode sc);
  // "A / Left", as the panels show it.
  std::string describe(KeyAction a) const;

 private:
  std::vector<std::vector<SDL_Scancode>> keys_;
};

// The keys' names joined as the panels show them ("A / Left").
std::string describe_keys(const std::vector<std::string>& names);

}  // namespace ob
