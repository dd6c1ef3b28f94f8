#include "services/ad_pause.hpp"

#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cmath>

namespace ob {

std::string countdown_text(float seconds) {
  // Whole seconds first, so 59.99 is still 0 : 59; the pause never shows a
  // negative time, since callers only ask while it is above 0.
  // A float can hold more seconds than a long: such a time shows as the longest one it can.
  constexpr double kLongest = 9.0e18;
  const long t = seconds > 0 ? static_cast<long>(std::floor(std::min<double>(seconds, kLongest))) : 0;
  const long m = t / 60;
  return std::to_string(m) + " : " + std::to_string(t - 60 * m);
}

bool show_ad_pause(World& world, Label* caption, Button* button, std::string_view idle_caption) {
  const float left = world.process().get<AdPause>().Time_Out;
  const bool paused = left > 0;
  if (button) button->interactable = !paused;
  if (caption) caption->text = paused ? countdown_text(left) : std::string(idle_caption);
  return paused;
}

}  // namespace ob
