#include "platform/scheduler.hpp"

#include "platform/completion.hpp"

#include "platform/scene.hpp"

#include <algorithm>
#include <exception>

namespace ob {

namespace {
// Game time is summed from float frame times; a wait of 0.1 s must not slip a
// frame because six 1/60 steps add up to 0.09999999.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void routine_threw() { std::terminate(); }

Scheduler::Scheduler() : token_(new Token{std::make_shared<Scheduler*>(this)}) {}

Scheduler::~Scheduler() {
  *token_->self = nullptr;
  delete token_;
  for (uint32_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].in_use && slots_[i].handle) slots_[i].handle.destroy();
}

uint32_t Scheduler::allocate(Component* owner) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.in_use = true;
  s.cancelled = false;
  s.running = false;
  s.owner = owner;
  if (owner) {
    s.owner_index = owner->routine_slots_.size();
    owner->routine_slots_.push_back(slot);
  }
  ++live_;
  return slot;
}

void Scheduler::release(uint32_t slot) {
  Slot& s = slots_[slot];
  if (s.handle) s.handle.destroy();
  s.handle = {};
  s.invoke_fn = {};
  if (s.owner) {
    auto& list = s.owner->routine_slots_;
    const size_t i = s.owner_index;
    if (i < list.size() && list[i] == slot) {
      list[i] = list.back();
      slots_[list[i]].owner_index = i;
      list.pop_back();
    }
  }
  s.owner = nullptr;
  s.in_use = false;
  ++s.generation;
  free_.push_back(slot);
  --live_;
}

RoutineId Scheduler::start(Component* owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  if (owner && !owner->is_active_and_enabled() && !owner->object().active_in_hierarchy()) {
    // Like starting a routine on an inactive object: it never runs.
    h.destroy();
    return {};
  }
  const uint32_t slot = allocate(owner);
  slots_[slot].handle = h;
  h.promise().scheduler = this;
  h.promise().slot = slot;
  // Taken before the first run: a routine that finishes without waiting releases its slot there,
  // and the returned id is then already stale.
  const RoutineId id{slot, slots_[slot].generation};
  resume(slot);
  return id;
}

RoutineId Scheduler::invoke(Component* owner, Callback<void()> fn, double first_delay, double period) {
  if (owner && !owner->object().active_in_hierarchy()) return {};
  const uint32_t slot = allocate(owner);
  slots_[slot].invoke_fn = std::move(fn);
  slots_[slot].period = period;
  push_due(slot, now_ + std::max(0.0, first_delay), /*same_frame_ok=*/true);
  return {slot, slots_[slot].generation};
}

bool Scheduler::alive(RoutineId id) const {
  return id.slot < slots_.size() && slots_[id.slot].in_use && slots_[id.slot].generation == id.generation &&
         !slots_[id.slot].cancelled;
}

void Scheduler::stop(RoutineId id) {
  if (!alive(id)) return;
  Slot& s = slots_[id.slot];
  if (s.running) {
    s.cancelled = true;  // destroyed when it next suspends
    return;
  }
  release(id.slot);
}

void Scheduler::stop_all(const Component* owner) {
  if (!owner) return;
  // Copy: release() edits the owner's list.
  const auto list = owner->routine_slots_;
  for (uint32_t slot : list) stop({slot, slots_[slot].generation});
}

// The waits as a priority queue would keep them: the earliest (then the first scheduled) on top.
void Scheduler::push_heap(const Due& d) {
  due_.push_back(d);
  std::push_heap(due_.begin(), due_.end(), std::greater<>());
}

Scheduler::Due Scheduler::pop_heap() {
  std::pop_heap(due_.begin(), due_.end(), std::greater<>());
  const Due d = due_.back();
  due_.pop_back();
  return d;
}

void Scheduler::push_due(uint32_t slot, double at, bool same_frame_ok) {
  push_heap(Due{at, seq_++, slot, slots_[slot].generation, same_frame_ok ? 0 : frame_});
}

void Scheduler::schedule_wait(uint32_t slot, double seconds) {
  push_due(slot, now_ + std::max(0.0, seconds), false);
}

void Scheduler::resume(uint32_t slot) {
  Slot& s = slots_[slot];
  s.running = true;
  Routine::Handle h = s.handle;
  h.resume();
  // `s` may have moved if a nested start grew the table.
  Slot& after = slots_[slot];
  after.running = false;
  if (after.cancelled || h.done()) release(slot);
}

void Scheduler::resume_external(RoutineId id) {
  if (!alive(id) || !slots_[id.slot].handle) return;
  resume(id.slot);
}

void Scheduler::run_due() {
  ready_.clear();
  deferred_.clear();
  while (!due_.empty() && due_.front().at <= now_ + kTimeEpsilon) {
    const Due d = pop_heap();
    const Slot& s = slots_[d.slot];
    if (!s.in_use || s.generation != d.generation || s.cancelled) continue;
    if (d.registered_frame == frame_ && d.registered_frame != 0)
      deferred_.push_back(d);  // began this frame: next frame at the earliest
    else
      ready_.push_back(d);
  }
  for (const Due& d : deferred_) push_heap(d);
  for (const Due& d : ready_) {
    Slot& s = slots_[d.slot];
    if (!s.in_use || s.generation != d.generation || s.cancelled) continue;
    if (s.invoke_fn) {
      // Held here while it runs: the call may stop this invocation and free its slot.
      Callback<void()> fn = std::move(s.invoke_fn);
      const double period = s.period;
      fn();
      if (!alive({d.slot, d.generation})) continue;
      slots_[d.slot].invoke_fn = std::move(fn);
      if (period > 0)
        push_heap(Due{d.at + period, seq_++, d.slot, d.generation, frame_});
      else
        release(d.slot);
    } else {
      resume(d.slot);
    }
  }
}

}  // namespace ob
