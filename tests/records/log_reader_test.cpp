// kxlog's reading of traffic logs written here entry by entry: every wait
// on both sides of its limit, checksums, frames cut short, answers nobody
// asked for, and the program's exit codes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kxlog/log_reader.h"
#include "tests/records/log_text.h"

namespace {

using logtext::Bytes;
using logtext::Entry;
using logtext::Frame;

// A peripheral packet with its Checksum7, bus-escaped.
Bytes Packet(Bytes packet) {
  // The sum starts at index 1, so the opening 0x80 is not part of it, and only its low seven bits
  // are kept. For {0x80, 0xE0} that gives 0xE0 & 0x7F = 0x60, and the packet becomes 80 e0 60.
  uint8_t sum = 0;
  for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  packet.push_back(sum & 0x7F);
  // The opening 0x80 is copied once, and any later 0x80 is doubled so that it stays distinct from
  // a packet's start. The checksum is already appended here and goes through the same loop, but at
  // seven bits it can never be 0x80.
  Bytes bus = {packet[0]};
  for (size_t i = 1; i < packet.size(); ++i) {
    bus.push_back(packet[i]);
    if (packet[i] == 0x80) bus.push_back(0x80);
  }
  return bus;
}

// A kilobyte frame of the console update (command 7f) or the Vinculum's
// (command 00, sub-command 02 to program, 05 to verify).
Bytes Kilobyte(uint8_t command, uint8_t sub_command, uint32_t address) {
  Bytes frame = {0x80, command, sub_command};
  // The address goes low byte first: 0x400 becomes 00 04 00 00.
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(address >> (8 * i)));
  // The multiples of 7 wrap at 256 and, as 7 is odd, run through every byte value, 0x80 among
  // them. Three leading bytes, four of address and 1024 of data make 1031. The checksum added by
  // Frame brings that to the 1032 bytes which the cut-short case below expects.
  for (int i = 0; i < 1024; ++i) frame.push_back(static_cast<uint8_t>(i * 7));
  return Frame(frame);
}

Bytes ProgramKilobyte(uint32_t address) {
  return Kilobyte(0x7F, 0x02, address);
}

// The last byte brings the sum of the frame to zero modulo 256: 80 + 7f + 04 + fd = 0x200. The
// bad-checksum case below uses fc instead, one too low.
const Bytes kConsoleAck = {0x80, 0x7F, 0x04, 0xFD};

// Each call starts with a new LogReading, so nothing carries over from one log to the next.
LogReading Read(const std::string& text) {
  LogReading reading;
  ReadTrafficLog(text.data(), text.size(), &reading);
  return reading;
}

// Takes the anomaly texts back out of the summary, in their listed order and without their times,
// so that the tables below need only state the wording.
std::vector<std::string> Anomalies(const LogReading& reading) {
  std::vector<std::string> found;
  std::istringstream lines(reading.summary);
  std::string line;
  while (std::getline(lines, line)) {
    // Anomaly lines are indented and have two spaces after the time's "ms", while the command,
    // outcome and count lines start at the margin. The first match is the time column, so a later
    // "ms" inside the text is left alone. Skipping those 5 characters turns "  232.001 ms  late
    // answer" into "late answer".
    const size_t ms = line.find(" ms  ");
    if (line.rfind("  ", 0) == 0 && ms != std::string::npos) found.push_back(line.substr(ms + 5));
  }
  return found;
}

// One log and the marks it must give, in order; an empty list means that the log must read as
// clean.
struct WaitCase {
  const char* name;
  std::string log;
  std::vector<std::string> anomalies;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of WaitCase. Without
// it a failing case would be shown as raw bytes instead of by its name.
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, AnswerInsideItsWaitIsCleanOutsideIsLate) {
  const LogReading reading = Read(GetParam().log);
  // The whole lists are compared, so an extra mark, a missing one or a changed order fails, and
  // the transcript is printed to show why.
  EXPECT_EQ(Anomalies(reading), GetParam().anomalies) << reading.transcript;
}

// A request at time 0x1000 and its answer `after` microseconds later.
std::string Exchange(const std::string& header, const Bytes& request, const Bytes& answer,
                     uint32_t after) {
  // The request's time of 0x1000 is later than the entries at 0x10 and 0x20 in kUserAwake, so that
  // text can serve as a header and time still runs forward.
  return header + Entry(0x1000, true, request) + Entry(0x1000 + after, false, answer);
}

// A header line opens a command's part of the log. The first begin after kUser counts as the
// wake-up, which has no limit on its answer; cases that test the begin's wait therefore start from
// kUserAwake.
const std::string kUser = "-----User Update-----\n";
const std::string kVinculum = "-----Vinculum Update-----\n";
const std::string kRemote = "-----Remote Update-----\n";
const Bytes kVinculumAck = {0x80, 0x00, 0x04, 0x7C};
// After the command byte come the most bytes to hear, ff = 255, and the window in microseconds,
// low byte first: 00 7d 00 00 = 0x7D00 = 32000, or 32 ms. The table's limit of 62000 is this
// window plus 30000 of grace.
const Bytes kListen32ms = Frame({0x80, 0x06, 0xFF, 0x00, 0x7D, 0x00, 0x00});
// The count byte is 0: a valid answer to a listen during which nothing was heard on the bus.
const Bytes kEmptyBusData = {0x80, 0x07, 0x00, 0x79};

std::string BootRowExchange(uint32_t after) {
  // The unit inquiry answers 256, so a row waits 256 * 30000 / 128 + 200000.
  std::string log = "-----Boot Update-----\n";
  // The inquiry and its answer must stand before the row, because the row's wait is worked out
  // from the size they give.
  log += Entry(0x100, true, {0x27});
  // The two data bytes are high byte first, 01 00 = 256, and c6 brings the sum to 0x100. The row's
  // wait is then 60000 + 200000 = 260000 microseconds.
  log += Entry(0x200, false, {0x37, 0x02, 0x01, 0x00, 0xC6});
  // Here the address is high byte first, unlike in the kilobyte frames: 00 00 01 00 is 0x100,
  // which the marks show as 00000100.
  Bytes row = {0x50, 0x00, 0x00, 0x01, 0x00};
  for (int i = 0; i < 256; ++i) row.push_back(static_cast<uint8_t>(i));
  uint8_t sum = 0;
  for (uint8_t b : row) sum = static_cast<uint8_t>(sum + b);
  // The checksum makes the whole row sum to zero modulo 256. The command and address give 0x51 and
  // the 256 data bytes add 0x80, so the sum is 0xD1 and the checksum 0x2F. A sum of 0 would give
  // 0x100, which the cast turns into 0.
  row.push_back(static_cast<uint8_t>(0x100 - sum));
  log += Entry(0x1000, true, row);
  log += Entry(0x1000 + after, false, {0x06});
  return log;
}

// The log's tolerance, added to every wait.
constexpr uint32_t kLog = kWaitToleranceMicros;

// Whole-number division keeps every microsecond exact, with no rounding, and %03u keeps the
// leading zeros: 232001 becomes "232.001".
std::string Ms3(uint32_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%03u", micros / 1000, micros % 1000);
  return text;
}

// The two marks of an answer one microsecond past its wait and the log's
// tolerance.
std::vector<std::string> LateMarks(const std::string& request, uint32_t wait) {
  // For "update begin" and a wait of 100000, the first mark reads "within 132.000 ms (wait 100.000
  // ms, log 32.000 ms)" and the second "after 132.001 ms". The + 1 fits only logs whose answer
  // comes exactly one microsecond past the limit.
  const std::string limits = " (wait " + Ms3(wait) + " ms, log " + Ms3(kLog) + " ms)";
  return {"no answer to " + request + " within " + Ms3(wait + kLog) + " ms" + limits,
          "late answer to " + request + ": after " + Ms3(wait + kLog + 1) + " ms" + limits};
}

// Update Console's wake-up begin, answered, before the begin under test.
const std::string kUserAwake =
    kUser + Entry(0x10, true, Frame({0x80, 0x7F, 0x00})) + Entry(0x20, false, kConsoleAck);

// The command is sent at time 0, so `after` is also the time of the answer. No unit inquiry is
// needed first, as the erase wait does not depend on the unit's size.
std::string BootErase(uint32_t after) {
  return "-----Boot Update-----\n" + Entry(0, true, {0x40}) + Entry(after, false, {0x06});
}

// The waits come in pairs: an answer exactly at wait plus tolerance is still clean, and one
// microsecond more gives both late marks. Changing a limit, or whether it is inclusive, breaks one
// of the pair. The cases after them cover begins: the wake-up may stay unanswered or be answered
// after the next begin, but once it has been answered, a later begin needs its own answer and a
// spare answer is unasked. The names become test names, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, WaitTest,
    ::testing::Values(
        WaitCase{"BeginAckAtItsWait",
                 Exchange(kUserAwake, Frame({0x80, 0x7F, 0x00}), kConsoleAck, 100000 + kLog),
                 {}},
        WaitCase{"BeginAckLate",
                 Exchange(kUserAwake, Frame({0x80, 0x7F, 0x00}), kConsoleAck, 100001 + kLog),
                 LateMarks("update begin", 100000)},
        WaitCase{"EraseAckAtItsWait",
                 Exchange(kUser, Frame({0x80, 0x7F, 0x01, 0x05}), kConsoleAck, 10200000 + kLog),
                 {}},
        WaitCase{"EraseAckLate",
                 Exchange(kUser, Frame({0x80, 0x7F, 0x01, 0x05}), kConsoleAck, 10200001 + kLog),
                 LateMarks("update erase block 5", 10200000)},
        WaitCase{"KilobyteAckAtItsWait",
                 Exchange(kUser, ProgramKilobyte(0x400), kConsoleAck, 440000 + kLog),
                 {}},
        WaitCase{"KilobyteAckLate",
                 Exchange(kUser, ProgramKilobyte(0x400), kConsoleAck, 440001 + kLog),
                 LateMarks("update program address 00000400", 440000)},
        WaitCase{"EndAckAtItsWait",
                 Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 200000 + kLog),
                 {}},
        WaitCase{"EndAckLate",
                 Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 200001 + kLog),
                 LateMarks("update end", 200000)},
        WaitCase{"VinculumBeginAtItsWait",
                 Exchange(kVinculum, Frame({0x80, 0x00, 0x00}), kVinculumAck, 1000000 + kLog),
                 {}},
        WaitCase{"VinculumBeginLate",
                 Exchange(kVinculum, Frame({0x80, 0x00, 0x00}), kVinculumAck, 1000001 + kLog),
                 LateMarks("Vinculum begin", 1000000)},
        WaitCase{"VinculumProgramKilobyteAtItsWait",
                 Exchange(kVinculum, Kilobyte(0x00, 0x02, 0x1000), kVinculumAck, 2000000 + kLog),
                 {}},
        WaitCase{"VinculumProgramKilobyteLate",
                 Exchange(kVinculum, Kilobyte(0x00, 0x02, 0x1000), kVinculumAck, 2000001 + kLog),
                 LateMarks("Vinculum program kilobyte 00001000", 2000000)},
        WaitCase{"VinculumVerifyKilobyteAtItsWait",
                 Exchange(kVinculum, Kilobyte(0x00, 0x05, 0xFC00), kVinculumAck, 2000000 + kLog),
                 {}},
        WaitCase{"VinculumVerifyKilobyteLate",
                 Exchange(kVinculum, Kilobyte(0x00, 0x05, 0xFC00), kVinculumAck, 2000001 + kLog),
                 LateMarks("Vinculum verify kilobyte 0000fc00", 2000000)},
        WaitCase{"ListenAnsweredAtWindowAndGrace",
                 Exchange(kRemote, kListen32ms, kEmptyBusData, 62000 + kLog),
                 {}},
        WaitCase{"ListenAnsweredLate", Exchange(kRemote, kListen32ms, kEmptyBusData, 62001 + kLog),
                 LateMarks("bridge listen (at most 255 bytes, 32.000 ms)", 62000)},
        WaitCase{"BootRowOf256AtItsWait", BootRowExchange(260000 + kLog), {}},
        WaitCase{"BootRowOf256Late", BootRowExchange(260001 + kLog),
                 LateMarks("programming 00000100 (256 bytes)", 260000)},
        WaitCase{"BootEraseAtItsWait", BootErase(60200000 + kLog), {}},
        WaitCase{"BootEraseLate", BootErase(60200001 + kLog),
                 LateMarks("erase (programming/erasing state)", 60200000)},
        // The wake-up begin: its answer may come at any time or never.
        WaitCase{"WakeUpBeginUnanswered",
                 kUser + Entry(0, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(300000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(300800, false, kConsoleAck),
                 {}},
        WaitCase{"WakeUpBeginAnsweredAfterTheNextBegin",
                 kUser + Entry(0, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(200000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(200100, false, kConsoleAck) + Entry(200200, false, kConsoleAck),
                 {}},
        // Only the first begin of the update wakes the desk: a second one
        // without its answer is a resend.
        WaitCase{"BeginAfterTheWakeUpUnanswered",
                 kUserAwake + Entry(0x1000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(0x1000 + 200000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(0x1000 + 200800, false, kConsoleAck),
                 {"no answer to update begin within 132.000 ms (wait 100.000 ms, log 32.000 ms)"}},
        // A second answer after the wake-up's own is unasked.
        WaitCase{"SecondAnswerToAnsweredBegins",
                 kUserAwake + Entry(0x1000, true, Frame({0x80, 0x7F, 0x00})) +
                     Entry(0x1100, false, kConsoleAck) + Entry(0x1200, false, kConsoleAck),
                 {"unasked answer: console acknowledgement"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Built like WaitCase, but here the log holds a fault and the list gives each mark it must cause,
// consequences included.
struct FaultCase {
  const char* name;
  std::string log;
  std::vector<std::string> anomalies;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, IsMarked) {
  const LogReading reading = Read(GetParam().log);
  EXPECT_EQ(Anomalies(reading), GetParam().anomalies) << reading.transcript;
  // The count is kept apart from the summary's list, so both are checked; a mark counted but not
  // listed, or the reverse, would fail here.
  EXPECT_EQ(reading.anomalies, static_cast<int>(GetParam().anomalies.size()));
}

// The count is a single byte, so `heard` must not exceed 255 bytes. The checksum of the outer
// frame is added by Frame, and so a packet inside can have a wrong Checksum7 while the frame
// around it is right.
Bytes BusData(const Bytes& heard) {
  Bytes frame = {0x80, 0x07, static_cast<uint8_t>(heard.size())};
  frame.insert(frame.end(), heard.begin(), heard.end());
  return Frame(frame);
}

// The bytes are expected as they go on the bus, already through Packet, so the count includes the
// doubled 0x80 bytes.
Bytes Transmit(const Bytes& bus) {
  Bytes frame = {0x80, 0x05, static_cast<uint8_t>(bus.size())};
  frame.insert(frame.end(), bus.begin(), bus.end());
  return Frame(frame);
}

// One fault can cause two marks: an acknowledgement with a bad checksum does not count as an
// answer, so its request is also reported unanswered. A cut-short one followed by a good one
// leaves a single mark. An entry that lists too few bytes still has those bytes read, hence its
// second mark. In the discovery case c3 + 11 + 22 = f6, and its low seven bits are the 76 the
// message asks for. Remote cases need the transmit, the listen and the bus data in that order,
// since the packet heard is matched to the one transmitted.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultTest,
    ::testing::Values(
        FaultCase{"AckWithABadChecksum",
                  kUser + Entry(0, true, Frame({0x80, 0x7F, 0x03})) +
                      Entry(100, false, {0x80, 0x7F, 0x04, 0xFC}),
                  {"bad checksum in a received frame of command 7f",
                   "no answer to update end before the log ends (wait 200.000 ms)"}},
        FaultCase{"AckCutShortByTheNextFrame",
                  kUser + Entry(0, true, Frame({0x80, 0x7F, 0x03})) +
                      Entry(100, false, {0x80, 0x7F, 0x04}) + Entry(200, false, kConsoleAck),
                  {"frame of command 7f cut short after 3 bytes"}},
        FaultCase{
            "AckCutShortByTheEndOfTheLog",
            kUser + Entry(0, true, Frame({0x80, 0x7F, 0x03})) + Entry(100, false, {0x80, 0x7F}),
            {"no answer to update end before the log ends (wait 200.000 ms)",
             "frame of command 7f cut short after 2 bytes"}},
        FaultCase{"UnaskedAck",
                  kUser + Entry(0, false, kConsoleAck),
                  {"unasked answer: console acknowledgement"}},
        FaultCase{"SentFrameWithABadChecksum",
                  kUser + Entry(0, true, {0x80, 0x7F, 0x03, 0xFF}),
                  {"bad checksum in the sent frame of command 7f",
                   "no answer to update end before the log ends (wait 200.000 ms)"}},
        FaultCase{"KilobyteFrameCutShort",
                  kUser + Entry(0, true, Frame({0x80, 0x7F, 0x02, 0x00, 0x04, 0x00, 0x00, 0x11})) +
                      Entry(10, false, kConsoleAck),
                  {"kilobyte frame cut short: 9 bytes of 1032"}},
        FaultCase{"EntryWithFewerBytesThanAnnounced",
                  kUser + "Time:00000000 ->PC Nbytes:4 80 7f \n",
                  {"entry cut short: 4 bytes announced, 2 listed",
                   "frame of command 7f cut short after 2 bytes"}},
        FaultCase{"DiscoveryAnswerWithABadChecksum7",
                  kRemote + Entry(0, true, Transmit(Packet({0x80, 0xE0}))) +
                      Entry(100, true, kListen32ms) +
                      Entry(200, false, BusData({0x80, 0xC3, 0x11, 0x00, 0x22, 0x00})),
                  {"bad Checksum7 in discovery answer: Remote at 3: 00, should be 76"}},
        FaultCase{"UpdateCommandAnsweredByAnotherPacket",
                  kRemote + Entry(0, true, Transmit(Packet({0x80, 0x23, 0x00}))) +
                      Entry(100, true, kListen32ms) +
                      Entry(200, false, BusData(Packet({0x80, 0x43, 0x01}))),
                  {"answer to update begin to 3 is not the ACK: test traffic (function 4) from 3, "
                   "4 bytes"}},
        FaultCase{"UpdateCommandUnansweredOnTheBus",
                  kRemote + Entry(0, true, Transmit(Packet({0x80, 0x23, 0x01, 0x04}))) +
                      Entry(100, true, kListen32ms) + Entry(200, false, kEmptyBusData) +
                      Entry(300, true, {0x80, 0x08, 0x78}),
                  {"no answer on the bus to update erase block 4 to 3"}},
        FaultCase{
            "BootCommandRefused",
            "-----Boot Update-----\n" + Entry(0, true, {0x40}) + Entry(100, false, {0xC0, 0x51}),
            {"erase (programming/erasing state) refused: error c0 status 51"}},
        FaultCase{"BootInquiryWithABadChecksum",
                  "-----Boot Update-----\n" + Entry(0, true, {0x27}) +
                      Entry(100, false, {0x37, 0x02, 0x00, 0x80, 0x00}),
                  {"bad checksum in the answer to programming unit inquiry"}},
        FaultCase{"BootStartAnsweredWrong",
                  "-----Boot Update-----\n" + Entry(0, true, {0x55}) + Entry(100, false, {0x55}),
                  {"answer to boot start is 55, not e6"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The checksum 0x80 of the Vinculum begin goes out doubled; the frame is
// rebuilt before it is named.
TEST(LogReaderTest, EscapedFrameIsRebuiltBeforeItIsNamed) {
  // Five bytes are logged for a frame of four: 80 00 00 and the checksum 80, sent twice.
  const LogReading reading = Read(kVinculum + Entry(0, true, {0x80, 0x00, 0x00, 0x80, 0x80}) +
                                  Entry(5, false, kVinculumAck));
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  // The transcript is compared in full, so any change to its columns or wording has to be made
  // here too.
  EXPECT_EQ(reading.transcript,
            "== Vinculum Update ==\n"
            "       0.000 ms       +0.000  sent  Vinculum begin\n"
            "       0.005 ms       +0.005  recv  Vinculum acknowledgement to Vinculum begin after "
            "0.005 ms\n");
}

// Times run from the first transfer; the counter wraps after 2^32 us.
TEST(LogReaderTest, TimesCountFromTheFirstTransferAcrossTheCounterWrap) {
  // The request comes 0x100 microseconds before the wrap and the answer 0x100 after it, which
  // makes 512 in all, or 0.512 ms. Taken without the wrap, the answer would seem to come before
  // its request.
  const LogReading reading = Read(kUser + Entry(0xFFFFFF00, true, Frame({0x80, 0x7F, 0x03})) +
                                  Entry(0x00000100, false, kConsoleAck));
  EXPECT_EQ(reading.anomalies, 0) << reading.transcript;
  EXPECT_NE(reading.transcript.find("       0.512 ms       +0.512  recv"), std::string::npos)
      << reading.transcript;
}

TEST(LogReaderTest, StepLinesAndUnreadableLinesStayInTheTranscript) {
  const LogReading reading =
      Read("-----Boot Update-----\nSupported device inquiry (0x20)\nTime:zz ->PC Nbytes:1 06\n");
  EXPECT_EQ(reading.transcript,
            "== Boot Update ==\n"
            "                            -- Supported device inquiry (0x20)\n"
            "                            ?? Time:zz ->PC Nbytes:1 06\n"
            "                            !! unreadable entry\n");
  // Only the unreadable entry counts; the step line is no anomaly.
  EXPECT_EQ(reading.anomalies, 1);
}

TEST(LogReaderTest, SummaryHasOneBlockPerCommand) {
  // The second command does not restart the clock: its begin at 0x2000 is 0x1000 after the log's
  // first transfer, which gives the 4.096 ms below. Its missing answer must be marked in its own
  // block and leave the first at "none".
  const LogReading reading = Read(Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 10) +
                                  kVinculum + Entry(0x2000, true, Frame({0x80, 0x00, 0x00})));
  EXPECT_EQ(
      reading.summary,
      "command: Update Console (User Update)\noutcome: ends with update end answered\nanomalies: "
      "none\n"
      "command: Update Vinculum by cable (Vinculum Update)\noutcome: ends with no answer to "
      "Vinculum begin\n"
      "anomalies: 1\n"
      "         4.096 ms  no answer to Vinculum begin before the log ends (wait 1000.000 ms)\n");
}

// Long lines and long anomaly lists come out whole, each line with its end.
TEST(LogReaderTest, LongLinesAndManyAnomaliesAreNotCutShort) {
  const std::string step(700, 'x');
  std::string log = kUser + step + "\n";
  // With no request in the log, each of the 40 acknowledgements is unasked. The last one is at 39
  // * 10 = 390 microseconds, the 0.390 ms looked for below.
  for (uint32_t i = 0; i < 40; ++i) log += Entry(i * 10, false, kConsoleAck);
  const LogReading reading = Read(log);
  EXPECT_NE(reading.transcript.find("-- " + step + "\n"), std::string::npos);
  EXPECT_EQ(reading.anomalies, 40);
  // The counter alone could be right while the list was cut, so the listed lines are counted as
  // well.
  EXPECT_EQ(Anomalies(reading).size(), 40u);
  const std::string last = "   0.390 ms  unasked answer: console acknowledgement\n";
  // This must stop the test before the subtraction below: with a shorter summary the unsigned
  // difference would wrap and substr would throw.
  ASSERT_GT(reading.summary.size(), last.size());
  EXPECT_EQ(reading.summary.substr(reading.summary.size() - last.size()), last);
}

// ------------------------------------------------------------ the program

int RunKxlog(const std::string& arguments, std::string* output) {
  // The command goes through the shell, which splits it at spaces, so a path in `arguments` must
  // not contain any. Error output is dropped, and `output` receives standard output only.
  const std::string command = std::string(KXLOG_PROGRAM) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // -1 stands for a run that gave no exit code, and cannot be confused with the program's 0, 1 and
  // 2.
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t got;
  // Clearing first lets a test use the same string for several runs.
  output->clear();
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  // pclose waits for the program to end and returns its wait status. It comes after the read loop
  // has reached the end of the output; closing earlier could break the pipe while the program
  // still writes.
  const int status = pclose(pipe);
  // A run ended by a signal has no exit code to extract, so it gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KxlogProgramTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program is started on it. Binary mode writes the text unchanged, and a file left
    // from an earlier run is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(KxlogProgramTest, ExitCodeZeroOneOrTwo) {
  std::string out;
  const std::string clean =
      Write("kxlog_clean.log", Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 10));
  EXPECT_EQ(RunKxlog(clean, &out), 0);
  // Without options the program must print exactly the transcript that the reader gives for the
  // same text.
  EXPECT_EQ(out, Read(Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 10)).transcript);
  const std::string late = Write(
      "kxlog_late.log", Exchange(kUser, Frame({0x80, 0x7F, 0x03}), kConsoleAck, 200001 + kLog));
  EXPECT_EQ(RunKxlog(late, &out), 1);
  // --summary changes what is printed, not the exit code; this run also replaces `out` with the
  // text compared below.
  EXPECT_EQ(RunKxlog("--summary " + late, &out), 1);
  const std::vector<std::string> marks = LateMarks("update end", 200000);
  // Both marks carry the time at which the late answer arrived: 200000 + 32000 + 1 microseconds
  // after the request, which is the log's first transfer.
  EXPECT_EQ(out,
            "command: Update Console (User Update)\noutcome: ends with a late answer to update "
            "end\nanomalies: 2\n"
            "       232.001 ms  " +
                marks[0] + "\n       232.001 ms  " + marks[1] + "\n");
  // A file that does not exist gives 2, so it cannot be taken for a log with anomalies, which
  // gives 1.
  EXPECT_EQ(RunKxlog(::testing::TempDir() + "kxlog_no_such_file.log", &out), 2);
  EXPECT_EQ(RunKxlog("", &out), 2);
}

}  // namespace
