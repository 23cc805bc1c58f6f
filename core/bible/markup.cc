/*
 * Strips verse markup down to its text and checks it against a closed set of elements. PlainText
 * is a lenient scan that refuses nothing, and PlainLength measures its result. CheckVerseMarkup is
 * the strict side: it walks the string once, takes each opening tag apart with ParseTag, names it
 * with Classify, asks MayNest about the innermost open element, and keeps elements other than
 * markers on a stack until their closing tags. The first broken rule ends the walk with a
 * BibleFormatError thrown by Fail.
 */
#include "bible/markup.h"

#include <cctype>
#include <string>
#include <vector>

#include "bible/format_error.h"
#include "text/utf16.h"

namespace tovanel {

// A '>' outside a tag is kept as text, and a '<' that never closes drops the rest: "x > y" stays
// whole, "x <i" gives "x ".
std::string PlainText(std::string_view html) {
  std::string plain;
  plain.reserve(html.size());
  bool inTag = false;
  for (const char c : html) {
    if (inTag) {
      inTag = c != '>';
    } else if (c == '<') {
      inTag = true;
    } else {
      plain += c;
    }
  }
  return plain;
}

std::size_t PlainLength(std::string_view html) { return Utf16Length(PlainText(html)); }

namespace {

// The elements of verse markup, as found on the stack of open elements.
enum class Element { kItalic, kJesus, kDivineName, kInscription, kPoetry, kFootnote };

// One opening tag taken apart: its name and its attributes in order.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Being noreturn lets Classify end in a call to it without returning a value.
[[noreturn]] void Fail(const std::string& what) { throw BibleFormatError("verse markup: " + what); }

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Parses the inside of an opening tag: name, then ` key="value"` pairs.
Tag ParseTag(std::string_view inside) {
  Tag tag;
  std::size_t i = 0;
  while (i < inside.size() && IsLower(inside[i])) tag.name += inside[i++];
  // Each round takes one space, a key, `="`, a value and its closing quote, so `span class="wj"`
  // gives the name span and the pair class, wj. A doubled or trailing space leaves the key empty
  // and is refused.
  while (i < inside.size()) {
    if (inside[i] != ' ') Fail("malformed tag <" + std::string(inside) + ">");
    ++i;
    std::string key;
    while (i < inside.size() && (IsLower(inside[i]) || inside[i] == '-')) key += inside[i++];
    if (key.empty() || inside.substr(i, 2) != "=\"") Fail("malformed tag <" + std::string(inside) + ">");
    i += 2;
    const std::size_t close = inside.find('"', i);
    if (close == std::string_view::npos) Fail("malformed tag <" + std::string(inside) + ">");
    tag.attributes.emplace_back(key, std::string(inside.substr(i, close - i)));
    i = close + 1;
  }
  return tag;
}

// Keys are compared by position, so data-l before class does not match. Testing the size first
// keeps the index in range.
bool HasAttributes(const Tag& tag, std::initializer_list<std::string_view> keys) {
  if (tag.attributes.size() != keys.size()) return false;
  std::size_t k = 0;
  for (const std::string_view key : keys) {
    if (tag.attributes[k++].first != key) return false;
  }
  return true;
}

// Compares the whole attribute list, so an extra attribute on a known element is refused. `inside`
// serves only the message.
Element Classify(const Tag& tag, std::string_view inside) {
  if (tag.name == "i" && tag.attributes.empty()) return Element::kItalic;
  if (tag.name == "span" && HasAttributes(tag, {"class"})) {
    const std::string& c = tag.attributes[0].second;
    if (c == "wj") return Element::kJesus;
    if (c == "dn") return Element::kDivineName;
    if (c == "ins") return Element::kInscription;
  }
  if (tag.name == "span" && HasAttributes(tag, {"class", "data-l"}) && tag.attributes[0].second == "q") {
    const std::string& level = tag.attributes[1].second;
    if (level != "1" && level != "2") Fail("poetry level " + level + " is not 1 or 2");
    return Element::kPoetry;
  }
  if (tag.name == "sup" && HasAttributes(tag, {"class", "data-i"}) && tag.attributes[0].second == "fn") {
    return Element::kFootnote;
  }
  Fail("element <" + std::string(inside) + "> is not allowed");
}

// Whether `child` may open while `parent` is the innermost open element.
bool MayNest(Element parent, Element child) {
  switch (child) {
    case Element::kFootnote: return parent != Element::kDivineName;
    case Element::kItalic: return parent == Element::kJesus;
    case Element::kDivineName:
      return parent == Element::kJesus || parent == Element::kItalic || parent == Element::kInscription;
    // The remaining kinds (wj, ins and poetry spans) open at the top level only, where the caller
    // skips this test.
    default: return false;
  }
}

}  // namespace

void CheckVerseMarkup(std::string_view html, std::size_t footnotes) {
  // Elements still waiting for a closing tag. Markers never go on it, because they are closed on
  // the spot.
  std::vector<Element> open;
  std::size_t markers = 0;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      const std::size_t semi = html.find(';', i);
      // Without a semicolon the word is empty and the ampersand counts as text. So does the one in
      // "a & b; c", where the spaces rule out an entity, while "&#8212;" is refused.
      const std::string_view word = html.substr(i + 1, semi == std::string_view::npos ? 0 : semi - i - 1);
      bool entity = !word.empty() && word.size() <= 10;
      // The cast matters for the bytes of non-ASCII text: isalnum is undefined for negative char
      // values.
      for (const char w : word) entity = entity && (std::isalnum(static_cast<unsigned char>(w)) || w == '#');
      if (entity) Fail("character entity &" + std::string(word) + "; (write the character itself)");
    }
    if (c == '>') Fail("stray '>'");
    if (c != '<') {
      ++i;
      continue;
    }
    // A tag ends at the first '>', even within a quoted value, which is also how PlainText reads
    // it.
    const std::size_t end = html.find('>', i);
    if (end == std::string_view::npos) Fail("unclosed tag");
    const std::string_view inside = html.substr(i + 1, end - i - 1);
    i = end + 1;
    if (!inside.empty() && inside[0] == '/') {
      if (open.empty()) Fail("</" + std::string(inside.substr(1)) + "> closes nothing");
      const std::string_view want = open.back() == Element::kItalic ? "i" : open.back() == Element::kFootnote ? "sup" : "span";
      // The closing name must match exactly, so a space before the '>' is refused too.
      if (inside.substr(1) != want) Fail("</" + std::string(inside.substr(1)) + "> closes <" + std::string(want) + ">");
      open.pop_back();
      continue;
    }
    const Tag tag = ParseTag(inside);
    const Element element = Classify(tag, inside);
    if (!open.empty() && !MayNest(open.back(), element)) Fail("<" + std::string(inside) + "> may not sit inside another element there");
    if (element == Element::kPoetry || element == Element::kFootnote) {
      // Markers are empty: the closing tag follows at once.
      const std::string_view close = element == Element::kPoetry ? "</span>" : "</sup>";
      if (html.substr(i, close.size()) != close) Fail("marker <" + std::string(inside) + "> is not empty");
      i += close.size();
      if (element == Element::kFootnote) {
        // Compared as text, so "00" does not pass for 0. Together with the count at the end this
        // makes the indexes run from 0 to footnotes - 1, each once.
        if (tag.attributes[1].second != std::to_string(markers)) {
          Fail("footnote marker data-i=\"" + tag.attributes[1].second + "\" where " + std::to_string(markers) + " comes next");
        }
        ++markers;
      }
      continue;
    }
    open.push_back(element);
  }
  if (!open.empty()) Fail("an element is not closed");
  if (markers != footnotes) {
    Fail(std::to_string(markers) + " footnote markers for " + std::to_string(footnotes) + " footnotes");
  }
}

}  // namespace tovanel
