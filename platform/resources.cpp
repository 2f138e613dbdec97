// A reader for the subset of resource-script syntax that our .rc files use:
// #define, #include of a header that the host build embeds beside the script
// (its #define lines count; other includes are passed over), MENU with
// POPUP/MENUITEM, DIALOG/DIALOGEX with STYLE, CAPTION, FONT and the usual
// control statements, ICON and RT_MANIFEST lines, and VERSIONINFO blocks,
// which are passed over (nothing here reads them).
#include "platform/resources.h"

#include <cctype>
#include <map>
#include <stdexcept>

namespace kxp {

namespace {

// Filled by the Parser as it meets each resource, in script order, and searched by the lookup
// functions at the end. Those hand out pointers into these vectors, so changing a vector can
// invalidate them.
std::vector<RcMenu> g_menus;
std::vector<RcDialog> g_dialogs;
std::vector<std::string> g_icons;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// `value` has meaning for kNumber alone. `line` is the line the lexer had reached when the token
// was complete, used for error messages.
struct Token {
  enum Kind { kWord, kNumber, kString, kPunct, kEnd } kind;
  std::string text;
  long value = 0;
  int line = 0;
};

// Turns script text into tokens and handles directives on the way. It keeps references to the text
// and the header map, so both must outlive it.
class Lexer {
 public:
  Lexer(const std::string& text, const ResourceHeaders& headers) : s_(text), headers_(headers) {}

  // The list always ends with a kEnd token, which the Parser relies on to stop. The whole script
  // is read before parsing starts, so a #define may stand after its use, and the last definition
  // of a name wins.
  std::vector<Token> All(std::map<std::string, long>& defines) {
    std::vector<Token> out;
    for (;;) {
      Token t = Next(defines);
      out.push_back(t);
      if (t.kind == Token::kEnd) break;
    }
    return out;
  }

 private:
  // Loops until neither blanks, comments nor directives remain in front, because each of them may
  // be followed by another, then reads one token.
  Token Next(std::map<std::string, long>& defines) {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
        if (s_[i_] == '\n') ++line_;
        ++i_;
      }
      if (i_ >= s_.size()) return {Token::kEnd, "", 0, line_};
      if (s_.compare(i_, 2, "//") == 0) {
        SkipLine();
        continue;
      }
      if (s_.compare(i_, 2, "/*") == 0) {
        size_t e = s_.find("*/", i_ + 2);
        // Newlines inside the comment are counted here, as the jump past it skips the blank
        // handling above. A comment that is never closed runs to the end of the text.
        for (size_t k = i_; k < (e == std::string::npos ? s_.size() : e); ++k)
          if (s_[k] == '\n') ++line_;
        i_ = e == std::string::npos ? s_.size() : e + 2;
        continue;
      }
      if (s_[i_] == '#') {
        size_t end = s_.find('\n', i_);
        std::string directive =
            s_.substr(i_, end == std::string::npos ? std::string::npos : end - i_);
        // Stops in front of the newline, which the blank loop then counts, so line numbers stay
        // right.
        SkipLine();
        char name[128];
        long value;
        // Both conversions must succeed, so a #define without a number, such as an include guard,
        // is passed over. %li takes decimal, octal and hex: "#define IDM_EXIT 0x10" stores 16. The
        // width 127 leaves room for the null in `name`.
        if (std::sscanf(directive.c_str(), "#define %127s %li", name, &value) == 2)
          defines[name] = value;
        if (std::sscanf(directive.c_str(), "#include \"%127[^\"]\"", name) == 1) {
          // A header gives its #define lines; one the build does not embed
          // (the system headers' names) is passed over, as before.
          auto header = headers_.find(name);
          // A second lexer reads the header into the same `defines`, including headers that it
          // includes in turn; the tokens it returns are dropped.
          if (header != headers_.end()) Lexer(header->second, headers_).All(defines);
        }
        continue;
      }
      break;
    }
    char c = s_[i_];
    if (c == '"') {
      std::string text;
      ++i_;
      for (;;) {
        if (i_ >= s_.size()) throw std::runtime_error("unterminated string");
        char d = s_[i_++];
        if (d == '"') {
          // For example, "a""b" is one string with the text a"b.
          if (i_ < s_.size() && s_[i_] == '"') {  // "" is a quote inside a string
            text += '"';
            ++i_;
            continue;
          }
          break;
        }
        if (d == '\\' && i_ < s_.size()) {
          char e = s_[i_++];
          if (e == 'n')
            text += '\n';
          else if (e == 't')
            text += '\t';
          else
            text += e;
          continue;
        }
        text += d;
      }
      return {Token::kString, text, 0, line_};
    }
    // A minus sign counts as part of a number only when a digit follows. The run takes letters
    // too, for hex digits and suffixes; strtol with base 0 stops at the suffix, so 0x10L becomes
    // 16.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      size_t start = i_;
      ++i_;
      while (i_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[i_]))) ++i_;
      std::string text = s_.substr(start, i_ - start);
      return {Token::kNumber, text, std::strtol(text.c_str(), nullptr, 0), line_};
    }
    // Dots are allowed inside a word so that an unquoted file name such as app.ico stays one
    // token, which is what the ICON branch of the parser takes.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i_;
      while (i_ < s_.size() &&
             (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '.'))
        ++i_;
      return {Token::kWord, s_.substr(start, i_ - start), 0, line_};
    }
    // Whatever is left becomes a one-character token, among them the comma, the bar and the braces
    // that the parser compares by text.
    ++i_;
    return {Token::kPunct, std::string(1, c), 0, line_};
  }

  void SkipLine() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }

  const std::string& s_;
  const ResourceHeaders& headers_;
  size_t i_ = 0;
  int line_ = 1;
};

// Recursive descent over the token list: each method consumes exactly the tokens of its construct
// and leaves the next one for its caller. Errors are thrown as runtime_error.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::map<std::string, long> defines)
      : t_(std::move(tokens)), defines_(std::move(defines)) {
    // Names scripts normally get from the system headers, which the lexer passes over if they are
    // not embedded. Assigned last, so they override a script's own definition.
    defines_["IDOK"] = 1;
    defines_["IDCANCEL"] = 2;
    defines_["IDC_STATIC"] = -1;
  }

  void Script() {
    while (Peek().kind != Token::kEnd) Statement();
  }

 private:
  // Clamped to the last token, so looking past the end keeps giving kEnd. The list must not be
  // empty.
  const Token& Peek(size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  // Does not move past kEnd, so taking at the end returns kEnd again. Loops that take tokens
  // therefore need their own test for it.
  Token Take() {
    Token t = Peek();
    if (p_ < t_.size() - 1) ++p_;
    return t;
  }
  // Reports the line of the next unread token, which can lie after the offending one if that was
  // already taken.
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("resource script line " + std::to_string(Peek().line) + ": " + what);
  }
  bool IsWord(const Token& t, const char* w) const {
    return t.kind == Token::kWord && SameName(t.text, w);
  }
  bool IsBegin(const Token& t) const { return IsWord(t, "BEGIN") || t.text == "{"; }
  bool IsEnd(const Token& t) const { return IsWord(t, "END") || t.text == "}"; }
  void SkipComma() {
    if (Peek().text == ",") Take();
  }

  // Accepts a literal or a defined name. The name lookup is case-sensitive, unlike the keyword
  // tests in IsWord.
  long Number() {
    Token t = Take();
    if (t.kind == Token::kNumber) return t.value;
    if (t.kind == Token::kWord) {
      auto it = defines_.find(t.text);
      if (it != defines_.end()) return it->second;
    }
    Fail("number expected, found '" + t.text + "'");
  }

  std::string Name() {
    Token t = Take();
    if (t.kind == Token::kString || t.kind == Token::kWord || t.kind == Token::kNumber)
      return t.text;
    Fail("resource name expected");
  }

  // Style expressions: NAME | NAME | NOT NAME ...; only the names are kept.
  std::vector<std::string> Styles() {
    // "WS_POPUP | NOT WS_VISIBLE" gives the two entries "WS_POPUP" and "NOT WS_VISIBLE". The list
    // ends at the first token that is not a bar, which is left unread.
    std::vector<std::string> names;
    for (;;) {
      if (IsWord(Peek(), "NOT")) {
        Take();
        names.push_back("NOT " + Take().text);
      } else {
        names.push_back(Take().text);
      }
      if (Peek().text != "|") break;
      Take();
    }
    return names;
  }

  // A resource starts with its name, and the second token decides how the rest is read. An unknown
  // type is an error rather than skipped, since its length cannot be known.
  void Statement() {
    std::string name = Name();
    Token type = Take();
    if (IsWord(type, "MENU") || IsWord(type, "MENUEX")) {
      RcMenu menu;
      menu.name = name;
      SkipOptions();
      MenuBody(menu.items);
      g_menus.push_back(std::move(menu));
    } else if (IsWord(type, "DIALOG") || IsWord(type, "DIALOGEX")) {
      Dialog(name);
    } else if (IsWord(type, "ICON")) {
      Take();  // file
      g_icons.push_back(name);
    } else if (IsWord(type, "RT_MANIFEST") || type.kind == Token::kNumber) {
      Take();  // file
    } else if (IsWord(type, "VERSIONINFO")) {
      SkipOptions();  // FILEVERSION 2, 2, 0, 0 and the like
      SkipBlock();
    } else {
      Fail("unknown resource type '" + type.text + "'");
    }
  }

  // Stops at the end of the script as well, leaving the block reader that follows to report the
  // missing BEGIN.
  void SkipOptions() {
    while (!IsBegin(Peek()) && Peek().kind != Token::kEnd) Take();
  }

  // BEGIN ... END with the blocks nested in it.
  void SkipBlock() {
    if (!IsBegin(Take())) Fail("BEGIN expected");
    // The opening BEGIN counts as 1; with one nested block the depth goes 1, 2, 1, 0, and the loop
    // ends having taken the matching END.
    int depth = 1;
    while (depth > 0) {
      Token t = Take();
      if (t.kind == Token::kEnd) Fail("END expected");
      if (IsBegin(t)) ++depth;
      if (IsEnd(t)) --depth;
    }
  }

  // Calls itself for each POPUP, so nesting in the script becomes nesting in `children`. Each
  // level takes its own END. If the script ends early, the kEnd token is neither item kind and
  // leads to Fail.
  void MenuBody(std::vector<RcMenuItem>& items) {
    if (!IsBegin(Take())) Fail("BEGIN expected");
    while (!IsEnd(Peek())) {
      Token t = Take();
      RcMenuItem item;
      if (IsWord(t, "POPUP")) {
        item.popup = true;
        item.text = Take().text;
        // Each option is a comma and one token; they are read past and not stored.
        while (Peek().text == ",") {  // options
          Take();
          Take();
        }
        MenuBody(item.children);
      } else if (IsWord(t, "MENUITEM")) {
        if (IsWord(Peek(), "SEPARATOR")) {
          Take();
          item.separator = true;
        } else {
          item.text = Take().text;
          SkipComma();
          item.id = static_cast<UINT>(Number());
          while (Peek().text == ",") {  // options such as GRAYED
            Take();
            Take();
          }
        }
      } else {
        Fail("MENUITEM or POPUP expected, found '" + t.text + "'");
      }
      items.push_back(std::move(item));
    }
    Take();
  }

  // Begins after the name and type have been taken, with position and size first, then options in
  // any order up to BEGIN.
  void Dialog(const std::string& name) {
    RcDialog d;
    d.name = name;
    d.x = Number();
    SkipComma();
    d.y = Number();
    SkipComma();
    d.cx = Number();
    SkipComma();
    d.cy = Number();
    while (!IsBegin(Peek())) {
      Token t = Take();
      if (IsWord(t, "STYLE")) {
        d.style_names = Styles();
      } else if (IsWord(t, "EXSTYLE")) {
        // Parsed to get past the expression; the names are not kept.
        Styles();
      } else if (IsWord(t, "CAPTION")) {
        d.caption = Take().text;
      } else if (IsWord(t, "FONT")) {
        d.font_size = Number();
        SkipComma();
        d.font_name = Take().text;
        // Weight, italic and charset of the extended FONT form, read past as pairs of comma and
        // value.
        while (Peek().text == ",") {
          Take();
          Take();
        }
      } else if (t.kind == Token::kEnd) {
        Fail("dialog without BEGIN");
      } else {
        Fail("unknown dialog option '" + t.text + "'");
      }
    }
    Take();
    while (!IsEnd(Peek())) d.items.push_back(Control());
    Take();
    g_dialogs.push_back(std::move(d));
  }

  // Reads one control in the order text, id, x, y, width, height, then optional styles. A script
  // that ends inside the dialog fails at the first check, because kEnd is not a word.
  RcDialogItem Control() {
    RcDialogItem item;
    Token kind = Take();
    if (kind.kind != Token::kWord) Fail("control statement expected");
    item.kind = kind.text;
    // Upper case makes the comparisons below, and those by users of `kind`, independent of the
    // script's spelling.
    for (auto& ch : item.kind) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // These three statements carry no text and start directly with the id; reading one would shift
    // all later fields.
    bool has_text = item.kind != "EDITTEXT" && item.kind != "LISTBOX" && item.kind != "COMBOBOX";
    if (has_text) {
      item.text = Take().text;
      SkipComma();
    }
    item.id = static_cast<int>(Number());
    SkipComma();
    item.x = Number();
    SkipComma();
    item.y = Number();
    SkipComma();
    item.cx = Number();
    SkipComma();
    item.cy = Number();
    if (Peek().text == ",") {
      Take();
      item.style_names = Styles();
    }
    if (Peek().text == ",") {  // extended style
      Take();
      Styles();
    }
    return item;
  }

  std::vector<Token> t_;
  size_t p_ = 0;
  std::map<std::string, long> defines_;
};

}  // namespace

// Pointers obtained earlier from FindMenuResource or FindDialogResource must not be used after
// this.
void ClearResources() {
  g_menus.clear();
  g_dialogs.clear();
  g_icons.clear();
}

// Replaces whatever was loaded before. On a syntax error the exception passes to the caller, and
// resources parsed up to that point stay in the tables; an error in the lexer leaves them empty.
void LoadResourceScript(const std::string& text, const ResourceHeaders& headers) {
  ClearResources();
  std::map<std::string, long> defines;
  Lexer lexer(text, headers);
  // Must finish before `defines` is moved into the parser, because this call is what fills it.
  auto tokens = lexer.All(defines);
  Parser(std::move(tokens), std::move(defines)).Script();
}

const RcMenu* FindMenuResource(const char* name) {
  // A numeric resource id is carried in the pointer itself, so comparing it as a string would read
  // an invalid address; such ids find nothing.
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& m : g_menus)
    if (SameName(m.name, name)) return &m;
  return nullptr;
}

// Compares without regard to case and returns the first match in script order, valid until the
// tables are next cleared or loaded.
const RcDialog* FindDialogResource(const char* name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& d : g_dialogs)
    if (SameName(d.name, name)) return &d;
  return nullptr;
}

// Only the names of icons are recorded, so existence is all that can be asked about them.
bool HasIconResource(const char* name) {
  if (!name || IS_INTRESOURCE(name)) return false;
  for (auto& i : g_icons)
    if (SameName(i, name)) return true;
  return false;
}

}  // namespace kxp
