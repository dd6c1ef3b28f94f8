#include "services/sign_in.hpp"

#include "core/save_keys.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "services/nickname_rules.hpp"


namespace ob {

namespace {
constexpr const char* kFirstLevel = "Level_1";
constexpr double kLoadingDelay = 1.0;
}  // namespace

void SignIn::start() {
  // Set directly: filling the field is not the player typing.
  if (IF) IF->text = world().store().get_text(kUserNameKey);
  if (Engine* engine = world().engine()) engine->screen_never_sleeps = true;
}

void SignIn::Play() {
  if (world().scheduler().alive(loading_)) return;  // already on the way
  const std::string nickname = IF ? IF->text : std::string();
  // The nickname becomes a key of the online tree; anything else is ignored silently.
  if (!valid_nickname(nickname)) return;
  // A nickname the store refused would leave the account on the old record:
  // stay on the screen so the player can try again.
  if (!world().store().set_text(kUserNameKey, nickname)) {
    log::warn("sign-in: the nickname could not be stored");
    return;
  }
  for (GameObject* panel : GUI)
    if (panel) panel->set_active(false);
  if (Loading_GUI) Loading_GUI->set_active(true);
  loading_ = start_routine(Loading());
}

Routine SignIn::Loading() {
  co_await wait(kLoadingDelay);
  world().request_load(kFirstLevel);
}

void SignIn::reflect(Reflector<SignIn>& r) {
  r.field("IF", &SignIn::IF).field("GUI", &SignIn::GUI).field("Loading_GUI", &SignIn::Loading_GUI);
  r.op("Play", &SignIn::Play);
}

OB_REGISTER_COMPONENT(SignIn)

}  // namespace ob
