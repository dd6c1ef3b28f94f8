#pragma once
// The few maths functions that components use, without <cmath>, <algorithm> or glm's function
// headers (each costs a component's file thousands of lines). Every one gives bit for bit what
// std:: and glm give: the same operations in the same order, on the compiler's builtins.
#include <glm/vec3.hpp>

#include <type_traits>

namespace ob::math {

// glm::two_pi<float>(): the double constant rounded once to float.
inline constexpr float kTwoPi = static_cast<float>(6.28318530717958647692528676655900576);

inline float sqrt(float x) { return __builtin_sqrtf(x); }
inline float abs(float x) { return __builtin_fabsf(x); }
inline float floor(float x) { return __builtin_floorf(x); }
inline float ceil(float x) { return __builtin_ceilf(x); }
inline double ceil(double x) { return __builtin_ceil(x); }
inline float trunc(float x) { return __builtin_truncf(x); }
inline double trunc(double x) { return __builtin_trunc(x); }
inline long lround(float x) { return __builtin_lroundf(x); }
inline long lround(double x) { return __builtin_lround(x); }
inline float sin(float x) { return __builtin_sinf(x); }
inline float cos(float x) { return __builtin_cosf(x); }
inline float fmod(float x, float y) { return __builtin_fmodf(x, y); }
inline bool isfinite(float x) { return __builtin_isfinite(x); }

// As std::min, std::max and std::clamp on numbers of one type: a tie keeps the first, and a
// clamp is the max with the low end, then the min with the high end.
template <class T>
  requires std::is_arithmetic_v<T>
constexpr T min(T a, T b) {
  return b < a ? b : a;
}
template <class T>
  requires std::is_arithmetic_v<T>
constexpr T max(T a, T b) {
  return a < b ? b : a;
}
template <class T>
  requires std::is_arithmetic_v<T>
constexpr T clamp(T v, T lo, T hi) {
  return math::min(math::max(v, lo), hi);
}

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
