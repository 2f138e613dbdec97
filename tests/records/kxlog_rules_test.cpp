// kxlog's verdict on small logs, one rule each: silence where the protocol
// expects it, the program's failure mark, entries out of stamp order and
// entries split by another, the counter's wrap, boot answers on the bus and
// the Vexpod's echo, the end of boot-mode reading, the record's first line,
// logs with nothing to read, and the commands' header lines.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_names.h"
#include "kxlog/command_headers.h"
#include "kxlog/command_line.h"
#include "kxlog/log_reader.h"
#include "tests/records/log_text.h"

namespace {

using logtext::Bytes;
using logtext::Entry;
using logtext::Frame;
using logtext::Head;
using logtext::Hex;

Bytes Packet(Bytes packet) {
  uint8_t sum = 0;
  for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  packet.push_back(sum & 0x7F);
  return packet;
}

Bytes Transmit(const Bytes& bus) {
  Bytes frame = {0x80, 0x05, static_cast<uint8_t>(bus.size())};
  frame.insert(frame.end(), bus.begin(), bus.end());
  return Frame(frame);
}

Bytes BusData(const Bytes& heard) {
  Bytes frame = {0x80, 0x07, static_cast<uint8_t>(heard.size())};
  frame.insert(frame.end(), heard.begin(), heard.end());
  return Frame(frame);
}

// A listen for at most one byte during 20 ms, as boot bytes are read.
const Bytes kListenOne = Frame({0x80, 0x06, 0x01, 0x20, 0x4E, 0x00, 0x00});
const Bytes kListen32ms = Frame({0x80, 0x06, 0xFF, 0x00, 0x7D, 0x00, 0x00});
const Bytes kBridgeEnd = Frame({0x80, 0x08});
const Bytes kConsoleAck = {0x80, 0x7F, 0x04, 0xFD};
const Bytes kMacRequest = {0x80, 0x02, 0x7E};

// Boot bytes through the bridge at `time`: the command in one transmit
// frame, then each answer byte with its own listen (none: one listen that
// hears nothing).
std::string BusBoot(uint32_t time, const Bytes& command, const Bytes& answer) {
  std::string log = Entry(time, true, Transmit(command));
  uint32_t t = time + 1000;
  if (answer.empty())
    return log + Entry(t, true, kListenOne) + Entry(t + 20000, false, BusData({}));
  for (uint8_t b : answer) {
    log += Entry(t, true, kListenOne) + Entry(t + 200, false, BusData({b}));
    t += 1000;
  }
  return log;
}

Bytes Kilobyte(uint32_t address) {
  Bytes frame = {0x80, 0x7F, 0x02};
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(address >> (8 * i)));
  for (int i = 0; i < 1024; ++i) frame.push_back(static_cast<uint8_t>(i * 3));
  return Frame(frame);
}

LogReading Read(const std::string& text) {
  LogReading reading;
  ReadTrafficLog(text.data(), text.size(), &reading);
  return reading;
}

std::vector<std::string> Anomalies(const LogReading& reading) {
  std::vector<std::string> found;
  std::istringstream lines(reading.summary);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t ms = line.find(" ms  ");
    if (line.rfind("  ", 0) == 0 && ms != std::string::npos) found.push_back(line.substr(ms + 5));
  }
  return found;
}

const std::string kUser = "-----User Update-----\n";
const std::string kRemote = "-----Remote Update-----\n";
const std::string kReceiver = "-----Receiver Update-----\n";
const std::string kVexpod = "-----Vexpod Update-----\n";
const std::string kBoot = "-----Boot Update-----\n";
// Update Console's wake-up begin, answered.
const std::string kUserAwake =
    kUser + Entry(0x10, true, Frame({0x80, 0x7F, 0x00})) + Entry(0x20, false, kConsoleAck);

struct RuleCase {
  const char* name;
  std::string log;
  std::vector<std::string> anomalies;
  int verdict;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, GivesItsVerdict) {
  const LogReading reading = Read(GetParam().log);
  EXPECT_EQ(Anomalies(reading), GetParam().anomalies) << reading.transcript;
  EXPECT_EQ(reading.anomalies, static_cast<int>(GetParam().anomalies.size()));
  EXPECT_EQ(LogVerdict(reading), GetParam().verdict) << reading.transcript;
}

// The resend of a kilobyte whose first send went unanswered, with the late
// answer written inside the resend's entry: the resend's first half, the
// answer on the same line, the resend's rest on the next line.
std::string SplitResend() {
  const Bytes kilobyte = Kilobyte(0x400);
  const Bytes first(kilobyte.begin(), kilobyte.begin() + 500);
  const Bytes rest(kilobyte.begin() + 500, kilobyte.end());
  return kUserAwake + Entry(0x1000, true, kilobyte) + Head(0x1000 + 600000, true, kilobyte.size()) +
         Hex(first) + Entry(0x1000 + 600100, false, kConsoleAck) + Hex(rest) + "\n";
}

// The same resend, its text cut `cut` characters into its bytes, wherever the
// program's stream buffer happened to end: inside a byte, before its blank,
// after it.
std::string SplitResendAt(size_t cut) {
  const Bytes kilobyte = Kilobyte(0x400);
  const std::string text = Hex(kilobyte);
  return kUserAwake + Entry(0x1000, true, kilobyte) + Head(0x1000 + 600000, true, kilobyte.size()) +
         text.substr(0, cut) + Entry(0x1000 + 600100, false, kConsoleAck) + text.substr(cut) + "\n";
}

// The same resend with the late answer read in pieces, one entry each, all
// written between the resend's two pieces: the first on the resend's line,
// the others on lines of their own.
std::string SplitResendAroundAnswerPieces(const std::vector<Bytes>& pieces) {
  const Bytes kilobyte = Kilobyte(0x400);
  const Bytes first(kilobyte.begin(), kilobyte.begin() + 500);
  const Bytes rest(kilobyte.begin() + 500, kilobyte.end());
  std::string log = kUserAwake + Entry(0x1000, true, kilobyte) +
                    Head(0x1000 + 600000, true, kilobyte.size()) + Hex(first);
  uint32_t time = 0x1000 + 600100;
  for (const Bytes& piece : pieces) {
    log += Entry(time, false, piece);
    time += 50;
  }
  return log + Hex(rest) + "\n";
}

// A request answered at once, a pause of `pause` microseconds, the next
// request answered at once (stamps taken modulo 2^32).
std::string PauseBetweenRequests(uint32_t start, uint32_t pause) {
  const uint32_t later = start + 0x100 + pause;
  return kUser + Entry(start, true, Frame({0x80, 0x7F, 0x00})) +
         Entry(start + 0x100, false, kConsoleAck) + Entry(later, true, Frame({0x80, 0x7F, 0x03})) +
         Entry(later + 0x100, false, kConsoleAck);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleTest,
    ::testing::Values(
        // Silence where the protocol expects it.
        RuleCase{"DiscoveryThatFindsNothing",
                 kRemote + Entry(0, true, Transmit(Packet({0x80, 0xE0}))) +
                     Entry(100, true, kListen32ms) + Entry(32300, false, BusData({})) +
                     Entry(32400, true, kBridgeEnd),
                 {},
                 0},
        RuleCase{"MacRequestWithNothingLogged", Entry(0, true, kMacRequest), {}, 0},
        RuleCase{"WakeUpBeginUnanswered",
                 kUser + Entry(0, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(300000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(300500, false, kConsoleAck),
                 {},
                 0},
        // Silence where an answer is due still counts.
        RuleCase{"UpdateCommandUnansweredOnTheBus",
                 kRemote + Entry(0, true, Transmit(Packet({0x80, 0x23, 0x00}))) +
                     Entry(100, true, kListen32ms) + Entry(32300, false, BusData({})) +
                     Entry(32400, true, kBridgeEnd),
                 {"no answer on the bus to update begin to 3"},
                 1},
        // The program's failure mark.
        RuleCase{"FailureMark",
                 kUserAwake + Entry(0x1000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x1100, false, kConsoleAck) + "-----Failed-----\n",
                 {"the program ended the command as failed"},
                 1},
        RuleCase{"FailureLikeStepLineIsNoMark",
                 kUserAwake + "-----Failed-----x\n" +
                     Entry(0x1000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x1100, false, kConsoleAck),
                 {},
                 0},
        // Stamp order: an answer stamped before the next request but written
        // after it answers the request before.
        RuleCase{"AnswerWrittenAfterTheNextRequest",
                 kUserAwake + Entry(0x1000, true, Frame({0x80, 0x7F, 0x01, 0x00})) +
                     Entry(0x3000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x2000, false, kConsoleAck) + Entry(0x3100, false, kConsoleAck),
                 {},
                 0},
        // A small step back is no wrap: the answer stamped before its request
        // is unasked, and no wait runs out in 71.6 minutes.
        RuleCase{"SmallStepBackIsNoWrap",
                 kUserAwake + Entry(0x2000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x1FF0, false, kConsoleAck),
                 {"unasked answer: console acknowledgement",
                  "no answer to update end before the log ends (wait 200.000 ms)"},
                 1},
        RuleCase{"TrueWrapInTime",
                 kUser + Entry(0xFFFF0000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(0xFFFF1000, false, kConsoleAck) +
                     Entry(0xFFFFF000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x00010000, false, kConsoleAck),
                 {},
                 0},
        RuleCase{"TrueWrapLate",
                 kUser + Entry(0xFFFF0000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(0xFFFF1000, false, kConsoleAck) +
                     Entry(0xFFFFF000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x00040000, false, kConsoleAck),
                 {"no answer to update end within 232.000 ms (wait 200.000 ms, log 32.000 ms)",
                  "late answer to update end: after 266.240 ms (wait 200.000 ms, log 32.000 ms)"},
                 1},
        // An entry split by another: put together again, read in stamp order.
        RuleCase{"EntrySplitByTheLateAnswer",
                 SplitResend(),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        RuleCase{"EntrySplitInsideAByte",
                 SplitResendAt(3 * 700 + 1),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        RuleCase{"EntrySplitBeforeAByteBlank",
                 SplitResendAt(3 * 700 + 2),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        RuleCase{"EntrySplitAfterAByteBlank",
                 SplitResendAt(3 * 700 + 3),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        // However many entries of the other thread fall between its pieces.
        RuleCase{"EntrySplitByTwoEntries",
                 SplitResendAroundAnswerPieces({{0x80, 0x7F}, {0x04, 0xFD}}),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        // Only the other thread's entries: once the entry's own thread went
        // on, what follows is no rest of it.
        RuleCase{"NoRestAfterAnEntryOfTheSameThread",
                 kUserAwake + Head(0x1000, true, 4) + "80 7f \n" +
                     Entry(0x1200, true, Frame({0x80, 0x7F, 0x03})) + "03 fe\n",
                 {"entry cut short: 4 bytes announced, 2 listed", "sent frame cut short (2 bytes)",
                  "no answer to update end before the log ends (wait 200.000 ms)"},
                 1},
        RuleCase{"EntrySplitByThreeEntries",
                 SplitResendAroundAnswerPieces({{0x80}, {0x7F, 0x04}, {0xFD}}),
                 {"no answer to update program address 00000400 within 472.000 ms (wait "
                  "440.000 ms, log 32.000 ms)"},
                 1},
        // A pause longer than half the counter's round is a pause, not a step
        // back; a step back is one only up to its bound.
        RuleCase{"PauseOfFortyMinutes", PauseBetweenRequests(0x1000, 2'400'000'000u), {}, 0},
        RuleCase{"PauseOfFortyMinutesAcrossTheWrap",
                 PauseBetweenRequests(0xF0000000, 2'400'000'000u),
                 {},
                 0},
        RuleCase{"StepBackAtItsBound",
                 kUserAwake + Entry(0x10000000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x10000000 - 60'000'000, false, kConsoleAck),
                 {"unasked answer: console acknowledgement",
                  "no answer to update end before the log ends (wait 200.000 ms)"},
                 1},
        RuleCase{"StepBackBeyondItsBoundIsAWrap",
                 kUserAwake + Entry(0x10000000, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x10000000 - 60'000'001, false, kConsoleAck),
                 {"no answer to update end within 232.000 ms (wait 200.000 ms, log 32.000 ms)",
                  "late answer to update end: after 4234967.295 ms (wait 200.000 ms, log 32.000 "
                  "ms)"},
                 1},
        // An entry that lists more bytes than it announces is too long, not
        // cut short; so is one whose rest brings more.
        RuleCase{"EntryWithMoreBytesThanAnnounced",
                 kUser + Head(0x1000, true, 3) + Hex(Frame({0x80, 0x7F, 0x03})) + "\n" +
                     Entry(0x1100, false, kConsoleAck),
                 {"entry too long: 3 bytes announced, 4 listed"},
                 1},
        RuleCase{
            "SplitEntryWhoseRestBringsMore",
            kUser + Head(0x1000, true, 4) + "80 7f " + Entry(0x1100, false, kConsoleAck) +
                "03 fe 00\n",
            {"entry too long: 4 bytes announced, 5 listed", "end frame too long: 5 bytes, not 4"},
            1},
        RuleCase{"SplitEntryWhoseRestNeverCame",
                 kUserAwake + Head(0x1000, true, 4) + "80 7f " + Entry(0x1100, false, kConsoleAck) +
                     Entry(0x1200, true, Frame({0x80, 0x7F, 0x03})) +
                     Entry(0x1300, false, kConsoleAck),
                 {"entry cut short: 4 bytes announced, 2 listed", "sent frame cut short (2 bytes)",
                  "unasked answer: console acknowledgement"},
                 1},
        // Boot answers heard on the bus, checked as the boot program answers.
        RuleCase{"BusBootAnswersRight",
                 kReceiver + BusBoot(0, {0x00}, {}) + BusBoot(100000, {0x00}, {0x00}) +
                     BusBoot(200000, {0x55}, {0xE6}) +
                     BusBoot(300000, {0x27}, {0x37, 0x02, 0x00, 0x80, 0x47}) +
                     BusBoot(400000, {0x10, 0x04, 'A', 'B', 'C', 'D', 0x00}, {0x06}),
                 {},
                 0},
        RuleCase{"BusBootStartAnsweredWrong",
                 kReceiver + BusBoot(0, {0x55}, {0x06}),
                 {"answer to boot command boot start is 06, not e6"},
                 1},
        RuleCase{"BusBootSyncAnsweredWrong",
                 kReceiver + BusBoot(0, {0x00}, {0x11}),
                 {"answer to boot command bit-rate adjustment is 11, not 00"},
                 1},
        RuleCase{"BusBootInquiryWithABadChecksum",
                 kReceiver + BusBoot(0, {0x27}, {0x37, 0x02, 0x00, 0x80, 0x48}),
                 {"bad checksum in the answer on the bus to boot command programming unit "
                  "inquiry"},
                 1},
        RuleCase{"BusBootInquiryWithAWrongCode",
                 kReceiver + BusBoot(0, {0x27}, {0x06}),
                 {"answer to boot command programming unit inquiry is 06, not 37"},
                 1},
        RuleCase{"BusBootSelectionRefused",
                 kReceiver + BusBoot(0, {0x10, 0x04, 'A', 'B', 'C', 'D', 0x00}, {0x90, 0x22}),
                 {"boot command device selection refused: error 90 status 22"},
                 1},
        RuleCase{"BusBootAnswerCutShort",
                 kReceiver + BusBoot(0, {0x27}, {0x37, 0x02}) + BusBoot(100000, {0x40}, {0x06}),
                 {"answer on the bus to boot command programming unit inquiry cut short after 2 "
                  "bytes"},
                 1},
        // The Vexpod's boot program echoes what it gets; its start gets AA.
        RuleCase{"VexpodEchoRight",
                 kVexpod + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xAA}) +
                     BusBoot(200000, {0x03}, {0x03}) + BusBoot(300000, {0x9A}, {0x9A}) +
                     BusBoot(400000, {0x55}, {0x55}) + BusBoot(500000, {0x80}, {0x80}),
                 {},
                 0},
        RuleCase{"VexpodEchoWrong",
                 kVexpod + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xAA}) +
                     BusBoot(200000, {0x03}, {0x02}),
                 {"wrong echo to byte 03: 02, not 03"},
                 1},
        RuleCase{"VexpodStartAnsweredAsABootProgram",
                 kVexpod + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xE6}),
                 {"wrong echo to boot command boot start: e6, not aa"},
                 1},
        // Silence stands for FF: the echo of a byte FF.
        RuleCase{"VexpodSilenceForByteFF",
                 kVexpod + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xAA}) +
                     BusBoot(200000, {0xFF}, {}) + BusBoot(300000, {0x03}, {0x03}),
                 {},
                 0},
        RuleCase{"VexpodSilenceForAnotherByte",
                 kVexpod + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xAA}) +
                     BusBoot(200000, {0x03}, {}) + BusBoot(300000, {0x04}, {0x04}),
                 {"no answer on the bus to byte 03"},
                 1},
        // Boot-mode reading ends with its command: the MAC request after it
        // (Set MAC Address writes no header line) is no boot command 80.
        RuleCase{"BootModeEndsWithItsCommand",
                 kBoot + Entry(0, true, {0x55}) + Entry(100, false, {0xE6}) +
                     Entry(5000000, true, kMacRequest),
                 {},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogReaderTest, MacRequestAfterBootModeIsNamed) {
  const LogReading reading = Read(kBoot + Entry(0, true, {0x55}) + Entry(100, false, {0xE6}) +
                                  Entry(9, true, kMacRequest));
  EXPECT_NE(reading.transcript.find("sent  MAC request\n"), std::string::npos)
      << reading.transcript;
}

// The split entry is shown whole, before the answer written inside it.
TEST(LogReaderTest, SplitEntryIsShownWholeBeforeTheEntryInside) {
  const LogReading reading = Read(SplitResend());
  const size_t resend = reading.transcript.find("sent  update program address 00000400\n",
                                                reading.transcript.find("within 472.000 ms"));
  const size_t answer = reading.transcript.find(
      "recv  console acknowledgement to update program address 00000400 after 0.100 ms");
  ASSERT_NE(resend, std::string::npos) << reading.transcript;
  ASSERT_NE(answer, std::string::npos) << reading.transcript;
  EXPECT_LT(resend, answer);
  EXPECT_EQ(reading.entries, 5);
}

// Wherever the stream's buffer cut the resend, kxlog reads the same
// transcript: the cut is not in the program's text, only in how it reached
// the file.
TEST(LogReaderTest, EveryCutOfASplitEntryReadsTheSame) {
  const LogReading whole = Read(SplitResendAt(1500));
  ASSERT_EQ(whole.entries, 5);
  const size_t length = Hex(Kilobyte(0x400)).size();
  for (size_t cut = 0; cut <= length; ++cut) {
    const LogReading reading = Read(SplitResendAt(cut));
    ASSERT_EQ(reading.transcript, whole.transcript) << "cut after " << cut << " characters";
    ASSERT_EQ(reading.anomalies, whole.anomalies) << "cut after " << cut << " characters";
  }
}

// A pause of 40 minutes at a prompt (more than half the counter's round):
// the next request stands 40 minutes later, with or without a wrap between.
TEST(LogReaderTest, PauseLongerThanHalfTheCounterIsReadForward) {
  for (const uint32_t start : {0x1000u, 0xF0000000u}) {
    const LogReading reading = Read(PauseBetweenRequests(start, 2'400'000'000u));
    EXPECT_NE(reading.transcript.find(" 2400000.256 ms "), std::string::npos)
        << std::hex << start << "\n"
        << reading.transcript;
  }
}

// ------------------------------------------- the record's first line

struct FirstLineCase {
  const char* name;
  std::string first_line;
  std::string program;
};

void PrintTo(const FirstLineCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstLineTest : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLineTest, NamesTheProgramInTheSummary) {
  const std::string log = kUserAwake + Entry(0x1000, true, Frame({0x80, 0x7F, 0x03})) +
                          Entry(0x1100, false, kConsoleAck);
  const LogReading reading = Read(GetParam().first_line + log);
  EXPECT_EQ(reading.program, GetParam().program);
  EXPECT_EQ(LogVerdict(reading), 0) << reading.transcript;
  const std::string command =
      "command: Update Console (User Update)\noutcome: ends with update end answered\nanomalies: "
      "none\n";
  if (GetParam().program.empty()) {
    EXPECT_EQ(reading.summary, command);
  } else {
    EXPECT_EQ(reading.summary, "program: " + GetParam().program + "\n" + command);
    EXPECT_EQ(reading.transcript.rfind("program: " + GetParam().program + "\n", 0), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstLineTest,
    ::testing::Values(FirstLineCase{"WindowsLineEnd", "Kxsfupdt 2.02\r\n", "Kxsfupdt 2.02"},
                      FirstLineCase{"PlainLineEnd", "Kxsfupdt 2.02\n", "Kxsfupdt 2.02"},
                      FirstLineCase{"PlainTrafficLog", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's line anywhere but first is a step line like any other.
TEST(LogReaderTest, ProgramLineOnlyFirst) {
  const LogReading reading = Read(kUserAwake + "Kxsfupdt 2.02\n");
  EXPECT_EQ(reading.program, "");
  EXPECT_NE(reading.transcript.find("-- Kxsfupdt 2.02\n"), std::string::npos);
}

// ------------------------------------------------- nothing to read

struct EmptyCase {
  const char* name;
  std::string text;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
  *os << c.name;
}

class NothingToReadTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(NothingToReadTest, IsVerdictTwo) {
  const LogReading reading = Read(GetParam().text);
  EXPECT_EQ(reading.entries, 0);
  EXPECT_EQ(LogVerdict(reading), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NothingToReadTest,
    ::testing::Values(EmptyCase{"Empty", ""}, EmptyCase{"AnyText", "hello\nworld\n"},
                      EmptyCase{"OnlyTheProgramLine", "Kxsfupdt 2.02\r\n"},
                      EmptyCase{"OnlyStepLines", "-----User Update-----\nDesk DESK0001\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command that failed before anything went to the desk (a USB stick that
// could not be written) failed all the same: verdict 1, with its cause.
TEST(LogReaderTest, FailureMarkWithoutAnEntryIsAFailedCommand) {
  const LogReading reading = Read(
      "Kxsfupdt 2.02\r\nUSB stick: write-protected (Windows error 19)\n"
      "Failure: Error USB-Stick.  Try again\n-----Failed-----\n");
  EXPECT_EQ(reading.entries, 0);
  EXPECT_TRUE(reading.failure_marked);
  EXPECT_EQ(LogVerdict(reading), 1);
  EXPECT_NE(reading.summary.find("the write to the USB stick failed: write-protected (Windows "
                                 "error 19)"),
            std::string::npos)
      << reading.summary;
  EXPECT_NE(reading.summary.find("failure: Error USB-Stick.  Try again\n"), std::string::npos)
      << reading.summary;
  EXPECT_NE(reading.summary.find("cause: The stick is write-protected.\n"), std::string::npos)
      << reading.summary;
}

// One entry is enough to be read.
TEST(LogReaderTest, OneEntryIsSomethingToRead) {
  const LogReading reading = Read(Entry(0, true, kMacRequest));
  EXPECT_EQ(reading.entries, 1);
  EXPECT_EQ(LogVerdict(reading), 0);
}

// ------------------------------------------- the commands' header lines

// How a command's traffic is read, shown by a small log that reads clean
// only so: Update Console's first begin unanswered (it only wakes the desk),
// the boot program's start over USB, the Vexpod's boot program on the bus.
std::string WakeUpProbe(const std::string& header) {
  return header + Entry(0, true, Frame({0x80, 0x7F, 0x00})) +
         Entry(300000, true, Frame({0x80, 0x7F, 0x03})) + Entry(300500, false, kConsoleAck);
}
std::string BootModeProbe(const std::string& header) {
  return header + Entry(0, true, {0x55}) + Entry(100, false, {0xE6});
}
std::string VexpodEchoProbe(const std::string& header) {
  return header + BusBoot(0, {0x00}, {0x00}) + BusBoot(100000, {0x55}, {0xAA}) +
         BusBoot(200000, {0x03}, {0x03});
}

struct HeaderCase {
  const char* header;  // the program's constant
  const char* command;
  const char* menu;  // the File menu's name of its command
  bool wakes_the_desk;
  bool boot_mode;
  bool vexpod_echo;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.command;
}

class CommandHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CommandHeaderTest, BeginsItsCommandsSectionReadItsWay) {
  const HeaderCase& c = GetParam();
  const std::string header = c.header;
  ASSERT_NE(FindKxlogCommand(header.substr(0, header.size() - 1)), nullptr) << header;
  const LogReading reading = Read(header + Entry(0, true, kMacRequest));
  EXPECT_EQ(reading.transcript.rfind("== " + std::string(c.command) + " ==\n", 0), 0u)
      << reading.transcript;
  EXPECT_EQ(reading.summary.rfind(
                "command: " + std::string(c.menu) + " (" + std::string(c.command) + ")\n", 0),
            0u)
      << reading.summary;
  const LogReading wake_up = Read(WakeUpProbe(header));
  const LogReading boot_mode = Read(BootModeProbe(header));
  const LogReading vexpod = Read(VexpodEchoProbe(header));
  EXPECT_EQ(LogVerdict(wake_up) == kKxlogClean, c.wakes_the_desk) << wake_up.transcript;
  EXPECT_EQ(LogVerdict(boot_mode) == kKxlogClean, c.boot_mode) << boot_mode.transcript;
  EXPECT_EQ(LogVerdict(vexpod) == kKxlogClean, c.vexpod_echo) << vexpod.transcript;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandHeaderTest,
    ::testing::Values(
        HeaderCase{kUserUpdateHeader, "User Update", "Update Console", true, false, false},
        HeaderCase{kBootUpdateHeader, "Boot Update", "Update Console", false, true, false},
        HeaderCase{kVinculumUpdateHeader, "Vinculum Update", "Update Vinculum by cable", false,
                   false, false},
        HeaderCase{kRemoteUpdateHeader, "Remote Update", "Update Remote", false, false, false},
        HeaderCase{kReceiverUpdateHeader, "Receiver Update", "Update Receiver", false, false,
                   false},
        HeaderCase{kVexpodUpdateHeader, "Vexpod Update", "Update Vexpod", false, false, true},
        HeaderCase{kRemoteTestHeader, "Remote Test", "Test Remote", false, false, false},
        HeaderCase{kReceiverTestHeader, "Receiver Test", "Test Receiver", false, false, false},
        HeaderCase{kVexpodTestHeader, "Vexpod Test", "Test Vexpod", false, false, false}),
    [](const auto& info) {
      std::string name = info.param.command;
      std::erase(name, ' ');
      return name;
    });

// Every header line the program's list of command names holds is one that
// kxlog knows, and kxlog knows no other: a command's header added there
// without a row in kKxlogCommands fails here.
TEST(CommandHeaderListTest, KxlogKnowsEveryHeaderOfTheProgramsList) {
  std::ifstream file(KX_COMMAND_NAMES);
  ASSERT_TRUE(file) << KX_COMMAND_NAMES;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::regex header_literal("\"(-----[^\"\\\\]+-----)\\\\n\"");
  std::vector<std::string> listed;
  for (std::sregex_iterator it(text.begin(), text.end(), header_literal), end; it != end; ++it)
    listed.push_back((*it)[1]);
  ASSERT_GE(listed.size(), 9u) << text;
  for (const std::string& header : listed)
    EXPECT_NE(FindKxlogCommand(header), nullptr) << header << " is not known to kxlog";
  EXPECT_EQ(std::size(kKxlogCommands), listed.size());
}

}  // namespace
