// kxlog on the traffic log of a whole Set MAC Address: the requests get no
// logged answer (the dialog's reader logs nothing it hears), which is no
// anomaly, and the set frame reads cleanly.
#include <fstream>
#include <sstream>
#include <string>

#include "kxlog/log_reader.h"
#include "tests/mac/mac_fixture.h"

namespace kxtest {
namespace {

const kxdev::MacAddress kDesk = {0x00, 0x1F, 0x19, 0x00, 0x00, 0xFF};

class MacLogVerdictTest : public MacTest {
 protected:
  MacLogVerdictTest() : MacTest(Administrator()) {}
  std::string Log() {
    std::ifstream in(pc.HostPathOf("C:\\Work\\TEMP\\log.txt"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(MacLogVerdictTest, SetMacAddressReadsCleanly) {
  AttachDesk(kDesk);
  OpenDialog();
  TypeAndOk("00ab12");
  RunFor(1'000'000);
  ExitDialog();
  const std::string log = Log();
  LogReading reading;
  ReadTrafficLog(log.data(), log.size(), &reading);
  EXPECT_EQ(LogVerdict(reading), 0) << reading.transcript;
  EXPECT_NE(reading.transcript.find("sent  MAC set 00-1F-19-00-AB-12"), std::string::npos)
      << reading.transcript;
  EXPECT_NE(reading.transcript.find("sent  MAC request"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
