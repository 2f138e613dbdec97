/*
 * Keeps the stick and Vinculum choices of the command line in file-wide strings and turns them
 * into a mapped drive and planned faults. ParseVinculumOption fills the strings; MapDemoStick and
 * AddDemoVinculum only read them, so the arguments have to be parsed before either is called.
 * Without an argument neither adds a fault.
 */
#include "tools/demo/demo_vinculum.h"

#include <filesystem>

#include "devices/desk/vinculum_service.h"

namespace {

std::string g_stick = "ok";
std::string g_stick_folder;
std::string g_vinculum = "ok";

bool OneOf(const std::string& value, std::initializer_list<const char*> choices) {
  for (const char* c : choices)
    if (value == c) return true;
  return false;
}

}  // namespace

// The text after "=" is stored first and then checked: "--stick=full" leaves "full" in g_stick and
// gives true. "--stick=" cannot match "--stick-folder=", so the order of the tests does not
// matter.
bool ParseVinculumOption(const std::string& arg) {
  if (arg.rfind("--stick=", 0) == 0) {
    g_stick = arg.substr(8);
    return OneOf(g_stick, {"ok", "protected", "full", "cut", "none"});
  }
  if (arg.rfind("--stick-folder=", 0) == 0) {
    g_stick_folder = arg.substr(15);
    return !g_stick_folder.empty();
  }
  if (arg.rfind("--vinculum=", 0) == 0) {
    g_vinculum = arg.substr(11);
    return OneOf(g_vinculum, {"ok", "retry", "refuse", "forget", "silent", "drop", "late"});
  }
  return false;
}

std::string MapDemoStick(kxp::Pc& pc) {
  // Returns before a folder is made or the drive is mapped.
  if (g_stick == "none") return "No USB stick in the PC (drive E: missing).";
  std::string folder = g_stick_folder;
  if (folder.empty()) folder = "/tmp/kxdemo-stick";
  std::filesystem::create_directories(folder);
  // A relative link target is resolved from the link's own directory, here the PC's root, so a
  // folder given relative to the working directory must be made absolute first.
  folder = std::filesystem::absolute(folder).string();
  // Drive E: is the PC's folder <root>/E; here it leads to the chosen one.
  std::filesystem::create_directory_symlink(folder, pc.Root() + "/E");
  kxp::DriveOptions options;
  if (g_stick == "protected") options.write_protected = true;
  if (g_stick == "full") options.free_bytes = 4096;
  if (g_stick == "cut") options.write_limit = 32768;
  pc.MapDrive(kDemoStickLetter, options);
  std::string line = "USB stick: drive E: is the folder " + folder;
  if (g_stick != "ok") line += " (" + g_stick + ")";
  return line;
}

void AddDemoVinculum(kxdev::DeskFirmware& desk) {
  using kxdev::VinculumFault;
  using kxdev::VinculumPlan;
  using kxdev::VinculumStage;
  // The service is registered for every choice; "ok" just adds no plan to it.
  auto vinculum = kxdev::AddVinculumService(desk, kxdev::QuickVinculumTiming());
  if (g_vinculum == "retry")
    vinculum->AddPlan(VinculumPlan{VinculumStage::kProgram, 0x0400, VinculumFault::kRefuse, 4, 0});
  if (g_vinculum == "refuse")
    vinculum->AddPlan(VinculumPlan{VinculumStage::kVerify, 0x2000, VinculumFault::kRefuse, 5, 0});
  if (g_vinculum == "forget")
    vinculum->AddPlan(VinculumPlan{VinculumStage::kProgram, 0x3000, VinculumFault::kForget, 1, 0});
  if (g_vinculum == "silent")
    vinculum->AddPlan(VinculumPlan{VinculumStage::kProgram, 0x1000, VinculumFault::kSilent, 1, 0});
  if (g_vinculum == "late") {
    // The late acknowledgement must not stand in for a later request: the
    // update ends in "...ERROR..." at the unacknowledged verification.
    vinculum->AddPlan(
        VinculumPlan{VinculumStage::kProgram, 0x1000, VinculumFault::kLate, 1, 2'300'000});
    vinculum->AddPlan(VinculumPlan{VinculumStage::kVerify, 0x5000, VinculumFault::kDrop, 5, 0});
  }
  // This fault is planned on the desk itself, not on the Vinculum service. Address 0x1000 is
  // kilobyte 4, so the step is 1 + 4 = 5.
  if (g_vinculum == "drop") {
    // The desk's answers: begin is step 0, program kilobyte k step 1 + k.
    desk.AddPlan(kxdev::Plan{1 + 0x1000 / 1024, kxdev::Fault::kDropLink, 0, {}});
  }
}
