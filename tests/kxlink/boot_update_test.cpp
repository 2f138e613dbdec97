// Update Remote and Update Receiver through the "TECHNICAL SERVICE" path:
// the peripheral's processor in boot mode, programmed byte by byte through
// the bridge.
#include <algorithm>
#include <optional>

#include "platform/clock_control.h"
#include "platform/program.h"
#include "tests/kxlink/kxlink_fixture.h"

namespace {

using kxdev::BootConfig;
using kxdev::BootFault;
using kxdev::Bytes;
using kxdev::Fault;
using kxdev::Plan;
using kxtest::KxLinkTest;

class BootPathTest : public KxLinkTest {
 protected:
  // The command up to its end, accepting the service update.
  void RunServiceUpdate(int command) {
    PickCommand(command);
    Answer(std::string(command == kxtest::kUpdateRemote ? "Remote" : "Receiver") +
               " TECHNICAL SERVICE update? [ENTER] yes, [->] no",
           VK_RETURN);
    RunToEnd();
  }
  // What the bridge put on the bus at `bit_rate`, one entry per 0x05 frame.
  std::vector<kxdev::BusTransmission> SentAt(uint32_t bit_rate) const {
    std::vector<kxdev::BusTransmission> found;
    for (const kxdev::BusTransmission& t : bus->Transmissions())
      if (t.bit_rate == bit_rate) found.push_back(t);
    return found;
  }
  bool Sent(const Bytes& bytes) const {
    const std::vector<Bytes> all = BusTransmissions();
    return std::find(all.begin(), all.end(), bytes) != all.end();
  }
};

struct SuccessCase {
  const char* name;
  int command;
  const char* peripheral;
  const char* jumper_prompt;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << c.name;
}

class BootSuccessTest : public BootPathTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(BootSuccessTest, FlashHoldsTheWholeImage) {
  const SuccessCase& c = GetParam();
  auto boot = AddBootPeripheral();
  RunServiceUpdate(c.command);
  const std::string name = c.peripheral;
  const std::vector<uint8_t> image = kxtest::ImageOf(c.command);

  EXPECT_TRUE(Showed(c.jumper_prompt));
  EXPECT_TRUE(Showed("Updating " + name + "..."));
  EXPECT_TRUE(Showed(name + " Updated"));
  EXPECT_TRUE(Showed("Switch off or disconnect of KX-LINK, remove jumper(s),"));
  EXPECT_TRUE(Showed(" switch on or connect to KX-LINK..."));
  EXPECT_EQ(kxtest::FirstDifference(boot->Flash()->Contents(), kxtest::BootModeFlash(image)), -1);
  const std::vector<uint32_t> rows = kxtest::ImageRows(image, true);
  EXPECT_EQ(boot->Rows(), rows);
  kxtest::ExpectTaskbarProgress(pc.TaskbarCalls(), rows.size() * 128, rows.size() * 128,
                                {TBPF_NORMAL});
  EXPECT_EQ(pc.ExecutionStateCalls(),
            (std::vector<DWORD>{ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS}));
  EXPECT_TRUE(boot->Finished());
  EXPECT_TRUE(boot->Violations().empty());
  EXPECT_TRUE(boot->Flash()->UnerasedWrites().empty());
  EXPECT_EQ(boot->MeasuredRate(), 19200u);
  EXPECT_EQ(boot->BitRate(), 2500);
  EXPECT_EQ(boot->ClockMode(), 0);
  EXPECT_EQ(bridge->BitRates(), (std::vector<uint32_t>{250000, 19200, 250000}));
  EXPECT_EQ(bridge->Ends(), 1);
  // Rows of block 1 are sent too; a blank row is neither shown nor sent,
  // and the end record always goes.
  char line[64];
  for (uint32_t row : rows) {
    std::snprintf(line, sizeof line, "128-byte programming (0x50), direccion: 0x%08x", row);
    EXPECT_TRUE(Showed(line)) << line;
    std::snprintf(line, sizeof line, "direccion (adr): 0x%08x", row);
    EXPECT_TRUE(Showed(line)) << line;
  }
  EXPECT_EQ(Matching("128-byte programming (0x50), direccion: ").size(), rows.size() + 1);
  EXPECT_TRUE(Showed("128-byte programming (0x50), direccion: 0xffffffff"));
  const std::vector<kxdev::BusTransmission> fast = SentAt(250000);
  ASSERT_FALSE(fast.empty());
  EXPECT_EQ(fast.back().bytes, (Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));
  // The inquiries' fields as the boot program gave them.
  for (const char* shown : {"Bit-Rate-Adjustment State...",
                            "numDevices: 0x01",
                            "deviceCode 3K10",
                            "productName KX-LINK PERIPHERAL",
                            "NumClockCodes 0x01",
                            "Clock Mode 0x00: valor->0x00",
                            "numClockTypes: 0x01",
                            "numMultRatios: 0x03 del clockType 0",
                            "clockType 0 multRatio 2 -> valor 0x04",
                            "operationFrecuency 0",
                            "min 0x03e8/100 Mhz max 0x0640/100 Mhz",
                            "numAreas: 0x01",
                            "startAreaAddress 0x00000000",
                            "lastAreaAddress 0x0000ffff",
                            "programUnit 0x0080",
                            "status: 0x00, error: 0x00",
                            "Deleting Flash...",
                            "Transfer of the programming software...",
                            "Programming Flash...",
                            "Send 0x06 to 250000 bauds to confirm that the speed has changed"})
    EXPECT_TRUE(Showed(shown)) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootSuccessTest,
    ::testing::Values(SuccessCase{"Remote", kxtest::kUpdateRemote, "Remote",
                                  "Switch off Remote, put jumper(s), connect to KX-LINK, switch "
                                  "on..."},
                      SuccessCase{"Receiver", kxtest::kUpdateReceiver, "Receiver",
                                  "Disconnect Receiver of KX-LINK, put jumper, connect to "
                                  "KX-LINK..."}),
    [](const auto& info) { return std::string(info.param.name); });

// With no boot program answering, exactly 40 zero bytes go out at 19 200
// bit/s, 10 000 us pause and a listen apart, then the diagnostic.
TEST_F(BootPathTest, FortyZerosThenTheDiagnostic) {
  RunServiceUpdate(kxtest::kUpdateRemote);
  const std::vector<kxdev::BusTransmission> slow = SentAt(19200);
  ASSERT_EQ(slow.size(), 40u);
  for (size_t i = 0; i < slow.size(); ++i) {
    EXPECT_EQ(slow[i].bytes, Bytes{0x00}) << i;
    if (i == 0) continue;
    EXPECT_GE(slow[i].start - slow[i - 1].start, 30'100u + 10'000u + 10'000u) << i;
  }
  EXPECT_TRUE(Showed("It has not been received 0x00 after having sent 40 0x00"));
  EXPECT_EQ(bridge->BitRates(), (std::vector<uint32_t>{250000, 19200}));
  EXPECT_EQ(bridge->Ends(), 1);
}

TEST_F(BootPathTest, AnswerToTheFirstZeroLeadsToTheStartAtOnce) {
  BootConfig config = kxdev::PeripheralBootConfig();
  config.sync_zeros = 1;
  auto boot = AddBootPeripheral(config);
  RunServiceUpdate(kxtest::kUpdateReceiver);
  const std::vector<kxdev::BusTransmission> slow = SentAt(19200);
  ASSERT_GE(slow.size(), 2u);
  EXPECT_EQ(slow[0].bytes, Bytes{0x00});
  EXPECT_EQ(slow[1].bytes, Bytes{0x55});
  EXPECT_TRUE(boot->Finished());
}

// The 00 sync is tried 40 times exactly: a peripheral that answers only the
// 40th is updated, one that would answer the 41st never gets the 55.
struct SyncCountCase {
  const char* name;
  int answered_zero;  // the first 00 the peripheral answers
  bool updated;
};

void PrintTo(const SyncCountCase& c, std::ostream* os) {
  *os << c.name;
}

class SyncCountTest : public BootPathTest, public ::testing::WithParamInterface<SyncCountCase> {};

TEST_P(SyncCountTest, FortyZerosAtTheMost) {
  const SyncCountCase& c = GetParam();
  BootConfig config = kxdev::PeripheralBootConfig();
  config.sync_zeros = c.answered_zero;
  auto boot = AddBootPeripheral(config);
  RunServiceUpdate(kxtest::kUpdateReceiver);
  const std::vector<kxdev::BusTransmission> slow = SentAt(19200);
  ASSERT_GE(slow.size(), 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(slow[i].bytes, Bytes{0x00}) << i;
  EXPECT_EQ(boot->Finished(), c.updated);
  EXPECT_EQ(Showed("It has not been received 0x00 after having sent 40 0x00"), !c.updated);
  if (c.updated) {
    ASSERT_GE(slow.size(), 41u);
    EXPECT_EQ(slow[40].bytes, Bytes{0x55});
  } else {
    EXPECT_EQ(slow.size(), 40u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SyncCountTest,
                         ::testing::Values(SyncCountCase{"AnsweredAtTheFortieth", 40, true},
                                           SyncCountCase{"AnsweredFromTheFortyFirst", 41, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock mode selection carries the first mode listed, or 00 when none
// is.
struct ClockModeCase {
  const char* name;
  std::vector<uint8_t> modes;
  Bytes selection;
  bool finished;
};

void PrintTo(const ClockModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ClockModeTest : public BootPathTest, public ::testing::WithParamInterface<ClockModeCase> {};

TEST_P(ClockModeTest, SelectsTheFirstModeListed) {
  BootConfig config = kxdev::PeripheralBootConfig();
  config.clock_modes = GetParam().modes;
  auto boot = AddBootPeripheral(config);
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Sent(GetParam().selection));
  EXPECT_EQ(boot->Finished(), GetParam().finished);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockModeTest,
                         ::testing::Values(
                             ClockModeCase{
                                 "ModesOneAndZero", {0x01, 0x00}, {0x11, 0x01, 0x01, 0xED}, true},
                             ClockModeCase{"NoModes", {}, {0x11, 0x01, 0x00, 0xEE}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A programming unit of 256 is shown and otherwise ignored: rows stay 128
// bytes (the device, which waits for 256, never answers the first).
TEST_F(BootPathTest, UnitOf256StillGives128ByteRows) {
  BootConfig config = kxdev::PeripheralBootConfig();
  config.programming_unit = 256;
  auto boot = AddBootPeripheral(config);
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed("programUnit 0x0100"));
  std::vector<kxdev::BusTransmission> rows;
  for (const kxdev::BusTransmission& t : SentAt(250000))
    if (!t.bytes.empty() && t.bytes[0] == 0x50) rows.push_back(t);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].bytes.size(), 134u);
  EXPECT_TRUE(Showed("Response to the command 0x50 different of 0x06, 0xd0 y 0x80"));
  EXPECT_TRUE(boot->Rows().empty());
}

// The time stamp of a traffic log line ("Time:0016b557 ...").
uint32_t Stamp(const std::string& line) {
  return static_cast<uint32_t>(std::stoul(line.substr(5, 8), nullptr, 16));
}

// The bit-rate selection's two pauses: after the 0x3F command's 10 bytes
// on the bus and the bridge's pause, 100 000 us before its answer is
// listened for; from that answer, 52 us before the bridge goes to
// 250 000 bit/s. Here every counter reading costs exactly 1 us, so each
// pause ends within a few readings of its length. The update stops at the
// area inquiry, just after.
TEST_F(BootPathTest, BitRateSelectionPausesAre100msAnd52us) {
  kxp::SetLongestReadStep(1);
  auto boot = AddBootPeripheral();
  boot->AddPlan(Plan{kxdev::kBusBootAreaInquiry, Fault::kSilent, 0, {}});
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed("Send 0x06 to 250000 bauds to confirm that the speed has changed"));
  const std::vector<std::string> lines = LogLines();
  size_t i = 0;
  while (i < lines.size() && lines[i].find("Mesa<- Nbytes:14 80 05 0a 3f ") == std::string::npos)
    ++i;
  ASSERT_LT(i, lines.size());
  const uint32_t command = Stamp(lines[i]);
  while (i < lines.size() && lines[i].find("Mesa<- Nbytes:8 80 06 ") == std::string::npos) ++i;
  ASSERT_LT(i, lines.size());
  const uint32_t listen = Stamp(lines[i]);
  while (i < lines.size() && lines[i].find(" ->PC ") == std::string::npos) ++i;
  ASSERT_LT(i, lines.size());
  EXPECT_NE(lines[i].find(" 80 07 01 06 72 "), std::string::npos) << lines[i];
  const uint32_t answer = Stamp(lines[i]);
  while (i < lines.size() && lines[i].find("Mesa<- Nbytes:7 80 04 ") == std::string::npos) ++i;
  ASSERT_LT(i, lines.size());
  const uint32_t switched = Stamp(lines[i]);
  // Around each pause the program reads the clock a fixed number of times,
  // each 1 us: 5 readings between the command's stamp and the listen's
  // (the bridge pause's and the 100 ms pause's first and last), 2 between
  // the answer's and the switch's (the answer taken, the pause's start).
  const uint32_t before_listen = 10 * 100 + 30'000 + 100'000;
  EXPECT_EQ(listen - command, before_listen + 5);
  EXPECT_EQ(switched - answer, 52u + 2);
}

// Each diagnostic, from a boot program that misbehaves in its own way;
// nothing is sent after the failed step.
struct BootFailureCase {
  const char* name;
  std::optional<Plan> plan;
  std::optional<BootFault> fault;
  std::optional<BootConfig> config;
  const char* diagnostic;
  uint8_t last_command;  // first byte of the last bus transmission
  bool erased;
};

void PrintTo(const BootFailureCase& c, std::ostream* os) {
  *os << c.name;
}

Plan Silent(int step) {
  return Plan{step, Fault::kSilent, 0, {}};
}
Plan Wrong(int step, Bytes bytes) {
  return Plan{step, Fault::kWrongBytes, 0, std::move(bytes)};
}
BootFault BadChecksum(int step) {
  return BootFault{step, BootFault::kBadChecksum, 0, 0};
}
BootFault ErrorPair(int step, uint8_t status, uint8_t code = 0) {
  return BootFault{step, BootFault::kErrorPair, status, code};
}
BootConfig WithoutDevices() {
  BootConfig c = kxdev::PeripheralBootConfig();
  c.device_codes.clear();
  return c;
}

using namespace kxdev;  // the step names

class BootFailureTest : public BootPathTest,
                        public ::testing::WithParamInterface<BootFailureCase> {};

TEST_P(BootFailureTest, EndsWithItsDiagnostic) {
  const BootFailureCase& c = GetParam();
  auto boot = AddBootPeripheral(c.config.value_or(kxdev::PeripheralBootConfig()));
  // Step -1: the answer to the end record, after the image's last row.
  const int end_record =
      kBusBootFirstRow +
      static_cast<int>(kxtest::ImageRows(kxtest::ImageOf(kxtest::kUpdateRemote), true).size());
  std::optional<Plan> plan = c.plan;
  std::optional<BootFault> fault = c.fault;
  if (plan && plan->step < 0) plan->step = end_record;
  if (fault && fault->step < 0) fault->step = end_record;
  if (plan) boot->AddPlan(*plan);
  if (fault) boot->AddFault(*fault);
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed(c.diagnostic)) << c.diagnostic;
  EXPECT_FALSE(Showed("Remote Updated"));
  // A boot program that took the end record but answered it with another
  // byte has finished; the PC cannot know and fails all the same.
  EXPECT_EQ(boot->Finished(), plan && plan->step == end_record);
  EXPECT_EQ(boot->Erased(), c.erased);
  const std::vector<Bytes> sent = BusTransmissions();
  ASSERT_FALSE(sent.empty());
  ASSERT_FALSE(sent.back().empty());
  EXPECT_EQ(sent.back()[0], c.last_command);
  EXPECT_EQ(bridge->Ends(), 1);
  EXPECT_TRUE(Showed("Disconnecting..."));
}

const std::vector<BootFailureCase> kFailures = {
    {"StartAnsweredWrong",
     Wrong(kBusBootStart, {0x55}),
     {},
     {},
     "Response to 0x55 different of 0xe6",
     0x55,
     false},
    {"DeviceInquiryCode",
     Wrong(kBusBootDeviceInquiry, {0x31, 0x00, 0xCF}),
     {},
     {},
     "Response to the command 0x20 different of 0x30",
     0x20,
     false},
    {"DeviceInquiryChecksum",
     {},
     BadChecksum(kBusBootDeviceInquiry),
     {},
     "Mistake of checksum in the response to the command 0x20",
     0x20,
     false},
    {"DeviceInquirySizeShort",
     Wrong(kBusBootDeviceInquiry, {0x30, 0x05, 0x01, 0x04, '3', 'K', '1', '0', 0x2F}),
     {},
     {},
     "Response to the command 0x20 number of data received different of SIZE",
     0x20,
     false},
    {"DeviceRecordShorterThanItsCode",
     Wrong(kBusBootDeviceInquiry, {0x30, 0x03, 0x01, 0x02, 'A', 0x58}),
     {},
     {},
     "Response to the command 0x20 number of data received different of SIZE",
     0x20,
     false},
    {"NoDevices", {}, {}, WithoutDevices(), "Not devices", 0x20, false},
    {"ClockInquiryCode",
     Wrong(kBusBootClockInquiry, {0x21}),
     {},
     {},
     "Response to the command 0x21 different of 0x31: 0x21",
     0x21,
     false},
    {"ClockInquiryChecksum",
     {},
     BadChecksum(kBusBootClockInquiry),
     {},
     "Mistake of checksum in the response to the command 0x21",
     0x21,
     false},
    {"RatioInquiryChecksum",
     {},
     BadChecksum(kBusBootRatioInquiry),
     {},
     "Mistake of checksum in the response to the command 0x22",
     0x22,
     false},
    {"FrequencyInquiryCode",
     Wrong(kBusBootFrequencyInquiry, {0x00}),
     {},
     {},
     "Response to the command 0x23 different of 0x33",
     0x23,
     false},
    {"DeviceSelectionErrorPair",
     {},
     ErrorPair(kBusBootDeviceSelection, 0x22),
     {},
     "Response Error: 0x90 0x22",
     0x10,
     false},
    {"DeviceSelectionOtherByte",
     Wrong(kBusBootDeviceSelection, {0x15}),
     {},
     {},
     "Response to the command 0x10 different of 0x06, 0x90 y 0x80: 0x15",
     0x10,
     false},
    {"ClockSelectionErrorPair",
     {},
     ErrorPair(kBusBootClockSelection, 0x22),
     {},
     "Response Error: 0x91 0x22",
     0x11,
     false},
    {"ClockSelectionGeneralError",
     {},
     ErrorPair(kBusBootClockSelection, 0x11, 0x80),
     {},
     "Response Error: 0x80 0x11",
     0x11,
     false},
    {"ClockSelectionSilent",
     Silent(kBusBootClockSelection),
     {},
     {},
     "Response to the command 0x11 different of 0x06, 0x91 y 0x80",
     0x11,
     false},
    {"BitRateErrorPair",
     {},
     ErrorPair(kBusBootBitRate, 0x24),
     {},
     "Response Error: 0xbf 0x24",
     0x3F,
     false},
    {"BitRateOtherByte",
     Wrong(kBusBootBitRate, {0x3F}),
     {},
     {},
     "Response to the command 0x3f different of 0x06, 0xbf y 0x80",
     0x3F,
     false},
    {"BitRateNotConfirmed",
     Silent(kBusBootBitRateConfirm),
     {},
     {},
     "The second 0x06 is not received to the new speed",
     0x06,
     false},
    {"AreaInquiryChecksum",
     {},
     BadChecksum(kBusBootAreaInquiry),
     {},
     "Mistake of checksum in the response to the command 0x25",
     0x25,
     false},
    {"UnitInquiryCode",
     Wrong(kBusBootUnitInquiry, {0x36}),
     {},
     {},
     "Response to the command 0x27 different of 0x37",
     0x27,
     false},
    {"UnitInquiryChecksum",
     {},
     BadChecksum(kBusBootUnitInquiry),
     {},
     "Mistake of checksum in the response to the command 0x27",
     0x27,
     false},
    {"UnitInquirySizeLong",
     Wrong(kBusBootUnitInquiry, {0x37, 0x03, 0x00, 0x80, 0x46}),
     {},
     {},
     "Response to the command 0x27 number of data received different of SIZE",
     0x27,
     false},
    {"EraseErrorPair",
     {},
     ErrorPair(kBusBootErase, 0x51),
     {},
     "Response Error: 0xc0 0x51",
     0x40,
     false},
    {"EraseOtherByte",
     Wrong(kBusBootErase, {0x33}),
     {},
     {},
     "Response to the command 0x40 different of 0x06, 0xc0 y 0x80",
     0x40,
     true},
    {"StatusInquiryCode",
     Wrong(kBusBootStatusInquiry, {0x4F}),
     {},
     {},
     "Response to the command 0x4f different of 0x5f",
     0x4F,
     true},
    {"ProgrammingSelectionErrorPair",
     {},
     ErrorPair(kBusBootProgrammingSelection, 0x51),
     {},
     "Response Error: 0xc3 0x51",
     0x43,
     true},
    {"ProgrammingSelectionOtherByte",
     Wrong(kBusBootProgrammingSelection, {0x44}),
     {},
     {},
     "Response to the command 0x43 different of 0x06, 0xc3 y 0x80: 0x44",
     0x43,
     true},
    {"FirstRowErrorPair",
     {},
     ErrorPair(kBusBootFirstRow, 0x11),
     {},
     "Response Error: 0xd0 0x11",
     0x50,
     true},
    {"FirstRowOtherByte",
     Wrong(kBusBootFirstRow, {0x07}),
     {},
     {},
     "Response to the command 0x50 different of 0x06, 0xd0 y 0x80",
     0x50,
     true},
    {"ClockInquiryCountShort",
     Wrong(kBusBootClockInquiry, {0x31, 0x03, 0x01, 0x00, 0xCB}),
     {},
     {},
     "Response to the command 0x21 number of data received different of SIZE",
     0x21,
     false},
    {"RatioInquiryCode",
     Wrong(kBusBootRatioInquiry, {0x33}),
     {},
     {},
     "Response to the command 0x22 different of 0x32",
     0x22,
     false},
    {"RatioInquiryCountLong",
     Wrong(kBusBootRatioInquiry, {0x32, 0x01, 0x01, 0x01, 0x04, 0xC6}),
     {},
     {},
     "Response to the command 0x22 number of data received different of SIZE",
     0x22,
     false},
    {"FrequencyInquiryCountLong",
     Wrong(kBusBootFrequencyInquiry, {0x33, 0x04, 0x01, 0x03, 0xE8, 0x06, 0x40, 0x9F}),
     {},
     {},
     "Response to the command 0x23 number of data received different of SIZE",
     0x23,
     false},
    {"FrequencyInquiryChecksum",
     {},
     BadChecksum(kBusBootFrequencyInquiry),
     {},
     "Mistake of checksum in the response to the command 0x23",
     0x23,
     false},
    {"DeviceSelectionGeneralError",
     {},
     ErrorPair(kBusBootDeviceSelection, 0x21, 0x80),
     {},
     "Response Error: 0x80 0x21",
     0x10,
     false},
    {"BitRateGeneralError",
     {},
     ErrorPair(kBusBootBitRate, 0x24, 0x80),
     {},
     "Response Error: 0x80 0x24",
     0x3F,
     false},
    {"AreaInquiryCode",
     Wrong(kBusBootAreaInquiry, {0x36}),
     {},
     {},
     "Response to the command 0x25 different of 0x35",
     0x25,
     false},
    {"AreaInquiryCountLong",
     Wrong(kBusBootAreaInquiry, {0x35, 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x94}),
     {},
     {},
     "Response to the command 0x25 number of data received different of SIZE",
     0x25,
     false},
    {"EraseGeneralError",
     {},
     ErrorPair(kBusBootErase, 0x51, 0x80),
     {},
     "Response Error: 0x80 0x51",
     0x40,
     false},
    {"StatusInquiryCountShort",
     Wrong(kBusBootStatusInquiry, {0x5F, 0x03, 0x00, 0x00, 0x9E}),
     {},
     {},
     "Response to the command 0x4f number of data received different of SIZE",
     0x4F,
     true},
    {"StatusInquiryChecksum",
     {},
     BadChecksum(kBusBootStatusInquiry),
     {},
     "Mistake of checksum in the response to the command 0x4f",
     0x4F,
     true},
    {"ProgrammingSelectionGeneralError",
     {},
     ErrorPair(kBusBootProgrammingSelection, 0x51, 0x80),
     {},
     "Response Error: 0x80 0x51",
     0x43,
     true},
    {"RowGeneralError",
     {},
     ErrorPair(kBusBootFirstRow + 2, 0x11, 0x80),
     {},
     "Response Error: 0x80 0x11",
     0x50,
     true},
    {"EndRecordErrorPair", {}, ErrorPair(-1, 0x11), {}, "Response Error: 0xd0 0x11", 0x50, true},
    {"EndRecordGeneralError",
     {},
     ErrorPair(-1, 0x13, 0x80),
     {},
     "Response Error: 0x80 0x13",
     0x50,
     true},
    {"EndRecordOtherByte",
     Wrong(-1, {0x07}),
     {},
     {},
     "Response to the command 0x50 different of 0x06, 0xd0 y 0x80",
     0x50,
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, BootFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A peripheral that gives an inquiry's response code and size and then
// falls silent: its silence reads as 0xFF, counts of 255 included, but the
// data are read no further than the size allows, so the inquiry ends after
// size + 1 silent listens with the count diagnostic.
struct SilentInquiryCase {
  const char* name;
  int step;
  Bytes code_and_size;
  const char* heading;
  const char* diagnostic;
};

void PrintTo(const SilentInquiryCase& c, std::ostream* os) {
  *os << c.name;
}

class SilentInquiryTest : public BootPathTest,
                          public ::testing::WithParamInterface<SilentInquiryCase> {};

TEST_P(SilentInquiryTest, EndsAfterTheSizeWithTheCountDiagnostic) {
  const SilentInquiryCase& c = GetParam();
  auto boot = AddBootPeripheral();
  boot->AddPlan(Wrong(c.step, c.code_and_size));
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed(c.diagnostic)) << c.diagnostic;
  EXPECT_FALSE(Showed("Remote Updated"));
  const uint64_t asked = FirstShown(c.heading);
  const uint64_t failed = FirstShown(c.diagnostic);
  ASSERT_NE(asked, UINT64_MAX);
  ASSERT_NE(failed, UINT64_MAX);
  // Each silent listen lasts its 10 000 us window and the bridge's answer;
  // code and size come at once.
  const uint64_t silent_listens = c.code_and_size[1] + 1u;
  EXPECT_GE(failed - asked, silent_listens * 10'000);
  EXPECT_LT(failed - asked, (silent_listens + 3) * 13'000);
  EXPECT_FALSE(boot->Finished());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SilentInquiryTest,
    ::testing::Values(
        SilentInquiryCase{"Device",
                          kBusBootDeviceInquiry,
                          {0x30, 0x10},
                          "Inquiry device State (0x20)",
                          "Response to the command 0x20 number of data received different of SIZE"},
        SilentInquiryCase{"DeviceLargestSize",
                          kBusBootDeviceInquiry,
                          {0x30, 0xFF},
                          "Inquiry device State (0x20)",
                          "Response to the command 0x20 number of data received different of SIZE"},
        SilentInquiryCase{"Clock",
                          kBusBootClockInquiry,
                          {0x31, 0x03},
                          "Inquiry Clock Mode (0x21)",
                          "Response to the command 0x21 number of data received different of SIZE"},
        SilentInquiryCase{"Ratio",
                          kBusBootRatioInquiry,
                          {0x32, 0x05},
                          "Multiplication Ratio Inquiry (0x22)",
                          "Response to the command 0x22 number of data received different of SIZE"},
        SilentInquiryCase{"Frequency",
                          kBusBootFrequencyInquiry,
                          {0x33, 0x05},
                          "Operating Clock Frequency Inquiry (0x23)",
                          "Response to the command 0x23 number of data received different of SIZE"},
        SilentInquiryCase{"Area",
                          kBusBootAreaInquiry,
                          {0x35, 0x09},
                          "User MAT Information Inquiry (0x25)",
                          "Response to the command 0x25 number of data received different of SIZE"},
        SilentInquiryCase{"Unit",
                          kBusBootUnitInquiry,
                          {0x37, 0x01},
                          "Programming Unit Inquiry (0x27)",
                          "Response to the command 0x27 number of data received different of SIZE"},
        SilentInquiryCase{
            "Status",
            kBusBootStatusInquiry,
            {0x5F, 0x00},
            "Boot Program State Inquiry (0x4f)",
            "Response to the command 0x4f number of data received different of SIZE"}),
    [](const auto& info) { return std::string(info.param.name); });

// The erase, the loading of the writing program and each row are waited
// for up to 20 000 000 us, in listens of one byte for 10 000 us each (as is
// every other answer byte): a row's answer late by 19 s is taken, none at
// all ends the update after 2000 listens.
struct LongWaitCase {
  const char* name;
  int step;
  const char* heading;  // shown just before the wait
  uint64_t late_by;     // 0: no answer at all
  const char* diagnostic;
};

void PrintTo(const LongWaitCase& c, std::ostream* os) {
  *os << c.name;
}

class LongWaitTest : public BootPathTest, public ::testing::WithParamInterface<LongWaitCase> {};

TEST_P(LongWaitTest, TwentySecondsInListensOf10ms) {
  const LongWaitCase& c = GetParam();
  auto boot = AddBootPeripheral();
  boot->AddPlan(c.late_by == 0 ? Silent(c.step) : Plan{c.step, Fault::kLate, c.late_by, {}});
  RunServiceUpdate(kxtest::kUpdateRemote);
  for (const kxtest::Listen& l : Listens()) {
    if (l.count == 1) {
      EXPECT_EQ(l.window, 10'000u);
    }
  }
  if (c.late_by != 0) {
    EXPECT_TRUE(Showed("Remote Updated"));
    EXPECT_TRUE(boot->Finished());
    return;
  }
  EXPECT_TRUE(Showed(c.diagnostic)) << c.diagnostic;
  const uint64_t waited = FirstShown(c.diagnostic) - FirstShown(c.heading);
  EXPECT_GE(waited, 20'000'000u);
  EXPECT_LT(waited, 2000u * 10'700);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongWaitTest,
    ::testing::Values(LongWaitCase{"EraseNever", kBusBootErase, "Deleting Flash...", 0,
                                   "Response to the command 0x40 different of 0x06, 0xc0 y 0x80"},
                      LongWaitCase{
                          "WriterNever", kBusBootProgrammingSelection,
                          "Transfer of the programming software...", 0,
                          "Response to the command 0x43 different of 0x06, 0xc3 y 0x80: 0xff"},
                      LongWaitCase{"RowLate19s", kBusBootFirstRow + 1, "Programming Flash...",
                                   19'000'000, nullptr},
                      LongWaitCase{"RowNever", kBusBootFirstRow, "Programming Flash...", 0,
                                   "Response to the command 0x50 different of 0x06, 0xd0 y 0x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// A device record of exactly its 4-character code, with an empty product
// name, is well formed.
TEST_F(BootPathTest, DeviceRecordOfJustItsCodeIsAccepted) {
  BootConfig config = kxdev::PeripheralBootConfig();
  config.product_name = "";
  auto boot = AddBootPeripheral(config);
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed("numChar device 0: 0x04"));
  EXPECT_TRUE(Showed("deviceCode 3K10"));
  EXPECT_TRUE(Showed("Remote Updated"));
  EXPECT_TRUE(boot->Finished());
}

// A record shorter than its 4-character code stops the inquiry at once: no
// product name of 250-odd bytes is read.
TEST_F(BootPathTest, ShortDeviceRecordReadsNoFurther) {
  auto boot = AddBootPeripheral();
  boot->AddPlan(Wrong(kBusBootDeviceInquiry, {0x30, 0x03, 0x01, 0x02, 'A', 0x58}));
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed("numChar device 0: 0x02"));
  EXPECT_TRUE(Matching("deviceCode").empty());
  EXPECT_TRUE(Matching("productName").empty());
  // Three zeros, the start and the inquiry's code, size, count and
  // character count: one listen each, then discovery's one.
  EXPECT_EQ(bridge->Listens(), 1 + 3 + 1 + 4);
}

}  // namespace
namespace {

// The USB link to the desk closes while the desk answers one of the
// bridge's listens in boot mode (desk step n: the nth listen): the update
// ends with the diagnostic of the step it was in, no listen reaches the desk
// after it (nor the bridge's end), and the command still ends and closes the
// link.
struct BootLinkCloseCase {
  const char* name;
  int listen;
  const char* diagnostic;
  bool erased;
};

void PrintTo(const BootLinkCloseCase& c, std::ostream* os) {
  *os << c.name;
}

class BootLinkCloseTest : public BootPathTest,
                          public ::testing::WithParamInterface<BootLinkCloseCase> {};

TEST_P(BootLinkCloseTest, DiagnosticOfThatStepAndTheLinkClosed) {
  const BootLinkCloseCase& c = GetParam();
  auto boot = AddBootPeripheral();
  desk->AddPlan(Plan{c.listen, Fault::kDropLink, 0, {}});
  RunServiceUpdate(kxtest::kUpdateRemote);
  EXPECT_TRUE(Showed(c.diagnostic)) << c.diagnostic;
  EXPECT_FALSE(Showed("Remote Updated"));
  EXPECT_TRUE(Showed("Disconnecting..."));
  EXPECT_FALSE(boot->Finished());
  EXPECT_EQ(boot->Erased(), c.erased);
  EXPECT_EQ(Listens().size(), static_cast<size_t>(c.listen) + 1);
  EXPECT_EQ(bridge->Ends(), 0);
  EXPECT_EQ(kxp::RunningProgramThreads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootLinkCloseTest,
    ::testing::Values(
        BootLinkCloseCase{"AtASyncZero", 2,
                          "It has not been received 0x00 after having sent 40 0x00", false},
        BootLinkCloseCase{"AtTheDeviceInquiry", 10,
                          "Mistake of checksum in the response to the command 0x20", false},
        BootLinkCloseCase{"AtTheConfirmAtTheNewBitRate", 56,
                          "The second 0x06 is not received to the new speed", false},
        BootLinkCloseCase{"AtARow", 200,
                          "Response to the command 0x50 different of 0x06, 0xd0 y 0x80", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
