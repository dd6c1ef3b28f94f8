#pragma once
// The advertising pause shared by every scene: after 15 earned rewards the
// advertising buttons rest for five minutes of game time.
#include <string>
#include <string_view>

namespace ob {

class Button;
class Label;
class World;

// Process-wide, never persisted; 0 when the program starts.
struct AdPause {
  float Time_Out = 0;  // seconds of pause left; the pause runs while above 0
  int Ads_Viewed = 0;  // rewards earned since the last pause began
};

inline constexpr int kRewardsBeforePause = 15;
inline constexpr float kPauseSeconds = 300;

// "m : s" of whole seconds, no leading zeros: 299.7 -> "4 : 59", 60 -> "1 : 0".
std::string countdown_text(float seconds);

// What every advertising button does each frame: during the pause it is not
// interactable and shows the countdown, otherwise it shows its idle caption.
// Returns whether the pause runs.
bool show_ad_pause(World& world, Label* caption, Button* button, std::string_view idle_caption);

}  // namespace ob
