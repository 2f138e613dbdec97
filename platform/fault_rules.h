// The failure rules of the stand-in: the calls that a test (Pc::Fail) has
// asked to fail, consulted by every stand-in function that can fail on
// Windows.
#pragma once

#include <string>

#include "platform/winapi.h"

namespace kxp {

// A call that should fail: `api` is the function name ("CreateFileA"), and
// `detail` a substring of its subject (a path, a device path) or "" for any.
// The first `skip` matching calls succeed, then `times` calls fail (-1: all).
struct FailRule {
  std::string api;
  std::string detail;
  int skip = 0;
  int times = -1;
  DWORD error = ERROR_GEN_FAILURE;
};

void AddFailRule(const FailRule& rule);
void ClearFailRules();

// True when the call should fail now, with the rule's error in *error.
bool ShouldFail(const char* api, const char* detail, DWORD* error);
// The same for a call that reports its failure through the last error: on a
// hit sets the rule's error and returns true.
bool ShouldFailAndSet(const char* api, const char* detail);

}  // namespace kxp
