// Update Console through the desk processor's boot program: the desk is not
// found, the operator sets the BOOT jumper and presses ENTER, and the boot
// device (0x045B/0x0025) is programmed row by row.
#include <string>
#include <optional>
#include <regex>
#include <thread>

#include "console/boot_update.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/support/program.h"
#include "tests/console_update/update_fixture.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace {

using kxdev::BootConfig;
using kxdev::BootFault;
using kxdev::BootProgram;
using kxdev::Fault;
using kxdev::Plan;
using kxtest::ExpectedFlash;
using kxtest::kBootProduct;
using kxtest::kBootVendor;

const std::vector<int> kDefaultLanguages = {1, 0, 2, 3};
const char kBootPrompt[] = "Switch off, put BOOT-Jumper, switch on, [ENTER] continue...";

class BootUpdateTest : public kxtest::UpdateConsoleTest {
 protected:
  // The boot device, plugged in when the operator has set the jumper.
  std::shared_ptr<BootProgram> MakeBoot(BootConfig config = BootConfig(),
                                        kxdev::BootTiming timing = kxtest::FastBoot()) {
    auto boot =
        std::make_shared<BootProgram>(std::make_shared<kxdev::FlashMemory>(), config, timing);
    boot->Flash()->Load(kxtest::OldFirmware());
    path_ = Attach(boot, kBootVendor, kBootProduct, UINT64_MAX);
    return boot;
  }
  // Update Console up to the BOOT prompt; then the jumper, the device and
  // ENTER.
  void RunToBootDevice(const std::string& command_line = "") {
    StartProgram(command_line);
    RunUpdate();
    ASSERT_TRUE(RunUntilText(kBootPrompt));
    kxp::PlugUsbDevice(path_, pc.Now());
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
  }
  std::string path_;
};

// BootUpdateConsole on its own, on the program's thread of a PC with the boot
// device attached and the link open, as Update Console calls it; the
// operator answers the final prompt. Cheaper than the whole command for the
// tables of single steps.
class BootDirectTest : public ::testing::Test {
 protected:
  void TearDown() override { pc.Stop(); }
  std::shared_ptr<BootProgram> Attach(BootConfig config = BootConfig()) {
    auto boot = std::make_shared<BootProgram>(std::make_shared<kxdev::FlashMemory>(), config,
                                              kxtest::FastBoot());
    boot->Flash()->Load(kxtest::OldFirmware());
    kxp::UsbAttachment attachment;
    attachment.vendor = kBootVendor;
    attachment.product = kBootProduct;
    kxp::AttachUsbDevice(attachment, boot);
    return boot;
  }
  // Runs the procedure over the image; false when it did not come back.
  bool Run(std::vector<uint8_t> image) {
    image_ = std::move(image);
    pc.Start([this]() -> int {
      g_main_window = nullptr;
      ClearScreen();
      CreateDirectoryA("TEMP", nullptr);
      StartLinkThread(ReceiveThread);
      UsbOpen(kBootVendor, kBootProduct);
      result_ = BootUpdateConsole("ZANTIKO", image_.data(), static_cast<uint32_t>(image_.size()));
      StopLinkThread();
      ClosePipes();
      return 0;
    });
    if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys || pc.Ended(); }))
      return false;
    if (!pc.Ended()) pc.PressKey(VK_RETURN);
    return kxtest::RunUntilEnded(pc);
  }
  // The terminal's lines, trailing blanks removed.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int r = 0; r < kTermRows; ++r) {
      std::string row = kxtest::BufferRow(r);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }
  kxp::Pc pc;
  bool result_ = false;
  std::vector<uint8_t> image_;
};

const std::vector<uint8_t>& DefaultImage() {
  static const std::vector<uint8_t> image = ExpectedFlash(kDefaultLanguages);
  return image;
}

// Step lines and transfers in the order of the protocol: every write the
// device received is logged as sent, every answer as received, and each row
// has its address line just before it.
void ExpectBootLog(const std::vector<std::string>& lines, const BootProgram& boot,
                   const std::vector<uint32_t>& rows) {
  const std::regex entry("Time:[0-9a-f]{8} (Mesa<-|->PC) Nbytes:([0-9]+) ((?:[0-9a-f]{2} )*)");
  std::vector<std::string> steps, sent;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) {
      steps.push_back(line);
      continue;
    }
    EXPECT_EQ(std::stoul(m[2]) * 3, m[3].length()) << line;
    if (m[1] == "Mesa<-") sent.push_back(m[3]);
  }
  std::vector<std::string> expected_steps = {
      "-----Boot Update-----",          "Supported device inquiry (0x20)",
      "Device selection (0x10)",        "Clock mode inquiry (0x21)",
      "Clock mode selection (0x11)",    "Bit-rate selection (0x3f)",
      "Programming unit inquiry (0x27)"};
  char text[80];
  for (uint32_t at : rows) {
    std::snprintf(text, sizeof text, "128-byte programming (0x50), direccion: 0x%08x", at);
    expected_steps.push_back(text);
  }
  expected_steps.push_back("128-byte programming (0x50), direccion: 0xffffffff");
  EXPECT_EQ(steps, expected_steps);
  const std::vector<kxdev::Reception> writes = boot.Received();
  ASSERT_EQ(sent.size(), writes.size());
  for (size_t i = 0; i < writes.size(); ++i)
    ASSERT_EQ(sent[i], kxtest::HexList(writes[i].bytes.data(), writes[i].bytes.size())) << i;
}

// Each diagnostic from a boot program that misbehaves in its own way; the
// procedure sends nothing after the failed step.
struct BootFailureCase {
  const char* name;
  std::optional<Plan> plan;
  std::optional<BootFault> fault;
  BootConfig config;
  const char* diagnostic;
  uint8_t last_command;  // first byte of the last write the device received
  bool erased;
};

void PrintTo(const BootFailureCase& c, std::ostream* os) {
  *os << c.name;
}

BootConfig WithUnit(uint16_t unit) {
  BootConfig c;
  c.programming_unit = unit;
  return c;
}
BootConfig WithoutDevices() {
  BootConfig c;
  c.device_codes.clear();
  return c;
}
BootConfig WithoutClockModes() {
  BootConfig c;
  c.clock_modes.clear();
  return c;
}

using kxdev::kBootBitRate;
using kxdev::kBootBitRateConfirm;
using kxdev::kBootClockInquiry;
using kxdev::kBootClockSelection;
using kxdev::kBootDeviceInquiry;
using kxdev::kBootDeviceSelection;
using kxdev::kBootErase;
using kxdev::kBootFirstRow;
using kxdev::kBootProgrammingSelection;
using kxdev::kBootStart;
using kxdev::kBootUnitInquiry;

Plan Silent(int step) {
  return Plan{step, Fault::kSilent, 0, {}};
}
Plan Wrong(int step, kxdev::Bytes bytes) {
  return Plan{step, Fault::kWrongBytes, 0, std::move(bytes)};
}
BootFault BadChecksum(int step) {
  return BootFault{step, BootFault::kBadChecksum, 0, 0};
}
BootFault ErrorPair(int step, uint8_t status) {
  return BootFault{step, BootFault::kErrorPair, status, 0};
}

const char kResponse20[] = "Response to command 0x20 different of 0x30";
const char kResponse21[] = "Response to command 0x21 different of 0x31";
const char kResponse27[] = "Response to command 0x27 different of 0x37";
const char kBitRateError[] = "New Bit-rate selection error";
const char kRowError[] = "nBytes programming error";

class BootFailureTest : public BootDirectTest,
                        public ::testing::WithParamInterface<BootFailureCase> {};

TEST_P(BootFailureTest, DiagnosticAndNothingMoreSent) {
  const BootFailureCase& c = GetParam();
  auto boot = Attach(c.config);
  // Step -1: the answer to the end record, after the image's last row.
  const int end_record =
      kxdev::kBootFirstRow +
      static_cast<int>(kxtest::NonBlankPieces(DefaultImage(), c.config.programming_unit).size());
  std::optional<Plan> plan = c.plan;
  if (plan && plan->step < 0) plan->step = end_record;
  if (plan) boot->AddPlan(*plan);
  if (c.fault) boot->AddFault(*c.fault);
  ASSERT_TRUE(Run(DefaultImage()));
  EXPECT_FALSE(result_);
  const std::vector<std::string> rows = Screen();
  // The diagnostic after a blank line, and nothing after it.
  const auto at = std::find(rows.begin(), rows.end(), c.diagnostic);
  ASSERT_NE(at, rows.end()) << c.diagnostic;
  EXPECT_EQ(*(at - 1), "");
  EXPECT_TRUE(std::all_of(at + 1, rows.end(), [](const std::string& r) { return r.empty(); }));
  const std::vector<kxdev::Reception> writes = boot->Received();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().bytes[0], c.last_command);
  EXPECT_EQ(boot->Erased(), c.erased);
  // A boot program that took the end record but whose answer never came has
  // finished; the PC cannot know and fails all the same.
  EXPECT_EQ(boot->Finished(), plan && plan->step == end_record);
  if (!c.erased) {
    EXPECT_EQ(boot->Flash()->Contents(), kxtest::OldFirmware());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootFailureTest,
    ::testing::Values(
        BootFailureCase{"StartSilent",
                        Silent(kBootStart),
                        {},
                        {},
                        "Response to 0x55 different of 0xe6",
                        0x55,
                        false},
        BootFailureCase{"StartWrongByte",
                        Wrong(kBootStart, {0x15}),
                        {},
                        {},
                        "Response to 0x55 different of 0xe6",
                        0x55,
                        false},
        BootFailureCase{"DeviceInquiryWrongCode",
                        Wrong(kBootDeviceInquiry, {0x31, 0x01, 0x00, 0xCE}),
                        {},
                        {},
                        kResponse20,
                        0x20,
                        false},
        BootFailureCase{"DeviceInquiryTooShort",
                        Wrong(kBootDeviceInquiry, {0x30, 0x00, 0xD0}),
                        {},
                        {},
                        kResponse20,
                        0x20,
                        false},
        BootFailureCase{"DeviceInquiryChecksum",
                        {},
                        BadChecksum(kBootDeviceInquiry),
                        {},
                        "Checksum error",
                        0x20,
                        false},
        // A size field that claims more than arrived: the answer is incomplete
        // and its checksum byte is never read from beyond what came.
        BootFailureCase{"DeviceInquirySizeBeyondAnswer",
                        Wrong(kBootDeviceInquiry, {0x30, 0xFF, 0x01, 0x08, '4', 'C', '0', '1'}),
                        {},
                        {},
                        "Checksum error",
                        0x20,
                        false},
        BootFailureCase{"NoDevices", {}, {}, WithoutDevices(), "Not devices", 0x20, false},
        BootFailureCase{"DeviceSelectionErrorPair",
                        {},
                        ErrorPair(kBootDeviceSelection, 0x21),
                        {},
                        "Device selection error",
                        0x10,
                        false},
        BootFailureCase{"ClockInquiryWrongCode",
                        Wrong(kBootClockInquiry, {0x30, 0x02, 0x01, 0x00, 0xCD}),
                        {},
                        {},
                        kResponse21,
                        0x21,
                        false},
        BootFailureCase{"ClockInquiryChecksum",
                        {},
                        BadChecksum(kBootClockInquiry),
                        {},
                        "Checksum error",
                        0x21,
                        false},
        BootFailureCase{
            "NoClockModes", {}, {}, WithoutClockModes(), "Not clock modes", 0x21, false},
        BootFailureCase{"ClockSelectionSilent",
                        Silent(kBootClockSelection),
                        {},
                        {},
                        "Clock mode selection error",
                        0x11,
                        false},
        BootFailureCase{
            "BitRateErrorPair", {}, ErrorPair(kBootBitRate, 0x24), {}, kBitRateError, 0x3F, false},
        BootFailureCase{"BitRateConfirmationSilent",
                        Silent(kBootBitRateConfirm),
                        {},
                        {},
                        kBitRateError,
                        0x06,
                        false},
        BootFailureCase{"UnitInquiryTooShort",
                        Wrong(kBootUnitInquiry, {0x37, 0x02, 0x00, 0x80}),
                        {},
                        {},
                        kResponse27,
                        0x27,
                        false},
        BootFailureCase{"UnitInquiryChecksum",
                        {},
                        BadChecksum(kBootUnitInquiry),
                        {},
                        "Checksum error",
                        0x27,
                        false},
        BootFailureCase{"UnitBelow128", {}, {}, WithUnit(127), "Program unit error", 0x27, false},
        BootFailureCase{"UnitAbove4090", {}, {}, WithUnit(4091), "Program unit error", 0x27, false},
        BootFailureCase{
            "EraseErrorPair", {}, ErrorPair(kBootErase, 0x51), {}, "Erasing error", 0x40, false},
        BootFailureCase{"ProgrammingSelectionSilent",
                        Silent(kBootProgrammingSelection),
                        {},
                        {},
                        "User MAT programming selection error",
                        0x43,
                        true},
        BootFailureCase{
            "RowErrorPair", {}, ErrorPair(kBootFirstRow + 3, 0x11), {}, kRowError, 0x50, true},
        BootFailureCase{"EndRecordUnanswered", Silent(-1), {}, {}, kRowError, 0x50, true},
        BootFailureCase{"RowLinkDrops",
                        Plan{kBootFirstRow + 10, Fault::kDropLink, 0, {}},
                        {},
                        {},
                        kRowError,
                        0x50,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that is not the desk's processor ends the program before
// anything is erased. The receive thread, blocked in its read, is stopped
// before the pipes are closed.
TEST_F(BootUpdateTest, WrongDeviceCodeEndsTheProgramBeforeErasing) {
  BootConfig config;
  config.device_codes = {"4C02"};
  auto boot = MakeBoot(config);
  RunToBootDevice();
  ASSERT_TRUE(pc.RunUntil([&] { return pc.OpenMessageBox().has_value() || pc.Ended(); }));
  ASSERT_TRUE(pc.OpenMessageBox().has_value());
  EXPECT_EQ(kxp::ClosesDuringBlockedRead(), 0);
  EXPECT_EQ(pc.OpenMessageBox()->caption, "Error");
  EXPECT_EQ(pc.OpenMessageBox()->text, "Not the correct Hardware for ZANTIKO");
  ASSERT_TRUE(pc.AnswerMessageBox(IDOK));
  ASSERT_TRUE(kxtest::RunUntilEnded(pc));
  EXPECT_EQ(pc.ExitCode(), 1);
  EXPECT_FALSE(boot->Erased());
  EXPECT_EQ(boot->Flash()->Contents(), kxtest::OldFirmware());
  EXPECT_EQ(boot->Received().back().bytes, kxdev::Bytes{0x20});
}

// A row waits unit x 30000 / 128 + 200000 us for its 06: an answer just
// inside counts, one just beyond fails the row.
struct RowWaitCase {
  uint16_t unit;
  uint64_t answer_at;  // after the row was sent
  bool accepted;
};

// "Unit128_AnswerAt229500us_Accepted"
std::string Name(const RowWaitCase& c) {
  return "Unit" + std::to_string(c.unit) + "_AnswerAt" + std::to_string(c.answer_at) + "us_" +
         (c.accepted ? "Accepted" : "Refused");
}

void PrintTo(const RowWaitCase& c, std::ostream* os) {
  *os << Name(c);
}

class RowWaitTest : public BootUpdateTest, public ::testing::WithParamInterface<RowWaitCase> {};

TEST_P(RowWaitTest, FirstRowAnswerAgainstItsWait) {
  const RowWaitCase& c = GetParam();
  kxdev::BootTiming timing = kxtest::FastBoot();
  auto boot = MakeBoot(WithUnit(c.unit), timing);
  const uint64_t work = timing.row_base + c.unit * timing.row_per_byte;
  boot->AddPlan(Plan{kBootFirstRow, Fault::kLate, c.answer_at - work, {}});
  boot->AddPlan(Silent(kBootFirstRow + 1));
  RunToBootDevice();
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  EXPECT_TRUE(Showed(kRowError));
  const std::vector<uint32_t> rows =
      kxtest::NonBlankPieces(ExpectedFlash(kDefaultLanguages), c.unit);
  EXPECT_EQ(boot->Rows(), std::vector<uint32_t>(rows.begin(), rows.begin() + (c.accepted ? 2 : 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowWaitTest,
    ::testing::Values(RowWaitCase{128, 229'500, true}, RowWaitCase{128, 230'100, false},
                      RowWaitCase{256, 259'500, true}, RowWaitCase{256, 260'100, false}),
    [](const ::testing::TestParamInfo<RowWaitCase>& info) { return Name(info.param); });

// The erase of the user MAT may take up to 60.2 s: an 06 just inside lets the
// update go on and program the image; one just beyond is the erase error,
// with nothing sent after the erase command.
struct EraseWaitCase {
  const char* name;
  uint64_t answer_at;  // after the erase command was sent
  bool accepted;
};

void PrintTo(const EraseWaitCase& c, std::ostream* os) {
  *os << "erase answer at " << c.answer_at << " us, " << (c.accepted ? "accepted" : "refused");
}

class EraseWaitTest : public BootDirectTest, public ::testing::WithParamInterface<EraseWaitCase> {};

TEST_P(EraseWaitTest, EraseAnswerAgainstItsWait) {
  const EraseWaitCase& c = GetParam();
  auto boot = Attach();
  boot->AddPlan(Plan{kBootErase, Fault::kLate, c.answer_at - kxtest::FastBoot().erase, {}});
  ASSERT_TRUE(Run(DefaultImage()));
  const std::vector<std::string> rows = Screen();
  const bool erase_error = std::find(rows.begin(), rows.end(), "Erasing error") != rows.end();
  EXPECT_EQ(result_, c.accepted);
  EXPECT_EQ(erase_error, !c.accepted);
  EXPECT_TRUE(boot->Erased());
  if (c.accepted) {
    EXPECT_TRUE(boot->Finished());
    EXPECT_EQ(kxtest::FirstDifference(boot->Flash()->Contents(), DefaultImage()), -1);
  } else {
    EXPECT_EQ(boot->Received().back().bytes, kxdev::Bytes{0x40});
    EXPECT_FALSE(boot->Finished());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EraseWaitTest,
                         ::testing::Values(EraseWaitCase{"JustInside", 60'199'500, true},
                                           EraseWaitCase{"JustOutside", 60'200'200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An image of nothing but 0xFF: no row, and still the end record.
TEST_F(BootDirectTest, BlankImageSendsOnlyTheEndRecord) {
  auto boot = Attach();
  ASSERT_TRUE(Run(std::vector<uint8_t>(8192, 0xFF)));
  EXPECT_TRUE(result_);
  EXPECT_TRUE(boot->Rows().empty());
  EXPECT_TRUE(boot->Finished());
  EXPECT_EQ(boot->Received().back().bytes, (kxdev::Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));
  EXPECT_EQ(boot->Flash()->Contents(), std::vector<uint8_t>(kxdev::FlashMemory::kSize, 0xFF));
}

// An image whose length the unit does not divide: the last row is completed
// with 0xFF, and the flash beyond the image stays erased.
TEST_F(BootDirectTest, LastRowBeyondTheImageIsCompletedWithErasedBytes) {
  auto boot = Attach(WithUnit(256));
  std::vector<uint8_t> image(1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  ASSERT_TRUE(Run(image));
  EXPECT_TRUE(result_);
  EXPECT_EQ(boot->Rows(), (std::vector<uint32_t>{0, 256, 512, 768}));
  std::vector<uint8_t> expected(kxdev::FlashMemory::kSize, 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_EQ(kxtest::FirstDifference(boot->Flash()->Contents(), expected), -1);
}

TEST_F(BootUpdateTest, ProgramsTheWorkBufferRowByRow) {
  const uint16_t unit = 128;
  BootConfig config;
  config.clock_modes = {0x02, 0x00};
  auto boot = MakeBoot(config, kxdev::BootTiming());
  RunToBootDevice();
  ASSERT_TRUE(RunUntilText("ZANTIKO Updated"));
  ASSERT_TRUE(RunUntilText("Switch off, remove BOOT-Jumper, press & hold [<-] key & switch on,"));
  ASSERT_TRUE(RunUntilText(" [ENTER] to continue..."));
  const std::vector<uint8_t> expected = ExpectedFlash(kDefaultLanguages);
  const std::vector<uint32_t> rows = kxtest::NonBlankPieces(expected, unit);

  EXPECT_EQ(kxtest::FirstDifference(boot->Flash()->Contents(), expected), -1);
  EXPECT_TRUE(boot->Flash()->UnerasedWrites().empty());
  EXPECT_EQ(boot->Violations(), std::vector<std::string>());
  EXPECT_TRUE(boot->Finished());
  EXPECT_EQ(boot->Rows(), rows);
  EXPECT_EQ(boot->BitRate(), 2500);
  EXPECT_EQ(boot->ClockMode(), 0x02);  // the first one listed
  // Programming has ended before the jumper prompt: the bar is full, nothing
  // is held any more.
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), rows.size() * unit, rows.size() * unit,
                                {TBPF_NORMAL});
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
  EXPECT_FALSE(pc.CloseBoxGrayed());
  EXPECT_EQ(pc.ShutdownBlockReason(), "");
  // Each row is one write: 50, address, one unit, checksum.
  for (const kxdev::Reception& r : boot->Received())
    if (r.bytes[0] == 0x50 && r.bytes[1] != 0xFF) {
      ASSERT_EQ(r.bytes.size(), 6u + unit);
    }
  EXPECT_EQ(boot->Received().back().bytes, (kxdev::Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));
  ExpectBootLog(LogLines(), *boot, rows);

  const std::vector<std::string> order = {
      "-----User Update-----", "Connecting to ZANTIKO...",
      "ZANTIKO not found",     kBootPrompt,
      "-----Boot Update-----", "Updating ZANTIKO...",
      "Deleting Flash...",     "Transfer of the programming software...",
      "Programming Flash...",  "ZANTIKO Updated"};
  std::vector<std::string> seen;
  for (const std::string& l : Lines())
    if (std::find(order.begin(), order.end(), l) != order.end()) seen.push_back(l);
  EXPECT_EQ(seen, order);

  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  ASSERT_TRUE(RunUntilText("Push [ENTER] on PC-Keyboard to continue"));
  EXPECT_EQ(boot->Connections(), 1);
}

// Other programming units: rows of the unit's length at multiples of it.
// 256, and the largest unit a 4096-byte row can carry.
class BootUnitTest : public BootDirectTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(BootUnitTest, ProgramsTheWorkBufferInRowsOfTheUnit) {
  const uint16_t unit = GetParam();
  auto boot = Attach(WithUnit(unit));
  ASSERT_TRUE(Run(DefaultImage()));
  EXPECT_TRUE(result_);
  EXPECT_EQ(kxtest::FirstDifference(boot->Flash()->Contents(), DefaultImage()), -1);
  EXPECT_EQ(boot->Violations(), std::vector<std::string>());
  EXPECT_EQ(boot->Rows(), kxtest::NonBlankPieces(DefaultImage(), unit));
  for (const kxdev::Reception& r : boot->Received())
    if (r.bytes[0] == 0x50 && r.bytes[1] != 0xFF) {
      ASSERT_EQ(r.bytes.size(), 6u + unit);
    }
  EXPECT_TRUE(boot->Finished());
}

INSTANTIATE_TEST_SUITE_P(Units, BootUnitTest, ::testing::Values(256, 4090),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Unit" + std::to_string(info.param);
                         });

}  // namespace
