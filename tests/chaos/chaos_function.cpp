/*
 * Passes the host's bytes straight to a wrapped USB function and mangles what comes back. Pull
 * takes each due answer, draws its fate and lets Queue file the result by due time; ToHost then
 * hands out what is due. NextToHost pulls as well, so an answer's fate may be settled before the
 * host reads. All draws come from one seeded generator, so adding or reordering a draw changes
 * what a given seed replays.
 */
#include "tests/chaos/chaos_function.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kxtest {

// These words go into the journal, where the peripheral test searches for "duplicate".
const char* MangleName(Mangle mangle) {
  switch (mangle) {
    case Mangle::kNone:
      return "none";
    case Mangle::kDrop:
      return "drop";
    case Mangle::kTruncate:
      return "truncate";
    case Mangle::kCorrupt:
      return "corrupt";
    case Mangle::kPad:
      return "pad";
    case Mangle::kDuplicate:
      return "duplicate";
    case Mangle::kSplit:
      return "split";
    case Mangle::kDelay:
      return "delay";
  }
  return "?";
}

ChaosFunction::ChaosFunction(std::shared_ptr<kxp::UsbFunction> inner, uint32_t seed,
                             ChaosSettings settings)
    : inner_(std::move(inner)), random_(seed), settings_(std::move(settings)) {}

void ChaosFunction::Connected(uint64_t now) {
  // Pieces still waiting must not reach a new connection. The generator and the journal carry on
  // across connections.
  out_.clear();
  inner_->Connected(now);
}

void ChaosFunction::Disconnected(uint64_t now) {
  out_.clear();
  inner_->Disconnected(now);
}

void ChaosFunction::FromHost(const uint8_t* bytes, size_t count, uint64_t now) {
  inner_->FromHost(bytes, count, now);
}

// The device's answers are taken (and their fate decided) as soon as their
// time is known, so that the clock sees only the mangled times.
uint64_t ChaosFunction::NextToHost() {
  // The loop ends only because draining the inner function at `due` moves its next time on.
  for (uint64_t due = inner_->NextToHost(); due != UINT64_MAX; due = inner_->NextToHost())
    Pull(due);
  return out_.empty() ? UINT64_MAX : out_.front().due;
}

uint64_t ChaosFunction::DropTime() {
  return std::min(inner_->DropTime(), settings_.drop_link_at);
}

void ChaosFunction::Queue(uint64_t due, std::vector<uint8_t> bytes) {
  // A cut at position 0 leaves an empty piece, which would announce a time with nothing to read.
  if (bytes.empty()) return;
  // Equal times keep their arrival order, but a delayed answer due at 500 is overtaken by a later
  // one due at 300.
  auto at = std::upper_bound(out_.begin(), out_.end(), due,
                             [](uint64_t t, const Piece& p) { return t < p.due; });
  out_.insert(at, Piece{due, std::move(bytes)});
}

// Takes what the device has due and decides its fate.
void ChaosFunction::Pull(uint64_t now) {
  uint8_t buffer[4096];
  for (;;) {
    const size_t n = inner_->ToHost(now, buffer, sizeof buffer);
    if (n == 0) return;
    std::vector<uint8_t> answer(buffer, buffer + n);
    Mangle mangle = Mangle::kNone;
    // The draw lies in [0, 1), so a chance of 0 never mangles.
    if (!settings_.kinds.empty() &&
        std::uniform_real_distribution<>(0, 1)(random_) < settings_.chance)
      mangle = settings_.kinds[random_() % settings_.kinds.size()];
    // The answer is not empty here, so `at` is a valid index and a truncation loses at least one
    // byte.
    const size_t at = random_() % answer.size();
    // The + 1 makes max_delay itself possible and keeps a max_delay of 0 from dividing by zero.
    const uint64_t delay = random_() % (settings_.max_delay + 1);
    char line[96];
    std::snprintf(line, sizeof line, "t=%llu %s (%zu bytes, at %zu, delay %llu)",
                  static_cast<unsigned long long>(now), MangleName(mangle), answer.size(), at,
                  static_cast<unsigned long long>(delay));
    if (mangle != Mangle::kNone) journal_.push_back(line);
    switch (mangle) {
      case Mangle::kNone:
        Queue(now, answer);
        break;
      case Mangle::kDrop:
        break;
      case Mangle::kTruncate:
        answer.resize(at);
        Queue(now, answer);
        break;
      case Mangle::kCorrupt:
        // The mask is 1 to 255, never 0, so the byte is sure to change.
        answer[at] = static_cast<uint8_t>(answer[at] ^ (1 + random_() % 255));
        Queue(now, answer);
        break;
      case Mangle::kPad:
        for (size_t i = 0, extra = 1 + random_() % 8; i < extra; ++i)
          answer.push_back(static_cast<uint8_t>(random_()));
        Queue(now, answer);
        break;
      case Mangle::kDuplicate:
        Queue(now, answer);
        Queue(now, answer);
        break;
      case Mangle::kSplit: {
        // The tail is copied before resize cuts it off: 5 bytes split at 2 give 2 now and 3 later.
        std::vector<uint8_t> rest(answer.begin() + static_cast<std::ptrdiff_t>(at), answer.end());
        answer.resize(at);
        Queue(now, answer);
        Queue(now + 1 + delay / 50, rest);
        break;
      }
      case Mangle::kDelay:
        Queue(now + delay, answer);
        break;
    }
  }
}

size_t ChaosFunction::ToHost(uint64_t now, uint8_t* out, size_t max) {
  Pull(now);
  size_t n = 0;
  while (n < max && !out_.empty() && out_.front().due <= now) {
    Piece& p = out_.front();
    const size_t take = std::min(max - n, p.bytes.size());
    std::copy_n(p.bytes.begin(), take, out + n);
    n += take;
    if (take == p.bytes.size()) {
      out_.pop_front();
    } else {
      // The unread rest stays in front with its old due time: a 100-byte piece read with a max of
      // 64 leaves 36 for the next call.
      p.bytes.erase(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(take));
    }
  }
  return n;
}

std::string ChaosFunction::Journal() const {
  std::string text;
  for (const std::string& line : journal_) text += line + "\n";
  return text;
}

ChaosRun ChooseChaosRun(uint32_t seed, uint32_t salt, uint64_t max_delay, uint32_t plug_within) {
  // The unsigned product wraps, and the odd factor keeps different seeds apart under one salt.
  std::mt19937 random(seed * 2654435761u + salt);
  ChaosRun run;
  std::ostringstream story;
  const double chances[] = {0.0, 0.002, 0.01, 0.05, 0.2};
  run.chaos.chance = chances[random() % 5];
  run.chaos.max_delay = max_delay;
  const Mangle all[] = {Mangle::kDrop,      Mangle::kTruncate, Mangle::kCorrupt, Mangle::kPad,
                        Mangle::kDuplicate, Mangle::kSplit,    Mangle::kDelay};
  for (Mangle m : all)
    if (random() % 2) run.chaos.kinds.push_back(m);
  story << "chance " << run.chaos.chance << " of";
  for (Mangle m : run.chaos.kinds) story << " " << MangleName(m);
  if (random() % 4 == 0) {
    // `plug_within` must not be 0; the result is at most plug_within - 1.
    run.attachment.plug_at = random() % plug_within;
    story << "; plugged in at " << run.attachment.plug_at;
  }
  if (random() % 8 == 0) {
    // Counting from plug_at keeps the unplugging after the plug-in: plugged in at 2,000,000, it
    // falls between 3,000,000 and 16,999,999 or just beyond, below 18,000,000.
    run.attachment.unplug_at = run.attachment.plug_at + 1'000'000 + random() % 15'000'000;
    story << "; unplugged at " << run.attachment.unplug_at;
  }
  if (random() % 8 == 0) {
    // Unlike the unplugging, this time ignores plug_at and can fall before a late plug-in.
    run.chaos.drop_link_at = 1'000'000 + random() % 15'000'000;
    story << "; link drops at " << run.chaos.drop_link_at;
  }
  run.story = story.str();
  return run;
}

}  // namespace kxtest
