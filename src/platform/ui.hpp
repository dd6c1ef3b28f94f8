#pragma once
// UI widgets. Each has its screen rectangle (x, y, width, height in pixels of
// a 1280 x 720 canvas, from the top left) so that the front end can draw it.
#include "platform/scene.hpp"
#include "platform/ui_state.hpp"
#include "platform/ui_types.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ob {

// One bound action of a button or slider: an operation of a component, or a
// built-in action of an object (SetActive). Written in scene files as
// "#id/Type.Operation", "#id/Type.Operation(arg)" or "#id.SetActive(true)".
struct Binding {
  Binding() = default;
  Binding(const Binding& o);
  Binding& operator=(const Binding& o);
  ~Binding();

  GameObject* target = nullptr;
  std::string component;  // type name; empty for object actions
  std::string operation;
  // The argument, a JSON value (reflect_json.hpp reads it); null when the operation takes none.
  // Owned: a copy of the binding copies it (ui_binding.cpp).
  const JsonValue* argument = nullptr;
  std::string text;       // as written, for messages and the driver

  // Runs the binding; an error text when it cannot (target gone, unknown op).
  FieldError run() const;
};

template <>
struct FieldCodec<Binding> {
  static constexpr const char* kind = "binding";
  static const ValueCodec& ops();  // ui_binding.cpp
};

class Label final : public Component {
  OB_COMPONENT(Label)
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  Rect rect{0, 0, 160, 30};
  float font_size = 24;
  bool world_space = false;  // drawn at the object's projected position
  bool centered = false;     // centred in its rect (captions on buttons), else from its top left
  // Where the window last drew the text, plate included (x, y, w, h in 1280 x 720
  // canvas units; zero while a shown label is not drawn): written by the front
  // end, read by tests and tools.
  Rect shown_rect{0, 0, 0, 0};
  static void reflect(Reflector<Label>& r);
};

// The clip every accepted button press plays.
inline constexpr const char* kButtonClip = "click";

class Button final : public Component {
  OB_COMPONENT(Button)
 public:
  bool interactable = true;
  Color color{1, 1, 1, 1};  // the button image's colour
  Rect rect{0, 0, 160, 40};
  std::string text;             // caption drawn on the button
  std::vector<Binding> on_click;
  // The gamepad button that presses it ("b": a panel's close, "start": the game menu); empty: none.
  std::string pad_button;
  // What a press does: runs every binding in order when interactable.
  // Returns false when the button ignored the press.
  bool press();
  void press_op() { press(); }
  static void reflect(Reflector<Button>& r);
};

class Image final : public Component {
  OB_COMPONENT(Image)
 public:
  std::string sprite;
  float fill_amount = 1;
  Color color{1, 1, 1, 1};
  Rect rect{0, 0, 100, 100};
  static void reflect(Reflector<Image>& r);
};

class Slider final : public Component {
  OB_COMPONENT(Slider)
 public:
  float value = 0;
  float min_value = 0;
  float max_value = 1;
  Rect rect{0, 0, 200, 30};
  std::vector<Binding> on_value_changed;
  void set_value(float v);  // clamps, then runs the bindings if it changed
  static void reflect(Reflector<Slider>& r);
};

class InputField final : public Component {
  OB_COMPONENT(InputField)
 public:
  std::string text;
  std::string placeholder;
  int character_limit = 0;  // 0: no limit
  Rect rect{0, 0, 300, 40};
  std::vector<Binding> on_end_edit;
  void type_text(const std::string& t);  // replaces the text, applies the limit
  static void reflect(Reflector<InputField>& r);
};

// The on-screen joystick. Dragging it sets the axes "Horizontal" and
// "Vertical" (-1 to 1); touching it down and lifting run its bindings.
class Joystick final : public Component {
  OB_COMPONENT(Joystick)
 public:
  Rect rect{40, 500, 180, 180};
  std::vector<Binding> on_down;
  std::vector<Binding> on_up;
  float horizontal = 0;
  float vertical = 0;
  bool held = false;

  void press(float h, float v);  // down (if not held) and move
  void release();                // up and centre
  void on_disable() override;    // a hidden joystick lets go
  static void reflect(Reflector<Joystick>& r);

 private:
  void publish();
};

}  // namespace ob
