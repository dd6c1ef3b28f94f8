/*
 * Draws the scene's widgets, world labels, captions and panels through ImGui, and turns the
 * player's input on them into queued actions. Each frame draw() walks the objects twice: first to
 * learn where widgets stand and which one is on top under the pointer, then to draw them in scene
 * order. Presses, slides and finished edits are only recorded; run_queued() applies them
 * afterwards and must get the same world. The rectangles gathered while drawing answer
 * over_widget() and over_joystick() until the next draw. load_fonts() has to run first, because
 * font_for() relies on at least one font.
 */
#include "app/ui_draw.hpp"

#include "app/controls.hpp"
#include "app/icons.hpp"
#include "app/key_bindings.hpp"
#include "app/input_map.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/catalogue.hpp"
#include "platform/physics_scene.hpp"
#include "platform/settings_file.hpp"
#include "platform/ui.hpp"
#include "services/player_notice.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>

namespace ob {

namespace {

constexpr float kButtonTextSize = 20;
constexpr float kFieldTextSize = 20;
// May be absent: load_fonts() then falls back to ImGui's built-in font.
const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

ImU32 rgba(glm::vec4 c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w)); }
ImVec4 im(glm::vec4 c) { return ImVec4(c.x, c.y, c.z, c.w); }

// Weights green most and blue least, as the eye does. draw_button() compares it with 0.55: yellow
// (1, 1, 0) scores 0.93 and gets dark words, blue (0, 0, 1) scores 0.07 and gets white ones.
float luminance(glm::vec4 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// The one test for whether a component is drawn; an inactive parent hides it as surely as its own
// switch.
bool shown(const Component& c) { return !c.removed() && c.enabled() && c.object().active_in_hierarchy(); }

// A world label fades over a few frames rather than blinking in and out.
constexpr float kLabelFadeStep = 0.15f;
// Room between a world label's words and the edge of its plate.
constexpr float kLabelRoom = 3;

// A picture on a button (its icon) is part of the button, not a cover over it.
bool on_a_button(const GameObject& o) {
  // The walk starts at the object itself, so an image sharing its object with a button counts as
  // well.
  for (const GameObject* p = &o; p; p = p->parent())
    if (p->get<Button>()) return true;
  return false;
}

// The rectangle of an object's widget, if it has one drawn on the canvas.
std::optional<glm::vec4> widget_rect(const GameObject& o) {
  // The order matters when an object carries several widgets: a button's rectangle wins over that
  // of its background image. World-space labels are left out because their place comes from the
  // camera, not from a canvas rectangle.
  if (auto* b = o.get<Button>()) return b->rect;
  if (auto* i = o.get<Image>()) return i->rect;
  if (auto* s = o.get<Slider>()) return s->rect;
  if (auto* f = o.get<InputField>()) return f->rect;
  if (auto* j = o.get<Joystick>()) return j->rect;
  if (auto* l = o.get<Label>(); l && !l->world_space) return l->rect;
  return std::nullopt;
}

// The canvas for one object's widgets: the UI scale about its group's anchor.
UiCanvas canvas_for(const UiCanvas& base, const GameObject& o) {
  UiCanvas c = base;
  // At scale 1 nothing grows, so the anchor has no effect and the walk up the parents can be
  // skipped.
  if (c.ui_scale == 1.f) return c;
  // Overwritten at each ancestor that has a widget, so the outermost one remains. Parents without
  // a widget do not end the walk.
  std::optional<glm::vec4> outer;
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto r = widget_rect(*p)) outer = r;
  return outer ? c.for_group(*outer) : c;
}

// The cast only serves to reach process() from a const world; the setting is read, not changed.
// Clamping here keeps an out-of-range setting from reaching the layout.
float ui_scale_of(const World& w) {
  return std::clamp(const_cast<World&>(w).process().ui_scale, kMinUiScale, kMaxUiScale);
}

// First in scene order, looking at one component of the type per object. Returns null when none is
// shown.
template <class T>
T* first_shown(World& w) {
  for (const auto& o : w.objects()) {
    if (o->destroyed() || !o->active_in_hierarchy()) continue;
    if (auto* c = o->get<T>(); c && shown(*c)) return c;
  }
  return nullptr;
}

}  // namespace

// Centres the plate on the anchor and adds kLabelRoom on every side: an anchor of (100, 50) with
// words of 40 x 10 gives (77, 42, 46, 16). The drawing code adds the same room back to place the
// words.
glm::vec4 world_label_rect(glm::vec2 anchor, glm::vec2 extent) {
  return {anchor.x - extent.x * 0.5f - kLabelRoom, anchor.y - extent.y * 0.5f - kLabelRoom, extent.x + 2 * kLabelRoom,
          extent.y + 2 * kLabelRoom};
}


// Strict comparisons, so rectangles that merely share an edge do not overlap: 0 to 10 and 10 to 20
// may stand side by side.
bool overlaps(glm::vec4 a, glm::vec4 b) {
  return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

glm::vec2 joystick_axes(glm::vec4 r, glm::vec2 pointer) {
  const glm::vec2 centre(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
  // At least 1, so an empty rectangle cannot cause a division by zero.
  const float radius = std::max(1.f, std::min(r.z, r.w) * 0.5f);
  glm::vec2 d = (pointer - centre) / radius;
  d.y = -d.y;  // up the screen is forward
  const float len = glm::length(d);
  if (len < 0.08f) return {0, 0};  // a finger resting on the centre does not creep
  // Limits the length rather than each axis, so a diagonal push is no stronger than a straight
  // one. On a 100 x 100 stick, a pointer 25 right of the centre gives (0.5, 0), and one 100 above
  // it gives (0, 1).
  return len > 1 ? d / len : d;
}

// Hashes the name (FNV-1a) into a hue, so a sprite without an icon gets the same pale colour every
// time and different names usually differ. An empty name gives white, which leaves the image's own
// colour unchanged when multiplied.
glm::vec4 sprite_tint(const std::string& sprite) {
  if (sprite.empty()) return glm::vec4(1);
  uint32_t h = 2166136261u;
  for (unsigned char c : sprite) h = (h ^ c) * 16777619u;
  float r, g, b;
  ImGui::ColorConvertHSVtoRGB(static_cast<float>(h % 360) / 360.f, 0.35f, 1.f, r, g, b);
  return {r, g, b, 1};
}

void UiDraw::load_fonts() {
  // Any non-empty value turns the words off. Label rectangles are still worked out and recorded,
  // so code that reads shown_rect sees the same layout.
  if (const char* off = std::getenv("OREBASE_NO_LABEL_TEXT"); off && *off) no_label_text_ = true;
  ImGuiIO& io = ImGui::GetIO();
  fonts_.clear();
  std::error_code ec;
  // Checked beforehand because ImGui asserts on a font file it cannot open; the error_code form
  // keeps the check itself from throwing.
  if (std::filesystem::exists(kFontFile, ec)) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    // Must stay in ascending order, since font_for() takes the first font that is large enough.
    // The Cyrillic ranges include basic Latin.
    for (float size : {18.f, 32.f, 64.f})
      if (ImFont* f = io.Fonts->AddFontFromFileTTF(kFontFile, size, &cfg, io.Fonts->GetGlyphRangesCyrillic()))
        fonts_.push_back(f);
  }
  // Guarantees that fonts_ is never empty, which font_for() needs for its fallback.
  if (fonts_.empty()) fonts_.push_back(io.Fonts->AddFontDefault());
}

// Without a catalogue the English text is shown as it is.
std::string UiDraw::tr(const std::string& english) const {
  return catalogue_ ? catalogue_->translate(english) : english;
}

// With fonts of 18, 32 and 64, a request for 20 needs 17 and gets the 18, while 22 needs 18.7 and
// gets the 32. Anything above about 75 falls through to the largest.
ImFont* UiDraw::font_for(float pixels) const {
  // Smallest font that is not blown up by much; larger ones shrink cleanly.
  for (ImFont* f : fonts_)
    if (f->FontSize >= pixels * 0.85f) return f;
  return fonts_.back();
}

// Takes x, y, width and height in UI units but stores two corners in the pointer's pixels. Entries
// collect in next_hits_, so a query made during drawing still sees the last complete frame.
void UiDraw::add_hit(glm::vec4 r, glm::vec2 pixel_scale) {
  next_hits_.push_back({r.x * pixel_scale.x, r.y * pixel_scale.y, (r.x + r.z) * pixel_scale.x,
                        (r.y + r.w) * pixel_scale.y});
}

// Here z and w are the right and bottom edges, not sizes. Those edges are exclusive, so a point
// between two touching widgets belongs to one of them.
bool UiDraw::over_widget(glm::vec2 p) const {
  if (ad_) return true;  // the advertisement covers everything
  for (const auto& r : hits_)
    if (p.x >= r.x && p.x < r.z && p.y >= r.y && p.y < r.w) return true;
  return false;
}

void UiDraw::draw_label(Label& l, const UiCanvas& canvas) {
  // Cleared before the early return, so a label that has become empty does not keep its old place.
  l.shown_rect = glm::vec4(0);
  if (l.text.empty()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float size = std::max(1.f, l.font_size * canvas.text_scale());
  ImFont* font = font_for(size);
  const glm::vec4 r = canvas.to_window(l.rect);
  // A label without a width never wraps; ImGui takes 0 as no limit.
  const float wrap = r.z > 0 ? r.z : 0.f;
  const std::string text = tr(l.text);
  const ImVec2 e = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
  ImVec2 at(r.x, r.y);
  // Text wider than its rectangle starts at the left edge instead of spilling out on that side.
  // Text that is too tall spills equally above and below.
  if (l.centered) at = ImVec2(r.x + std::max(0.f, (r.z - e.x) * 0.5f), r.y + (r.w - e.y) * 0.5f);
  const glm::vec2 s = canvas.scale();
  // Divided by the stretch to get back from window units to canvas units.
  l.shown_rect = {at.x / s.x, at.y / s.y, e.x / s.x, e.y / s.y};
  if (!no_label_text_) dl->AddText(font, size, at, rgba(l.color), text.c_str(), nullptr, wrap);
}

LabelLook world_label_look(glm::vec4 color) {
  // Dark words on a pale plate with a dark rim. The plate stands out from a
  // mid-tone ground (rust) by itself, and the rim parts it from white ice; the
  // words keep their colour's hue, darkened.
  LabelLook look;
  look.plate = {0.97f, 0.98f, 1.f, 0.94f};
  look.rim = {0.08f, 0.1f, 0.16f, 0.9f};
  // Scaling all three channels alike keeps the hue: white becomes a dark grey of 0.22. The
  // incoming alpha is ignored so the words are opaque before any fade.
  look.text = glm::vec4(glm::vec3(color) * 0.22f, 1.f);
  return look;
}

float world_label_scale(float distance) {
  // Near the usual view distance a label has its set size; farther it shrinks
  // and nearer it grows, but only within a range that stays readable.
  constexpr float kUsualDistance = 17.f;
  // The limits take hold at a distance of 20 (17 / 20 = 0.85) and at about 13 (17 / 13 = 1.3). The
  // lower bound on distance avoids dividing by zero at the camera.
  return std::clamp(kUsualDistance / std::max(distance, 0.01f), 0.85f, 1.3f);
}

glm::vec4 keep_on_screen(glm::vec4 r, glm::vec2 screen, bool* shown) {
  // A label whose place is mostly off screen is hidden; one that is only
  // clipped is moved inside, so no word is ever cut at an edge.
  constexpr float kMargin = 4;
  // Taken before the label is moved; afterwards the centre of nearly any label would count as on
  // screen.
  const glm::vec2 centre(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
  *shown = centre.x >= 0 && centre.x <= screen.x && centre.y >= 0 && centre.y <= screen.y;
  // The inner max keeps the clamp's limits in order when the label is wider than the screen, which
  // pins it to the left margin. On a 1280 screen a label 100 wide can start no further right than
  // 1176.
  r.x = std::clamp(r.x, kMargin, std::max(kMargin, screen.x - kMargin - r.z));
  r.y = std::clamp(r.y, kMargin, std::max(kMargin, screen.y - kMargin - r.w));
  return r;
}

// Is something solid between the camera and this point? The labelled object
// itself (and what it stands on) does not count.
static bool hidden_behind(const World& w, glm::vec3 eye, glm::vec3 point, const GameObject& labelled) {
  // Without physics there is nothing to test against, so labels count as visible.
  const PhysicsSystem* ps = physics(w);
  if (!ps) return false;
  const glm::vec3 d = point - eye;
  const float distance = glm::length(d);
  // Leaves the shortened ray below a positive length.
  if (distance < 0.5f) return false;
  // Stops a quarter of a unit short, so a surface right at the label's point does not hide it.
  const auto hit = ps->raycast(eye, d, distance - 0.25f);
  if (!hit || !hit->object) return false;
  // Compares the hit with the labelled object and each of its ancestors, so being parented to the
  // thing that was hit is enough to stay visible.
  for (const GameObject* p = &labelled; p; p = p->parent())
    if (p == hit->object) return false;
  return true;
}

void UiDraw::draw_world_labels(World& w, const std::vector<glm::vec4>& keep_clear, glm::vec2 pixel_scale) {
  const Camera* cam = main_camera(w);
  if (!cam) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Built without the player's UI scale, so world labels follow only the window's size and the
  // camera's distance.
  const UiCanvas canvas{glm::vec2(io.DisplaySize.x, io.DisplaySize.y)};
  const glm::vec3 eye = cam->object().world_position();
  // Everything measured in the first loop, kept so that the labels can be sorted by depth before
  // any is placed or drawn.
  struct Placed {
    Label* label;
    glm::vec4 rect;
    float depth;
    float size;
    ImFont* font;
    float wrap;
    bool visible;
    std::string text;
  };
  std::vector<Placed> labels;
  for (const auto& obj : w.objects()) {
    if (obj->destroyed() || !obj->active_in_hierarchy()) continue;
    Label* l = obj->get<Label>();
    if (!l || !l->world_space) continue;
    // Reset ahead of the checks below, so a label that is hidden, empty or behind the camera
    // reports no rectangle.
    l->shown_rect = glm::vec4(0);
    if (!shown(*l) || l->text.empty()) continue;
    // Centred on the object's projected position; nothing when behind the camera.
    const glm::vec3 at = obj->world_position();
    const glm::vec3 s = cam->world_to_screen(at);
    if (s.z <= 0) continue;
    const float grow = world_label_scale(glm::length(at - eye));
    // The floor of 14 canvas units keeps small or distant labels readable whatever their set size.
    const float size = std::max(14.f * canvas.text_scale(), l->font_size * canvas.text_scale() * grow);
    ImFont* font = font_for(size);
    // The wrap width grows by the same factor as the words, floor included, so lines break in
    // about the same places: a font of 10 raised to 14 turns a width of 100 into 140.
    const float wrap = l->rect.width > 0 ? l->rect.width * canvas.text_scale() * size / (l->font_size * canvas.text_scale()) : 0.f;
    std::string text = tr(l->text);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
    // The camera answers in pixels, while the layout here is in UI units.
    const glm::vec2 anchor(s.x / pixel_scale.x, s.y / pixel_scale.y);
    bool on_screen = false;
    const glm::vec4 rect =
        keep_on_screen(world_label_rect(anchor, {extent.x, extent.y}), canvas.display, &on_screen);
    // A label usually hangs under the thing it names, so the parent is what must not count as an
    // obstacle.
    const GameObject& labelled = obj->parent() ? *obj->parent() : *obj;
    const bool visible = on_screen && !hidden_behind(w, eye, at, labelled);
    labels.push_back({l, rect, s.z, size, font, wrap, visible, std::move(text)});
  }
  // The nearest label keeps its place; farther ones give way.
  std::stable_sort(labels.begin(), labels.end(), [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
  // Places claimed so far this frame. Only labels that are clear claim one, so a hidden label
  // never pushes away one behind it.
  std::vector<glm::vec4> taken;
  std::unordered_map<const Label*, float> alpha;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const glm::vec2 cs = canvas.scale();
  for (const Placed& p : labels) {
    bool clear = p.visible;
    for (const glm::vec4& r : keep_clear) clear = clear && !overlaps(p.rect, r);
    for (const glm::vec4& r : taken) clear = clear && !overlaps(p.rect, r);
    if (clear) taken.push_back(p.rect);
    const float target = clear ? 1.f : 0.f;
    const auto was = label_alpha_.find(p.label);
    // A label seen for the first time starts at its target, so labels do not all fade in when a
    // scene opens.
    float a = was == label_alpha_.end() ? target : was->second;
    // At 0.15 a frame a full fade takes seven frames; min and max stop it exactly at the target.
    a = target > a ? std::min(target, a + kLabelFadeStep) : std::max(target, a - kLabelFadeStep);
    // The new map holds only labels met this frame and replaces the old one at the end, so entries
    // for vanished labels do not pile up.
    alpha[p.label] = a;
    // A label that has lost its place is still drawn until its fade runs out, so it may briefly
    // overlap the winner.
    if (a <= 0) continue;
    p.label->shown_rect = {p.rect.x / cs.x, p.rect.y / cs.y, p.rect.z / cs.x, p.rect.w / cs.y};
    if (no_label_text_) continue;
    const LabelLook look = world_label_look(p.label->color);
    auto faded = [a](glm::vec4 c) { return glm::vec4(glm::vec3(c), c.w * a); };
    const ImVec2 lo(p.rect.x, p.rect.y), hi(p.rect.x + p.rect.z, p.rect.y + p.rect.w);
    dl->AddRectFilled(lo, hi, rgba(faded(look.plate)), 4.f);
    dl->AddRect(lo, hi, rgba(faded(look.rim)), 4.f, 0, 1.5f);
    // Drawn twice, a pixel apart: heavier strokes read better at small sizes.
    for (float dx : {0.f, 1.f})
      dl->AddText(p.font, p.size, ImVec2(p.rect.x + kLabelRoom + dx, p.rect.y + kLabelRoom), rgba(faded(look.text)),
                  p.text.c_str(), nullptr, p.wrap);
  }
  // Keyed by address and only looked up, never followed; draw() empties it when the world changes.
  label_alpha_ = std::move(alpha);
}

// Draws the sprite's icon when there is one, otherwise a tinted rectangle that fills from the
// left.
void UiDraw::draw_image(const Image& image, const UiCanvas& canvas, glm::vec2 pixel_scale) {
  const glm::vec4 r = canvas.to_window(image.rect);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 lo(r.x, r.y), hi(r.x + r.z, r.y + r.w);
  if (!image.sprite.empty() && has_sprite_icon(image.sprite)) {
    draw_sprite_icon(dl, image.sprite, lo, hi, {im(image.color), image.fill_amount});
  } else {
    const glm::vec4 c = glm::vec4(image.color) * sprite_tint(image.sprite);
    const float fill = std::clamp(image.fill_amount, 0.f, 1.f);
    // The unfilled part stays visible at a quarter of the opacity, so a bar shows its full length:
    // at a fill of 0.3 the remaining 70% is dim.
    if (fill < 1) dl->AddRectFilled(ImVec2(r.x + r.z * fill, r.y), hi, rgba(glm::vec4(glm::vec3(c), c.w * 0.25f)));
    if (fill > 0) dl->AddRectFilled(lo, ImVec2(r.x + r.z * fill, r.y + r.w), rgba(c));
  }
  // An all but transparent image lets the pointer through. draw() uses the same 0.01 limit when it
  // looks for the top widget, so both must agree.
  if (image.color.a > 0.01f) add_hit(r, pixel_scale);
}

void UiDraw::draw_joystick(const Joystick& j, const UiCanvas& canvas, glm::vec2 pixel_scale) {
  const glm::vec4 r = canvas.to_window(j.rect);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
  const float radius = std::min(r.z, r.w) * 0.5f;
  dl->AddCircleFilled(c, radius, IM_COL32(20, 24, 36, j.held ? 150 : 110), 48);
  dl->AddCircle(c, radius, IM_COL32(220, 225, 240, 170), 48, 2.f);
  // Four arrows say which way it pans.
  const float a = radius * 0.82f, b = radius * 0.12f;
  // Each arrow is centred 0.82 of the radius out and reaches 0.12 either way, so the tips end at
  // 0.94, inside the rim.
  const ImU32 arrow = IM_COL32(220, 225, 240, 190);
  dl->AddTriangleFilled(ImVec2(c.x, c.y - a - b), ImVec2(c.x - b, c.y - a + b), ImVec2(c.x + b, c.y - a + b), arrow);
  dl->AddTriangleFilled(ImVec2(c.x, c.y + a + b), ImVec2(c.x + b, c.y + a - b), ImVec2(c.x - b, c.y + a - b), arrow);
  dl->AddTriangleFilled(ImVec2(c.x - a - b, c.y), ImVec2(c.x - a + b, c.y + b), ImVec2(c.x - a + b, c.y - b), arrow);
  dl->AddTriangleFilled(ImVec2(c.x + a + b, c.y), ImVec2(c.x + a - b, c.y - b), ImVec2(c.x + a - b, c.y + b), arrow);
  // Vertical is subtracted because screen y runs downward. At full tilt the knob's far edge
  // reaches 0.55 + 0.36 = 0.91 of the radius, so it stays within the base.
  const ImVec2 knob(c.x + j.horizontal * radius * 0.55f, c.y - j.vertical * radius * 0.55f);
  dl->AddCircleFilled(knob, radius * 0.36f, IM_COL32(200, 210, 235, j.held ? 235 : 190), 36);
  dl->AddCircle(knob, radius * 0.36f, IM_COL32(40, 45, 60, 220), 36, 2.f);
  // Kept apart from next_hits_, so the joystick by itself does not make over_widget() true and is
  // asked about through over_joystick().
  joystick_hit_ = glm::vec4(r.x * pixel_scale.x, r.y * pixel_scale.y, (r.x + r.z) * pixel_scale.x,
                            (r.y + r.w) * pixel_scale.y);
}

// Tests the whole rectangle, corners included, not just the drawn circle. The value is empty when
// the last draw had no joystick.
bool UiDraw::over_joystick(glm::vec2 p) const {
  if (ad_ || !joystick_hit_) return false;
  const glm::vec4& r = *joystick_hit_;
  return p.x >= r.x && p.x < r.z && p.y >= r.y && p.y < r.w;
}

void UiDraw::steer_joystick(World* world, const InputMap& input, glm::vec2 pixel_scale) {
  Joystick* j = world ? first_shown<Joystick>(*world) : nullptr;
  // The old pointer belongs to another world and may no longer be valid, so it is dropped without
  // a release.
  if (world != steered_world_) steered_ = nullptr;
  if (input.joystick_held() && j && !ad_) {
    // Repeats the canvas setup of draw(), so that the stick is measured where it appears on
    // screen, with the UI scale and the group's anchor applied.
    const ImGuiIO& io = ImGui::GetIO();
    UiCanvas canvas{glm::vec2(io.DisplaySize.x, io.DisplaySize.y)};
    canvas.ui_scale = ui_scale_of(*world);
    canvas = canvas_for(canvas, j->object());
    // The held point is in pixels and is brought to UI units before it meets the rectangle.
    const glm::vec2 axes = joystick_axes(canvas.to_window(j->rect), input.joystick_point() / pixel_scale);
    j->press(axes.x, axes.y);
    steered_ = j;
    steered_world_ = world;
  } else if (steered_) {
    // Only the joystick this drag held is let go; another may be the driver's.
    if (steered_ == j) j->release();
    steered_ = nullptr;
  }
}

// Relies on top_input_ from the first pass of draw(). True only when the pointer is inside r and
// some other widget is on top there; away from the pointer a covered widget behaves as usual.
bool UiDraw::covered(const Component& c, glm::vec4 r) const {
  const ImVec2 m = ImGui::GetIO().MousePos;
  const bool under = m.x >= r.x && m.x < r.x + r.z && m.y >= r.y && m.y < r.y + r.w;
  return under && top_input_ && top_input_ != &c;
}

void UiDraw::draw_button(Button& b, const UiCanvas& canvas) {
  const glm::vec4 r = canvas.to_window(b.rect);
  glm::vec4 c = b.color;
  // Moves 60% of the way to mid grey but keeps the alpha, so a see-through button stays
  // see-through.
  if (!b.interactable) c = glm::mix(c, glm::vec4(0.5f, 0.5f, 0.5f, c.w), 0.6f);
  const glm::vec4 lighter = glm::vec4(glm::min(glm::vec3(c) * 1.15f + 0.05f, glm::vec3(1)), c.w);
  const glm::vec4 darker = glm::vec4(glm::vec3(c) * 0.8f, c.w);
  const float size = kButtonTextSize * canvas.text_scale();
  ImFont* font = font_for(size);
  // The address makes the id unique, since every button uses the same "##button" name.
  ImGui::PushID(&b);
  ImGui::PushFont(font);
  // The loaded fonts come in a few fixed sizes; the window scale makes up the difference to the
  // exact size wanted. It belongs to the whole layer, so it is set back to 1 before the font is
  // popped.
  ImGui::SetWindowFontScale(size / font->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Button, im(c));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, im(lighter));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, im(darker));
  ImGui::PushStyleColor(ImGuiCol_Text, luminance(c) > 0.55f ? ImVec4(0.08f, 0.08f, 0.1f, 1) : ImVec4(1, 1, 1, 1));
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  // Covered by a later widget where the pointer is: drawn as it is but not
  // made an ImGui item, so that the press goes to the cover (ImGui gives
  // overlapping items to the first one, even a disabled one).
  const bool cover = covered(b, r);
  ImGui::BeginDisabled(!b.interactable);
  if (cover) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.z, r.y + r.w), rgba(c),
                                              ImGui::GetStyle().FrameRounding);
  } else if (ImGui::Button("##button", ImVec2(r.z, r.w))) {
    // Queued rather than pressed at once, because a press may change the scene while draw() is
    // still walking its objects.
    queued_.push_back({Action::Kind::Press, &b, 0, {}});
  }
  // The caption is drawn as it is written: ImGui would read "##" in it as an id.
  if (const std::string text = tr(b.text); !text.empty()) {
    const ImVec2 lo(r.x, r.y), hi(r.x + r.z, r.y + r.w);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    // Centred, but never starting less than 4 from the left edge: on a button from 0 to 100, words
    // 60 wide start at 20 and words 120 wide at 4, where the clip rectangle cuts off the rest.
    const ImVec2 at(std::max(lo.x + 4, (lo.x + hi.x - extent.x) * 0.5f), (lo.y + hi.y - extent.y) * 0.5f);
    const ImVec4 clip(lo.x, lo.y, hi.x, hi.y);
    // Taking the colour from the style lets the disabled state fade the caption along with the
    // button.
    ImGui::GetWindowDrawList()->AddText(font, size, at, ImGui::GetColorU32(ImGuiCol_Text), text.c_str(), nullptr,
                                        0, &clip);
  }
  ImGui::EndDisabled();
  ImGui::PopStyleColor(4);
  ImGui::SetWindowFontScale(1);
  ImGui::PopFont();
  ImGui::PopID();
}

void UiDraw::draw_slider(Slider& s, const UiCanvas& canvas) {
  const glm::vec4 r = canvas.to_window(s.rect);
  // Edits a copy; the slider itself changes only when run_queued() calls set_value().
  float v = s.value;
  ImGui::PushID(&s);
  // ImGui makes a frame as tall as its font plus twice the padding, so this fills the rectangle: a
  // height of 40 with a font of 18 needs 11.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.f, (r.w - ImGui::GetFontSize()) * 0.5f)));
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  ImGui::SetNextItemWidth(r.z);
  const bool cover = covered(s, r);
  // A covered slider ignores the pointer but must look unchanged, so the usual fading of disabled
  // items is switched off first.
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.f);
  ImGui::BeginDisabled(cover);
  if (ImGui::SliderFloat("##slider", &v, s.min_value, s.max_value, "%.2f"))
    queued_.push_back({Action::Kind::Slide, &s, v, {}});
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void UiDraw::draw_field(InputField& f, const UiCanvas& canvas) {
  const glm::vec4 r = canvas.to_window(f.rect);
  const float size = kFieldTextSize * canvas.text_scale();
  ImFont* font = font_for(size);
  // While the player edits, the field shows the edit; otherwise the game's text.
  std::string& buffer = buffers_[&f];
  // Refreshed each frame unless this field is being edited; without the test the game's text would
  // overwrite what the player types.
  if (editing_ != &f) buffer = f.text;
  ImGui::PushID(&f);
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(size / font->FontSize);
  // Uses the scaled text size, so the frame ends up as tall as the field's rectangle.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, std::max(0.f, (r.w - size) * 0.5f)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.95f, 0.95f, 0.96f, 1));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(1, 1, 1, 1));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(1, 1, 1, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.1f, 1));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImVec4(0.45f, 0.45f, 0.5f, 1));
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  ImGui::SetNextItemWidth(r.z);
  // Writes straight into the stored buffer, which draw() carries over to the next frame.
  ImGui::InputTextWithHint("##field", tr(f.placeholder).c_str(), &buffer);
  // Remembers the field in use, so that later frames leave its buffer alone. When the edit ends,
  // the queued action takes its own copy of the text, because the next draw refills the buffer
  // from the game.
  if (ImGui::IsItemActive()) {
    editing_ = &f;
  } else if (editing_ == &f) {
    editing_ = nullptr;
  }
  // Ending the edit (Enter, or a click elsewhere) hands the text to the game.
  if (ImGui::IsItemDeactivated()) queued_.push_back({Action::Kind::Commit, &f, 0, buffer});
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar();
  ImGui::SetWindowFontScale(1);
  ImGui::PopFont();
  ImGui::PopID();
}

void UiDraw::draw_cursor(const UiState& ui, const InputMap& input, glm::vec2 pixel_scale) {
  if (!input.pointer_in_window()) return;
  const UiState::Cursor& c = ui.cursor();
  // The image's hot spot sits on the pointer. The plain pointer stands in
  // for no image (the scene check refuses names the game cannot draw).
  const float size = 28.f;
  // The pointer comes in pixels and the hot spot is in UI units, so only the pointer is divided.
  const ImVec2 at(input.pointer().x / pixel_scale.x - c.hotspot.x, input.pointer().y / pixel_scale.y - c.hotspot.y);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // An advertisement forces the plain pointer whatever the game asked for; an image that cannot be
  // drawn ends up there as well.
  if (ad_ || !draw_cursor_image(dl, c.image, at, size)) draw_cursor_image(dl, "cursor_null", at, size);
}

void UiDraw::draw(World* world, const UiState& ui, const InputMap& input, glm::vec2 pixel_scale) {
  const ImGuiIO& io = ImGui::GetIO();
  UiCanvas base{glm::vec2(io.DisplaySize.x, io.DisplaySize.y)};
  if (world) base.ui_scale = ui_scale_of(*world);
  // Actions that were not run since the last draw are dropped, as their widgets may have gone.
  queued_.clear();
  queued_world_ = world;
  next_hits_.clear();
  joystick_hit_.reset();
  // Addresses from another world could match new labels by chance and give them a stale fade.
  if (world != label_world_) {
    label_alpha_.clear();
    label_world_ = world;
  }

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // One bare window over the whole display holds all widgets. It must not come to the front on
  // focus, or a click on a widget would lift this layer over the other windows.
  constexpr ImGuiWindowFlags kLayer = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##widgets", nullptr, kLayer);
  // Padding and border are read when the window begins, so they can be restored right after it.
  ImGui::PopStyleVar(2);
  // Under an advertisement the game takes no input at all.
  ImGui::BeginDisabled(ad_.has_value());
  // Collects the edit buffers of fields drawn this frame. It replaces buffers_ at the end, which
  // is how those of vanished fields are dropped.
  std::unordered_map<const InputField*, std::string> seen;
  if (world) {
    // Where this frame's widgets stand, for the world labels to keep clear of,
    // and which of them is on top under the pointer.
    std::vector<glm::vec4> widgets;
    top_input_ = nullptr;
    const ImVec2 m = io.MousePos;
    // Later calls overwrite earlier ones, so the last widget under the pointer wins, which is also
    // the one drawn on top.
    auto takes_pointer = [&](const Component& c, glm::vec4 r) {
      if (m.x >= r.x && m.x < r.x + r.z && m.y >= r.y && m.y < r.y + r.w) top_input_ = &c;
    };
    // This pass has to finish before any widget is drawn: a button must know whether a later
    // widget covers it at the moment it is handed to ImGui.
    for (const auto& obj : world->objects()) {
      if (obj->destroyed() || !obj->active_in_hierarchy()) continue;
      const UiCanvas canvas = canvas_for(base, *obj);
      for (const auto& comp : obj->components()) {
        if (!shown(*comp)) continue;
        const TypeInfo& t = comp->type();
        if (&t == &type_of<Label>()) {
          const auto& l = static_cast<const Label&>(*comp);
          if (!l.world_space && !l.text.empty()) widgets.push_back(canvas.to_window(l.rect));
        } else if (&t == &type_of<Image>()) {
          if (static_cast<const Image&>(*comp).color.a > 0.01f) {
            widgets.push_back(canvas.to_window(static_cast<const Image&>(*comp).rect));
            // Without this test a button's own icon would count as its cover and swallow every
            // press.
            if (!on_a_button(*obj)) takes_pointer(*comp, widgets.back());
          }
        } else if (&t == &type_of<Button>()) {
          widgets.push_back(canvas.to_window(static_cast<const Button&>(*comp).rect));
          takes_pointer(*comp, widgets.back());
        } else if (&t == &type_of<Slider>()) {
          widgets.push_back(canvas.to_window(static_cast<const Slider&>(*comp).rect));
          takes_pointer(*comp, widgets.back());
        } else if (&t == &type_of<InputField>()) {
          widgets.push_back(canvas.to_window(static_cast<const InputField&>(*comp).rect));
          takes_pointer(*comp, widgets.back());
        } else if (&t == &type_of<Joystick>()) {
          // Keeps world labels away but does not claim the pointer, since steering goes through
          // steer_joystick() instead of ImGui.
          widgets.push_back(canvas.to_window(static_cast<const Joystick&>(*comp).rect));
        }
      }
    }
    // Drawn before the widgets into the same window, so widgets end up over the labels wherever
    // they meet.
    draw_world_labels(*world, widgets, pixel_scale);
    // Scene order is drawing order: later widgets cover earlier ones.
    for (const auto& obj : world->objects()) {
      if (obj->destroyed() || !obj->active_in_hierarchy()) continue;
      const UiCanvas canvas = canvas_for(base, *obj);
      for (const auto& comp : obj->components()) {
        if (!shown(*comp)) continue;
        const TypeInfo& t = comp->type();
        if (&t == &type_of<Label>()) {
          auto& l = static_cast<Label&>(*comp);
          if (!l.world_space) draw_label(l, canvas);
        } else if (&t == &type_of<Image>()) {
          draw_image(static_cast<const Image&>(*comp), canvas, pixel_scale);
        } else if (&t == &type_of<Button>()) {
          auto& b = static_cast<Button&>(*comp);
          draw_button(b, canvas);
          add_hit(canvas.to_window(b.rect), pixel_scale);
        } else if (&t == &type_of<Slider>()) {
          auto& s = static_cast<Slider&>(*comp);
          draw_slider(s, canvas);
          add_hit(canvas.to_window(s.rect), pixel_scale);
        } else if (&t == &type_of<InputField>()) {
          auto& f = static_cast<InputField&>(*comp);
          draw_field(f, canvas);
          // Moved only after draw_field() is done with its reference to the buffer.
          seen[&f] = std::move(buffers_[&f]);
          add_hit(canvas.to_window(f.rect), pixel_scale);
        } else if (&t == &type_of<Joystick>()) {
          draw_joystick(static_cast<const Joystick&>(*comp), canvas, pixel_scale);
        }
      }
    }
  }
  ImGui::EndDisabled();
  ImGui::End();
  if (world) draw_captions(*world);
  if (world && world->engine()) draw_notice(PlayerNotice::of(*world->engine()).text());
  if (ad_) draw_ad(*ad_, ad_now_);
  // Fields that went away take their edits with them.
  buffers_ = std::move(seen);
  // The address is only looked up, not followed, so this works even when the field no longer
  // exists.
  if (editing_ && !buffers_.count(editing_)) editing_ = nullptr;
  // Published once the frame is complete, so pointer queries never see a half-filled list.
  hits_.swap(next_hits_);
  // Comes after the captions, which share the foreground layer, so the pointer stays above them.
  draw_cursor(ui, input, pixel_scale);
}

// Captions of meaningful sounds, above the bar in the middle, newest lowest.
void UiDraw::draw_captions(World& w) {
  const auto& lines = w.process().get<SoundCaptions>().shown(w.time().real_time);
  if (lines.empty()) return;
  const ImGuiIO& io = ImGui::GetIO();
  const UiCanvas canvas{glm::vec2(io.DisplaySize.x, io.DisplaySize.y)};
  const float size = 22 * canvas.text_scale();
  ImFont* font = font_for(size);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // The stack stands on canvas height 640 of 720 and grows upward from there.
  float bottom = 640 * canvas.scale().y;
  // Walks from the last line back, so the last one takes the lowest place.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string text = tr(it->text);
    const ImVec2 e = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    const float pad = 8 * canvas.text_scale();
    const ImVec2 lo(io.DisplaySize.x * 0.5f - e.x * 0.5f - pad, bottom - e.y - 2 * pad), hi(lo.x + e.x + 2 * pad, bottom);
    dl->AddRectFilled(lo, hi, IM_COL32(8, 10, 16, 225), 6.f);
    dl->AddText(font, size, ImVec2(lo.x + pad, lo.y + pad), IM_COL32(255, 255, 255, 255), text.c_str());
    // The next box ends just above this one. At scale 1 a single line of 22 makes a box 38 tall,
    // from 602 to 640, and the next one ends at 598.
    bottom = lo.y - 4 * canvas.text_scale();
  }
}

// An online action that did not go through, over the top of the screen.
void UiDraw::draw_notice(const std::string& text) {
  if (text.empty()) return;
  const ImGuiIO& io = ImGui::GetIO();
  // The pivot of (0.5, 0) centres the window on that point whatever its width, which changes with
  // the translated text.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, 12), ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::SetNextWindowBgAlpha(0.8f);
  constexpr ImGuiWindowFlags kNotice = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##online_notice", nullptr, kNotice);
  ImGui::PushFont(font_for(22));
  ImGui::TextUnformatted(tr(text).c_str());
  ImGui::PopFont();
  ImGui::End();
}

void UiDraw::draw_overlay(const FrameSummary& s) {
  const ImGuiIO& io = ImGui::GetIO();
  // The pivot of (1, 0) pins the top right corner, so the window grows to the left as the numbers
  // get longer.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 10, 10), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowBgAlpha(0.7f);
  constexpr ImGuiWindowFlags kOverlay = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##frame_time", nullptr, kOverlay);
  ImGui::PushFont(font_for(18));
  ImGui::Text("frame p50 %.2f ms   p99 %.2f ms", s.p50_ms, s.p99_ms);
  // The share is a fraction, so 0.25 shows as 25.0%.
  ImGui::Text("logic %.1f%% of the frame   (%zu frames)", 100.0 * s.logic_share, s.frames);
  ImGui::PopFont();
  ImGui::End();
}

// A panel that takes no input, centred by its pivot whatever size the table needs.
void UiDraw::draw_controls(const KeyBindings& keys) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(1.0f);  // over the tutorial and the HUD, so it must read on its own
  constexpr ImGuiWindowFlags kPanel = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##controls", nullptr, kPanel);
  ImGui::PushFont(font_for(22));
  ImGui::TextUnformatted(tr(ui_text("Controls")).c_str());
  ImGui::PopFont();
  ImGui::Separator();
  ImGui::PushFont(font_for(18));
  // EndTable() may only be called when BeginTable() returned true, hence its place inside the
  // block.
  if (ImGui::BeginTable("##controls_table", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_PadOuterX)) {
    auto row = [this](const std::string& what, const std::string& does) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr(what).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr(does).c_str());
    };
    for (const Control& c : kControls) row(c.keys, c.action);
    // These rows ask the bindings for their keys on every draw, so a rebound key shows at once;
    // the rows before and after come from fixed lists.
    for (const KeyActionInfo& a : key_actions()) row(keys.describe(a.action), a.what);
    for (const Control& c : kPadControls) row(c.keys, c.action);
    ImGui::EndTable();
  }
  ImGui::PopFont();
  ImGui::End();
}

// Applies what the last draw() recorded, in drawing order. The queue holds plain pointers, so this
// has to run while the drawn components are still in memory.
void UiDraw::run_queued(World* world) {
  // Actions recorded for another world are discarded without touching their targets.
  if (world != queued_world_) queued_.clear();
  // Moved to a local list, so that nothing a handler does to queued_ can disturb the loop.
  auto actions = std::move(queued_);
  queued_.clear();
  for (const Action& a : actions) {
    // A press may have deactivated or removed a widget queued after it.
    if (a.target->removed() || !a.target->object().active_in_hierarchy() || a.target->object().destroyed()) continue;
    // The casts rely on the kind matching the target: draw_button() queues only Press,
    // draw_slider() only Slide and draw_field() only Commit. A new kind needs both its own
    // queueing place and a case here.
    switch (a.kind) {
      case Action::Kind::Press: static_cast<Button*>(a.target)->press(); break;
      case Action::Kind::Slide: static_cast<Slider*>(a.target)->set_value(a.value); break;
      case Action::Kind::Commit: static_cast<InputField*>(a.target)->type_text(a.text); break;
    }
  }
}

}  // namespace ob
