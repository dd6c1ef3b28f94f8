#include "services/credit_queue.hpp"

#include "platform/catalogue.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/online_tree.hpp"
#include "platform/store.hpp"
#include "services/player_notice.hpp"
#include "services/ruby_count.hpp"

namespace ob {

namespace {
constexpr const char* kUsers = "Users";
constexpr int kLargestAmount = 1000;
}  // namespace

CreditQueue::CreditQueue(Engine& engine) : engine_(engine) { load(); }

void CreditQueue::load() {
  const std::string text = engine_.store().get_text(kSaveKey);
  saved_ = text;
  if (text.empty()) return;
  const nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
  if (!stored.is_array()) {
    spdlog::warn("pending credits: the saved list is not readable; it is left out");
    save();
    return;
  }
  bool changed = false;
  for (const nlohmann::json& item : stored) {
    if (credits_.size() >= kMaxPending) {
      changed = true;
      break;
    }
    const auto* record = item.is_object() && item.contains("record") ? item["record"].get_ptr<const std::string*>() : nullptr;
    const auto* amount = item.is_object() && item.contains("amount") ? item["amount"].get_ptr<const std::int64_t*>() : nullptr;
    // "sending" may be missing (an older list); anything but a boolean is as unreadable as the rest.
    const bool has_sending = item.is_object() && item.contains("sending");
    const bool* sending = has_sending ? item["sending"].get_ptr<const bool*>() : nullptr;
    if (!record || !amount || *amount < 1 || *amount > kLargestAmount || !tree::check_path({kUsers, *record}) ||
        (has_sending && !sending)) {
      spdlog::warn("pending credits: an unreadable entry is left out");
      changed = true;
      continue;
    }
    Credit credit;
    credit.id = next_id_++;
    credit.record = *record;
    credit.amount = static_cast<int>(*amount);
    if (sending && *sending) {
      // The last run stopped while this credit was on its way: it may have landed.
      give_up(credit, "it was on its way when the game stopped");
      changed = true;
      continue;
    }
    credits_.push_back(std::move(credit));
  }
  if (changed) save();
}

void CreditQueue::save() {
  nlohmann::json list = nlohmann::json::array();
  for (const Credit& c : credits_)
    list.push_back({{"record", c.record}, {"amount", c.amount}, {"sending", c.attempt != nullptr}});
  std::string text = credits_.empty() ? std::string() : tree::to_text(list);
  if (text == saved_) return;  // no write for a save that has not changed
  if (engine_.store().set_text(kSaveKey, text)) saved_ = std::move(text);
}

void CreditQueue::add(const std::string& record, int amount, FirstTry first_try) {
  if (closed_ || record.empty() || amount < 1 || amount > kLargestAmount) {
    if (first_try) first_try(false);
    return;
  }
  Credit credit;
  credit.id = next_id_++;
  credit.record = record;
  credit.amount = amount;
  credit.first_try = std::move(first_try);
  credits_.push_back(std::move(credit));
  send(credits_.back());
}

void CreditQueue::on_landed(std::weak_ptr<const void> owner, Landed landed) {
  std::erase_if(listeners_, [](const auto& l) { return l.first.expired(); });
  listeners_.emplace_back(std::move(owner), std::move(landed));
}

std::size_t CreditQueue::sending() const {
  return static_cast<std::size_t>(std::count_if(credits_.begin(), credits_.end(), [](const Credit& c) { return c.attempt != nullptr; }));
}

void CreditQueue::send(Credit& credit) {
  auto attempt = std::make_shared<Attempt>();
  credit.attempt = attempt;
  save();  // on its way, before anything can be written
  const int amount = credit.amount;
  engine_.tree().transaction(
      {kUsers, credit.record},
      [amount, attempt](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
        const std::optional<std::int32_t> next = credited_count(stored, amount);
        std::lock_guard lock(attempt->mutex);
        if (attempt->closed) return std::nullopt;
        if (!next) {
          attempt->refused = true;
          return std::nullopt;
        }
        attempt->wrote = true;
        return nlohmann::json(*next);
      },
      [this, alive = std::weak_ptr<char>(alive_), id = credit.id](Result<nlohmann::json> result) {
        if (!alive.expired()) finish(id, std::move(result));
      });
}

void CreditQueue::finish(std::uint64_t id, Result<nlohmann::json> result) {
  auto it = std::find_if(credits_.begin(), credits_.end(), [id](const Credit& c) { return c.id == id; });
  if (it == credits_.end() || !it->attempt) return;
  bool wrote, refused;
  {
    std::lock_guard lock(it->attempt->mutex);
    wrote = it->attempt->wrote;
    refused = it->attempt->refused;
  }
  FirstTry first_try = std::move(it->first_try);
  it->first_try = {};
  if (result) {
    const std::string record = it->record;
    credits_.erase(it);
    save();
    if (first_try) first_try(true);
    auto listeners = listeners_;  // a listener may add a credit
    for (auto& [owner, landed] : listeners)
      if (!owner.expired()) landed(record, result.value());
    return;
  }
  if (wrote || refused) {
    const Credit gone = *it;
    credits_.erase(it);
    save();
    give_up(gone, refused ? "the count would leave its range" : "its reply was lost and it may have landed");
  } else {
    // Nothing was written: try again after a pause.
    it->attempt.reset();
    ++it->failures;
    const double pause = std::min(kLongestPause, kFirstPause * std::pow(2.0, std::min(it->failures - 1, 16)));
    it->next_try = engine_.real_time() + pause;
    save();
    if (it->failures == 1) {
      PlayerNotice::of(engine_).show(ui_text("Rubies not credited yet: the game keeps trying"));
    }
  }
  if (first_try) first_try(false);
}

void CreditQueue::give_up(const Credit& credit, const std::string& why) {
  spdlog::warn("Credit of {} rubies to \"{}\" is not sent again: {}", credit.amount, credit.record, why);
  PlayerNotice::of(engine_).show(ui_text("A ruby credit may not have reached your account"));
}

void CreditQueue::update() {
  if (closed_) return;
  const double now = engine_.real_time();
  for (Credit& credit : credits_)
    if (!credit.attempt && credit.next_try <= now) send(credit);
}

void CreditQueue::before_exit() {
  if (closed_) return;
  closed_ = true;
  // What is still on its way either issued its write (it may land: not sent again) or never will
  // now (kept for the next start).
  std::vector<Credit> kept;
  for (Credit& credit : credits_) {
    if (credit.attempt) {
      bool wrote;
      {
        std::lock_guard lock(credit.attempt->mutex);
        credit.attempt->closed = true;
        wrote = credit.attempt->wrote;
      }
      if (wrote) {
        give_up(credit, "the game closed while its write was on its way");
        continue;
      }
      credit.attempt.reset();
    }
    kept.push_back(std::move(credit));
  }
  credits_ = std::move(kept);
  save();
  if (!credits_.empty())
    spdlog::info("{} ruby credit{} kept for the next start", credits_.size(), credits_.size() == 1 ? " is" : "s are");
}

}  // namespace ob
