#include "validate.h"

#include <regex>
#include <vector>

#include "text/utf16.h"

namespace tovanel::databuild {
namespace {

enum class El { kI, kWj, kDn, kIns };

bool MayContain(const std::vector<El>& stack, El child) {
  if (stack.empty()) return true;
  El parent = stack.back();
  switch (child) {
    case El::kI: return parent == El::kWj;
    case El::kDn: return parent == El::kWj || parent == El::kI || parent == El::kIns;
    case El::kWj:
    case El::kIns: return false;
  }
  return false;
}

void CheckPlain(std::string_view text, const char* what) {
  if (text.empty()) throw SourceError(std::string(what) + " is empty");
  // Plain text may hold '&' ("TR & NU read"); a '<' would read as markup.
  if (text.find('<') != std::string_view::npos)
    throw SourceError(std::string(what) + " holds markup: \"" + std::string(text) + "\"");
}

}  // namespace

std::string PlainText(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false;
    else if (!in_tag) out += c;
  }
  return out;
}

void ValidateVerse(const Verse& verse) {
  static const std::regex kPoetry(R"re(<span class="q" data-l="([12])"></span>)re");
  static const std::regex kFootnote(R"re(<sup class="fn" data-i="(0|[1-9][0-9]*)"></sup>)re");
  const std::string& html = verse.html;
  std::vector<El> stack;
  std::size_t next_footnote = 0;
  for (std::size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '&' || c == '>') throw SourceError(std::string("verse text holds '") + c + "'");
    if (c != '<') {
      ++i;
      continue;
    }
    std::size_t close = html.find('>', i);
    if (close == std::string::npos) throw SourceError("verse html has an unclosed tag");
    std::string tag = html.substr(i, close - i + 1);
    std::size_t advance = tag.size();
    El el{};
    bool opens = true;
    if (tag == "<i>") el = El::kI;
    else if (tag == "<span class=\"wj\">") el = El::kWj;
    else if (tag == "<span class=\"dn\">") el = El::kDn;
    else if (tag == "<span class=\"ins\">") el = El::kIns;
    else if (tag == "</i>" || tag == "</span>") {
      if (stack.empty() || ((tag == "</i>") != (stack.back() == El::kI)))
        throw SourceError("verse html closes " + tag + " out of order");
      stack.pop_back();
      opens = false;
    } else {
      std::smatch m;
      std::string rest = html.substr(i);
      if (std::regex_search(rest, m, kPoetry, std::regex_constants::match_continuous)) {
        if (!stack.empty()) throw SourceError("a poetry marker sits inside another element");
      } else if (std::regex_search(rest, m, kFootnote, std::regex_constants::match_continuous)) {
        if (std::stoul(m[1]) != next_footnote)
          throw SourceError("footnote marker " + m[1].str() + " stands where marker " +
                            std::to_string(next_footnote) + " belongs");
        ++next_footnote;
      } else {
        throw SourceError("verse html holds a foreign element " + tag);
      }
      advance = m.length(0);
      opens = false;
    }
    if (opens) {
      if (!MayContain(stack, el)) throw SourceError("verse html nests " + tag + " where it may not stand");
      stack.push_back(el);
    }
    i += advance;
  }
  if (!stack.empty()) throw SourceError("verse html leaves an element open");
  if (next_footnote != verse.footnotes.size())
    throw SourceError("verse has " + std::to_string(next_footnote) + " footnote markers for " +
                      std::to_string(verse.footnotes.size()) + " footnotes");
  for (const std::string& note : verse.footnotes) CheckPlain(note, "a footnote");

  static const std::regex kCode("[GH][1-9][0-9]*");
  const int length = static_cast<int>(Utf16Length(PlainText(html)));
  for (const Tag& t : verse.tags) {
    if (t.start < 0 || t.start >= t.end || t.end > length)
      throw SourceError("tag [" + std::to_string(t.start) + ", " + std::to_string(t.end) + ") " + t.code +
                        " lies outside the verse's " + std::to_string(length) + " characters");
    if (!std::regex_match(t.code, kCode)) throw SourceError("tag code \"" + t.code + "\" is malformed");
  }
}

void ValidateChapter(const Chapter& chapter) {
  int last = 0;
  for (const Item& item : chapter) {
    if (item.kind != Item::Kind::kVerse) {
      CheckPlain(item.text, "a heading, title or colophon");
      continue;
    }
    if (item.verse.number <= last)
      throw SourceError("verse " + std::to_string(item.verse.number) + " follows verse " + std::to_string(last));
    last = item.verse.number;
    try {
      ValidateVerse(item.verse);
    } catch (const SourceError& e) {
      throw SourceError("verse " + std::to_string(item.verse.number) + ": " + e.what());
    }
  }
}

}  // namespace tovanel::databuild
