// The console's message languages: the language table, the language block
// composed into the work buffer, and the dialog in which the operator picks
// the languages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

// Language numbers, in the order of the texts in the language table.
constexpr int kLangCastellano = 0;
constexpr int kLangEnglish = 1;
constexpr int kLangFrancais = 2;
constexpr int kLangGerman = 3;
// The languages that go into the desk's flash, in order: set from the
// command line, changed by the language dialog.
constexpr int kMaxLanguages = 4;
extern int g_language_list[kMaxLanguages];
extern int g_language_count;
// ENGLISH, CASTELLANO, FRANCAIS, GERMAN unless the command line says otherwise.
constexpr int kDefaultLanguages[kMaxLanguages] = {kLangEnglish, kLangCastellano, kLangFrancais,
                                                  kLangGerman};
constexpr int kLanguageMessages = 171;
// Count byte, a zero byte and the 171 16-bit message offsets.
constexpr uint32_t kLanguageBlockHeader = 344;

// Items of "IdiomaDialog".
constexpr int kIdLanguageFree = 301;
constexpr int kIdLanguageList = 302;
constexpr int kIdLanguageClear = 303;
constexpr int kIdLanguageFirst = 304;  // 304 + language number
constexpr int kIdLanguageLast = 307;

// Copies the console image into the work buffer, lets the operator choose the
// languages, appends their block and fills the rest with 0xFF.
void PrepareWorkBuffer();
// No language block composed yet; the default language list.
void ResetLanguagePackState();
// Runs "IdiomaDialog" and writes the block for the chosen list at `block`,
// never past `limit`; returns the address just past the block.
uint8_t* ComposeLanguageBlock(uint8_t* block, uint8_t* limit);
// The NUL-terminated text of message 0 to 170 in language 0 to 3.
const char* LanguageText(int message, int language);
// Bytes of all 171 texts of a language, each with its NUL.
uint32_t LanguageTotal(int language);
// Texts start + the totals of the listed languages.
uint8_t* LanguageBlockEnd();
// "k: NAME\n" for each listed language, cut to the buffer.
void LanguageListText(char* buffer, size_t size);
INT_PTR CALLBACK IdiomaDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
