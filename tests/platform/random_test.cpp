#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/random_draws.hpp"
#include "platform/time.hpp"

namespace ob {
namespace {

// An engine that gives the outputs it is told, to reach the edges of the
// algorithms (a bound, a rejected draw) without millions of draws.
template <class Word>
struct ScriptedEngine {
  using result_type = Word;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return static_cast<Word>(~Word{0}); }
  std::vector<Word> outputs;
  size_t next = 0;
  result_type operator()() { return outputs.at(next++); }
};
using Scripted64 = ScriptedEngine<uint64_t>;
using Scripted32 = ScriptedEngine<uint32_t>;
constexpr uint64_t kTop = ~uint64_t{0};

TEST(RandomRange, EmptyAndSingleRangesGiveTheirLowBound) {
  struct Case {
    int lo, hi, expected;
  };
  for (const Case c : {Case{5, 5, 5}, Case{5, 4, 5}, Case{-7, -7, -7}, Case{INT_MAX, INT_MIN, INT_MAX}, Case{3, 4, 3}}) {
    Random random(11);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(random.range(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
  }
  Random random(11);
  EXPECT_EQ(random.range(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(random.range(3.f, 1.f), 3.f);
}

TEST(RandomRange, IntegersStayInTheHalfOpenRangeAndReachEveryValue) {
  struct Case {
    int lo, hi;
  };
  for (const Case c : {Case{0, 2}, Case{-3, 3}, Case{0, 10}, Case{-1000, -990}}) {
    Random random(3);
    std::vector<int> seen(static_cast<size_t>(c.hi - c.lo));
    for (int i = 0; i < 2000; ++i) {
      const int v = random.range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
      ++seen[static_cast<size_t>(v - c.lo)];
    }
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_GT(seen[k], 0) << c.lo + static_cast<int>(k) << " never drawn";
  }
  // The widest range an int allows does not overflow.
  Random random(3);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    const int v = random.range(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
    (v < 0 ? negative : positive) = true;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(RandomRange, SevenBucketsAreEvenlyFilled) {
  Random random(99);
  int counts[7] = {};
  const int draws = 70000;
  for (int i = 0; i < draws; ++i) ++counts[random.range(0, 7)];
  for (int k = 0; k < 7; ++k) {
    EXPECT_GT(counts[k], draws / 7 * 95 / 100) << k;
    EXPECT_LT(counts[k], draws / 7 * 105 / 100) << k;
  }
}

TEST(RandomRange, RealsIncludeBothBounds) {
  // The highest output gives the high bound exactly, the lowest accepted one the low bound.
  Scripted64 top{{kTop}};
  EXPECT_EQ(random_range(top, -1.f, 1.f), 1.f);
  Scripted64 top_odd{{kTop}};
  EXPECT_EQ(random_range(top_odd, 0.1f, 0.7f), 0.7f);
  // An output of 0 falls in the biased zone of 2^24 + 1 steps (2^64 mod it is 2^16)
  // and is drawn again.
  Scripted64 bottom{{0, 1}};
  EXPECT_EQ(random_range(bottom, -1.f, 1.f), -1.f);
  EXPECT_EQ(bottom.next, 2u);

  Random random(5);
  for (int i = 0; i < 20000; ++i) {
    const float v = random.range(0.1f, 0.7f);
    ASSERT_GE(v, 0.1f);
    ASSERT_LE(v, 0.7f);
  }
}

TEST(RandomRange, RejectedDrawsAreDrawnAgainUntilUnbiased) {
  // For n = 3 the biased zone is a low half below 2^64 mod 3 = 1 (2^32 mod 3 = 1
  // with a 32-bit engine): only a product with a low half of 0 is drawn again.
  Scripted64 wide{{0, 0x5555555555555556u}};
  EXPECT_EQ(random_below(wide, 3), 1u);
  EXPECT_EQ(wide.next, 2u);
  Scripted32 narrow{{0, 0x55555556u}};
  EXPECT_EQ(random_below(narrow, 3), 1u);
  EXPECT_EQ(narrow.next, 2u);
  // The high half of the product is the value: the top of the range comes from the top outputs.
  Scripted64 last{{kTop}};
  EXPECT_EQ(random_below(last, 3), 2u);
  Scripted32 last_narrow{{0xFFFFFFFFu}};
  EXPECT_EQ(random_below(last_narrow, 3), 2u);
}

TEST(RandomRange, TheWideProductIsExact) {
  struct Case {
    uint64_t a, b, high, low;
  };
  for (const Case c : {Case{0, kTop, 0, 0}, Case{kTop, kTop, kTop - 1, 1}, Case{1ull << 32, 1ull << 32, 1, 0},
                       Case{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFE00000001u},
                       Case{0x123456789ABCDEF0u, 0x0FEDCBA987654321u, 0x0121FA00AD77D742u, 0x2236D88FE5618CF0u}}) {
    const Product128 p = multiply_128(c.a, c.b);
    EXPECT_EQ(p.high, c.high) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(p.low, c.low) << std::hex << c.a << " * " << c.b;
  }
}

TEST(RandomRange, InsideTheUnitSphere) {
  Random random(8);
  int octants[8] = {};
  for (int i = 0; i < 4000; ++i) {
    const glm::vec3 p = random.inside_unit_sphere();
    ASSERT_LE(glm::dot(p, p), 1.f);
    ++octants[(p.x < 0) | (p.y < 0) << 1 | (p.z < 0) << 2];
  }
  for (int k = 0; k < 8; ++k) EXPECT_GT(octants[k], 350) << k;
  // A point outside is drawn again as a whole: the corner (1, 1, 1) is refused,
  // then the centre of the cube is taken; z comes first.
  const uint64_t middle = 1ull << 63;
  Scripted64 engine{{kTop, kTop, kTop, middle, middle, kTop}};
  EXPECT_EQ(random_inside_unit_sphere(engine), glm::vec3(1.f, 0.f, 0.f));
  EXPECT_EQ(engine.next, 6u);
}

// The draws of a seed are fixed on every compiler and standard library: these
// are the game's, not one library's (they are also what libstdc++'s
// distributions drew, so seeds kept their games).
TEST(RandomRange, KnownDrawsOfASeed) {
  Random random(1);
  std::vector<int> ints;
  for (int i = 0; i < 12; ++i) ints.push_back(random.range(0, 10));
  EXPECT_EQ(ints, (std::vector<int>{1, 1, 4, 0, 3, 9, 4, 0, 5, 6, 0, 5}));
  std::vector<float> reals;
  for (int i = 0; i < 4; ++i) reals.push_back(random.range(-2.f, 3.f));
  EXPECT_EQ(reals, (std::vector<float>{0x1.f2c128p+0f, -0x1.c89e28p-1f, 0x1.7e54cp-4f, -0x1.80918cp-1f}));
  EXPECT_EQ(random.inside_unit_sphere(), glm::vec3(-0x1.a0414p-5f, 0x1.368398p-1f, -0x1.aa42ep-2f));

  std::mt19937 engine(7);
  std::vector<int> small;
  for (int i = 0; i < 8; ++i) small.push_back(random_range(engine, -5, 5));
  EXPECT_EQ(small, (std::vector<int>{-5, -3, 2, -2, -1, 4, 2, -1}));
}

}  // namespace
}  // namespace ob
