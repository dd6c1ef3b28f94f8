#pragma once
// The game's UI widgets drawn with Dear ImGui, in scene order: labels,
// buttons, images (the game's icons, or coloured rectangles filled by their
// fill amount), sliders, editable input fields and the on-screen joystick;
// the software cursor; the advertisement on screen; the frame-time overlay.
//
// Labels at an object's projected position are drawn first, under every
// widget, and only where they keep clear of the widgets and of each other:
// one that would overlap fades out until its place is free again.
//
// What a widget does when used (a button press, a slider move, an edit that
// ends) is queued and run before the next frame's logic, like the driver's
// presses, so that the world never changes while it is being drawn.
#include "app/frame_stats.hpp"
#include "app/ui_canvas.hpp"
#include "platform/ads.hpp"
#include "platform/scene.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct ImFont;

namespace ob {

class UiState;
class InputMap;
class KeyBindings;
class Catalogue;
class Label;
class Button;
class Slider;
class InputField;
class Joystick;
class Image;

// A sprite the game has no picture for (a scene the check would refuse)
// tints its image with a light hue of its own instead.
glm::vec4 sprite_tint(const std::string& sprite);

// Where a world label is drawn (window units) for its projected anchor: its
// plate around the words.
glm::vec4 world_label_rect(glm::vec2 anchor, glm::vec2 extent);
// How a world label stands out from any ground: its words on a plate.
struct LabelLook {
  glm::vec4 plate, rim, text;
};
LabelLook world_label_look(glm::vec4 color);
// The size factor of a world label seen from `distance` world units.
float world_label_scale(float distance);
// A label's rect moved inside the screen; `shown` is false when its place is
// mostly off screen (the label is then hidden, not squeezed in).
glm::vec4 keep_on_screen(glm::vec4 rect, glm::vec2 screen, bool* shown);
// Do two rectangles (x, y, w, h) overlap?
bool overlaps(glm::vec4 a, glm::vec4 b);
// The on-screen joystick's axes for a pointer (window units) over its rect.
glm::vec2 joystick_axes(glm::vec4 window_rect, glm::vec2 pointer);

class UiDraw {
 public:
  // Adds the UI fonts to ImGui's atlas: DejaVu Sans when installed, else
  // ImGui's own font. Call before the first frame.
  void load_fonts();

  // Draws every active widget of the world (inside an ImGui frame).
  // `pixel_scale`: drawable pixels per window unit.
  void draw(World* world, const UiState& ui, const InputMap& input, glm::vec2 pixel_scale);
  // The language every text is drawn in (null: as the scene holds it).
  void set_catalogue(const Catalogue* c) { catalogue_ = c; }
  // The advertisement on screen for the next draw (service clock `now`).
  // While one is up it covers the game and takes every press.
  void show_ad(const std::optional<ShownAd>& ad, double now) {
    ad_ = ad;
    ad_now_ = now;
  }
  bool ad_up() const { return ad_.has_value(); }
  // True once after the ad's close button was pressed.
  bool take_ad_close() {
    const bool pressed = ad_close_pressed_;
    ad_close_pressed_ = false;
    return pressed;
  }
  // Is this point (drawable pixels) on the joystick drawn in the last frame?
  bool over_joystick(glm::vec2 drawable) const;
  // Holds the scene's joystick where the pointer drags it, or lets it go
  // once the drag ends, the way the driver's joystick operations do.
  void steer_joystick(World* world, const InputMap& input, glm::vec2 pixel_scale);
  void draw_overlay(const FrameSummary& s);
  // The pointer controls (kControls) and the keys as bound, over the middle of the view.
  void draw_controls(const KeyBindings& keys);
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
  std::string tr(const std::string& english) const;
  const Catalogue* catalogue_ = nullptr;
  void draw_ad(const ShownAd& ad, double now);
  void draw_notice(const std::string& text);
  void draw_captions(World& w);
  void draw_world_labels(World& w, const std::vector<glm::vec4>& keep_clear, glm::vec2 pixel_scale);
  void draw_image(const Image& im, const UiCanvas& canvas, glm::vec2 pixel_scale);
  void draw_joystick(const Joystick& j, const UiCanvas& canvas, glm::vec2 pixel_scale);
  void draw_label(Label& l, const UiCanvas& canvas);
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
  // The widget on top under the pointer this frame: only it takes a press,
  // never one it covers.
  const Component* top_input_ = nullptr;
  bool covered(const Component& c, glm::vec4 window_rect) const;
  std::optional<ShownAd> ad_;
  double ad_now_ = 0;
  bool ad_close_pressed_ = false;
  // The joystick drawn last frame (drawable pixels x0, y0, x1, y1), if any,
  // and the one a drag of ours holds.
  std::optional<glm::vec4> joystick_hit_;
  Joystick* steered_ = nullptr;
  World* steered_world_ = nullptr;
  // World labels' opacity as they fade in and out, per label of this world.
  std::unordered_map<const Label*, float> label_alpha_;
  World* label_world_ = nullptr;
  // Labels are placed but their words not drawn (OREBASE_NO_LABEL_TEXT): the
  // picture behind them, for contrast measurements.
  bool no_label_text_ = false;
};

}  // namespace ob
