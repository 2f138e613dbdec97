// The commands' sections: each header line begins one (the program's own
// headers are known by kKxlogCommands), and the summary lists each with its
// outcome and its anomalies.
#include "kxlog/command_headers.h"
#include "kxlog/reader_state.h"

const KxlogCommand* FindKxlogCommand(std::string_view line) {
  for (const KxlogCommand& command : kKxlogCommands)
    if (LineText(command.header) == line) return &command;
  return nullptr;
}

namespace kxlog {

namespace {

constexpr char kNoHeader[] = "(no header line)";

}  // namespace

Section& Current(State* s) {
  if (s->sections.empty()) {
    s->sections.emplace_back();
    s->sections.back().command = kNoHeader;
  }
  return s->sections.back();
}

void NewMenuSection(State* s, const std::string& menu_name) {
  NewSection(s, menu_name);
  Section& section = Current(s);
  section.menu_name = menu_name;
  section.opened_by_menu_line = true;
  s->menu_name = menu_name;
}

void HeaderSection(State* s, const std::string& header) {
  Section& current = Current(s);
  if (current.opened_by_menu_line) {
    // The command's first header: the section its "Command:" line opened.
    current.opened_by_menu_line = false;
    current.command = current.menu_name + " (" + header + ")";
    return;
  }
  NewSection(s, s->menu_name.empty() ? header : s->menu_name + " (" + header + ")");
  Current(s).menu_name = s->menu_name;
}

void NewSection(State* s, const std::string& command) {
  // A first header replaces the placeholder when nothing came before it.
  if (s->sections.size() == 1 && s->sections[0].command == kNoHeader && !s->traffic_before_header &&
      s->sections[0].count == 0) {
    s->sections[0].command = command;
    return;
  }
  s->sections.emplace_back();
  s->sections.back().command = command;
}

void WriteSummary(State* s, LogReading* reading) {
  Current(s);
  for (const Section& section : s->sections) {
    reading->summary += "command: " + section.command + "\noutcome: " + section.outcome + "\n";
    if (section.count == 0)
      reading->summary += "anomalies: none\n";
    else
      Append(&reading->summary, "anomalies: %d\n", section.count);
    if (!section.desk.empty()) reading->summary += "desk: " + section.desk + "\n";
    if (!section.sent.empty()) reading->summary += "sent: " + section.sent + "\n";
    reading->summary += section.anomalies;
    if (!section.failure.empty()) reading->summary += "failure: " + section.failure + "\n";
    if (section.advice != nullptr) {
      reading->summary += "cause: " + std::string(section.advice->cause) + "\n";
      reading->summary += "next step: " + std::string(section.advice->next_step) + "\n";
    }
  }
}

}  // namespace kxlog
