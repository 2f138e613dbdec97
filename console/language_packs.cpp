// The language packs: the console's messages in the languages that the
// operator picks, stored behind the console image in the desk's flash.
#include "console/language_packs.h"

#include <cstdio>
#include <cstring>

#include "payloads/payloads.h"
#include "shell/service_history.h"
#include "shell/window_state.h"

int g_language_list[kMaxLanguages] = {kLangEnglish, kLangCastellano, kLangFrancais, kLangGerman};
int g_language_count = kMaxLanguages;
#include "shell/key_gate.h"

namespace {

// The block being composed: where its texts start and the end of the flash
// that it may use, for the dialog's budget.
uint8_t* g_texts_start = nullptr;
uint8_t* g_block_limit = nullptr;

// The dialog's text buffer.
constexpr size_t kDialogText = 108;
// The block's message offsets are 16 bits wide.
constexpr uint32_t kLargestBlock = 65535;

uint32_t ListTotal() {
  uint32_t total = 0;
  for (int k = 0; k < g_language_count; ++k) total += LanguageTotal(g_language_list[k]);
  return total;
}

// True when the block of the current list ends within the limit (and its
// 16-bit offsets can address all of it).
bool ListFits() {
  return LanguageBlockEnd() <= g_block_limit && kLanguageBlockHeader + ListTotal() <= kLargestBlock;
}

void TrimListToFit() {
  while (g_language_count > 0 && !ListFits()) --g_language_count;
}

bool Listed(int language) {
  for (int k = 0; k < g_language_count; ++k)
    if (g_language_list[k] == language) return true;
  return false;
}

void Refresh(HWND dialog) {
  char text[kDialogText];
  long long percent = static_cast<long long>(g_block_limit - LanguageBlockEnd()) * 100 /
                      static_cast<long long>(kWorkBufferSize);
  std::snprintf(text, sizeof text, "%u%% Flash Memory Free", static_cast<unsigned>(percent));
  SetDlgItemTextA(dialog, kIdLanguageFree, text);
  LanguageListText(text, sizeof text);
  SetDlgItemTextA(dialog, kIdLanguageList, text);
}

void PickLanguage(HWND dialog, int language) {
  // A command-line list may hold four entries without this language; the
  // list has no room for a fifth.
  if (Listed(language) || g_language_count >= kMaxLanguages) return;
  g_language_list[g_language_count++] = language;
  if (!ListFits()) {
    --g_language_count;
    MessageBoxA(dialog, "Full Flash Memory", nullptr, MB_OK);
  }
  Refresh(dialog);
}

}  // namespace

const char* LanguageText(int message, int language) {
  const uint8_t* offset = kLanguageTable + 2 + 2 * message;
  const char* text = reinterpret_cast<const char*>(kLanguageTable) + (offset[0] | offset[1] << 8);
  for (int skip = 0; skip < language; ++skip) text += std::strlen(text) + 1;
  return text;
}

uint32_t LanguageTotal(int language) {
  uint32_t total = 0;
  for (int i = 0; i < kLanguageMessages; ++i)
    total += static_cast<uint32_t>(std::strlen(LanguageText(i, language))) + 1;
  return total;
}

uint8_t* LanguageBlockEnd() {
  return g_texts_start + ListTotal();
}

void LanguageListText(char* buffer, size_t size) {
  size_t used = 0;
  buffer[0] = 0;
  for (int k = 0; k < g_language_count && used + 1 < size; ++k) {
    int n = std::snprintf(buffer + used, size - used, "%d: %s\n", k,
                          LanguageText(0, g_language_list[k]));
    if (n < 0) break;
    used += static_cast<size_t>(n);
  }
}

INT_PTR CALLBACK IdiomaDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_ENABLE:
    case WM_TIMER:
      return NoteDialogModalLoopMessage(dialog, message, wparam);
    case WM_INITDIALOG:
      TrimListToFit();
      Refresh(dialog);
      return TRUE;
    case WM_COMMAND:
      // The whole parameter: a notification code in the upper half is no
      // command of ours.
      if (wparam == kIdLanguageClear) {
        g_language_count = 0;
        Refresh(dialog);
        return TRUE;
      }
      if (wparam >= kIdLanguageFirst && wparam <= kIdLanguageLast) {
        PickLanguage(dialog, static_cast<int>(wparam) - kIdLanguageFirst);
        return TRUE;
      }
      // ENTER that closed the dialog's own box, still held, repeats into the
      // dialog as its default button: it was the box's answer.
      if (wparam == IDOK && KeyHeldOverFromModalLoop(VK_RETURN)) return TRUE;
      if (wparam == IDOK) {
        if (g_language_count >= 1) EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The service history notes the languages that go into the desk.
void NoteLanguagesSent() {
  char text[128] = "languages ";
  size_t used = std::strlen(text);
  for (int k = 0; k < g_language_count && used + 1 < sizeof text; ++k) {
    const int n = std::snprintf(text + used, sizeof text - used, "%s%s", k > 0 ? " " : "",
                                LanguageText(0, g_language_list[k]));
    if (n < 0) break;
    used += static_cast<size_t>(n);
  }
  NoteCommandSent(text);
}

uint8_t* ComposeLanguageBlock(uint8_t* block, uint8_t* limit) {
  g_texts_start = block + kLanguageBlockHeader;
  g_block_limit = limit;
  DialogBoxParamA(g_instance, "IdiomaDialog", g_main_window, IdiomaDialogProc, 0);
  // The dialog leaves a list that fits; should it not have run, the list is
  // held to the limit all the same.
  TrimListToFit();
  NoteLanguagesSent();

  block[0] = static_cast<uint8_t>(g_language_count);
  block[1] = 0;
  uint32_t p = kLanguageBlockHeader;
  for (int i = 0; i < kLanguageMessages; ++i) {
    block[2 + 2 * i] = static_cast<uint8_t>(p >> 8);
    block[3 + 2 * i] = static_cast<uint8_t>(p);
    for (int k = 0; k < g_language_count; ++k) {
      const char* text = LanguageText(i, g_language_list[k]);
      size_t bytes = std::strlen(text) + 1;
      std::memcpy(block + p, text, bytes);
      p += static_cast<uint32_t>(bytes);
    }
  }
  return block + p;
}

void PrepareWorkBuffer() {
  std::memcpy(g_work_buffer, kConsoleImage, kConsoleImageSize);
  uint8_t* end =
      ComposeLanguageBlock(g_work_buffer + kConsoleImageSize, g_work_buffer + kWorkBufferSize);
  std::memset(end, 0xFF, static_cast<size_t>(g_work_buffer + kWorkBufferSize - end));
}

void ResetLanguagePackState() {
  g_texts_start = nullptr;
  g_block_limit = nullptr;
  for (int i = 0; i < kMaxLanguages; ++i) g_language_list[i] = kDefaultLanguages[i];
  g_language_count = kMaxLanguages;
}
