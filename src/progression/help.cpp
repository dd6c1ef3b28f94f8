#include "progression/help.hpp"

#include "services/bonus_controller.hpp"

namespace ob {

namespace {
constexpr float kOfferDelay = 30;
constexpr float kRetryDelay = 2;  // while a panel is open or a control is held
}  // namespace

void Help::start() {
  T = kOfferDelay;
  begin_timer();
}

void Help::begin_timer() {
  stop_routine(timer_);  // one timer at a time
  timer_ = start_routine(Offer_Timer());
}

Routine Help::Offer_Timer() {
  for (;;) {
    co_await wait(T);
    if (GameController && GameController->GUI_Check != 0) {
      T = kRetryDelay;
      continue;
    }
    if (GUI) GUI->set_active(true);
    offering_ = true;
    co_return;  // the next offer waits for a gift to be taken
  }
}

void Help::Add_Barrel_S() {
  if (!offering_) return;  // one gift per offer
  if (GameController) GameController->Add_Deposit_D_Barrel_S(10);
  take_gift();
}

void Help::Add_Energy() {
  if (!offering_) return;
  if (GameController) GameController->Add_Energy(5);
  take_gift();
}

// The gift is given first and does not depend on the advertisement.
void Help::take_gift() {
  offering_ = false;
  T = kOfferDelay;
  begin_timer();
  if (GUI) GUI->set_active(false);
  if (BonuS_Controller && !BonuS_Controller->removed()) BonuS_Controller->Show_Interstitial();  // only if one is loaded
}

void Help::reflect(Reflector<Help>& r) {
  r.field("GameController", &Help::GameController).field("GUI", &Help::GUI)
      .field("BonuS_Controller", &Help::BonuS_Controller)
      .property<bool>("offering", [](const Help& h) { return h.offering(); }, [](Help&, const bool&) {});
  r.op("Add_Barrel_S", &Help::Add_Barrel_S).op("Add_Energy", &Help::Add_Energy);
}

OB_REGISTER_COMPONENT(Help)

}  // namespace ob
