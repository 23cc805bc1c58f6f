#include "verse_builder.h"

#include "text/utf16.h"

namespace tovanel::databuild {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* OpenTag(Span span) {
  switch (span) {
    case Span::kSupplied: return "<i>";
    case Span::kJesus: return "<span class=\"wj\">";
    case Span::kDivineName: return "<span class=\"dn\">";
    case Span::kInscription: return "<span class=\"ins\">";
  }
  return "";
}

const char* CloseTag(Span span) { return span == Span::kSupplied ? "</i>" : "</span>"; }

}  // namespace

std::string CollapseSpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (IsSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

void VerseBuilder::FlushSpace() {
  if (pending_space_ && plain_length_ > 0) {
    html_ += ' ';
    ++plain_length_;
  }
  pending_space_ = false;
}

void VerseBuilder::Text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (IsSpace(text[i])) {
      pending_space_ = true;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !IsSpace(text[j])) {
      char c = text[j];
      if (c == '<' || c == '>' || c == '&')
        throw SourceError(std::string("text holds the character '") + c + "'");
      ++j;
    }
    FlushSpace();
    if (word_depth_ > 0 && word_start_ < 0) word_start_ = plain_length_;
    std::string_view run = text.substr(i, j - i);
    html_ += run;
    plain_length_ += static_cast<int>(Utf16Length(run));
    i = j;
  }
}

void VerseBuilder::WriteOpen(Span span) {
  html_ += OpenTag(span);
  open_.push_back({span, html_.size()});
}

void VerseBuilder::WriteClose(Span span) {
  // An element that received nothing is taken back out.
  if (html_.size() == open_.back().html_end)
    html_.resize(html_.size() - std::string_view(OpenTag(span)).size());
  else
    html_ += CloseTag(span);
  open_.pop_back();
}

void VerseBuilder::Open(Span span) {
  FlushSpace();
  WriteOpen(span);
}

void VerseBuilder::Close() {
  if (open_.empty()) throw SourceError("an element closes that was never opened");
  WriteClose(open_.back().span);
}

void VerseBuilder::Poetry(int level) {
  if (level != 1 && level != 2) throw SourceError("poetry level " + std::to_string(level) + " is not 1 or 2");
  FlushSpace();
  std::vector<Span> reopen;
  while (!open_.empty()) {
    reopen.insert(reopen.begin(), open_.back().span);
    WriteClose(open_.back().span);
  }
  html_ += "<span class=\"q\" data-l=\"" + std::to_string(level) + "\"></span>";
  for (Span s : reopen) WriteOpen(s);
}

void VerseBuilder::Footnote(std::string text) {
  html_ += "<sup class=\"fn\" data-i=\"" + std::to_string(footnotes_.size()) + "\"></sup>";
  footnotes_.push_back(CollapseSpaces(text));
}

void VerseBuilder::BeginWord() {
  if (word_depth_++ == 0) word_start_ = -1;
}

void VerseBuilder::EndWord(const std::vector<std::string>& codes) {
  if (word_depth_ == 0) throw SourceError("a word group closes that was never opened");
  if (--word_depth_ > 0 || word_start_ < 0) return;
  for (const std::string& code : codes) tags_.push_back({word_start_, plain_length_, code});
}

Verse VerseBuilder::Finish(int number, bool paragraph) {
  if (!open_.empty()) throw SourceError("an element is left open at the verse's end");
  if (word_depth_ != 0) throw SourceError("a word group is left open at the verse's end");
  // A poetry line that opens at the very end has no words: it is dropped.
  static const std::string_view kLine = "<span class=\"q\" data-l=\"N\"></span>";
  while (html_.size() >= kLine.size() && html_.ends_with("\"></span>") &&
         html_.compare(html_.size() - kLine.size(), 24, kLine.substr(0, 24)) == 0)
    html_.resize(html_.size() - kLine.size());
  if (!html_.empty() && html_.back() == ' ') {  // left by an element taken out
    html_.pop_back();
    --plain_length_;
  }
  Verse v;
  v.number = number;
  v.html = std::move(html_);
  v.paragraph = paragraph;
  v.footnotes = std::move(footnotes_);
  v.tags = std::move(tags_);
  *this = VerseBuilder();
  return v;
}

}  // namespace tovanel::databuild
