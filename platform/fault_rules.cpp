// The failure rules: a list in the order the test gave them; the first rule
// that matches a call decides it.
#include "platform/fault_rules.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel.h"

namespace kxp {

namespace {

std::mutex g_fail_mutex;
std::vector<FailRule> g_rules;

}  // namespace

void AddFailRule(const FailRule& rule) {
  std::lock_guard<std::mutex> lock(g_fail_mutex);
  g_rules.push_back(rule);
}

void ClearFailRules() {
  std::lock_guard<std::mutex> lock(g_fail_mutex);
  g_rules.clear();
}

bool ShouldFail(const char* api, const char* detail, DWORD* error) {
  std::lock_guard<std::mutex> lock(g_fail_mutex);
  for (FailRule& rule : g_rules) {
    if (rule.api != api) continue;
    if (!rule.detail.empty() && (!detail || !std::strstr(detail, rule.detail.c_str()))) continue;
    if (rule.skip > 0) {
      --rule.skip;
      return false;
    }
    if (rule.times == 0) continue;
    if (rule.times > 0) --rule.times;
    *error = rule.error;
    return true;
  }
  return false;
}

bool ShouldFailAndSet(const char* api, const char* detail) {
  DWORD error = ERROR_GEN_FAILURE;
  if (!ShouldFail(api, detail ? detail : "", &error)) return false;
  SetError(error);
  return true;
}

}  // namespace kxp
