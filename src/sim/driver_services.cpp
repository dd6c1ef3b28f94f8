// Driver operations for the online services: the advertisement on screen,
// the ad network's fill, typing into input fields and the network state.
#include "platform/ads.hpp"
#include "platform/device.hpp"
#include "platform/engine_setup.hpp"
#include "platform/ui.hpp"
#include "sim/driver.hpp"
#include "sim/driver_ops.hpp"

#include <cmath>

namespace ob {
namespace {

// Gives JSON null when nothing is on screen, so "ad" is present in the answer either way.
Json shown_ad(Engine& engine) {
  const std::optional<ShownAd> shown = engine.ads().current();
  if (!shown) return nullptr;
  return {{"format", shown->format == AdFormat::rewarded ? "rewarded" : "interstitial"},
          {"reward_earned", shown->reward_earned}};
}

}  // namespace

namespace driver_op {

// A missing "action", or one that is not a text, ends in the same failure as an unknown word.
// "earn" leaves the advertisement on screen as far as this handler goes and reports its state
// afterwards; "close" is a separate command.
Json ad(Driver& driver, const Json& c) {
  Engine& engine = driver.engine();
  const std::string action = c.contains("action") && c["action"].is_string() ? c["action"].get<std::string>() : "";
  if (action == "earn") {
    if (!engine.ads().earn_reward())
      return Driver::fail("no rewarded advertisement on screen whose reward is still to earn");
    return Driver::ok({{"ad", shown_ad(engine)}});
  }
  if (action == "close") {
    if (!engine.ads().close_current()) return Driver::fail("no advertisement on screen");
    return Driver::ok();
  }
  if (action == "state") return Driver::ok({{"ad", shown_ad(engine)}});
  return Driver::fail("\"action\" must be \"earn\", \"close\" or \"state\"");
}

Json ads(Driver& driver, const Json& c) {
  const bool has_fill = c.contains("fill"), has_seconds = c.contains("seconds");
  // Either key alone is enough: {"seconds": 5} keeps the current fill, while {} is refused.
  if ((!has_fill && !has_seconds) || (has_fill && !c["fill"].is_boolean()))
    return Driver::fail("\"fill\" must be true or false");
  AdService& service = driver.engine().ads();
  // Changes are made on this copy and handed over only after every check has passed, so a refused
  // command alters nothing.
  AdSettings settings = service.settings();
  if (has_seconds) {
    const Json& s = c["seconds"];
    // `is_number` comes first because `get<double>` throws on other types. Both ends of the range
    // are accepted.
    if (!s.is_number() || !std::isfinite(s.get<double>()) || s.get<double>() < 0 || s.get<double>() > 3600)
      return Driver::fail("\"seconds\" must be a number of seconds from 0 to 3600");
    // One length for both formats: how long later showings stay on screen.
    settings.rewarded_seconds = settings.interstitial_seconds = s.get<double>();
  }
  if (has_fill) settings.fill = c["fill"].get<bool>();
  service.set_settings(settings);
  return Driver::ok({{"fill", settings.fill}, {"seconds", settings.rewarded_seconds}});
}

// Refuses a field that is inactive or under an inactive parent. The answer reads the field back
// after typing, so it shows what the field now holds instead of echoing the command.
Json type(Driver& driver, const Json& c) {
  std::string error;
  GameObject* o = driver.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  if (!c.contains("text") || !c["text"].is_string()) return Driver::fail("\"text\" must be a text");
  InputField* field = o->get<InputField>();
  if (!field) return Driver::fail("\"" + o->id + "\" is not an input field");
  if (!o->active_in_hierarchy()) return Driver::fail("input field \"" + o->id + "\" is not shown");
  field->type_text(c["text"].get<std::string>());
  return Driver::ok({{"text", field->text}});
}

// True or false forces the state; null removes the override. Null has to be written out, since a
// missing key is refused. The answer gives the state in force after the change.
Json network(Driver& driver, const Json& c) {
  Reachability& reachability = driver.engine().reachability();
  if (!c.contains("reachable") || !(c["reachable"].is_boolean() || c["reachable"].is_null()))
    return Driver::fail("\"reachable\" must be true, false or null (the system's answer)");
  if (c["reachable"].is_null())
    reachability.set_override(std::nullopt);
  else
    reachability.set_override(c["reachable"].get<bool>());
  return Driver::ok({{"reachable", reachability.reachable()}});
}

}  // namespace driver_op
}  // namespace ob
