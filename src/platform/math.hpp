#pragma once
// The few maths functions that components use, without <cmath> or glm's function headers (each
// costs a component's file thousands of lines). Every one gives bit for bit what std:: and glm
// give: the same operations in the same order, on the compiler's builtins.
#include <glm/vec3.hpp>

namespace ob::math {

inline float sqrt(float x) { return __builtin_sqrtf(x); }
inline float abs(float x) { return __builtin_fabsf(x); }
inline float floor(float x) { return __builtin_floorf(x); }

// As std::min and std::max: a tie keeps the first.
inline float min(float a, float b) { return b < a ? b : a; }
inline float max(float a, float b) { return a < b ? b : a; }

// As glm: the products summed x, then y, then z.
inline float dot(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 t = a * b;
  return t.x + t.y + t.z;
}
inline float length(const glm::vec3& v) { return math::sqrt(dot(v, v)); }
inline float distance(const glm::vec3& a, const glm::vec3& b) { return length(b - a); }

// Per component, as glm's min and max (a tie keeps the first).
template <glm::length_t L, glm::qualifier Q>
glm::vec<L, float, Q> min(const glm::vec<L, float, Q>& a, const glm::vec<L, float, Q>& b) {
  glm::vec<L, float, Q> r = a;
  for (glm::length_t i = 0; i < L; ++i) r[i] = b[i] < a[i] ? b[i] : a[i];
  return r;
}
template <glm::length_t L, glm::qualifier Q>
glm::vec<L, float, Q> max(const glm::vec<L, float, Q>& a, const glm::vec<L, float, Q>& b) {
  glm::vec<L, float, Q> r = a;
  for (glm::length_t i = 0; i < L; ++i) r[i] = a[i] < b[i] ? b[i] : a[i];
  return r;
}

}  // namespace ob::math
