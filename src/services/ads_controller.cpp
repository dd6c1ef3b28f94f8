#include "services/ads_controller.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "services/ad_pause.hpp"
#include "services/database.hpp"

namespace ob {

namespace {
constexpr float kBoostSeconds = 180;
constexpr int kResourceReward = 100;
constexpr int kEnergyReward = 10;
}  // namespace

float& AdsController::Time_Out(World& world) { return world.process().get<AdPause>().Time_Out; }

void AdsController::start() { CreateAndLoadRewardedAd(); }

void AdsController::update() {
  float& left = Time_Out(world());
  // Game time: the pause runs out faster at the raised game speed.
  if (left > 0) left -= time().delta;
}

void AdsController::on_destroy() { rewardedAd = Ad(); }

void AdsController::More_Barrel_S() { request("Barrel_S"); }
void AdsController::More_Crystal_S() { request("Crystal_S"); }
void AdsController::More_Asteroid_S() { request("Asteroid_S"); }
void AdsController::More_Gold() { request("Gold"); }
void AdsController::More_Energy() { request("Energy"); }
void AdsController::Play_x2() { request("x2"); }
void AdsController::Free_Shop_Element() { request("Shop_Element"); }
void AdsController::Free_Rubin_S() { request("Rubin_S"); }

// Every request overwrites Index, shown or not, so a reward always follows the
// last request made before it. The pause is not tested here: the buttons are
// disabled during it, but the free-unlock button of a panel still shows ads.
void AdsController::request(const char* index) {
  Index = index;
  Show_Ad();
}

void AdsController::Show_Ad() {
  if (rewardedAd.is_loaded()) rewardedAd.show();
}

void AdsController::CreateAndLoadRewardedAd() {
  Engine* engine = world().engine();
  if (!engine) return;
  AdCallbacks callbacks;
  callbacks.reward_earned = [this](const AdReward& reward) { HandleUserEarnedReward(reward); };
  callbacks.closed = [this] { HandleRewardedAdClosed(); };
  // Assigning drops the previous advertisement: it gets no further calls.
  rewardedAd = load_ad(*engine, OREBASE_REWARDED_AD_UNIT, std::move(callbacks));
}

void AdsController::HandleUserEarnedReward(const AdReward&) {
  if (removed()) return;
  ob::GameController* g = GameController && !GameController->removed() ? GameController : nullptr;
  if (Index == "Barrel_S") {
    if (g) g->Add_Deposit_D_Barrel_S(kResourceReward);
  } else if (Index == "Crystal_S") {
    if (g) g->Add_Deposit_Crystal_S(kResourceReward);
  } else if (Index == "Asteroid_S") {
    if (g) g->Add_Deposit_Meteorite(kResourceReward);
  } else if (Index == "Gold") {
    if (g) g->Add_Deposit_Gold(kResourceReward);
  } else if (Index == "Energy") {
    if (g) g->Add_Energy(kEnergyReward);
  } else if (Index == "x2") {
    // The boost timer is process-wide: it needs no ledger of this scene.
    world().process().get<BoostTimer>().X2 += kBoostSeconds;
  } else if (Index == "Shop_Element") {
    // A bought element has destroyed its object.
    if (Shop_Element && !Shop_Element->destroyed()) Shop_Element->send_message("PoiFree");
  }

  if (Success_Audio) Success_Audio->play();

  AdPause& pause = world().process().get<AdPause>();
  if (++pause.Ads_Viewed > kRewardsBeforePause - 1) {
    pause.Ads_Viewed = 0;
    pause.Time_Out = kPauseSeconds;
  }

  if (DATABASE && !DATABASE->removed()) {
    if (Index == "Rubin_S")
      DATABASE->FS_2();
    else
      DATABASE->FS();
  }
}

void AdsController::HandleRewardedAdClosed() {
  if (removed()) return;
  CreateAndLoadRewardedAd();
}

void AdsController::reflect(Reflector<AdsController>& r) {
  using A = AdsController;
  r.property<float>(
       "Time_Out", [](const A& a) { return Time_Out(a.world()); },
       [](A& a, const float& v) { Time_Out(a.world()) = v; })
      .field("Success_Audio", &A::Success_Audio)
      .field("GameController", &A::GameController)
      .property<std::string>(
          "Index", [](const A& a) { return a.index(); }, [](A&, const std::string&) {})
      .property<bool>(
          "rewardedAd", [](const A& a) { return a.ad_loaded(); }, [](A&, const bool&) {})
      .property<int>(
          "Ads_Viewed", [](const A& a) { return a.world().process().get<AdPause>().Ads_Viewed; },
          [](A&, const int&) {})
      .field("Shop_Element", &A::Shop_Element)
      .field("DATABASE", &A::DATABASE);
  r.op("More_Barrel_S", &A::More_Barrel_S).op("More_Crystal_S", &A::More_Crystal_S)
      .op("More_Asteroid_S", &A::More_Asteroid_S).op("More_Gold", &A::More_Gold).op("More_Energy", &A::More_Energy)
      .op("Play_x2", &A::Play_x2).op("Free_Shop_Element", &A::Free_Shop_Element)
      .op("Free_Rubin_S", &A::Free_Rubin_S);
}

OB_REGISTER_COMPONENT(AdsController)

}  // namespace ob
