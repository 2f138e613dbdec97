/*
 * Copies the .log files on the demo PC's disk that this run has not copied yet, and words the hint
 * for reading one. The set of copied names lasts as long as the process and has no lock, so calls
 * must not overlap.
 */
#include "demo_records.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::set<std::string> g_copied;  // names of the records already copied

std::string KxlogCommand() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path kxlog = self.parent_path() / "kxlog";
    if (fs::exists(kxlog, error)) return kxlog.string();
  }
  return "kxlog";
}

// `words` joined with spaces into lines of at most `columns` characters;
// a line that goes on ends in " \".
std::string WrapCommand(const std::vector<std::string>& words, size_t columns) {
  std::string out;
  std::string line = "  ";
  for (const std::string& word : words) {
    // The 2 keeps room for " \": at 80 columns a line of 60 takes a word of 17 (60 + 1 + 17 + 2 =
    // 80), not one of 18.
    if (line.size() > 4 && line.size() + 1 + word.size() + 2 > columns) {
      out += line + " \\\n";
      line = "    ";
    } else if (line.find_first_not_of(' ') != std::string::npos) {
      line += ' ';
    }
    line += word;
  }
  return out + line;
}

}  // namespace

std::vector<std::string> CopyNewRecords(kxp::Pc& pc, const std::string& folder) {
  std::vector<std::string> copies;
  std::error_code error;
  const fs::path records = pc.HostPathOf("C:\\ProgramData\\Kxsfupdt");
  if (!fs::is_directory(records, error)) return copies;
  for (const auto& entry : fs::directory_iterator(records, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".log" || g_copied.count(name)) continue;
    fs::create_directories(folder, error);
    const std::string stem = entry.path().stem().string();
    fs::path copy = fs::path(folder) / name;
    // skip_existing: a file that appears meanwhile is not replaced either.
    bool copied = false;
    // The first pass tries the plain name; if that is taken, n = 2 sets "-2" for the pass with n =
    // 3. A taken name gives false without an error; a real error ends the tries.
    for (int n = 2; n < 1000 && !copied; ++n) {
      copied = fs::copy_file(entry.path(), copy, fs::copy_options::skip_existing, error);
      if (!copied && !error) copy = fs::path(folder) / (stem + "-" + std::to_string(n) + ".log");
      if (error) break;
    }
    if (!copied) continue;
    // Noted only once copied, so a record that failed is tried again on the next call.
    g_copied.insert(name);
    copies.push_back(fs::absolute(copy, error).string());
  }
  return copies;
}

std::string RecordHint(const std::string& record, size_t columns) {
  const std::string command = KxlogCommand() + " --summary " + record;
  const std::string said = "Read it with: ";
  // The lead-in has 14 characters, so at 80 columns a command of up to 66 stays unwrapped.
  if (said.size() + command.size() <= columns)
    return "Failure record: " + record + "\n" + said + command;
  return "Failure record: " + record + "\nRead it with:\n" +
         WrapCommand({KxlogCommand(), "--summary", record}, columns);
}
