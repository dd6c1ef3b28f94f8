#pragma once
// The widgets' value types, plain floats: glm::vec4's and vec2's headers would cost every
// component's file thousands of lines. Each converts to and from the glm vector of its size,
// value for value, where that vector's header is included; scene files write it as an array.
#include <glm/vec3.hpp>

namespace ob {

// A screen rectangle, top left corner and size; as a glm::vec4, (x, y, width, height).
struct Rect {
  float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float width_, float height_) : x(x_), y(y_), width(width_), height(height_) {}
  template <glm::qualifier Q>
  constexpr Rect(const glm::vec<4, float, Q>& v) : x(v.x), y(v.y), width(v.z), height(v.w) {}  // NOLINT
  template <glm::qualifier Q>
  constexpr operator glm::vec<4, float, Q>() const { return {x, y, width, height}; }  // NOLINT
  bool operator==(const Rect&) const = default;
};

// A point or offset in pixels; as a glm::vec2, (x, y).
struct Point {
  float x = 0.f, y = 0.f;
  constexpr Point() = default;
  constexpr Point(float x_, float y_) : x(x_), y(y_) {}
  template <glm::qualifier Q>
  constexpr Point(const glm::vec<2, float, Q>& v) : x(v.x), y(v.y) {}  // NOLINT
  template <glm::qualifier Q>
  constexpr operator glm::vec<2, float, Q>() const { return {x, y}; }  // NOLINT
  bool operator==(const Point&) const = default;
};

// Red, green, blue and opacity from 0 to 1, white unless set; as a glm::vec4, (r, g, b, a).
struct Color {
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  template <glm::qualifier Q>
  constexpr Color(const glm::vec<4, float, Q>& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}  // NOLINT
  template <glm::qualifier Q>
  constexpr operator glm::vec<4, float, Q>() const { return {r, g, b, a}; }  // NOLINT
  bool operator==(const Color&) const = default;
};

}  // namespace ob
