#pragma once
// The game's UI widgets drawn with Dear ImGui, in scene order: labels (also
// at an object's projected position), buttons, images as coloured rectangles
// filled by their fill amount, sliders and editable input fields; the
// software cursor; the frame-time overlay.
//
// What a widget does when used (a button press, a slider move, an edit that
// ends) is queued and run before the next frame's logic, like the driver's
// presses, so that the world never changes while it is being drawn.
#include "app/frame_stats.hpp"
#include "app/ui_canvas.hpp"
#include "platform/scene.hpp"

#include <string>
#include <unordered_map>
#include <vector>

struct ImFont;

namespace ob {

class UiState;
class InputMap;
class Label;
class Button;
class Slider;
class InputField;

// Images have no pictures yet: each sprite name gets a light hue of its own
// that tints the image's colour, so that images tell apart at a glance.
glm::vec4 sprite_tint(const std::string& sprite);

class UiDraw {
 public:
  // Adds the UI fonts to ImGui's atlas: DejaVu Sans when installed, else
  // ImGui's own font. Call before the first frame.
  void load_fonts();

  // Draws every active widget of the world (inside an ImGui frame).
  // `pixel_scale`: drawable pixels per window unit.
  void draw(World* world, const UiState& ui, const InputMap& input, glm::vec2 pixel_scale);
  void draw_overlay(const FrameSummary& s);
  // The keyboard and mouse controls (kControls), over the middle of the view.
  void draw_controls();
  // Runs the presses and edits queued by the last draw, if `world` is still
  // the scene they were made in.
  void run_queued(World* world);
  // Is this point (drawable pixels) on a widget drawn in the last frame?
  bool over_widget(glm::vec2 drawable) const;

 private:
  struct Action {
    enum class Kind { Press, Slide, Commit } kind;
    Component* target;
    float value = 0;
    std::string text;
  };
  ImFont* font_for(float pixels) const;
  void draw_label(World& w, const Label& l, const UiCanvas& canvas, glm::vec2 pixel_scale);
  void draw_button(Button& b, const UiCanvas& canvas);
  void draw_slider(Slider& s, const UiCanvas& canvas);
  void draw_field(InputField& f, const UiCanvas& canvas);
  void draw_cursor(const UiState& ui, const InputMap& input, glm::vec2 pixel_scale);
  void add_hit(glm::vec4 window_rect, glm::vec2 pixel_scale);

  std::vector<ImFont*> fonts_;  // ascending sizes
  std::vector<Action> queued_;
  World* queued_world_ = nullptr;
  std::vector<glm::vec4> hits_, next_hits_;  // drawable pixels: x0, y0, x1, y1
  std::unordered_map<const InputField*, std::string> buffers_;
  const InputField* editing_ = nullptr;
};

}  // namespace ob
