// Runs PrepareWorkBuffer (or a composition of its own) on the program's
// thread of a stand-in PC, with the operator at "IdiomaDialog".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/language_packs.h"
#include "payloads/payloads.h"
#include "console/language_packs.h"
#include "shell/window_state.h"
#include "tests/support/program.h"

namespace kxtest {

constexpr uint32_t kBlockStart = kConsoleImageSize;                         // 562596
constexpr uint32_t kTextsStart = kConsoleImageSize + kLanguageBlockHeader;  // 562940

inline void SetLanguageList(const std::vector<int>& list) {
  g_language_count = static_cast<int>(list.size());
  for (size_t k = 0; k < list.size(); ++k) g_language_list[k] = list[k];
}

inline std::vector<int> LanguageList() {
  return std::vector<int>(g_language_list, g_language_list + g_language_count);
}

class LanguageDialogTest : public ::testing::Test {
 protected:
  // Starts the program's thread with the list, running `body` (by default
  // PrepareWorkBuffer), and lets it run until the dialog is open.
  void Start(const std::vector<int>& list, std::function<void()> body = PrepareWorkBuffer) {
    pc_.Start([list, body]() -> int {
      g_main_window = nullptr;
      SetLanguageList(list);
      body();
      return 0;
    });
    ASSERT_TRUE(WaitForDialog());
  }
  bool WaitForDialog() {
    return pc_.RunUntil(
        [&] { return pc_.OpenDialog() == std::optional<std::string>("IdiomaDialog"); });
  }
  void Click(int id) {
    ASSERT_TRUE(pc_.ClickDialogButton(id)) << "no item " << id;
    pc_.RunUntilWaiting();
  }
  void Post(UINT message, WPARAM wparam, LPARAM lparam = 0) {
    pc_.SendDialogMessage(message, wparam, lparam);
    pc_.RunUntilWaiting();
  }
  std::string Free() const { return pc_.DialogItemText(kIdLanguageFree); }
  std::string List() const { return pc_.DialogItemText(kIdLanguageList); }
  // OK, then the program runs to its end.
  bool Finish() {
    Click(IDOK);
    return RunUntilEnded(pc_);
  }

  kxp::Pc pc_;
};

}  // namespace kxtest
