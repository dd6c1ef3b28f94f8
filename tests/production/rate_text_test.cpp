/*
 * Pins the texts and speeds derived from a rate: decimals print without trailing zeros or a minus
 * on zero, and the cycle speed is one over the period.
 */
#include "production/rate_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ob {
namespace {

TEST(RateText, GeneralDecimalFormWithoutTrailingZeros) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{20, "20"}, {19.5f, "19.5"}, {0.1f, "0.1"}, {2.25f, "2.25"}, {-350, "-350"}, {0, "0"}, {-0.f, "0"},
               {1234567, "1234567"}, {30, "30"}};
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.value), c.text) << c.value;
  EXPECT_EQ(rate_text("1 / ", 19.5f), "1 / 19.5");
  EXPECT_EQ(rate_text("2 / ", 30), "2 / 30");
}

TEST(RateText, CycleSpeedIsTheReciprocalAndNeverInfinite) {
  EXPECT_FLOAT_EQ(cycle_speed(20), 0.05f);
  EXPECT_FLOAT_EQ(cycle_speed(0.5f), 2);
  // Zero and negative periods give 0, where the plain reciprocal would be infinite or -1.
  EXPECT_EQ(cycle_speed(0), 0);
  EXPECT_EQ(cycle_speed(-1), 0);
  EXPECT_EQ(cycle_speed(std::numeric_limits<float>::infinity()), 0);
}

}  // namespace
}  // namespace ob
