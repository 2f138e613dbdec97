// Every command that ends on its failure path leaves the traffic log, as it
// stands, in the program's folder; no successful command does. kxlog reads
// each record: a success reads cleanly, each failure shows the anomaly that
// caused it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "devices/desk/boot_program.h"
#include "devices/desk/vinculum_service.h"
#include "kxlog/log_reader.h"
#include "resources/version.h"
#include "shell/failure_record.h"
#include "tests/kxlink/live_fixture.h"
#include "tests/records/records_support.h"
#include "tests/kxlink/vexpod_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxdev::Fault;
using kxdev::Plan;

// Drives the updater's console, boot, cable, stick, bus and live-test commands against simulated
// devices, then checks the two things a run leaves behind: the files in the program's folder and
// the traffic log. The fixtures attach a device and run the command; a fault has to be planned
// before the command starts, because it strikes at a given step. The log then goes through Read,
// which yields a transcript, a summary and an anomaly count, and Anomalies cuts the summary down
// to its messages. Tests look at the screen text before the records, so a command that ended
// differently is reported as such.
constexpr char kFolder[] = "C:\\ProgramData\\Kxsfupdt";
constexpr char kPushEnter[] = "Push [ENTER] on PC-Keyboard to continue";
// Every record opens with the program and its version.
constexpr char kRecordFirstLine[] = "Kxsfupdt " KX_UPDATER_VERSION_TEXT "\r\n";

using kxtest::ReadText;

// The records in the program's folder, oldest first.
std::vector<fs::path> Records(kxp::Pc& pc) {
  std::vector<fs::path> found;
  const fs::path folder = pc.HostPathOf(kFolder);
  // Before any failure the folder may not exist, and iterating over a missing directory would
  // throw. An empty list lets the tests ask for no records either way.
  if (!fs::is_directory(folder)) return found;
  // The service history beside them is no record.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "history.csv") found.push_back(entry.path());
  // The directory iterator promises no order. Names start with a zero-padded date and time, so
  // sorting by name sorts by age: 2001-01-01_00-00-09 comes before 2001-01-01_00-00-10.
  std::sort(found.begin(), found.end());
  return found;
}

// Hands the log over by pointer and length, so the reader gets all of it even if it should hold a
// zero byte.
LogReading Read(const std::string& text) {
  LogReading reading;
  ReadTrafficLog(text.data(), text.size(), &reading);
  return reading;
}

// The anomaly lines of the summary, without their times.
std::vector<std::string> Anomalies(const LogReading& reading) {
  std::vector<std::string> found;
  std::istringstream lines(reading.summary);
  std::string line;
  while (std::getline(lines, line)) {
    // Anomaly lines are indented by two spaces; the lines for command, outcome and anomaly count
    // start in the first column and are passed over here.
    if (line.rfind("  ", 0) != 0) continue;
    const size_t ms = line.find(" ms  ");
    // The separator is five characters long, so the message starts at ms + 5. In a line shaped
    // like "  12.345 ms  bad checksum" it is found at 8 and the message is taken from 13. A wait
    // inside the message, such as "(wait 10200.000 ms)", does not match, since a bracket follows
    // its unit.
    if (ms != std::string::npos) found.push_back(line.substr(ms + 5));
  }
  return found;
}

// The one record there is: named for the command, the first line, then a
// copy of the log.
void ExpectOneRecord(kxp::Pc& pc, const std::string& command, const std::string& log) {
  const std::vector<fs::path> records = Records(pc);
  // Guards records[0] below. ASSERT leaves only this helper, so the calling test still runs its
  // next statement after a failure here.
  ASSERT_EQ(records.size(), 1u);
  const std::string name = records[0].filename().string();
  // The whole name must match, for example 2027-01-03_09-05-07_update-console.log. The command
  // goes into the pattern unescaped, so it may hold only characters that stand for themselves
  // there, as letters and hyphens do.
  const std::regex shape("20[0-9]{2}-[01][0-9]-[0-3][0-9]_[0-2][0-9]-[0-5][0-9]-[0-5][0-9]_" +
                         command + "\\.log");
  EXPECT_TRUE(std::regex_match(name, shape)) << name;
  // ReadText opens the file in binary mode, so this compares byte for byte, including the CR LF
  // that ends the first line.
  EXPECT_EQ(ReadText(records[0]), kRecordFirstLine + log);
}

// Base of the tests that work from the program's console; the boot and cable fixtures build on it.
class ConsoleRecordTest : public kxtest::UpdateConsoleTest {
 protected:
  // Returns the desk so that a test can still add a fault plan to it between attaching it and
  // starting the update.
  std::shared_ptr<kxdev::DeskFirmware> AttachDesk() {
    auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                      kxtest::FastDesk());
    Attach(desk, kxtest::kDeskVendor, 0x0003);
    return desk;
  }
  // The prompt appears after a failed update as well as after a good one, so reaching it proves
  // nothing about the outcome. Callers have to check the screen for "ZANTIKO Updated" or
  // "...ERROR...".
  void RunConsoleUpdate() {
    StartProgram();
    RunUpdate();
    ASSERT_TRUE(RunUntilText(kPushEnter));
  }
};

TEST_F(ConsoleRecordTest, SuccessfulUpdateLeavesNoRecordAndReadsCleanly) {
  AttachDesk();
  RunConsoleUpdate();
  ASSERT_TRUE(Showed("ZANTIKO Updated"));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  // The verdict is 0 for this clean log and 1 in the tests whose command fails.
  EXPECT_EQ(LogVerdict(reading), 0);
  // The summary is compared whole, so an extra line or a changed word fails here. Most other tests
  // only search it for a part.
  EXPECT_EQ(reading.summary,
            "command: Update Console (User Update)\noutcome: ends with update end "
            "answered\nanomalies: none\n");
}

// The first lines of a whole update's transcript, line by line: the wake-up
// begin and the handshake's begin 200 ms later, each acknowledged, then the
// first erase. The wake-up begin is named as such: its silence would be no
// fault.
TEST_F(ConsoleRecordTest, TranscriptOfTheUpdateNamesEachFrame) {
  AttachDesk();
  RunConsoleUpdate();
  const LogReading reading = Read(Log());
  std::istringstream lines(reading.transcript);
  std::vector<std::string> first;
  std::string line;
  while (first.size() < 7 && std::getline(lines, line)) first.push_back(line);
  // Seven lines are the heading and three pairs of request and acknowledgement. The loop above
  // also stops when the transcript runs out, so this check guards the fixed indices below.
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0], "== User Update ==");
  // Group 1 is the time on the log's clock, group 2 the gap since the transfer before, group 3 the
  // description of the frame.
  const std::regex sent(" +([0-9]+\\.[0-9]{3}) ms +\\+([0-9]+\\.[0-9]{3})  sent  (.*)");
  const std::regex recv(" +([0-9]+\\.[0-9]{3}) ms +\\+([0-9]+\\.[0-9]{3})  recv  (.*)");
  // The match holds iterators into the string it was made from, so the lines in first must not
  // change while m is being read.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(first[1], m, sent)) << first[1];
  EXPECT_EQ(m[1], "0.000");
  EXPECT_EQ(m[3], "update wake-up begin");
  ASSERT_TRUE(std::regex_match(first[2], m, recv)) << first[2];
  EXPECT_EQ(m[1], m[2]);  // the gap to the first transfer is its time
  EXPECT_TRUE(std::regex_match(m[3].str(), std::regex("console acknowledgement to update wake-up "
                                                      "begin after [0-9]+\\.[0-9]{3} ms")))
      << m[3];
  ASSERT_TRUE(std::regex_match(first[3], m, sent)) << first[3];
  EXPECT_EQ(m[3], "update begin");
  // Only a lower bound: the time of the wake-up's acknowledgement adds to the 200 ms, by an amount
  // the test does not fix.
  EXPECT_GE(std::stod(m[1]), 200.0);  // the handshake's pause
  ASSERT_TRUE(std::regex_match(first[4], m, recv)) << first[4];
  ASSERT_TRUE(std::regex_match(first[5], m, sent)) << first[5];
  EXPECT_EQ(m[3], "update erase block 0");
  ASSERT_TRUE(std::regex_match(first[6], m, recv)) << first[6];
  // Compares the start of the text only, because the measured delay follows "after".
  EXPECT_TRUE(m[3].str().rfind("console acknowledgement to update erase block 0 after", 0) == 0);
  // Every non-blank kilobyte is named by its address.
  EXPECT_NE(reading.transcript.find("sent  update program address 00000400\n"), std::string::npos);
}

// One planned fault and the messages expected from it. The messages are compared as a list, so
// their order counts: the program's failure comes before the unanswered request, which is settled
// only where the log ends.
struct ConsoleFailure {
  const char* name;
  Plan plan;
  std::vector<std::string> anomalies;
};

// Without this googletest would print a failing parameter as raw bytes. It has to stand in the
// namespace of the struct to be found.
void PrintTo(const ConsoleFailure& c, std::ostream* os) {
  *os << c.name;
}

class ConsoleFailureRecordTest : public ConsoleRecordTest,
                                 public ::testing::WithParamInterface<ConsoleFailure> {};

// Step 0 is the wake-up begin, 1 to 4 the handshake's tries, 2 the first
// erase after an answered first try.
TEST_P(ConsoleFailureRecordTest, ErrorLeavesTheLogWithTheUnansweredRequest) {
  auto desk = AttachDesk();
  // The plan must be in place before the update starts, as the erase follows soon after the
  // handshake.
  desk->AddPlan(GetParam().plan);
  RunConsoleUpdate();
  ASSERT_TRUE(Showed("...ERROR..."));
  ExpectOneRecord(pc, "update-console", Log());
  // Parses the stored file instead of Log(), which also shows that the reader copes with the
  // program and version line put in front of the log.
  const LogReading reading = Read(ReadText(Records(pc)[0]));
  EXPECT_EQ(Anomalies(reading), GetParam().anomalies) << reading.transcript;
  EXPECT_EQ(LogVerdict(reading), 1);
}

// All three cases end with the same unanswered erase: a wrong or damaged reply is reported, but
// does not count as the answer. The bytes 80 7f 05 fc add up to 200h, with a low byte of zero, and
// are reported as no acknowledgement; 80 7f 04 fe add up to 201h and are reported as a bad
// checksum.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleFailureRecordTest,
    ::testing::Values(
        ConsoleFailure{
            "EraseSilent",
            Plan{2, Fault::kSilent, 0, {}},
            {"the program ended the command as failed",
             "no answer to update erase block 0 before the log ends (wait 10200.000 ms)"}},
        ConsoleFailure{
            "EraseAnsweredWrong",
            Plan{2, Fault::kWrongBytes, 0, {0x80, 0x7F, 0x05, 0xFC}},
            {"not an acknowledgement: 80 7f 05 fc", "the program ended the command as failed",
             "no answer to update erase block 0 before the log ends (wait 10200.000 "
             "ms)"}},
        ConsoleFailure{"EraseAckWithABadChecksum",
                       Plan{2, Fault::kWrongBytes, 0, {0x80, 0x7F, 0x04, 0xFE}},
                       {"bad checksum in a received frame of command 7f",
                        "the program ended the command as failed",
                        "no answer to update erase block 0 before the log ends (wait 10200.000 "
                        "ms)"}}),
    [](const auto& info) { return std::string(info.param.name); });

class BootRecordTest : public ConsoleRecordTest {
 protected:
  // Takes the update up to the moment the operator has switched the desk on with its jumper set. A
  // null plan means a boot program without faults. It returns while the update is still running,
  // so each caller waits for the ending it expects.
  std::shared_ptr<kxdev::BootProgram> RunBoot(kxdev::BootConfig config, const Plan* plan) {
    auto boot = std::make_shared<kxdev::BootProgram>(std::make_shared<kxdev::FlashMemory>(), config,
                                                     kxtest::FastBoot());
    if (plan != nullptr) boot->AddPlan(*plan);
    // UINT64_MAX as the time keeps the boot device unplugged; it appears only through
    // PlugUsbDevice below.
    const std::string path = Attach(boot, kxtest::kBootVendor, kxtest::kBootProduct, UINT64_MAX);
    StartProgram();
    RunUpdate();
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(RunUntilText("Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."));
    // The device is plugged in before ENTER is pressed, so it is there when the program goes on to
    // look for it.
    kxp::PlugUsbDevice(path, pc.Now());
    EXPECT_TRUE(pc.PressKey(VK_RETURN));
    return boot;
  }
};

TEST_F(BootRecordTest, DiagnosticLeavesTheLogWithTheRefusal) {
  const Plan silent{kxdev::kBootErase, Fault::kSilent, 0, {}};
  RunBoot(kxdev::BootConfig(), &silent);
  ASSERT_TRUE(RunUntilText(kPushEnter, 1000));
  ASSERT_TRUE(Showed("Erasing error"));
  ExpectOneRecord(pc, "update-console", Log());
  const LogReading reading = Read(Log());
  // The request is named with the state it belongs to, and its wait is 60200 ms where the console
  // update's erase has 10200 ms.
  EXPECT_EQ(Anomalies(reading),
            (std::vector<std::string>{
                "the program ended the command as failed",
                "no answer to erase (programming/erasing state) before the log ends (wait "
                "60200.000 ms)"}))
      << reading.transcript;
  EXPECT_EQ(LogVerdict(reading), 1);
  // The heading reads Boot Update although the record is filed under update-console: the file name
  // follows the menu command, the summary the kind of update that ran.
  EXPECT_NE(reading.summary.find(
                "command: Update Console (Boot Update)\noutcome: ends with no answer to erase"),
            std::string::npos)
      << reading.summary;
}

TEST_F(BootRecordTest, SuccessfulBootUpdateLeavesNoRecordAndReadsCleanly) {
  RunBoot(kxdev::BootConfig(), nullptr);
  // A good boot update stops at a prompt of its own first. Without the ENTER below, the closing
  // prompt would not come.
  ASSERT_TRUE(RunUntilText("[ENTER] to continue...", 1000));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  EXPECT_EQ(LogVerdict(reading), 0);
  EXPECT_NE(reading.summary.find("outcome: ends with end of programming answered"),
            std::string::npos)
      << reading.summary;
  // Shows that the reader decodes what an answer holds, here the unit size, and not just its kind.
  EXPECT_NE(reading.transcript.find("programming unit 128 bytes to programming unit inquiry"),
            std::string::npos);
}

// The fatal error box: the record is made before the box shows.
TEST_F(BootRecordTest, FatalErrorLeavesItsRecordBeforeTheBox) {
  kxdev::BootConfig config;
  // This device code is the only departure from the default configuration, which updates without
  // trouble in the test above.
  config.device_codes = {"4C02"};
  RunBoot(config, nullptr);
  // Also stops when the program ends, so a run that closes without a box fails at the next line
  // instead of waiting on.
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value() || pc.Ended(); }));
  ASSERT_TRUE(pc.OpenMessageBox().has_value());
  // Checked while the box is still open. After the answer, the check could no longer tell whether
  // the record was made before the box or after it.
  ExpectOneRecord(pc, "update-console", Log());
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
}

class VinculumRecordTest : public ConsoleRecordTest {
 protected:
  // The service sits on an attached desk, so the desk comes first. The service is returned, as the
  // cable tests plan their faults there and not on the desk.
  std::shared_ptr<kxdev::VinculumService> AttachVinculum() {
    auto desk = AttachDesk();
    return kxdev::AddVinculumService(*desk, kxdev::InstantVinculumTiming());
  }
  // Ends at the closing prompt for success and failure alike; the caller checks the screen for the
  // outcome.
  void RunCable() {
    StartProgram();
    ASSERT_TRUE(pc.PickMenu(103));
    ASSERT_TRUE(RunUntilText(kPushEnter));
  }
};

// A kilobyte dropped once is sent again and the update goes on: no record,
// and the transcript shows the one unanswered send (resent within the log's
// tolerance of its wait, so the resend is what marks it).
TEST_F(VinculumRecordTest, ResendShowsTheUnansweredKilobyteButLeavesNoRecord) {
  auto vinculum = AttachVinculum();
  // Address 0x1000 is the kilobyte the transcript calls 00001000. The 1 limits the fault to one
  // drop, so the second send gets through.
  vinculum->AddPlan(kxdev::VinculumPlan{kxdev::VinculumStage::kProgram, 0x1000,
                                        kxdev::VinculumFault::kDrop, 1, 0});
  RunCable();
  ASSERT_TRUE(Showed("Vinculum Updated"));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  // The log has an anomaly and still no record was left: the command's outcome decides about the
  // record, not what the reader finds in the log.
  EXPECT_EQ(Anomalies(reading),
            std::vector<std::string>{
                "no answer to Vinculum program kilobyte 00001000 before the next request (wait "
                "2000.000 ms)"});
  EXPECT_NE(reading.summary.find("outcome: ends with Vinculum end answered"), std::string::npos);
}

TEST_F(VinculumRecordTest, FailedCableUpdateLeavesItsRecord) {
  auto vinculum = AttachVinculum();
  // The same single drop that a program kilobyte survives is enough to fail the command when it
  // hits the begin.
  vinculum->AddPlan(
      kxdev::VinculumPlan{kxdev::VinculumStage::kBegin, 0, kxdev::VinculumFault::kDrop, 1, 0});
  RunCable();
  ASSERT_TRUE(Showed("...ERROR..."));
  ExpectOneRecord(pc, "vinculum-cable", Log());
  EXPECT_EQ(Anomalies(Read(Log())),
            (std::vector<std::string>{
                "the program ended the command as failed",
                "no answer to Vinculum begin before the log ends (wait 1000.000 ms)"}));
}

// Nothing went over the cable: the record holds only the failure's step
// line.
TEST_F(ConsoleRecordTest, StickErrorLeavesAnEmptyRecord) {
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(102));
  ASSERT_TRUE(RunUntilText("  [->] no USB-Stick"));
  ASSERT_TRUE(pc.PressKey('E'));  // no drive E:
  ASSERT_TRUE(RunUntilText(kPushEnter));
  ASSERT_TRUE(Showed("Error USB-Stick.  Try again"));
  // The text is written out here instead of taken from Log(), so this test fixes the wording
  // itself; comparing with Log() only shows that record and log agree.
  ExpectOneRecord(pc, "vinculum-stick",
                  "USB stick: no drive (Windows error 3)\nFailure: Error USB-Stick.  Try "
                  "again\n-----Failed-----\n");
}

// With no desk attached, the cable command ends at the same closing prompt as a failed one. Only
// the screen text and the missing record tell the two apart.
TEST_F(ConsoleRecordTest, DeskNotFoundIsNoFailurePath) {
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(103));
  ASSERT_TRUE(RunUntilText(kPushEnter));
  ASSERT_TRUE(Showed("ZANTIKO not found"));
  EXPECT_TRUE(Records(pc).empty());
}

// Tests of commands that reach their device over the bus, through the bridge.
class PeripheralRecordTest : public kxtest::KxLinkTest {};

TEST_F(PeripheralRecordTest, SuccessfulRemoteUpdateReadsCleanlyAndLeavesNoRecord) {
  // The 3 is the address on the bus that returns in the texts below, as in "update begin to 3".
  AddPeripheral(3, 0);
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("...OK..."));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  EXPECT_EQ(reading.summary,
            "command: Update Remote (Remote Update)\noutcome: ends with update end to 3 answered\n"
            "anomalies: none\n");
  // The bridge frames and the packets inside them.
  for (const char* part :
       {"sent  bridge bit rate 250000\n", "sent  bridge transmit 3 bytes: discovery request\n",
        "bus data (6 bytes) to bridge listen (at most 255 bytes, 32.000 ms) after",
        ": discovery answer: Remote at 3\n", "sent  bridge transmit 4 bytes: update begin to 3\n",
        ": ACK from 3\n", "sent  bridge end\n"})
    EXPECT_NE(reading.transcript.find(part), std::string::npos) << part;
}

TEST_F(PeripheralRecordTest, SilentEraseLeavesTheRecordWithTheUnansweredPacket) {
  auto peripheral = AddPeripheral(3, 0);
  // Step 2 is the first erase here too, as the expected anomaly shows.
  peripheral->AddPlan(Plan{2, Fault::kSilent, 0, {}});
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("...ERROR..."));
  ExpectOneRecord(pc, "update-remote", Log());
  // Over the bus the message names the address and gives no wait, unlike the console's.
  EXPECT_EQ(Anomalies(Read(Log())),
            (std::vector<std::string>{"the program ended the command as failed",
                                      "no answer on the bus to update erase block 0 to 3"}));
}

// Nothing on the bus: the operator takes the service update, whose boot
// program never answers the bit-rate adjustment.
TEST_F(PeripheralRecordTest, BootDiagnosticLeavesTheRecordWithTheUnansweredBytes) {
  // No peripheral is added, which is what makes the program offer the service update in the next
  // question.
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote TECHNICAL SERVICE update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("It has not been received 0x00 after having sent 40 0x00"));
  ExpectOneRecord(pc, "update-remote", Log());
  EXPECT_EQ(Anomalies(Read(Log())),
            (std::vector<std::string>{"the program ended the command as failed",
                                      "no answer on the bus to boot command bit-rate adjustment"}));
}

TEST_F(PeripheralRecordTest, SuccessfulServiceUpdateReadsCleanly) {
  AddBootPeripheral();
  PickCommand(kxtest::kUpdateRemote);
  Answer("Remote TECHNICAL SERVICE update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("Remote Updated"));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  // Not even the discovery, which no peripheral in boot mode answers.
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  EXPECT_EQ(LogVerdict(reading), 0);
  // Fixes the name, the count and the raw byte together, so a byte put down to the wrong meaning
  // fails here.
  EXPECT_NE(reading.transcript.find("boot bytes heard boot program ready (1): e6"),
            std::string::npos);
}

class VexpodRecordTest : public kxtest::VexpodFixture {
 protected:
  // Picks the command from the service menu and runs it to its end; whether a Vexpod answers
  // depends on what the test added before.
  void RunUpdate() {
    PickServiceCommand(kxtest::kUpdateVexpod);
    RunToEnd();
  }
};

TEST_F(VexpodRecordTest, SuccessfulUpdateReadsCleanlyAndLeavesNoRecord) {
  AddVexpod(kxdev::VexpodStart::kBootMode);
  RunUpdate();
  ASSERT_TRUE(Showed("Vexpod Updated"));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
}

// No Vexpod is added, so the first boot command already goes unanswered. The anomalies are the
// same as for a peripheral that is not there.
TEST_F(VexpodRecordTest, NoVexpodLeavesTheRecordOfItsError) {
  RunUpdate();
  ASSERT_TRUE(Showed("...ERROR It has not been received 0x00 after having sent 40 0x00..."));
  ExpectOneRecord(pc, "update-vexpod", Log());
  EXPECT_EQ(Anomalies(Read(Log())),
            (std::vector<std::string>{"the program ended the command as failed",
                                      "no answer on the bus to boot command bit-rate adjustment"}));
}

// A Receiver in boot mode: silent at discovery, then updated through its
// boot program. kxlog's verdict is the command's: clean.
TEST_F(PeripheralRecordTest, ReceiverBootModeUpdateReadsCleanly) {
  AddBootPeripheral();
  PickCommand(kxtest::kUpdateReceiver);
  Answer("Receiver TECHNICAL SERVICE update? [ENTER] yes, [->] no", VK_RETURN);
  RunToEnd();
  ASSERT_TRUE(Showed("Receiver Updated"));
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(LogVerdict(reading), 0) << reading.transcript;
  EXPECT_NE(reading.transcript.find("to bridge listen (at most 1 bytes"), std::string::npos);
}

// The 500th byte of the boot record echoed wrong: the record shows the
// wrong echo and the failure.
TEST_F(VexpodRecordTest, WrongEchoIsMarked) {
  auto vexpod = AddVexpod(kxdev::VexpodStart::kBootMode);
  // The position counts from zero, so 499 is the 500th byte.
  vexpod->AddFault({kxdev::VexpodStep::kRecordEcho, 499, kxdev::VexpodMisbehaviour::kWrongByte});
  RunUpdate();
  ASSERT_TRUE(Showed("...ERROR BOOT DATA..."));
  ExpectOneRecord(pc, "update-vexpod", Log());
  const LogReading reading = Read(Log());
  EXPECT_EQ(LogVerdict(reading), 1);
  const std::vector<std::string> anomalies = Anomalies(reading);
  // Exactly two: the echo did arrive, so no unanswered request is added to the list. The check
  // also guards the indices below.
  ASSERT_EQ(anomalies.size(), 2u) << reading.transcript;
  // Only the start is compared, because the details of the byte follow it.
  EXPECT_EQ(anomalies[0].rfind("wrong echo to byte ", 0), 0u) << anomalies[0];
  EXPECT_EQ(anomalies[1], "the program ended the command as failed");
}

class LiveRecordTest : public kxtest::LiveTest {};

TEST_F(LiveRecordTest, RemoteTestReadsCleanlyAndLeavesNoRecord) {
  AddScripted(3, kxdev::kRemoteType, kxdev::TestScript{});
  Begin(kxtest::kTestRemote);
  // The exit prompt shows that the test is running. Traffic then flows for a while before ENTER
  // ends it, so the log has frames to read.
  WaitForExitPrompt();
  RunFor(500'000);
  EndWithEnter();
  // A live test that the operator ends with ENTER counts as a success.
  EXPECT_TRUE(Records(pc).empty());
  const LogReading reading = Read(Log());
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  EXPECT_NE(
      reading.transcript.find("sent  bridge transmit 4 bytes: test traffic (function 6) to 3"),
      std::string::npos)
      << reading.transcript;
}

// Fifty records from earlier failures: the next failure removes the oldest.
TEST_F(ConsoleRecordTest, FailureBeyondFiftyRemovesTheOldest) {
  const fs::path folder = pc.HostPathOf(kFolder);
  // The program has not run yet, so the test has to make the folder before it can fill it.
  fs::create_directories(folder);
  std::vector<std::string> old;
  for (int i = 0; i < kFailureRecordsKept; ++i) {
    char name[64];
    // The two-digit seconds run from 00 to 49 and keep the names in order of age, with old[0] the
    // oldest. The year 2001 places them all before the record this run makes.
    std::snprintf(name, sizeof name, "2001-01-01_00-00-%02d_update-console.log", i);
    old.push_back(name);
    std::ofstream(folder / name) << "old\n";
  }
  auto desk = AttachDesk();
  desk->AddPlan(Plan{2, Fault::kSilent, 0, {}});
  RunConsoleUpdate();
  ASSERT_TRUE(Showed("...ERROR..."));
  const std::vector<fs::path> records = Records(pc);
  // Fifty old records and one new one, less the one removed. The literal 50 pins the limit: a
  // change of kFailureRecordsKept has to be made here as well.
  ASSERT_EQ(records.size(), 50u);
  EXPECT_FALSE(fs::exists(folder / old[0]));
  // Starts at 1, since old[0] is the one that had to go; the others must all survive.
  for (size_t i = 1; i < old.size(); ++i) EXPECT_TRUE(fs::exists(folder / old[i])) << old[i];
  // The newest name sorts last, so back() is the record of this failure.
  EXPECT_EQ(ReadText(records.back()), kRecordFirstLine + Log());
}

}  // namespace
