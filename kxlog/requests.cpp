// Anomaly marks, the lines' descriptions and the request that waits for an
// answer: each answer is checked against its request's wait.
#include "kxlog/reader_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kxlog {

// Formatted text beyond 511 characters is cut; what the string already holds is kept.
void Append(std::string* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *s += text;
}

double Ms(int64_t micros) {
  return static_cast<double>(micros) / 1000.0;
}

// The width matches TransferLine's columns: 12 for the time, 3 for " ms", a space and 12 for the
// gap make 28, so marks begin just after the gap. Change both together.
const std::string kIndent(28, ' ');

// TransferLine clears the notes before it describes a transfer and prints them after its line.
// Outside that stretch inline_now must be true, or the mark is counted but never reaches the
// transcript.
void Anomaly(State* s, bool inline_now, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string marked;
  marked = kIndent;
  marked += "!! ";
  marked += text;
  marked += "\n";
  if (inline_now)
    s->r.out->transcript += marked;
  else
    s->r.notes += marked;
  Section& section = Current(s);
  Append(&section.anomalies, "  %12.3f ms  ", Ms(s->r.now));
  section.anomalies += text;
  section.anomalies += "\n";
  ++section.count;
  ++s->r.out->anomalies;
}

void Describe(State* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Within a bridge frame the packets follow its ": ", one after the other.
  const std::string& line = s->r.line;
  // After "name: " the text follows directly; after "name" it is joined with "; ", or with ", "
  // inside a bridge frame.
  const bool after_colon = line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") == 0;
  if (!line.empty() && !after_colon) s->r.line += s->r.in_bus ? ", " : "; ";
  s->r.line += text;
}

void Outcome(State* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Each call replaces the outcome before it, so the summary shows the last one set.
  Current(s).outcome = text;
}

void UnansweredBefore(State* s, bool inline_now, const char* what) {
  Pending& p = s->r.pending;
  // An expired request was already marked by CheckExpiry and gets no second mark here.
  if (p.active && !p.expired && p.answer != Answer::kNone && !p.silence_expected) {
    Anomaly(s, inline_now, "no answer to %s before %s (wait %.3f ms)", p.name, what, Ms(p.wait));
    Outcome(s, "ends with no answer to %s", p.name);
  }
  // Remembered so that Answered can recognise the answer if it still comes.
  if (p.active && p.silence_expected) s->r.wake_up_unanswered = true;
  p.active = false;
}

void Request(State* s, Answer answer, uint64_t wait, const char* format, ...) {
  // Must run before the fields below are filled: the old request lives in the same Pending, and
  // its name is needed for the mark.
  UnansweredBefore(s, false, "the next request");
  Pending& p = s->r.pending;
  va_list args;
  va_start(args, format);
  std::vsnprintf(p.name, sizeof p.name, format, args);
  va_end(args);
  p.active = true;
  p.sent_at = s->r.now;
  p.wait = wait;
  p.answer = answer;
  p.expired = false;
  // Cleared for each request, so a caller that expects silence has to set it after this call.
  p.silence_expected = false;
  s->r.boot_length = 0;
  Describe(s, "%s", p.name);
  if (answer != Answer::kNone) Outcome(s, "ends with no answer to %s", p.name);
}

namespace {

// The time an answer may take: its wait and the log's tolerance.
int64_t Allowed(const Pending& p) {
  // A wait of 100000 microseconds allows 132000; an answer at exactly that time is still in time.
  return static_cast<int64_t>(p.wait) + kWaitToleranceMicros;
}

}  // namespace

void CheckExpiry(State* s) {
  Pending& p = s->r.pending;
  if (!p.active || p.expired || p.answer == Answer::kNone) return;
  if (s->r.now - p.sent_at <= Allowed(p)) return;
  if (p.silence_expected) {
    s->r.wake_up_unanswered = true;
    p.active = false;
    return;
  }
  // The request stays active, so an answer that comes after all is reported as late, not as
  // unasked.
  p.expired = true;
  // Written straight to the transcript, above the transfer whose time showed that the wait was
  // over.
  Anomaly(s, true, "no answer to %s within %.3f ms (wait %.3f ms, log %.3f ms)", p.name,
          Ms(Allowed(p)), Ms(p.wait), Ms(kWaitToleranceMicros));
  Outcome(s, "ends with no answer to %s", p.name);
}

bool Answered(State* s, Answer kind, const char* what) {
  Pending& p = s->r.pending;
  if (!p.active || p.answer != kind) {
    // The wake-up begin's answer may come after a later begin's; the
    // program takes it and lets it pass.
    if (kind == Answer::kConsoleAck && s->r.wake_up_unanswered) {
      // One unanswered wake-up excuses one answer; the next without a request is an anomaly. While
      // a later begin waits, the first acknowledgement counts as its answer and this branch is not
      // reached.
      s->r.wake_up_unanswered = false;
      Describe(s, "%s to the wake-up begin", what);
      return false;
    }
    Anomaly(s, false, "unasked answer: %s", what);
    return false;
  }
  const int64_t after = s->r.now - p.sent_at;
  if (after > Allowed(p)) {
    Anomaly(s, false, "late answer to %s: after %.3f ms (wait %.3f ms, log %.3f ms)", p.name,
            Ms(after), Ms(p.wait), Ms(kWaitToleranceMicros));
    Outcome(s, "ends with a late answer to %s", p.name);
  } else {
    Describe(s, "%s to %s after %.3f ms", what, p.name, Ms(after));
    Outcome(s, "ends with %s answered", p.name);
  }
  // A late answer also closes the request and returns true.
  p.active = false;
  return true;
}

}  // namespace kxlog
