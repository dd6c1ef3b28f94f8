/*
 * Draws named icons and cursor images as vector shapes added to a Dear ImGui draw list. Each
 * picture is a function that works in unit coordinates through a Frame, which turns them into
 * pixels, scales line widths and applies the fade. Two constant tables map names to these
 * functions, and the public calls look a name up there, build the Frame and run the drawer. The
 * energy bar stands apart: it stretches over its whole rectangle and is drawn directly. Shapes are
 * painted in call order, so fills come first and details and rims go on top.
 */
#include "app/icons.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ob {

namespace {

// A unit square mapped onto the largest square centred in a rectangle, so
// that icons keep their shape in any rectangle.
struct Frame {
  // The draw list is borrowed: a Frame is built for one picture and only adds shapes to the list.
  ImDrawList* dl;
  ImVec2 origin;
  float side;
  float alpha;

  // Unit to pixel coordinates, with y growing downwards: (0, 0) is the square's top left and (1,
  // 1) its bottom right.
  ImVec2 p(float x, float y) const { return ImVec2(origin.x + x * side, origin.y + y * side); }
  // The picture's fade multiplies into each colour here, so drawers that take their colours from
  // col() need not handle it.
  ImU32 col(float r, float g, float b, float a = 1) const {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a * alpha));
  }
  // The corners must form a convex shape, as AddConvexPolyFilled requires; concave pictures are
  // built from several calls. The buffer holds 16 corners and any beyond that are dropped. The
  // largest shape here has 7.
  void poly(std::initializer_list<ImVec2> unit, ImU32 fill) const {
    ImVec2 pts[16];
    int n = 0;
    for (const ImVec2& u : unit)
      if (n < 16) pts[n++] = p(u.x, u.y);
    dl->AddConvexPolyFilled(pts, n, fill);
  }
  void outline(std::initializer_list<ImVec2> unit, ImU32 c, float width) const {
    ImVec2 pts[16];
    int n = 0;
    for (const ImVec2& u : unit)
      if (n < 16) pts[n++] = p(u.x, u.y);
    // Widths are shares of the side but never under one pixel: 0.04 on a 16 pixel icon would be
    // 0.64, so 1 is used and the rim stays visible.
    dl->AddPolyline(pts, n, c, ImDrawFlags_Closed, std::max(1.f, width * side));
  }
  void rect(float x0, float y0, float x1, float y1, ImU32 c, float round = 0) const {
    dl->AddRectFilled(p(x0, y0), p(x1, y1), c, round * side);
  }
  void circle(float x, float y, float r, ImU32 c) const { dl->AddCircleFilled(p(x, y), r * side, c, 24); }
  void ring(float x, float y, float r, ImU32 c, float width) const {
    dl->AddCircle(p(x, y), r * side, c, 24, std::max(1.f, width * side));
  }
  void line(float x0, float y0, float x1, float y1, ImU32 c, float width) const {
    dl->AddLine(p(x0, y0), p(x1, y1), c, std::max(1.f, width * side));
  }
};

// The origin is the rectangle's centre less half the side. For (0, 0) to (200, 100) the side is
// 100 and the origin (50, 0), leaving 50 pixels free on the left and right.
Frame square_in(ImDrawList* dl, ImVec2 lo, ImVec2 hi, float alpha) {
  const float side = std::min(hi.x - lo.x, hi.y - lo.y);
  return {dl, ImVec2((lo.x + hi.x - side) * 0.5f, (lo.y + hi.y - side) * 0.5f), side, alpha};
}

void barrel(const Frame& f) {
  f.rect(0.22f, 0.12f, 0.78f, 0.88f, f.col(0.16f, 0.17f, 0.2f), 0.1f);
  f.rect(0.22f, 0.28f, 0.78f, 0.34f, f.col(0.62f, 0.64f, 0.7f));
  f.rect(0.22f, 0.66f, 0.78f, 0.72f, f.col(0.62f, 0.64f, 0.7f));
  // A drop of oil on its side.
  f.poly({{0.5f, 0.4f}, {0.58f, 0.52f}, {0.5f, 0.6f}, {0.42f, 0.52f}}, f.col(0.95f, 0.6f, 0.15f));
}

void crystal(const Frame& f) {
  f.poly({{0.5f, 0.06f}, {0.82f, 0.36f}, {0.5f, 0.94f}, {0.18f, 0.36f}}, f.col(0.3f, 0.85f, 1));
  // The bright facet shares the body's top and bottom corners, and the rim comes last so that
  // neither fill covers it.
  f.poly({{0.5f, 0.06f}, {0.62f, 0.36f}, {0.5f, 0.94f}, {0.38f, 0.36f}}, f.col(0.7f, 0.96f, 1));
  f.outline({{0.5f, 0.06f}, {0.82f, 0.36f}, {0.5f, 0.94f}, {0.18f, 0.36f}}, f.col(0.08f, 0.35f, 0.5f), 0.04f);
}

void meteorite(const Frame& f) {
  f.poly({{0.3f, 0.14f}, {0.66f, 0.1f}, {0.88f, 0.36f}, {0.84f, 0.7f}, {0.56f, 0.9f}, {0.22f, 0.82f}, {0.1f, 0.48f}},
         f.col(0.55f, 0.36f, 0.22f));
  f.circle(0.4f, 0.4f, 0.1f, f.col(0.36f, 0.22f, 0.13f));
  f.circle(0.64f, 0.62f, 0.08f, f.col(0.36f, 0.22f, 0.13f));
  f.circle(0.34f, 0.68f, 0.05f, f.col(0.36f, 0.22f, 0.13f));
}

void gold(const Frame& f) {
  f.poly({{0.08f, 0.78f}, {0.26f, 0.36f}, {0.74f, 0.36f}, {0.92f, 0.78f}}, f.col(1, 0.78f, 0.12f));
  f.poly({{0.26f, 0.36f}, {0.74f, 0.36f}, {0.68f, 0.48f}, {0.32f, 0.48f}}, f.col(1, 0.95f, 0.55f));
  f.outline({{0.08f, 0.78f}, {0.26f, 0.36f}, {0.74f, 0.36f}, {0.92f, 0.78f}}, f.col(0.55f, 0.38f, 0.02f), 0.04f);
}

void energy(const Frame& f) {
  // A lightning bolt as two convex halves.
  f.poly({{0.58f, 0.04f}, {0.22f, 0.56f}, {0.48f, 0.56f}, {0.62f, 0.3f}}, f.col(0.55f, 0.82f, 1));
  f.poly({{0.52f, 0.44f}, {0.78f, 0.44f}, {0.4f, 0.96f}, {0.38f, 0.7f}}, f.col(0.55f, 0.82f, 1));
  // Fills the middle between the two pieces above, using the first one's lower right edge and the
  // second one's top edge.
  f.poly({{0.48f, 0.56f}, {0.62f, 0.3f}, {0.78f, 0.44f}, {0.52f, 0.44f}}, f.col(0.55f, 0.82f, 1));
}

void money(const Frame& f) {
  f.circle(0.5f, 0.5f, 0.42f, f.col(0.25f, 0.75f, 0.4f));
  f.ring(0.5f, 0.5f, 0.32f, f.col(0.1f, 0.4f, 0.2f), 0.05f);
  // An S with a bar through it.
  f.line(0.5f, 0.22f, 0.5f, 0.78f, f.col(0.05f, 0.25f, 0.1f), 0.06f);
  // The two curves meet at the centre, (0.5, 0.5), and their control points on either side lie on
  // one line through it, so the S bends without a kink. Frame has no curve helper, so the width is
  // scaled and floored by hand.
  f.dl->AddBezierCubic(f.p(0.64f, 0.32f), f.p(0.38f, 0.2f), f.p(0.22f, 0.46f), f.p(0.5f, 0.5f),
                       f.col(0.05f, 0.25f, 0.1f), std::max(1.f, 0.08f * f.side));
  f.dl->AddBezierCubic(f.p(0.5f, 0.5f), f.p(0.78f, 0.54f), f.p(0.62f, 0.8f), f.p(0.36f, 0.68f),
                       f.col(0.05f, 0.25f, 0.1f), std::max(1.f, 0.08f * f.side));
}

void ruby(const Frame& f) {
  f.poly({{0.2f, 0.34f}, {0.34f, 0.16f}, {0.66f, 0.16f}, {0.8f, 0.34f}, {0.5f, 0.88f}}, f.col(0.9f, 0.12f, 0.28f));
  f.poly({{0.34f, 0.16f}, {0.66f, 0.16f}, {0.58f, 0.34f}, {0.42f, 0.34f}}, f.col(1, 0.55f, 0.65f));
  f.outline({{0.2f, 0.34f}, {0.34f, 0.16f}, {0.66f, 0.16f}, {0.8f, 0.34f}, {0.5f, 0.88f}}, f.col(0.4f, 0.02f, 0.1f),
            0.04f);
}

void speaker(const Frame& f) {
  f.rect(0.12f, 0.38f, 0.3f, 0.62f, f.col(0.92f, 0.92f, 0.95f));
  f.poly({{0.28f, 0.38f}, {0.52f, 0.18f}, {0.52f, 0.82f}, {0.28f, 0.62f}}, f.col(0.92f, 0.92f, 0.95f));
}

void sound_on(const Frame& f) {
  speaker(f);
  // Two arcs about the speaker's mouth, spanning 0.9 radians above and below the rightward
  // direction. PathStroke empties the path, so each arc is a stroke of its own.
  for (float r : {0.14f, 0.26f}) {
    f.dl->PathArcTo(f.p(0.52f, 0.5f), r * f.side, -0.9f, 0.9f, 12);
    f.dl->PathStroke(f.col(0.92f, 0.92f, 0.95f), 0, std::max(1.f, 0.06f * f.side));
  }
}

void sound_off(const Frame& f) {
  speaker(f);
  f.line(0.62f, 0.36f, 0.88f, 0.64f, f.col(1, 0.35f, 0.3f), 0.07f);
  f.line(0.62f, 0.64f, 0.88f, 0.36f, f.col(1, 0.35f, 0.3f), 0.07f);
}

void gate_closed(const Frame& f) {
  for (float x : {0.16f, 0.38f, 0.6f, 0.82f}) f.line(x, 0.12f, x, 0.88f, f.col(0.7f, 0.72f, 0.78f), 0.07f);
  f.line(0.1f, 0.3f, 0.9f, 0.3f, f.col(0.7f, 0.72f, 0.78f), 0.07f);
  f.line(0.1f, 0.7f, 0.9f, 0.7f, f.col(0.7f, 0.72f, 0.78f), 0.07f);
  // The padlock.
  f.ring(0.5f, 0.46f, 0.1f, f.col(1, 0.8f, 0.2f), 0.05f);
  // Drawn after the ring, the body hides its lower part, and what stays visible above reads as the
  // shackle.
  f.rect(0.36f, 0.48f, 0.64f, 0.7f, f.col(1, 0.8f, 0.2f), 0.04f);
}

// An arrowhead with a notched back is concave, so it is made of an upper and a lower quad that
// meet at y = 0.5. It spans x to x + 0.4.
void chevron(const Frame& f, float x, ImU32 c) {
  f.poly({{x, 0.2f}, {x + 0.16f, 0.2f}, {x + 0.4f, 0.5f}, {x + 0.24f, 0.5f}}, c);
  f.poly({{x + 0.24f, 0.5f}, {x + 0.4f, 0.5f}, {x + 0.16f, 0.8f}, {x, 0.8f}}, c);
}

void boost(const Frame& f) {
  chevron(f, 0.1f, f.col(1, 0.65f, 0.15f));
  // The offset of 0.36 leaves a gap of 0.2 between the chevrons at each height, since each is 0.16
  // thick.
  chevron(f, 0.46f, f.col(1, 0.85f, 0.3f));
}

void ad(const Frame& f) {
  f.rect(0.08f, 0.2f, 0.92f, 0.8f, f.col(0.95f, 0.95f, 0.98f), 0.1f);
  f.poly({{0.4f, 0.34f}, {0.66f, 0.5f}, {0.4f, 0.66f}}, f.col(0.85f, 0.2f, 0.25f));
}

void ship(const Frame& f) {
  f.poly({{0.5f, 0.06f}, {0.64f, 0.26f}, {0.64f, 0.7f}, {0.36f, 0.7f}, {0.36f, 0.26f}}, f.col(0.88f, 0.9f, 0.96f));
  f.poly({{0.36f, 0.46f}, {0.36f, 0.74f}, {0.18f, 0.84f}, {0.22f, 0.6f}}, f.col(0.85f, 0.3f, 0.25f));
  f.poly({{0.64f, 0.46f}, {0.78f, 0.6f}, {0.82f, 0.84f}, {0.64f, 0.74f}}, f.col(0.85f, 0.3f, 0.25f));
  f.circle(0.5f, 0.36f, 0.07f, f.col(0.3f, 0.6f, 0.95f));
  f.poly({{0.4f, 0.72f}, {0.6f, 0.72f}, {0.5f, 0.96f}}, f.col(1, 0.6f, 0.15f));
}

// The edge pointer: a bold yellow arrowhead with a dark rim, readable on any ground.
void pointer(const Frame& f, ImVec2 tip, ImVec2 a, ImVec2 b) {
  f.poly({tip, a, b}, f.col(1, 0.86f, 0.2f));
  f.outline({tip, a, b}, f.col(0.08f, 0.08f, 0.12f), 0.07f);
}
// The four directions pass the tip first and then the base corners, clockwise on screen, the order
// Dear ImGui expects for a smooth-edged fill.
void pointer_up(const Frame& f) { pointer(f, {0.5f, 0.08f}, {0.9f, 0.86f}, {0.1f, 0.86f}); }
void pointer_down(const Frame& f) { pointer(f, {0.5f, 0.92f}, {0.1f, 0.14f}, {0.9f, 0.14f}); }
void pointer_left(const Frame& f) { pointer(f, {0.08f, 0.5f}, {0.86f, 0.1f}, {0.86f, 0.9f}); }
void pointer_right(const Frame& f) { pointer(f, {0.92f, 0.5f}, {0.14f, 0.9f}, {0.14f, 0.1f}); }

using Drawer = void (*)(const Frame&);
struct Icon {
  std::string_view name;
  Drawer draw;
};
// Both the query and the drawing call search this table, so a new icon needs just its drawer and
// an entry here. Names must match exactly, case included.
constexpr Icon kIcons[] = {
    {"barrel_icon", barrel}, {"crystal_icon", crystal}, {"meteorite_icon", meteorite}, {"gold_icon", gold},
    {"energy_icon", energy}, {"money_icon", money},     {"ruby", ruby},               {"sound_on", sound_on},
    {"sound_off", sound_off}, {"gate_closed", gate_closed}, {"boost_icon", boost},   {"ad_icon", ad},
    {"ship_icon", ship},     {"pointer_up", pointer_up}, {"pointer_down", pointer_down},
    {"pointer_left", pointer_left}, {"pointer_right", pointer_right},
};
constexpr std::string_view kBar = "Energy_Bar";

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown name.
const Icon* find_icon(std::string_view name) {
  for (const Icon& i : kIcons)
    if (i.name == name) return &i;
  return nullptr;
}

// Cursor images in a unit square whose top left is the hot spot.
void arrow(const Frame& f) {
  const ImU32 fill = f.col(1, 1, 1), edge = f.col(0.05f, 0.05f, 0.1f);
  // The head and the tail, each convex.
  f.poly({{0, 0}, {0, 0.78f}, {0.22f, 0.6f}, {0.56f, 0.56f}}, fill);
  f.poly({{0.16f, 0.58f}, {0.28f, 0.54f}, {0.44f, 0.9f}, {0.32f, 0.95f}}, fill);
  // One line around both parts together, so no seam shows where the tail leaves the head. A
  // polyline may be concave, unlike the fills.
  f.outline({{0, 0}, {0, 0.78f}, {0.2f, 0.61f}, {0.32f, 0.95f}, {0.44f, 0.9f}, {0.3f, 0.57f}, {0.56f, 0.56f}}, edge,
            0.06f);
}

void hand(const Frame& f) {
  const ImU32 skin = f.col(1, 0.9f, 0.78f), edge = f.col(0.2f, 0.12f, 0.08f);
  // The pointing finger's tip is the hot spot's corner.
  f.rect(0.04f, 0.02f, 0.24f, 0.56f, skin, 0.1f);
  f.rect(0.04f, 0.38f, 0.72f, 0.94f, skin, 0.16f);
  f.rect(0.72f, 0.5f, 0.86f, 0.78f, skin, 0.07f);
  // Edges wait until all the skin is filled, or the palm's fill would paint over the finger's
  // outline.
  f.dl->AddRect(f.p(0.04f, 0.02f), f.p(0.24f, 0.5f), edge, 0.1f * f.side, 0, std::max(1.f, 0.05f * f.side));
  f.dl->AddRect(f.p(0.04f, 0.38f), f.p(0.72f, 0.94f), edge, 0.16f * f.side, 0, std::max(1.f, 0.05f * f.side));
  for (float x : {0.28f, 0.44f, 0.6f}) f.line(x, 0.42f, x, 0.56f, edge, 0.04f);
}

void pickaxe(const Frame& f) {
  const ImU32 wood = f.col(0.62f, 0.4f, 0.2f), steel = f.col(0.78f, 0.8f, 0.86f), edge = f.col(0.1f, 0.1f, 0.12f);
  // The handle is drawn twice, wide and dark and then narrower in wood, which leaves a rim of
  // 0.035 of the size on each side.
  f.line(0.34f, 0.34f, 0.94f, 0.94f, edge, 0.2f);
  f.line(0.34f, 0.34f, 0.94f, 0.94f, wood, 0.13f);
  // The head curves from the tip at the hot spot to a blade across the handle.
  ImVec2 head[] = {f.p(0, 0), f.p(0.3f, 0.1f), f.p(0.52f, 0.2f), f.p(0.7f, 0.36f), f.p(0.56f, 0.5f), f.p(0.38f, 0.32f),
                   f.p(0.2f, 0.2f)};
  f.dl->AddConvexPolyFilled(head, 7, steel);
  f.dl->AddPolyline(head, 7, edge, ImDrawFlags_Closed, std::max(1.f, 0.05f * f.side));
}

struct CursorImage {
  std::string_view name;
  Drawer draw;
};
constexpr CursorImage kCursors[] = {{"cursor_null", arrow}, {"cursor_hand", hand}, {"cursor_pickaxe", pickaxe}};

}  // namespace

bool has_sprite_icon(std::string_view name) { return name == kBar || find_icon(name); }

bool has_cursor_image(std::string_view name) {
  for (const CursorImage& c : kCursors)
    if (c.name == name) return true;
  return false;
}

bool draw_sprite_icon(ImDrawList* dl, std::string_view name, ImVec2 lo, ImVec2 hi, const IconStyle& style) {
  // The bar is checked before the table because it is not squared and is the one picture that uses
  // the fill and the style's full colour.
  if (name == kBar) {
    // A rounded gauge: the track, then the filled part in the image's colour.
    const float fill = std::clamp(style.fill, 0.f, 1.f);
    // Half the height as radius makes the ends semicircles.
    const float round = (hi.y - lo.y) * 0.5f;
    ImVec4 track = style.color;
    // The track is the same colour at a quarter of its alpha, so it fades along with the bar.
    track.w *= 0.25f;
    dl->AddRectFilled(lo, hi, ImGui::ColorConvertFloat4ToU32(track), round);
    // An empty bar shows the track alone. Otherwise the width follows the share: 0.25 of a 200
    // pixel bar covers 50 pixels from the left.
    if (fill > 0)
      dl->AddRectFilled(lo, ImVec2(lo.x + (hi.x - lo.x) * fill, hi.y), ImGui::ColorConvertFloat4ToU32(style.color),
                        round);
    return true;
  }
  const Icon* icon = find_icon(name);
  if (!icon) return false;
  // Icons have colours of their own, so only the alpha of the style is passed on.
  icon->draw(square_in(dl, lo, hi, style.color.w));
  return true;
}

bool draw_cursor_image(ImDrawList* dl, std::string_view name, ImVec2 at, float size) {
  for (const CursorImage& c : kCursors)
    if (c.name == name) {
      // No centring here: the unit square's top left falls exactly on `at`, because the cursor
      // drawers place their hot spot by that corner. Cursors are drawn at full opacity.
      c.draw(Frame{dl, at, size, 1});
      return true;
    }
  return false;
}

}  // namespace ob
