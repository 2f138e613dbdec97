/*
 * Copies the .log files of the demo PC's records folder to a host folder and words the hint for
 * reading them. CopyNewRecords is made to be called repeatedly, with `g_copied` carrying over what
 * is done. That set has no lock, so calls must not overlap; RunInTerminal makes its last one after
 * pc.Stop().
 */
#include "demo_records.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Records are told apart by file name alone, so one that changes after its copy is not copied
// again.
std::set<std::string> g_copied;  // names of the records already copied

std::string KxlogCommand() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path kxlog = self.parent_path() / "kxlog";
    if (fs::exists(kxlog, error)) {
      fs::path shown = fs::relative(kxlog, fs::current_path(), error);
      if (error || shown.empty()) return kxlog.string();
      if (!shown.has_parent_path()) shown = fs::path(".") / shown;  // not looked up in PATH
      return shown.string();
    }
  }
  return "kxlog";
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
    const fs::path copy = fs::path(folder) / name;
    // A failed copy is not entered in `g_copied`, so the next call tries it again.
    if (!fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, error)) continue;
    g_copied.insert(name);
    copies.push_back(copy.string());
  }
  return copies;
}

std::string RecordHint(const std::string& record) {
  return "Failure record: " + record + "   read it with: " + KxlogCommand() + " " + record;
}
