// A stand-in PC with the TEMP folder of a running program, the link's state
// fresh, and helpers to attach simulated desks and read the terminal and the
// traffic log. The test thread plays the program's main thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/scripted_peer.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "tests/support/program.h"

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() = default;
  // A PC with other options (real time, the length of a Sleep tick).
  explicit LinkTest(const kxp::PcOptions& options) : pc(options) {}
  void SetUp() override;
  void TearDown() override;

  // Attaches a desk (vendor 0x1D2B, product 3 unless told otherwise).
  std::string Attach(std::shared_ptr<kxdev::Device> device, uint16_t vendor = 0x1D2B,
                     uint16_t product = 0x0003, const std::string& path = "");
  // The terminal's rows joined with "\n", trailing blanks removed, empty
  // rows at the end dropped.
  static std::string Screen();
  // The traffic log's whole text ("" when there is none).
  std::string Log();
  // The log's lines.
  std::vector<std::string> LogLines();
  // Runs the link until the simulated time has moved on by `micros`.
  void Wait(uint64_t micros);

 public:
  kxp::Pc pc;
};

using kxtest::HexList;
