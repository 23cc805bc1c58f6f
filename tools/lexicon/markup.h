#ifndef TOVANEL_TOOLS_LEXICON_MARKUP_H_
#define TOVANEL_TOOLS_LEXICON_MARKUP_H_

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "lexicon/lexicon.h"

namespace tovanel::lexicon_internal {

// A parsed source document that can say where a node came from.
class SourceDocument {
 public:
  // Parses `source`; throws naming the file and line of the first error.
  explicit SourceDocument(const SourceText& source);

  pugi::xml_node root() const { return doc_.document_element(); }

  // "<file> line <n>" for a node of this document.
  std::string PlaceOf(pugi::xml_node node) const;

  // Throws std::runtime_error "<file> line <n>: <message>".
  [[noreturn]] void Fail(pugi::xml_node node, std::string_view message) const;

 private:
  std::string LineOf(std::ptrdiff_t offset) const;

  const SourceText& source_;
  pugi::xml_document doc_;
};

// Definition text under construction: plain characters plus the italic
// element, the only markup a definition may carry. Runs of white space
// collapse to one space, which falls outside an italic that it opens or
// closes; italics are written only around characters, so they never nest,
// never stay empty, and two runs with nothing but space between become one.
class RichText {
 public:
  void Append(std::string_view text);
  void BeginItalic() { ++italic_depth_; }
  void EndItalic() {
    if (italic_depth_ > 0) --italic_depth_;
  }
  // The finished text, trimmed, with every italic closed; the builder is
  // empty again afterwards.
  std::string Finish();

 private:
  std::string out_;
  bool pending_space_ = false;
  int italic_depth_ = 0;   // open italic requests
  bool in_italic_ = false; // "<i>" written and not yet closed
};

// How one element of a source renders inside a definition.
enum class Rendering {
  kText,    // its contents, as they are
  kItalic,  // its contents, in italics
  kSkip,    // nothing
  kDone,    // the rule wrote it already
};
// Decides how an element renders; it may write to `out` first (a sense
// number before the sense) or instead (a code for a reference).
using ElementRule = std::function<Rendering(pugi::xml_node element, RichText& out)>;

// Renders one node into `out`: text as text, an element as `rule` says.
void RenderNode(pugi::xml_node node, const ElementRule& rule, RichText& out);

// Renders the children of `node` in order.
void RenderChildren(pugi::xml_node node, const ElementRule& rule, RichText& out);

// The Strong's code for a letter and a number as the sources write it
// ("01160" -> "H1160"); empty when `digits` is not a positive number.
std::string StrongsCode(char letter, std::string_view digits);

}  // namespace tovanel::lexicon_internal

#endif  // TOVANEL_TOOLS_LEXICON_MARKUP_H_
