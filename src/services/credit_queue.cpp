#include "services/credit_queue.hpp"

#include <nlohmann/json.hpp>

#include "platform/texts.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/online_tree.hpp"
#include "platform/store.hpp"
#include "services/player_notice.hpp"
#include "services/ruby_count.hpp"

namespace ob {

namespace {
constexpr const char* kUsersBranch = "Users";
constexpr int kLargestAmount = 1000;

// The credit's number in an entry's key, or 0 when the key is no entry's.
std::uint64_t entry_id(std::string_view key) {
  const std::string_view prefix = CreditQueue::kSaveKey;
  if (key.size() <= prefix.size() + 1 || key.substr(0, prefix.size()) != prefix || key[prefix.size()] != '.') return 0;
  const std::string_view digits = key.substr(prefix.size() + 1);
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Numbers the game never reaches (it counts up from the highest one found) are no entry's.
  constexpr std::uint64_t kLargestId = 1'000'000'000'000'000;
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '0' || id > kLargestId) return 0;
  return id;
}
}  // namespace

std::string CreditQueue::entry_key(std::uint64_t id) { return std::string(kSaveKey) + "." + std::to_string(id); }

CreditQueue::CreditQueue(Engine& engine) : engine_(engine) {
  PlayerNotice::of(engine_);  // made now, not while the engine walks its services
  wipes_seen_ = engine_.store().wipes();
  load();
}

// Reads one stored credit. False when it cannot be read (it is then left out); `dropped` is set
// when it was readable but may have landed already (given up).
bool CreditQueue::load_entry(const nlohmann::json& item, std::uint64_t id, bool* dropped) {
  *dropped = false;
  if (!item.is_object()) return false;
  const auto record = item.find("record");
  const auto amount = item.find("amount");
  const auto sending = item.find("sending");
  const auto* record_text = record != item.end() ? record->get_ptr<const std::string*>() : nullptr;
  const auto* amount_number = amount != item.end() ? amount->get_ptr<const std::int64_t*>() : nullptr;
  // "sending" may be missing (an older list); anything but a boolean is as unreadable as the rest.
  const bool* sending_flag = sending != item.end() ? sending->get_ptr<const bool*>() : nullptr;
  if (!record_text || !amount_number || *amount_number < 1 || *amount_number > kLargestAmount ||
      !tree::check_path({kUsersBranch, *record_text}) || (sending != item.end() && !sending_flag))
    return false;
  Credit credit;
  credit.record = *record_text;
  credit.amount = static_cast<int>(*amount_number);
  if (sending_flag && *sending_flag) {
    // The last run stopped while this credit's write may have been out: it may have landed.
    give_up(credit, "it was on its way when the game stopped");
    *dropped = true;
    return true;
  }
  credits_.emplace(id, std::move(credit));
  return true;
}

void CreditQueue::load() {
  std::uint64_t highest = 0;
  std::string old_list;
  std::vector<std::pair<std::uint64_t, std::string>> stored;
  for (const SaveStore::Entry& e : engine_.store().entries()) {
    if (e.key == kSaveKey) {
      old_list = e.is_text ? e.text_value : std::string("-");
      continue;
    }
    const std::uint64_t id = entry_id(e.key);
    if (id == 0) {
      if (e.key.rfind(std::string(kSaveKey) + ".", 0) == 0) stored.emplace_back(0, e.key);  // a key of ours gone wrong
      continue;
    }
    highest = std::max(highest, id);
    stored.emplace_back(id, e.is_text ? e.text_value : std::string());
  }
  next_id_ = highest + 1;
  std::size_t unreadable = 0;
  for (const auto& [id, text] : stored) {
    if (id == 0) {
      ++unreadable;
      engine_.store().remove(text);
      continue;
    }
    bool dropped = false;
    const bool over = credits_.size() >= kMaxPending;
    if (over || !load_entry(nlohmann::json::parse(text, nullptr, false), id, &dropped)) ++unreadable;
    if (over || dropped || !credits_.contains(id)) engine_.store().remove(entry_key(id));
  }
  if (!old_list.empty()) load_old_list(old_list);
  if (unreadable > 0)
    spdlog::warn("pending credits: {} unreadable entr{} left out", unreadable, unreadable == 1 ? "y is" : "ies are");
  for (const auto& [id, credit] : credits_) wait_turn(id, 0);
}

// The list as one text under kSaveKey: moved into entries of their own, then removed.
void CreditQueue::load_old_list(const std::string& text) {
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  std::size_t unreadable = 0;
  if (!list.is_array()) {
    spdlog::warn("pending credits: the saved list is not readable; it is left out");
  } else {
    SaveBatch batch(engine_.store());
    std::vector<std::uint64_t> moved;
    for (const nlohmann::json& item : list) {
      const std::uint64_t id = next_id_++;
      bool dropped = false;
      if (credits_.size() >= kMaxPending || !load_entry(item, id, &dropped)) {
        ++unreadable;
        continue;
      }
      if (dropped) continue;
      write_entry(id, credits_.at(id), false);
      moved.push_back(id);
    }
    engine_.store().remove(kSaveKey);
    if (!batch.commit()) {
      // The list stays in the save as it was, so its credits wait for a start that can move them:
      // sent now, they would be sent again from the list.
      for (const std::uint64_t id : moved) credits_.erase(id);
      spdlog::warn("pending credits: the saved list could not be moved into entries; it stays for the next start");
    }
  }
  if (!list.is_array()) engine_.store().remove(kSaveKey);
  if (unreadable > 0)
    spdlog::warn("pending credits: {} unreadable entr{} left out", unreadable, unreadable == 1 ? "y is" : "ies are");
}

bool CreditQueue::write_entry(std::uint64_t id, const Credit& credit, bool marked) {
  const nlohmann::json entry = {{"record", credit.record}, {"amount", credit.amount}, {"sending", marked}};
  return engine_.store().set_text(entry_key(id), tree::to_text(entry));
}

void CreditQueue::drop_entry(std::uint64_t id) { engine_.store().remove(entry_key(id)); }

void CreditQueue::wait_turn(std::uint64_t id, double when) {
  credits_.at(id).next_try = when;
  waiting_.emplace(when, id);
}

void CreditQueue::follow_wipes() {
  const std::uint64_t wipes = engine_.store().wipes();
  if (wipes == wipes_seen_) return;
  wipes_seen_ = wipes;
  // The save was emptied (a reset): its credits go with it. What is on its way writes nothing
  // more; a write already out cannot be called back.
  close_attempts();
  credits_.clear();
  waiting_.clear();
  sending_ = 0;
}

void CreditQueue::close_attempts() {
  for (auto& [id, credit] : credits_) {
    if (!credit.attempt) continue;
    std::lock_guard lock(credit.attempt->mutex);
    credit.attempt->closed = true;
    credit.attempt->marked_changed.notify_all();
  }
}

void CreditQueue::add(const std::string& record, int amount, FirstTry first_try) {
  follow_wipes();
  if (closed_ || record.empty() || amount < 1 || amount > kLargestAmount) {
    if (first_try) first_try(false);
    return;
  }
  const std::uint64_t id = next_id_++;
  Credit credit;
  credit.record = record;
  credit.amount = amount;
  credit.first_try = std::move(first_try);
  // In the save before anything can be sent; a save that refuses it still sends it this run.
  write_entry(id, credit, false);
  credits_.emplace(id, std::move(credit));
  if (sending_ < kMaxSending) {
    send(id);
  } else {
    wait_turn(id, engine_.real_time());
  }
}

void CreditQueue::on_landed(std::weak_ptr<const void> owner, Landed landed) {
  std::erase_if(listeners_, [](const auto& l) { return l.first.expired(); });
  listeners_.emplace_back(std::move(owner), std::move(landed));
}

void CreditQueue::send(std::uint64_t id) {
  Credit& credit = credits_.at(id);
  auto attempt = std::make_shared<Attempt>();
  credit.attempt = attempt;
  ++sending_;
  const int amount = credit.amount;
  MainThreadQueue& main = engine_.main_queue();
  const std::thread::id main_thread = std::this_thread::get_id();
  engine_.tree().transaction(
      {kUsersBranch, credit.record},
      [amount, attempt, id, &main, main_thread, alive = std::weak_ptr<char>(alive_), this](
          const nlohmann::json& stored) -> std::optional<nlohmann::json> {
        const std::optional<std::int32_t> next = credited_count(stored, amount);
        std::unique_lock lock(attempt->mutex);
        if (attempt->closed) return std::nullopt;
        if (!next) {
          attempt->refused = true;
          return std::nullopt;
        }
        if (!attempt->marked) {
          // The write may only go once the save says it may be out. The mark is the main
          // thread's to write (the save is used from there only); a tree's thread waits for it.
          if (!attempt->mark_asked) {
            attempt->mark_asked = true;
            auto write_mark = [this, alive, id, attempt] {
              if (!alive.expired()) mark(id, attempt);
            };
            if (std::this_thread::get_id() == main_thread) {
              // A tree without threads (the page's) runs this on the main thread itself: waiting
              // for the queue there would only run out, so the mark is written here and now.
              lock.unlock();
              write_mark();
              lock.lock();
            } else {
              main.post(write_mark);
            }
          }
          attempt->marked_changed.wait_for(lock, std::chrono::milliseconds(kMarkWaitMs), [&] {
            return attempt->marked || attempt->mark_failed || attempt->closed;
          });
          if (!attempt->marked || attempt->closed) return std::nullopt;
        }
        attempt->wrote = true;
        return nlohmann::json(*next);
      },
      [this, alive = std::weak_ptr<char>(alive_), id](Result<nlohmann::json> result) {
        if (!alive.expired()) finish(id, std::move(result));
      });
}

void CreditQueue::mark(std::uint64_t id, const std::shared_ptr<Attempt>& attempt) {
  follow_wipes();
  const auto it = credits_.find(id);
  const bool current = it != credits_.end() && it->second.attempt == attempt && !closed_;
  const bool saved = current && write_entry(id, it->second, true);
  if (saved) it->second.marked = true;
  std::lock_guard lock(attempt->mutex);
  if (saved && !attempt->closed) {
    attempt->marked = true;
  } else {
    attempt->mark_failed = true;
  }
  attempt->marked_changed.notify_all();
}

void CreditQueue::finish(std::uint64_t id, Result<nlohmann::json> result) {
  follow_wipes();
  const auto it = credits_.find(id);
  if (it == credits_.end() || !it->second.attempt) return;
  Credit& credit = it->second;
  bool wrote, refused;
  {
    std::lock_guard lock(credit.attempt->mutex);
    wrote = credit.attempt->wrote;
    refused = credit.attempt->refused;
  }
  --sending_;
  FirstTry first_try = std::move(credit.first_try);
  credit.first_try = {};
  if (result) {
    const std::string record = credit.record;
    credits_.erase(it);
    drop_entry(id);
    if (first_try) first_try(true);
    auto listeners = listeners_;  // a listener may add a credit
    for (auto& [owner, landed] : listeners)
      if (!owner.expired()) landed(record, result.value());
    return;
  }
  if (wrote || refused) {
    const Credit gone = std::move(credit);
    credits_.erase(it);
    drop_entry(id);
    give_up(gone, refused ? "the count would leave its range" : "its reply was lost and it may have landed");
  } else {
    // Nothing was written: try again after a pause.
    credit.attempt.reset();
    ++credit.failures;
    if (credit.marked && write_entry(id, credit, false)) credit.marked = false;
    const double pause = std::min(kLongestPause, kFirstPause * std::pow(2.0, std::min(credit.failures - 1, 16)));
    wait_turn(id, engine_.real_time() + pause);
    if (credit.failures == 1) PlayerNotice::of(engine_).show(ui_text("Rubies not credited yet: the game keeps trying"));
  }
  if (first_try) first_try(false);
}

void CreditQueue::give_up(const Credit& credit, const std::string& why) {
  spdlog::warn("Credit of {} rubies to \"{}\" is not sent again: {}", credit.amount, credit.record, why);
  PlayerNotice::of(engine_).show(ui_text("A ruby credit may not have reached your account"));
}

void CreditQueue::update() {
  follow_wipes();
  if (closed_) return;
  const double now = engine_.real_time();
  while (sending_ < kMaxSending && !waiting_.empty() && waiting_.begin()->first <= now) {
    const std::uint64_t id = waiting_.begin()->second;
    waiting_.erase(waiting_.begin());
    send(id);
  }
}

void CreditQueue::before_exit() {
  if (closed_) return;
  follow_wipes();
  closed_ = true;
  // What is still on its way either issued its write (it may land: not sent again) or never will
  // now (kept for the next start).
  for (auto it = credits_.begin(); it != credits_.end();) {
    Credit& credit = it->second;
    if (credit.attempt) {
      bool wrote;
      {
        std::lock_guard lock(credit.attempt->mutex);
        credit.attempt->closed = true;
        wrote = credit.attempt->wrote;
        credit.attempt->marked_changed.notify_all();
      }
      if (wrote) {
        give_up(credit, "the game closed while its write was on its way");
        drop_entry(it->first);
        it = credits_.erase(it);
        continue;
      }
      credit.attempt.reset();
    }
    // Marked, but its write never went: the next start may send it.
    if (credit.marked && write_entry(it->first, credit, false)) credit.marked = false;
    ++it;
  }
  waiting_.clear();
  sending_ = 0;
  if (!credits_.empty())
    spdlog::info("{} ruby credit{} kept for the next start", credits_.size(), credits_.size() == 1 ? " is" : "s are");
}

}  // namespace ob
