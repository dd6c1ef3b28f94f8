/*
 * Every update compares the device's network state with the scene name captured at start, and
 * requests the offline scene or the main menu when the two disagree.
 */
#include "services/internet_controller.hpp"

#include "platform/engine.hpp"
#include "platform/reachable.hpp"

namespace ob {

namespace {
constexpr const char* kOffline = "No Internet Connection";
constexpr const char* kMainMenu = "Main Menu";

// The condition stays true on later updates until the scene changes, so a load already requested
// for the same scene is not requested again.
void go(World& world, const char* scene) {
  if (!world.requested_load() || *world.requested_load() != scene) world.request_load(scene);
}
}  // namespace

void InternetController::start() { Scene = world().scene_name(); }

void InternetController::update() {
  Engine* engine = world().engine();
  if (!engine) return;
  // Only the device's own answer counts; no server is contacted.
  const bool reachable = network_reachable(*engine);
  if (reachable && Scene == kOffline) go(world(), kMainMenu);
  if (!reachable && Scene != kOffline) go(world(), kOffline);
}

void InternetController::reflect(Reflector<InternetController>& r) {
  // The setter discards its argument, which makes the property read-only.
  r.property<std::string>(
      "Scene", [](const InternetController& c) { return c.scene(); }, [](InternetController&, const std::string&) {});
}

OB_REGISTER_COMPONENT(InternetController)

}  // namespace ob
