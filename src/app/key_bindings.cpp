/*
 * Holds the keys bound to each action, starting from a fixed table of ids, texts and defaults. The
 * current keys sit in one list per action, found by the KeyAction value. load() and rebind() both
 * leave a key with at most one action, so action_of() can stop at its first match. names() turns
 * the lists into the form load() reads.
 */
#include "app/key_bindings.hpp"

#include "platform/catalogue.hpp"

#include <algorithm>

namespace ob {

namespace {

// Rows must follow the order of the enum: the constructor pushes their keys in table order, while
// keys() and rebind() index by the enum's value.
constexpr KeyActionInfo kActions[] = {
    {KeyAction::PanLeft, "pan_left", ui_text("move the view left"), SDL_SCANCODE_A, SDL_SCANCODE_LEFT},
    {KeyAction::PanRight, "pan_right", ui_text("move the view right"), SDL_SCANCODE_D, SDL_SCANCODE_RIGHT},
    {KeyAction::PanBack, "pan_back", ui_text("move the view back"), SDL_SCANCODE_S, SDL_SCANCODE_DOWN},
    {KeyAction::PanForward, "pan_forward", ui_text("move the view forward"), SDL_SCANCODE_W, SDL_SCANCODE_UP},
    {KeyAction::Controls, "controls", ui_text("show or hide these controls"), SDL_SCANCODE_F1, SDL_SCANCODE_UNKNOWN},
    {KeyAction::FrameTimes, "frame_times", ui_text("show or hide the frame-time figures"), SDL_SCANCODE_F3,
     SDL_SCANCODE_UNKNOWN},
    {KeyAction::FullScreen, "full_screen", ui_text("full screen on or off"), SDL_SCANCODE_F11, SDL_SCANCODE_UNKNOWN},
};

constexpr size_t kMaxKeysPerAction = 2;  // a key of the player's choice and one more

std::vector<SDL_Scancode> defaults(const KeyActionInfo& a) {
  std::vector<SDL_Scancode> k{a.first};
  if (a.second != SDL_SCANCODE_UNKNOWN) k.push_back(a.second);
  return k;
}

}  // namespace

std::span<const KeyActionInfo> key_actions() { return kActions; }

const KeyActionInfo* key_action(const std::string& id) {
  for (const KeyActionInfo& a : kActions)
    if (id == a.id) return &a;
  return nullptr;
}

KeyBindings::KeyBindings() {
  for (const KeyActionInfo& a : kActions) keys_.push_back(defaults(a));
}

// Starts again from the defaults, so nothing of an earlier load or rebind survives.
void KeyBindings::load(const std::map<std::string, std::vector<std::string>>& names) {
  *this = KeyBindings();
  for (const KeyActionInfo& a : kActions) {
    const auto it = names.find(a.id);
    if (it == names.end()) continue;
    std::vector<SDL_Scancode> keys;
    for (const std::string& n : it->second) {
      const SDL_Scancode sc = SDL_GetScancodeFromName(n.c_str());
      if (sc == SDL_SCANCODE_UNKNOWN || sc == SDL_SCANCODE_ESCAPE) continue;
      // A repeated key is dropped and a third one ignored: Q, Q, E, R gives Q and E.
      if (std::find(keys.begin(), keys.end(), sc) == keys.end() && keys.size() < kMaxKeysPerAction)
        keys.push_back(sc);
    }
    if (!keys.empty()) keys_[static_cast<size_t>(a.action)] = std::move(keys);
  }
  // A key listed under two actions (a file edited by hand) stays with the first.
  for (size_t i = 0; i < keys_.size(); ++i)
    for (size_t j = i + 1; j < keys_.size(); ++j)
      std::erase_if(keys_[j], [&](SDL_Scancode sc) {
        // Defaults give way too: if pan_left is loaded as D alone, pan_right keeps only Right. An
        // action can end up with no key.
        return std::find(keys_[i].begin(), keys_[i].end(), sc) != keys_[i].end();
      });
}

std::map<std::string, std::vector<std::string>> KeyBindings::names() const {
  std::map<std::string, std::vector<std::string>> out;
  for (const KeyActionInfo& a : kActions) {
    auto& list = out[a.id];
    for (SDL_Scancode sc : keys(a.action)) list.emplace_back(SDL_GetScancodeName(sc));
  }
  return out;
}

std::optional<KeyAction> KeyBindings::action_of(SDL_Scancode sc) const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (std::find(keys_[i].begin(), keys_[i].end(), sc) != keys_[i].end()) return static_cast<KeyAction>(i);
  return std::nullopt;
}

bool KeyBindings::rebind(KeyAction a, SDL_Scancode sc) {
  // A key SDL has no name for is refused: names() could not write it so that load() finds it
  // again.
  if (sc == SDL_SCANCODE_UNKNOWN || sc == SDL_SCANCODE_ESCAPE || !*SDL_GetScancodeName(sc)) return false;
  // Taken away everywhere before it is placed: from the defaults, giving D to PanLeft leaves
  // PanRight with Right, and PanLeft with D and Left.
  for (auto& k : keys_) std::erase(k, sc);
  auto& mine = keys_[static_cast<size_t>(a)];
  if (mine.empty())
    mine.push_back(sc);
  else
    mine.front() = sc;
  return true;
}

std::string describe_keys(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " / ") + n;
  // An action left without keys shows as a dash.
  return out.empty() ? "-" : out;
}

std::string KeyBindings::describe(KeyAction a) const {
  std::vector<std::string> n;
  for (SDL_Scancode sc : keys(a)) n.emplace_back(SDL_GetScancodeName(sc));
  return describe_keys(n);
}

}  // namespace ob
