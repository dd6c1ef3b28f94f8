#pragma once
// Rewarded advertisements and the reward table: a request remembers which
// reward was asked for and shows the loaded advertisement; the reward is
// granted only when the advertising service reports it earned.
#include "platform/ad_handle.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class AudioSource;
class DATABASE;
class GameController;

class AdsController final : public Component {
  OB_COMPONENT(AdsController)
 public:
  // The process-wide pause (see AdPause).
  static float& Time_Out(World& world);

  AdsController() = default;
  // A copy loads an advertisement of its own when it starts.
  AdsController(const AdsController& o)
      : Component(o),
        Success_Audio(o.Success_Audio),
        GameController(o.GameController),
        Shop_Element(o.Shop_Element),
        DATABASE(o.DATABASE),
        Index(o.Index) {}

  AudioSource* Success_Audio = nullptr;
  ob::GameController* GameController = nullptr;
  GameObject* Shop_Element = nullptr;  // written by the shop element whose panel opened last
  ob::DATABASE* DATABASE = nullptr;

  void start() override;
  void update() override;
  void on_destroy() override;

  // The reward table's requests.
  void More_Barrel_S();
  void More_Crystal_S();
  void More_Asteroid_S();
  void More_Gold();
  void More_Energy();
  void Play_x2();
  void Free_Shop_Element();
  void Free_Rubin_S();

  // Handlers of the rewarded advertisement's events. The reward's own type
  // and amount are ignored: the grant follows Index alone.
  void HandleUserEarnedReward(const AdReward& reward);
  void HandleRewardedAdClosed();

  const std::string& index() const { return Index; }
  bool ad_loaded() const { return rewardedAd.is_loaded(); }

  static void reflect(Reflector<AdsController>& r);

 private:
  void request(const char* index);
  void Show_Ad();
  void CreateAndLoadRewardedAd();

  std::string Index;
  Ad rewardedAd;
};

}  // namespace ob
