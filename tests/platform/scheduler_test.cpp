#include "support/engine_fixture.hpp"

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
  EXPECT_EQ(marks()[2].second, 25u);
}

TEST_F(SchedulerTest, ZeroWaitMeansNextFrameAndDueOrderIsKept) {
  r().start_routine(r().Steps("late", 0.2, 0));
  r().start_routine(r().Steps("soon", 0.1, 0));
  r().start_routine(r().Steps("zero", 0, 0));
  frames(1);
  EXPECT_EQ(marks().back(), (std::pair<std::string, uint64_t>{"zero:1", 2}));
  frames(12);
  std::vector<std::string> order;
  for (auto& [m, f] : marks()) order.push_back(m);
  EXPECT_EQ(order, (std::vector<std::string>{"late:0", "soon:0", "zero:0", "zero:1", "zero:2", "soon:1", "soon:2",
                                             "late:1", "late:2"}));
}

TEST_F(SchedulerTest, TimeScaleShortensRealTime) {
  engine().process().time_scale = 1.5f;
  r().start_routine(r().Steps("a", 0.3, 0));
  frames(12);  // 12 frames x 1/60 x 1.5 = 0.3 s of game time
  EXPECT_EQ(marks().back().first, "a:1");
  EXPECT_EQ(marks().back().second, 13u);
}

TEST_F(SchedulerTest, RoutinesEndWithTheirObjectOrComponent) {
  r().start_routine(r().Steps("a", 0.1, 0.1));
  obj("r").set_active(false);
  obj("r").set_active(true);
  frames(20);
  EXPECT_EQ(marks().size(), 1u);
  EXPECT_EQ(world().scheduler().live_count(), 0u);

  r().start_routine(r().Steps("b", 0.1, 0.1));
  obj("r").remove(&r());
  frames(20);
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(SchedulerTest, RoutineThatDeactivatesItsObjectStopsSafely) {
  r().start_routine(r().HideSelf());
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
  frames(40);  // one more second of game time
  EXPECT_EQ(calls, 3);
  obj("r").set_active(false);
  seconds(5);
  EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, OutsideCompletionResumesOnlyALiveRoutine) {
  std::function<void(int)> deliver;
  struct Holder {
    static Routine Await(Runner& r, std::function<void(int)>& deliver, int& got) {
      got = co_await Completion<int>([&](std::function<void(int)> done) { deliver = std::move(done); });
    }
  };
  int got = 0;
  r().start_routine(Holder::Await(r(), deliver, got));
  ASSERT_TRUE(deliver);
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
}  // namespace ob
