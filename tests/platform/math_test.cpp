/*
 * Holds the engine's maths helpers against std:: and glm bit for bit, and its lookups against
 * std::find. math_floats() builds the inputs for the one-argument functions and for fmod; the
 * minimum, maximum and clamp test crosses a short list of special values with itself, and the
 * vector test uses hand-picked vectors. Floating-point results go through bits() before they are
 * compared. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/lookup.hpp"
#include "platform/math.hpp"

namespace ob {
namespace {

// The components' maths must give what std:: and glm give to the last bit, or a replay, a sim
// report or a screenshot would drift. Inputs pass through a volatile so that neither side is
// folded at compile time (the compiler's folding rounds differently from the C library).
std::vector<float> math_floats() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values where shortcuts go wrong: 0.49999997 is the last float under 0.5, and adding 0.5 to it
  // rounds up to 1; 8388607.5 is the largest float with a half; 1e-40 is subnormal.
  std::vector<float> v = {0.f, -0.f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                          1.f, -1.f, 3.f, 3600.f, 3599.999f, 7200.5f, 1e-3f, 1e-40f, -1e-40f, 1e7f,
                          8388607.5f, -8388607.5f, 1e30f, -1e30f, 1.17549435e-38f, inf, -inf, nan,
                          6.2831855f, 3.1415927f, 1.5707964f, 100000.f, 1e6f};
  // A sweep of ordinary values, with fractions that do not sit on round numbers.
  for (int i = -4000; i <= 4000; ++i) v.push_back(static_cast<float>(i) * 0.01237f);
  volatile float sink = 0;
  for (float& x : v) {
    sink = x;
    x = sink;
  }
  return v;
}

// Compares what == cannot: 0 and -0 are equal but have different bits, and a NaN is unequal to
// itself though its bits match.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST(EngineMath, OneArgumentFunctionsGiveStdsBitsForEveryInput) {
  for (const float x : math_floats()) {
    SCOPED_TRACE(std::to_string(x));
    EXPECT_EQ(bits(math::sqrt(x)), bits(std::sqrt(x)));
    EXPECT_EQ(bits(math::abs(x)), bits(std::abs(x)));
    EXPECT_EQ(bits(math::floor(x)), bits(std::floor(x)));
    EXPECT_EQ(bits(math::ceil(x)), bits(std::ceil(x)));
    EXPECT_EQ(bits(math::trunc(x)), bits(std::trunc(x)));
    EXPECT_EQ(bits(math::sin(x)), bits(std::sin(x)));
    EXPECT_EQ(bits(math::cos(x)), bits(std::cos(x)));
    EXPECT_EQ(math::isfinite(x), std::isfinite(x));
    // Shows up a double squeezed through float: 8388607.5 becomes about 8388608.34, whose ceil is
    // 8388609, while as a float it would round to 8388608 and stay there.
    const double d = static_cast<double>(x) * 1.0000001;
    EXPECT_EQ(bits(math::ceil(d)), bits(std::ceil(d)));
    EXPECT_EQ(bits(math::trunc(d)), bits(std::trunc(d)));
    // Out of long's range the result is unspecified; both sides then only have to agree on
    // what the compiler's builtin gives, which is the same call.
    if (std::isfinite(x) && std::abs(x) < 1e18f) {
      EXPECT_EQ(math::lround(x), std::lround(x));
      EXPECT_EQ(math::lround(d), std::lround(d));
    }
  }
}

TEST(EngineMath, FmodGivesStdsBitsForEveryPairOfInputs) {
  const std::vector<float> xs = math_floats();
  const std::vector<float> divisors = {3600.f, 1.f, -1.f, 0.5f, 0.f, -0.f, 1e-40f, 7.25f,
                                       std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
  for (const float x : xs)
    for (const float y : divisors) EXPECT_EQ(bits(math::fmod(x, y)), bits(std::fmod(x, y))) << x << " % " << y;
}

TEST(EngineMath, MinMaxAndClampKeepStdsChoiceOnTiesSignedZerosAndNaN) {
  // std::min and std::max give the first argument when neither is smaller: min(0, -0) is 0 and
  // min(-0, 0) is -0; min(NaN, 1) is NaN and min(1, NaN) is 1. So both orders of each pair are
  // tried.
  const std::vector<float> xs = {0.f, -0.f, 1.f, -1.f, 2.f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (const float a : xs)
    for (const float b : xs) {
      SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
      EXPECT_EQ(bits(math::min(a, b)), bits(std::min(a, b)));
      EXPECT_EQ(bits(math::max(a, b)), bits(std::max(a, b)));
      const double da = a, db = b;
      EXPECT_EQ(bits(math::min(da, db)), bits(std::min(da, db)));
      EXPECT_EQ(bits(math::max(da, db)), bits(std::max(da, db)));
      // A clamp to -0..0 shows which end a signed zero takes.
      for (const auto& [lo, hi] : {std::pair{-1.f, 1.f}, std::pair{-0.f, 0.f}, std::pair{0.f, -0.f}, std::pair{1.f, 1.f}}) {
        // std::clamp is undefined when hi is below lo. 0 and -0 compare equal, so that pair is not
        // skipped.
        if (hi < lo) continue;
        EXPECT_EQ(bits(math::clamp(a, lo, hi)), bits(std::clamp(a, lo, hi))) << lo << ".." << hi;
      }
    }
  for (const int a : {std::numeric_limits<int>::min(), -3, 0, 1, 7, std::numeric_limits<int>::max()})
    for (const int b : {-3, 0, 7}) {
      EXPECT_EQ(math::min(a, b), std::min(a, b));
      EXPECT_EQ(math::max(a, b), std::max(a, b));
      EXPECT_EQ(math::clamp(a, -3, b < -3 ? -3 : b), std::clamp(a, -3, b < -3 ? -3 : b));
    }
  EXPECT_EQ(math::min<size_t>(1, 0), 0u);
}

TEST(EngineMath, VectorMinMaxAndLengthsMatchGlm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // y holds a tie of signed zeros and z a NaN, where the result depends on the order of the
  // arguments; hence both orders.
  const glm::vec3 a(1.f, -0.f, nan), b(-2.f, 0.f, 3.f);
  for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
    const glm::vec3 lo = math::min(p, q), hi = math::max(p, q);
    const glm::vec3 glo = glm::min(p, q), ghi = glm::max(p, q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bits(lo[i]), bits(glo[i])) << i;
      EXPECT_EQ(bits(hi[i]), bits(ghi[i])) << i;
    }
  }
  const glm::vec2 v(3.f, -0.f), w(0.f, 4.f);
  EXPECT_EQ(bits(math::max(v, w).y), bits(glm::max(v, w).y));
  // 1e20 squared is past the largest float, so glm's length is infinite there, and the helper must
  // not rescue it by scaling.
  for (const glm::vec3 p : {glm::vec3(3, 4, 12), glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(1e20f, 1e20f, 0), glm::vec3(-0.f)}) {
    EXPECT_EQ(bits(math::dot(p, b)), bits(glm::dot(p, b)));
    EXPECT_EQ(bits(math::length(p)), bits(glm::length(p)));
    EXPECT_EQ(bits(math::distance(p, b)), bits(glm::distance(p, b)));
  }
  EXPECT_EQ(bits(math::kTwoPi), bits(glm::two_pi<float>()));
}

TEST(EngineLookup, PositionOfIsTheFirstMatchAndTheSizeWhenAbsent) {
  const std::vector<std::string> names = {"en", "de", "fr", "de"};
  struct Case {
    std::string value;
    size_t position;
  };
  // "de" stands at 1 and 3, and the first is taken. "d" and "dee" guard against matching a mere
  // beginning; they give 4, the size.
  for (const Case& c : {Case{"en", 0}, Case{"de", 1}, Case{"fr", 2}, Case{"", 4}, Case{"d", 4}, Case{"dee", 4}}) {
    EXPECT_EQ(position_of(names, c.value), c.position) << c.value;
    EXPECT_EQ(position_of(names, c.value),
              static_cast<size_t>(std::find(names.begin(), names.end(), c.value) - names.begin()));
    EXPECT_EQ(contains(names, c.value), c.position < names.size()) << c.value;
  }
  // In an empty list 0 is already the size, so it means absent: compare with the size, not with
  // zero.
  EXPECT_EQ(position_of(std::vector<int>{}, 0), 0u);
  EXPECT_FALSE(contains(std::vector<int>{}, 0));
}

}  // namespace
}  // namespace ob
