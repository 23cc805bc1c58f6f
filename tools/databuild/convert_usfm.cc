#include "convert_usfm.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <set>

#include "books.h"
#include "verse_builder.h"

namespace tovanel::databuild {
namespace {

struct Token {
  bool marker = false;
  std::string name;  // "v", "add", "+w"
  bool closing = false;
  std::string text;  // the text of a text token
  int line = 0;
};

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  int line = 1;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\\') {
      Token t;
      t.marker = true;
      t.line = line;
      std::size_t j = i + 1;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+')) ++j;
      t.name = std::string(s.substr(i + 1, j - i - 1));
      if (j < s.size() && s[j] == '*') {
        t.closing = true;
        ++j;
      } else if (j < s.size() && s[j] == ' ') {
        ++j;  // the space that ends an opening marker is not text
      }
      if (!t.name.empty() && t.name[0] == '+') t.name.erase(0, 1);  // nested character style
      out.push_back(std::move(t));
      i = j;
    } else {
      std::size_t j = s.find('\\', i);
      if (j == std::string_view::npos) j = s.size();
      Token t;
      t.text = std::string(s.substr(i, j - i));
      t.line = line;
      for (char c : t.text) line += c == '\n';
      out.push_back(std::move(t));
      i = j;
    }
  }
  return out;
}

bool Blank(std::string_view s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

const std::set<std::string> kDropLine = {"id", "ide", "h", "toc1", "toc2", "toc3", "ztoc4", "mt", "mt1", "mt2",
                                         "mt3", "mt4", "mte", "is", "is1", "ip", "ib", "rem", "cl", "cp"};
const std::set<std::string> kParagraph = {"p", "pi", "pi1", "pc"};   // a new paragraph
const std::set<std::string> kContinue = {"m", "mi", "nb", "b"};      // the paragraph goes on
const std::set<std::string> kHeading = {"ms", "ms1", "sp", "s", "s1", "s2", "qc"};
const std::set<std::string> kPlainStyle = {"qs", "sc", "bd", "it", "bk", "k", "tl", "nd"};

class UsfmBook {
 public:
  UsfmBook(std::vector<Token> tokens, std::string_view file) : t_(std::move(tokens)), file_(file) {}

  Book Convert() {
    // The book's id from \id.
    for (std::size_t i = 0; i + 1 < t_.size(); ++i)
      if (t_[i].marker && t_[i].name == "id") {
        std::string_view code = std::string_view(t_[i + 1].text).substr(0, 3);
        const BookInfo* info = FindBookByUsfm(code);
        if (!info) Fail(t_[i], "unknown book code \"" + std::string(code) + "\"");
        book_.id = info->id;
        break;
      }
    if (book_.id.empty()) throw SourceError(std::string(file_) + ": no \\id line");
    for (i_ = 0; i_ < t_.size(); ++i_) Step();
    EndVerse();
    return std::move(book_);
  }

 private:
  [[noreturn]] void Fail(const Token& t, const std::string& what) {
    std::string place = std::string(file_) + ": line " + std::to_string(t.line);
    if (chapter_ > 0) place += " (" + book_.id + " " + std::to_string(chapter_) + ":" + std::to_string(verse_) + ")";
    throw SourceError(place + ": " + what);
  }

  // Whether the next token that is not blank text is \v.
  bool VerseFollows() const {
    for (std::size_t j = i_ + 1; j < t_.size(); ++j) {
      if (!t_[j].marker && Blank(t_[j].text)) continue;
      if (t_[j].marker && t_[j].name == "b") continue;
      return t_[j].marker && t_[j].name == "v" && !t_[j].closing;
    }
    return false;
  }

  // The text of the tokens up to the next paragraph-level marker, keeping
  // only the text of character styles inside: headings and titles are
  // plain text.
  std::string LineText() {
    std::string text;
    while (i_ + 1 < t_.size()) {
      const Token& n = t_[i_ + 1];
      if (n.marker && !(n.name == "w" || n.name == "add" || n.name == "wj" || kPlainStyle.count(n.name))) break;
      ++i_;
      if (!n.marker) text += n.text;
    }
    // "\w word|strong=..." keeps the word.
    std::string out;
    for (std::size_t a = 0; a < text.size();) {
      std::size_t bar = text.find('|', a);
      if (bar == std::string::npos) {
        out += text.substr(a);
        break;
      }
      out += text.substr(a, bar - a);
      std::size_t end = text.find_first_of(" \n", bar);
      a = end == std::string::npos ? text.size() : end;
    }
    return CollapseSpaces(out);
  }

  void EndVerse() {
    if (!builder_) return;
    // A character style left open at the verse's end is closed there and
    // reopened in the next verse, so each verse's html stands alone.
    carry_ = open_;
    while (!open_.empty()) {
      builder_->Close();
      open_.pop_back();
    }
    try {
      Verse v = builder_->Finish(verse_, paragraph_);
      book_.chapters.back().push_back({Item::Kind::kVerse, std::move(v), {}});
      for (Item& item : deferred_) book_.chapters.back().push_back(std::move(item));
      deferred_.clear();
    } catch (const SourceError& e) {
      Fail(t_[std::min(i_, t_.size() - 1)], e.what());
    }
    builder_.reset();
    paragraph_ = false;
  }

  VerseBuilder& Builder(const Token& t) {
    if (!builder_) Fail(t, "text outside a verse");
    return *builder_;
  }

  // Whether words of the current verse follow before the next verse or
  // chapter starts.
  bool TextBeforeNextVerse() const {
    for (std::size_t j = i_ + 1; j < t_.size(); ++j) {
      if (t_[j].marker && (t_[j].name == "v" || t_[j].name == "c")) return false;
      if (!t_[j].marker && !Blank(t_[j].text)) return true;
    }
    return false;
  }

  void AddItem(Item::Kind kind, std::string text, const Token& t) {
    if (chapter_ == 0) return;  // before chapter 1: the book's introduction
    if (text.empty()) Fail(t, "an empty heading");
    // The WEB names a new speaker of the Song of Solomon inside a verse
    // (1:4 "Friends", "Beloved"). Items stand between verses, so such a
    // heading follows the verse it falls in, keeping the verse whole.
    if (builder_ && TextBeforeNextVerse()) {
      deferred_.push_back({kind, {}, std::move(text)});
      return;
    }
    EndVerse();
    book_.chapters.back().push_back({kind, {}, std::move(text)});
  }

  // The text of the footnote that starts at `start`.
  std::string Footnote(const Token& start) {
    std::string text;
    bool first = true;  // the first text holds the caller ("+ ") and maybe the note
    bool keep = true;   // false inside \fr, the reference the note repeats
    for (++i_; i_ < t_.size(); ++i_) {
      const Token& n = t_[i_];
      if (!n.marker) {
        std::string_view s = n.text;
        if (first) {
          std::size_t from = s.find_first_not_of(" +-\n");
          s = from == std::string_view::npos ? std::string_view() : s.substr(from);
          first = false;
        }
        if (keep) text += s;
        continue;
      }
      first = false;
      if (n.name == "f" && n.closing) return text;
      if (n.name == "fr") keep = n.closing;
      else if (n.name == "ft" || n.name == "fq" || n.name == "fqa" || n.name == "fk" || n.name == "xt" ||
               n.name == "w" || kPlainStyle.count(n.name))
        keep = true;
      else Fail(n, "unexpected marker \\" + n.name + " in a footnote");
    }
    Fail(start, "a footnote that never closes");
  }

  void Step() {
    const Token& t = t_[i_];
    if (!t.marker) {
      if (chapter_ == 0 || Blank(t.text)) return;
      std::string text = t.text;
      if (in_word_) text = text.substr(0, text.find('|'));  // "\w word|strong="H1"\w*"
      Builder(t).Text(text);
      return;
    }
    const std::string& m = t.name;
    if (m == "c") {
      EndVerse();
      ++i_;
      int n = 0;
      // The ASV writes "\c  21" with two spaces: the number is read with
      // any blanks around it.
      std::string num = i_ < t_.size() ? CollapseSpaces(t_[i_].text) : "";
      auto r = std::from_chars(num.data(), num.data() + num.size(), n);
      if (r.ec != std::errc() || r.ptr != num.data() + num.size() || n != chapter_ + 1)
        Fail(t, "chapter \"" + num + "\" does not follow chapter " + std::to_string(chapter_));
      chapter_ = n;
      verse_ = 0;
      carry_.clear();
      book_.chapters.emplace_back();
      return;
    }
    if (chapter_ == 0 && !(m == "v")) {
      if (kDropLine.count(m) || kParagraph.count(m) || kContinue.count(m) || kHeading.count(m) ||
          kPlainStyle.count(m) || m == "w" || m == "f" || m == "fr" || m == "ft")
        return;  // the book's title and introduction
      Fail(t, "unexpected marker \\" + m + " before chapter 1");
    }
    if (m == "v") {
      if (chapter_ == 0) Fail(t, "a verse before chapter 1");
      EndVerse();
      ++i_;
      std::string rest = i_ < t_.size() && !t_[i_].marker ? t_[i_].text : "";
      std::size_t end = 0;
      while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
      int n = 0;
      std::from_chars(rest.data(), rest.data() + end, n);
      if (end == 0 || n <= verse_ || (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))))
        Fail(t, "verse \"" + rest.substr(0, rest.find_first_of(" \n")) + "\" does not follow verse " +
                    std::to_string(verse_));
      verse_ = n;
      builder_.emplace();
      paragraph_ = next_paragraph_;
      next_paragraph_ = false;
      if (next_poetry_) builder_->Poetry(next_poetry_);
      next_poetry_ = 0;
      for (std::string& note : title_notes_) builder_->Footnote(std::move(note));
      title_notes_.clear();
      for (Span s : carry_) {
        builder_->Open(s);
        open_.push_back(s);
      }
      carry_.clear();
      builder_->Text(rest.substr(end));
      return;
    }
    if (kParagraph.count(m)) {
      // A paragraph that starts inside a verse cannot be marked (a verse
      // opens a paragraph or not); it is kept where a verse follows.
      if (VerseFollows()) next_paragraph_ = true;
      return;
    }
    if (kContinue.count(m)) return;
    if (m == "q" || m == "q1" || m == "q2" || m == "q3" || m == "li" || m == "li1") {
      // The ASV has two third-level lines (\q3); they show at level 2.
      int level = (m == "q" || m == "q1" || m == "li" || m == "li1") ? 1 : 2;
      if (VerseFollows() || !builder_) next_poetry_ = level;
      else builder_->Poetry(level);
      return;
    }
    if (m == "d") {
      AddItem(Item::Kind::kDescriptiveTitle, LineText(), t);
      return;
    }
    if (kHeading.count(m)) {
      AddItem(Item::Kind::kHeading, LineText(), t);
      return;
    }
    if (kDropLine.count(m)) {
      LineText();
      return;
    }
    if (m == "w") {
      in_word_ = !t.closing;
      return;
    }
    if (kPlainStyle.count(m)) return;
    if (m == "add" || m == "wj") {
      Span span = m == "add" ? Span::kSupplied : Span::kJesus;
      VerseBuilder& b = Builder(t);
      if (!t.closing) {
        b.Open(span);
        open_.push_back(span);
      } else {
        if (open_.empty() || open_.back() != span) Fail(t, "\\" + m + "* closes what it did not open");
        b.Close();
        open_.pop_back();
      }
      return;
    }
    if (m == "f" && !t.closing) {
      // A note on a descriptive title (WEB Psalm 46) waits for the verse
      // that follows: titles are plain text.
      std::string note = Footnote(t);
      if (builder_) builder_->Footnote(std::move(note));
      else title_notes_.push_back(std::move(note));
      return;
    }
    if ((m == "x" || m == "vp") && !t.closing) {
      // Cross references and published verse labels are not kept.
      while (++i_ < t_.size() && !(t_[i_].marker && t_[i_].name == m && t_[i_].closing)) {
      }
      return;
    }
    Fail(t, "unexpected marker \\" + m + (t.closing ? "*" : ""));
  }

  std::vector<Token> t_;
  std::string_view file_;
  std::size_t i_ = 0;
  Book book_;
  int chapter_ = 0;
  int verse_ = 0;
  std::optional<VerseBuilder> builder_;
  std::vector<Span> open_;   // character styles open in the current verse
  std::vector<Span> carry_;  // styles to reopen in the next verse
  bool paragraph_ = false;
  bool next_paragraph_ = false;
  int next_poetry_ = 0;
  std::vector<std::string> title_notes_;
  std::vector<Item> deferred_;  // headings met inside the current verse
  bool in_word_ = false;
};

}  // namespace

Book ConvertUsfm(std::string_view usfm, std::string_view file) { return UsfmBook(Tokenize(usfm), file).Convert(); }

}  // namespace tovanel::databuild
