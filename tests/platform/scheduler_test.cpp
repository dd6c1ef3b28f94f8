#include "support/engine_fixture.hpp"

#include "platform/completion.hpp"

#include <cstdlib>
#include <stdexcept>

namespace ob {

class Runner final : public Component {
  OB_COMPONENT(Runner)
 public:
  std::vector<std::pair<std::string, uint64_t>> marks;  // (what, frame)
  void mark(const std::string& what) { marks.push_back({what, time().frame}); }

  Routine Steps(std::string name, double a, double b) {
    mark(name + ":0");
    co_await wait(a);
    mark(name + ":1");
    co_await wait(b);
    mark(name + ":2");
  }
  Routine HideSelf() {
    co_await wait(0.1);
    mark("hide");
    object().set_active(false);  // ends this very routine
    mark("after-hide");
    co_await wait(0.1);
    mark("never");
  }
  Routine Jams() {
    mark("digging");
    co_await wait(0.1);
    throw std::runtime_error("the drill jammed");
  }
  Routine Chain(int left) {
    mark("chain" + std::to_string(left));
    co_await wait(0.1);
    if (left > 0) start_routine(Chain(left - 1));
  }
  static void reflect(Reflector<Runner>&) {}
};
OB_REGISTER_COMPONENT(Runner)

namespace {

class SchedulerTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(R"({"objects":[{"id":"r","components":[{"type":"Runner"}]}]})");
    // Brings the frame counter to 1, the number from which the expected frames below are counted.
    frames(1);
  }
  Runner& r() { return comp<Runner>("r"); }
  std::vector<std::pair<std::string, uint64_t>>& marks() { return r().marks; }
};

TEST_F(SchedulerTest, StartRunsToFirstWaitAndWaitsCountGameTime) {
  r().start_routine(r().Steps("a", 0.1, 0.3));
  ASSERT_EQ(marks().size(), 1u);  // ran at once up to the first wait
  EXPECT_EQ(marks()[0], (std::pair<std::string, uint64_t>{"a:0", 1}));
  frames(6);
  ASSERT_EQ(marks().size(), 2u);
  EXPECT_EQ(marks()[1].second, 7u);  // 0.1 s = six frames of 1/60
  frames(18);
  ASSERT_EQ(marks().size(), 3u);
  // The second wait counts from the frame that resumed the routine: 7 + 0.3 x 60 = 25.
  EXPECT_EQ(marks()[2].second, 25u);
}

TEST_F(SchedulerTest, ZeroWaitMeansNextFrameAndDueOrderIsKept) {
  r().start_routine(r().Steps("late", 0.2, 0));
  r().start_routine(r().Steps("soon", 0.1, 0));
  r().start_routine(r().Steps("zero", 0, 0));
  frames(1);
  EXPECT_EQ(marks().back(), (std::pair<std::string, uint64_t>{"zero:1", 2}));
  // Brings the counter to frame 14. On the way zero:2 comes in frame 3, soon in frames 7 and 8,
  // and late in 13 and 14, so the order follows due times and not the order of starting.
  frames(12);
  std::vector<std::string> order;
  for (auto& [m, f] : marks()) order.push_back(m);
  EXPECT_EQ(order, (std::vector<std::string>{"late:0", "soon:0", "zero:0", "zero:1", "zero:2", "soon:1", "soon:2",
                                             "late:1", "late:2"}));
}

// An exception that leaves a routine is not swallowed: the program ends as with any uncaught
// exception, naming it, at the resume that threw (not when the routine started).
using SchedulerDeathTest = SchedulerTest;
TEST_F(SchedulerDeathTest, AnExceptionOutOfARoutineEndsTheProgramWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        r().start_routine(r().Jams());
        if (marks().size() != 1) std::exit(0);  // ran to its wait without throwing
        frames(10);
        std::exit(0);
      },
      "terminate called after throwing an instance of 'std::runtime_error'.*the drill jammed");
}

TEST_F(SchedulerTest, TimeScaleShortensRealTime) {
  engine().process().time_scale = 1.5f;
  r().start_routine(r().Steps("a", 0.3, 0));
  frames(12);  // 12 frames x 1/60 x 1.5 = 0.3 s of game time
  // The zero wait that follows takes one more frame, so a:2 is not there yet.
  EXPECT_EQ(marks().back().first, "a:1");
  EXPECT_EQ(marks().back().second, 13u);
}

TEST_F(SchedulerTest, RoutinesEndWithTheirObjectOrComponent) {
  r().start_routine(r().Steps("a", 0.1, 0.1));
  obj("r").set_active(false);
  // Switching on again before a frame has passed must not bring the ended routine back, so a:0
  // stays the single mark.
  obj("r").set_active(true);
  frames(20);
  EXPECT_EQ(marks().size(), 1u);
  EXPECT_EQ(world().scheduler().live_count(), 0u);

  r().start_routine(r().Steps("b", 0.1, 0.1));
  obj("r").remove(&r());
  frames(20);
  // Only the scheduler's count is checked here, because marks() reads through the component that
  // was just removed.
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(SchedulerTest, RoutineThatDeactivatesItsObjectStopsSafely) {
  r().start_routine(r().HideSelf());
  // Well past the 12 frames of both waits, so a routine that had survived would have recorded
  // "never".
  frames(30);
  std::vector<std::string> order;
  for (auto& [m, f] : marks()) order.push_back(m);
  // The statement after set_active still runs (the routine is ended at its next wait).
  EXPECT_EQ(order, (std::vector<std::string>{"hide", "after-hide"}));
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(SchedulerTest, SeveralRunsOfOneRoutineLiveSideBySide) {
  r().start_routine(r().Chain(2));
  r().start_routine(r().Chain(0));
  EXPECT_EQ(world().scheduler().live_count(), 2u);
  frames(6);
  // The first chain starts its next run inside its own resume.
  EXPECT_EQ(marks().back(), (std::pair<std::string, uint64_t>{"chain1", 7}));
  frames(12);
  EXPECT_EQ(marks().back(), (std::pair<std::string, uint64_t>{"chain0", 13}));
  // Reaches frame 19, where the last chain0, marked in frame 13, finishes its wait without
  // starting a successor.
  frames(6);
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(SchedulerTest, RepeatingInvocationFirstAtOnceThenPerPeriod) {
  int calls = 0;
  r().invoke_repeating([&] { ++calls; }, 0, 1);
  frames(1);
  EXPECT_EQ(calls, 1);
  seconds(1);
  EXPECT_EQ(calls, 2);
  engine().process().time_scale = 1.5f;
  // 40 frames x 1/60 x 1.5 = 1 s, exactly one period.
  frames(40);  // one more second of game time
  EXPECT_EQ(calls, 3);
  obj("r").set_active(false);
  seconds(5);
  EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, OutsideCompletionResumesOnlyALiveRoutine) {
  std::function<void(int)> deliver;
  struct Holder {
    static Routine Await(Runner& /*r*/, std::function<void(int)>& deliver, int& got) {
      // Keeps the completion callback in the test's variable, so that the test can play the
      // outside source and choose when the reply comes.
      got = co_await Completion<int>([&](std::function<void(int)> done) { deliver = std::move(done); });
    }
  };
  int got = 0;
  r().start_routine(Holder::Await(r(), deliver, got));
  ASSERT_TRUE(deliver);
  // Posted and not called directly, so the reply is delivered from the main queue during the next
  // frame.
  engine().main_queue().post([&] { deliver(42); });
  frames(1);
  EXPECT_EQ(got, 42);

  got = 0;
  r().start_routine(Holder::Await(r(), deliver, got));
  obj("r").set_active(false);  // the routine ends; a late reply is dropped
  deliver(7);
  EXPECT_EQ(got, 0);
}

}  // namespace

// A machine written the plain way: its work is one routine started in start(),
// with nothing of its own for being switched off and on.
class Plain_Machine final : public Component {
  OB_COMPONENT(Plain_Machine)
 public:
  int made = 0;
  void start() override {
    // Takes a callable that makes a routine, not a finished one: a routine ended by switching the
    // object off cannot be resumed, so a restart needs a new one.
    start_restarting([this] { return Produce(); });
  }
  Routine Produce() {
    for (;;) {
      co_await wait(0.5);
      ++made;
    }
  }
  static void reflect(Reflector<Plain_Machine>&) {}
};
OB_REGISTER_COMPONENT(Plain_Machine)

namespace {

class PlainMachine : public test::EngineFixture {};

TEST_F(PlainMachine, GoesOnWorkingAfterEverySwitchOffAndOn) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // each followed by a second of play
    bool started_first = true;       // a second of play before the steps
  };
  const Case cases[] = {
      {"object off and on", {"off", "on"}},
      {"parent off and on", {"parent off", "parent on"}},
      {"off and on twice", {"off", "on", "off", "on"}},
      {"component off and on: its routine never stopped, it must not double", {"disable", "enable"}},
      {"disabled while off, enabled after", {"off", "disable", "on", "enable"}},
      {"switched off before it ever started", {"off", "on"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_text(R"({"objects":[{"id":"p"},{"id":"m","parent":"p","components":[{"type":"Plain_Machine"}]}]})");
    // Fetched again for each case, since load_text has just built a new set of objects.
    Plain_Machine& m = comp<Plain_Machine>("m");
    if (c.started_first) {
      frames(60);
      EXPECT_GT(m.made, 0);
    }
    for (const std::string& step : c.steps) {
      if (step == "off") obj("m").set_active(false);
      if (step == "on") obj("m").set_active(true);
      if (step == "parent off") obj("p").set_active(false);
      if (step == "parent on") obj("p").set_active(true);
      if (step == "disable") m.set_enabled(false);
      if (step == "enable") m.set_enabled(true);
      const int before = m.made;
      frames(60);
      // Covers switched-off objects only. A merely disabled component keeps its routine running,
      // as the "disable" case says.
      if (!m.object().active_in_hierarchy()) {
        EXPECT_EQ(m.made, before) << "works while off";
      }
    }
    const int before = m.made;
    frames(60);
    // 60 frames are 1 s, which holds two periods of 0.5 s. A lost loop would give 0 and a doubled
    // one 4.
    EXPECT_EQ(m.made - before, 2) << "one loop at its period, not none or two";
    EXPECT_EQ(world().scheduler().live_count(), 1u);
  }
}

}  // namespace
}  // namespace ob
