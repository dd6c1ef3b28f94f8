// Hostile driver lines found by the driver fuzzer and its seeds: each gets exactly one answer
// line, a JSON object that says ok or names the error, and the game runs on afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "sim/driver.hpp"

namespace ob {
namespace {

// All lines go to one driver and one engine, so whatever an accepted line changes is still there
// for the lines after it and for the checks at the end.
TEST(DriverHostileLines, EachGetsOneAnswerAndTheGameRunsOn) {
  struct Case {
    const char* line;
    bool ok;
  };
  // Order matters. The two accepted deposits add up to 4294967294, which wraps in 32 bits to -2,
  // the value checked below; the third, one past the largest int, must add nothing. For X2, 3e38
  // still fits a float, whose largest value is about 3.4e38, while 1e39 does not. The row after it
  // sets X2 back to 0, so the huge value does not stay for the rest of the run.
  const Case cases[] = {
      {R"({"op":"step","frames":-1})", false},
      {R"({"op":"step","frames":9223372036854775807})", false},
      {R"({"op":"step","frames":18446744073709551615})", false},
      {R"({"op":"advance","seconds":1e308})", false},
      {R"({"op":"advance","seconds":-0.0})", true},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Add_Deposit_Gold","arg":2147483647})", true},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Add_Deposit_Gold","arg":2147483647})", true},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Add_Deposit_Gold","arg":2147483648})", false},
      {R"({"op":"set","object":"ledger","component":"GameController","field":"Barrel_S","value":2147483647})", true},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Add_Barrel_S"})", true},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Remove_Barrel_S"})", true},
      // Beyond a float: refused, not stored as infinity.
      {R"({"op":"set","object":"ledger","component":"GameController","field":"X2","value":1e39})", false},
      {R"({"op":"set","object":"ledger","component":"GameController","field":"X2","value":-1e300})", false},
      {R"({"op":"set","object":"ledger","component":"GameController","field":"X2","value":3e38})", true},
      {R"({"op":"set","object":"ledger","component":"GameController","field":"X2","value":0})", true},
      {R"({"op":"store_get","key":"x","kind":5})", false},
      {R"({"op":"store_set","key":"58","value":2147483648})", false},
      // Past the signed 64-bit range the number is unsigned: refused like the rest, not wrapped.
      {R"({"op":"store_set","key":"58","value":18446744073709551615})", false},
      {R"({"op":"store_set","key":"58","value":9223372036854775808})", false},
      {R"({"op":"store_set","key":"58","value":-2147483649})", false},
      {R"({"op":"store_set","key":"Money0","value":-2147483648})", true},
      {R"({"op":"set","object":"ledger","component":"GameController","field":"Gold_S","value":18446744073709551615})", false},
      {R"({"op":"call","object":"ledger","component":"GameController","operation":"Add_Deposit_Gold","arg":18446744073709551615})", false},
      {R"({"op":"press","object":"nope"})", false},
      {R"({"op":"tap","screen":[1e308,-1e308]})", false},
      {R"({"op":"get","object":"#","component":"Label"})", false},
      {R"({"op":"load","scene":"../etc/passwd"})", false},
      {"not json at all", false},
      {"\xff\xfe{\"op\":\"scene\"}", false},
  };
  // Declared before the engine, which writes to it, so it is destroyed after the engine. The
  // checks at the end read it directly.
  MemoryStore store;
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.network = false;
  Engine engine(config, store);
  ASSERT_TRUE(engine.load_scene("demo"));
  Driver driver(engine);
  // An ordinary step must work first, otherwise a refusal further down would prove nothing.
  ASSERT_NE(driver.handle_line(R"({"op":"step","frames":1})").find("\"ok\":true"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string answer = driver.handle_line(c.line);
    EXPECT_EQ(answer.find('\n'), std::string::npos);
    // With exceptions turned off, a broken answer becomes a discarded value that fails the object
    // check and gets printed, instead of ending the test with a throw.
    const Json a = Json::parse(answer, nullptr, false);
    ASSERT_TRUE(a.is_object()) << answer;
    // The default is the opposite of what is expected, so an answer without "ok" fails for
    // accepted and refused lines alike.
    EXPECT_EQ(a.value("ok", !c.ok), c.ok) << answer;
    if (!c.ok) {
      EXPECT_FALSE(a.value("error", std::string()).empty()) << answer;
    }
  }
  // Two adds of the largest argument wrapped the deposit; it was written as it is.
  EXPECT_EQ(store.get_int("D_Gold_S0"), -2);
  const auto saved = store.entries();
  // Four lines tried to write key 58. Looking for the key itself also catches a refused number
  // that was stored as 0.
  EXPECT_TRUE(std::none_of(saved.begin(), saved.end(), [](const SaveStore::Entry& e) { return e.key == "58"; }))
      << "a refused value reached the save";
  EXPECT_EQ(store.get_int("Money0"), INT32_MIN);
  // A further 60 frames run with the extreme values still in the game's state.
  const std::string stepped = driver.handle_line(R"({"op":"step","frames":60})");
  EXPECT_NE(stepped.find("\"ok\":true"), std::string::npos) << stepped;
}

}  // namespace
}  // namespace ob
