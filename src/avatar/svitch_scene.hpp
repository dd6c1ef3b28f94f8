#pragma once
// Switches between two cameras; some objects are shown only with the first.
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class Svitch_Scene final : public Component {
  OB_COMPONENT(Svitch_Scene)
 public:
  int Index = 0;  // 0 with the first camera on, 777 with the second
  GameObject* Cam_1 = nullptr;
  GameObject* Cam_2 = nullptr;
  std::vector<GameObject*> OBJ;

  void Shitch();
  static void reflect(Reflector<Svitch_Scene>& r);
};

}  // namespace ob
