#pragma once
// Interstitial advertisements, shown at moments other components choose;
// each one closed credits one ruby.
#include "platform/ad_handle.hpp"
#include "platform/scene.hpp"

namespace ob {

class DATABASE;

class BonuS_Controller final : public Component {
  OB_COMPONENT(BonuS_Controller)
 public:
  ob::DATABASE* DATABASE = nullptr;

  BonuS_Controller() = default;
  // A copy loads an advertisement of its own when it starts.
  BonuS_Controller(const BonuS_Controller& o) : Component(o), DATABASE(o.DATABASE) {}

  void start() override;
  void on_destroy() override;

  void Show_Interstitial();
  void HandleOnAdClosed();

  bool ad_loaded() const { return interstitial.is_loaded(); }

  static void reflect(Reflector<BonuS_Controller>& r);

 private:
  void RequestInterstitial();

  Ad interstitial;
};

}  // namespace ob
