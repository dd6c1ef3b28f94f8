#pragma once
// The sign-in screen: takes the nickname, keeps it in the store and loads
// the first level.
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class InputField;

class SignIn final : public Component {
  OB_COMPONENT(SignIn)
 public:
  InputField* IF = nullptr;
  std::vector<GameObject*> GUI;  // hidden when the player proceeds
  GameObject* Loading_GUI = nullptr;

  void start() override;

  void Play();

  static void reflect(Reflector<SignIn>& r);

 private:
  Routine Loading();

  RoutineId loading_;
};

}  // namespace ob
