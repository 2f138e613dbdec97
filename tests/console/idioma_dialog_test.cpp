// "IdiomaDialog": its template and what each of its buttons does, driven by
// the scripted operator.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/language_packs.h"
#include "platform/resources.h"
#include "tests/console/language_fixture.h"

namespace {

using kxtest::LanguageDialogTest;

// Drives the language dialog from outside and compares what it shows with the list it edits. Start
// runs PrepareWorkBuffer on the program's thread until the dialog is open; Click and Post then
// deliver one action and wait until the program is idle again. After that a test reads the two
// texts and the global language list, which the dialog changes while it is still open. Finish
// presses OK and lets the program end, after which the work buffer holds the result. Item is the
// comparable form of one dialog control.
struct Item {
  int id;
  std::string kind, text;
  int x, y, cx, cy;
  bool operator==(const Item&) const = default;
};

// Lets GoogleTest print readable items when the two lists differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.id << " " << i.kind << " \"" << i.text << "\" " << i.x << "," << i.y << " " << i.cx
            << "x" << i.cy;
}

TEST_F(LanguageDialogTest, TemplateHasTheItemsInTabOrder) {
  // The numbers are languages in display order: 0 is Castellano, 1 English, 2 Francais and 3
  // German.
  Start({1, 0, 2, 3});
  EXPECT_EQ(pc_.DialogCaption(), "Select Languages to Install");
  std::vector<Item> items;
  for (const kxp::DialogItemInfo& i : pc_.DialogItems())
    items.push_back(Item{i.id, i.kind, i.text, i.x, i.y, i.cx, i.cy});
  // The two static texts as the dialog shows them, replaced at its start.
  const std::vector<Item> expected = {
      {304, "PUSHBUTTON", "&CASTELLANO", 10, 8, 50, 14},
      {305, "PUSHBUTTON", "&ENGLISH", 72, 8, 50, 14},
      {306, "PUSHBUTTON", "&FRANCAIS", 134, 8, 50, 14},
      {302, "LTEXT", "0: ENGLISH\n1: CASTELLANO\n2: FRANCAIS\n3: GERMAN\n", 11, 63, 85, 68},
      {301, "LTEXT", "42% Flash Memory Free", 30, 134, 116, 8},
      {303, "PUSHBUTTON", "Clear", 129, 74, 50, 14},
      {1, "DEFPUSHBUTTON", "OK", 129, 105, 50, 14},
      {-1, "GROUPBOX", "Languages installed", 5, 52, 184, 95},
      {307, "PUSHBUTTON", "&GERMAN", 10, 30, 50, 14},
  };
  // Comparing whole vectors checks the order as well as the contents, and that order is the tab
  // order.
  EXPECT_EQ(items, expected);
}

// Reads the template itself without opening the dialog, so the two static texts still have the
// placeholders that a running dialog replaces.
TEST(IdiomaDialogTemplateTest, FrameFontAndInitialTexts) {
  kxp::Pc pc;  // loads the program's resource script
  const kxp::RcDialog* d = kxp::FindDialogResource("IdiomaDialog");
  // Must stop the test here, since the lines below follow the pointer.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cx, 194);
  EXPECT_EQ(d->cy, 151);
  EXPECT_EQ(d->caption, "Select Languages to Install");
  EXPECT_EQ(d->font_size, 8);
  EXPECT_EQ(d->font_name, "MS Sans Serif");
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(d->style_names, "WS_CAPTION"));
  EXPECT_FALSE(has(d->style_names, "WS_SYSMENU"));  // no system menu, no close box
  // Asserted before items 3 and 4 are indexed; a shorter template would be read past its end.
  ASSERT_EQ(d->items.size(), 9u);
  EXPECT_EQ(d->items[3].text, "lista idiomas");
  EXPECT_TRUE(has(d->items[3].style_names, "WS_BORDER"));
  EXPECT_EQ(d->items[4].text, "memory free");
}

TEST_F(LanguageDialogTest, FreeMemoryWithNoneOneAndFourLanguages) {
  Start({1, 0, 2, 3});
  // Ordered by language number, so that the loop index picks both the button and its name.
  const char* names[] = {"CASTELLANO", "ENGLISH", "FRANCAIS", "GERMAN"};
  for (int language = 0; language < 4; ++language) {
    // Starting each round from an empty list makes the chosen language number 0 in the display.
    Click(kIdLanguageClear);
    EXPECT_EQ(Free(), "46% Flash Memory Free");
    EXPECT_EQ(List(), "");
    Click(kIdLanguageFirst + language);
    // The languages differ in size, but by too little to show in a whole percentage, so one text
    // fits all four.
    EXPECT_EQ(Free(), "45% Flash Memory Free") << names[language];
    EXPECT_EQ(List(), std::string("0: ") + names[language] + "\n");
  }
  // Clear, then the four in an order of the operator's own.
  Click(kIdLanguageClear);
  for (int language : {kLangGerman, kLangCastellano, kLangFrancais, kLangEnglish})
    Click(kIdLanguageFirst + language);
  // The same figure as for the default list: the order of the languages has no effect on the space
  // they take.
  EXPECT_EQ(Free(), "42% Flash Memory Free");
  EXPECT_EQ(List(), "0: GERMAN\n1: CASTELLANO\n2: FRANCAIS\n3: ENGLISH\n");
  ASSERT_TRUE(Finish());
  // German, Castellano, Francais, English in the order pressed, as language numbers.
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{3, 0, 2, 1}));
}

TEST_F(LanguageDialogTest, OkWithAnEmptyListDoesNothing) {
  Start({1, 0, 2, 3});
  Click(kIdLanguageClear);
  Click(IDOK);
  EXPECT_EQ(pc_.OpenDialog(), std::optional<std::string>("IdiomaDialog"));
  EXPECT_FALSE(pc_.Ended());
  EXPECT_EQ(List(), "");
  EXPECT_EQ(Free(), "46% Flash Memory Free");
  // Clear empties the global list at once, not when the dialog closes.
  EXPECT_EQ(g_language_count, 0);
  Click(kIdLanguageFirst + kLangEnglish);
  ASSERT_TRUE(Finish());
  // The block's first byte is the number of languages, here the one added after the refused OK.
  EXPECT_EQ(g_work_buffer[kxtest::kBlockStart], 1);
}

TEST_F(LanguageDialogTest, PressingAListedLanguageChangesNothingNotEvenTheDisplay) {
  Start({1, 0});
  // Marks in both texts show whether the dialog writes them again.
  ASSERT_TRUE(pc_.TypeDialogText(kIdLanguageList, "list mark"));
  ASSERT_TRUE(pc_.TypeDialogText(kIdLanguageFree, "free mark"));
  // Lets the program settle after the typed marks, so that a later change to either text can come
  // from the clicks alone.
  pc_.RunUntilWaiting();
  Click(kIdLanguageFirst + kLangEnglish);
  Click(kIdLanguageFirst + kLangCastellano);
  EXPECT_EQ(List(), "list mark");
  EXPECT_EQ(Free(), "free mark");
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0}));
  // Shows that the marks would have been overwritten had the earlier clicks refreshed the texts.
  Click(kIdLanguageFirst + kLangGerman);  // a new one refreshes
  EXPECT_EQ(List(), "0: ENGLISH\n1: CASTELLANO\n2: GERMAN\n");
}

// English isn't in the list, so the press isn't ignored as a repeat: the four entries are full,
// though they all name one language. The refusal is silent.
TEST_F(LanguageDialogTest, FullCommandLineListTakesNoFifthLanguage) {
  Start({0, 0, 0, 0});
  Click(kIdLanguageFirst + kLangEnglish);
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(List(), "0: CASTELLANO\n1: CASTELLANO\n2: CASTELLANO\n3: CASTELLANO\n");
  EXPECT_TRUE(pc_.MessageBoxes().empty());
  ASSERT_TRUE(Finish());
  EXPECT_EQ(g_work_buffer[kxtest::kBlockStart], 4);
}

// The text serves as the test's name too, so it must be unique and made of letters and digits.
struct IgnoredCase {
  const char* what;
  UINT message;
  WPARAM wparam;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
  *os << c.what;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IgnoredMessageTest : public LanguageDialogTest,
                           public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredMessageTest, DialogStaysOpenWithItsList) {
  Start({1, 0, 2, 3});
  Post(GetParam().message, GetParam().wparam);
  EXPECT_EQ(pc_.OpenDialog(), std::optional<std::string>("IdiomaDialog"));
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(List(), "0: ENGLISH\n1: CASTELLANO\n2: FRANCAIS\n3: GERMAN\n");
  // Being able to finish with OK shows that the dialog still works after the ignored message.
  ASSERT_TRUE(Finish());
}

// The command is the whole first parameter: a notification code in its upper
// half makes it no command of the dialog.
INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredMessageTest,
    ::testing::Values(IgnoredCase{"Cancel", WM_COMMAND, IDCANCEL},
                      IgnoredCase{"Close", WM_CLOSE, 0},
                      IgnoredCase{"Escape", WM_KEYDOWN, VK_ESCAPE},
                      IgnoredCase{"ClearWithCode", WM_COMMAND, MAKEWPARAM(kIdLanguageClear, 1)},
                      IgnoredCase{"OkWithCode", WM_COMMAND, MAKEWPARAM(IDOK, 1)}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.what); });

TEST_F(LanguageDialogTest, LanguageWithANotificationCodeIsNotAdded) {
  // German is left out of the list so that a wrongly accepted command would show as a second line.
  Start({1});
  // MAKEWPARAM puts the 1 into the upper half: German's button 307 becomes 65536 + 307 = 65843,
  // which equals no button's number.
  Post(WM_COMMAND, MAKEWPARAM(kIdLanguageFirst + kLangGerman, 1));
  EXPECT_EQ(kxtest::LanguageList(), (std::vector<int>{1}));
  EXPECT_EQ(List(), "0: ENGLISH\n");
}

}  // namespace
