#pragma once
// The rubies exchange panel: checks the count locally and submits the typed
// identifier to the check endpoint in one form POST.
#include "platform/scene.hpp"

namespace ob {

class DATABASE;
class InputField;
class Label;

class Exchange_Rubies final : public Component {
  OB_COMPONENT(Exchange_Rubies)
 public:
  ob::DATABASE* DATABASE = nullptr;
  GameObject* Loading = nullptr;  // waiting indicator
  GameObject* Text = nullptr;     // holder of the message line
  Label* UI_Text = nullptr;
  InputField* IF = nullptr;
  GameObject* BTN = nullptr;      // the submit button

  void on_enable() override;

  void Check_IF();

  static void reflect(Reflector<Exchange_Rubies>& r);

 private:
  void Check();
  Routine Check_Data();
  void answer(const char* message, bool button_back);

  RoutineId request_;  // the request under way, if any
};

}  // namespace ob
