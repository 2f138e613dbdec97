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

const char* MenuNameOfHeader(std::string_view header) {
  // Update Console's second part, through the boot program, is still
  // Update Console.
  std::string line = "-----" + std::string(header) + "-----";
  if (line == LineText(kBootUpdateHeader)) line = LineText(kUserUpdateHeader);
  static char name[64];
  for (const KxlogMenuRow& row : kKxlogMenuRows) {
    if (row.header == nullptr || line != LineText(row.header)) continue;
    MenuNameOf(row.menu_text, name, sizeof name);
    return name;
  }
  return "";
}

Section& Current(State* s) {
  if (s->sections.empty()) {
    s->sections.emplace_back();
    s->sections.back().command = kNoHeader;
  }
  return s->sections.back();
}

void HeaderSection(State* s, const std::string& header) {
  const char* menu = MenuNameOfHeader(header);
  NewSection(s, menu[0] != 0 ? std::string(menu) + " (" + header + ")" : header);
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
