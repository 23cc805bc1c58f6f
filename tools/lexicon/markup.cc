/*
 * Turns parsed XML into definition text and reports errors by source line. RenderNode and
 * RenderChildren call each other down the tree: the rule decides for each element, and text nodes
 * go to RichText. RichText holds back spaces and italic tags until a visible character arrives, so
 * Finish has to be called to close an open italic and take the result.
 */
#include "lexicon/markup.h"

#include <algorithm>
#include <stdexcept>

namespace tovanel::lexicon_internal {

// Keeps a reference to `source`, which must outlive this object: LineOf counts line breaks in its
// text.
SourceDocument::SourceDocument(const SourceText& source) : source_(source) {
  // parse_ws_pcdata keeps text nodes of white space alone; without them the words of two
  // neighbouring elements would run together.
  pugi::xml_parse_result r = doc_.load_buffer(source.text.data(), source.text.size(),
                                              pugi::parse_default | pugi::parse_ws_pcdata,
                                              pugi::encoding_utf8);
  if (!r) {
    throw std::runtime_error(source.name + " " + LineOf(r.offset) +
                             ": not well-formed XML (" + r.description() + ")");
  }
}

std::string SourceDocument::LineOf(std::ptrdiff_t offset) const {
  offset = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(source_.text.size()));
  auto line = std::count(source_.text.begin(), source_.text.begin() + offset, '\n') + 1;
  return "line " + std::to_string(line);
}

std::string SourceDocument::PlaceOf(pugi::xml_node node) const {
  return source_.name + " " + LineOf(node.offset_debug());
}

void SourceDocument::Fail(pugi::xml_node node, std::string_view message) const {
  throw std::runtime_error(PlaceOf(node) + ": " + std::string(message));
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
}  // namespace

void RichText::Append(std::string_view text) {
  for (char c : text) {
    if (IsSpace(c)) {
      pending_space_ = true;
      continue;
    }
    bool want_italic = italic_depth_ > 0;
    // The closing tag is written before the pending space and the opening tag after it, which
    // keeps the space outside the italic on both sides.
    if (in_italic_ && !want_italic) {
      out_ += "</i>";
      in_italic_ = false;
    }
    if (pending_space_ && !out_.empty()) out_ += ' ';
    pending_space_ = false;
    if (!in_italic_ && want_italic) {
      out_ += "<i>";
      in_italic_ = true;
    }
    out_ += c;
  }
}

std::string RichText::Finish() {
  if (in_italic_) out_ += "</i>";
  std::string text = std::move(out_);
  out_.clear();
  pending_space_ = false;
  italic_depth_ = 0;
  in_italic_ = false;
  return text;
}

void RenderNode(pugi::xml_node node, const ElementRule& rule, RichText& out) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    out.Append(node.value());
    return;
  }
  if (node.type() != pugi::node_element) return;
  Rendering how = rule(node, out);
  if (how == Rendering::kSkip || how == Rendering::kDone) return;
  if (how == Rendering::kItalic) out.BeginItalic();
  RenderChildren(node, rule, out);
  if (how == Rendering::kItalic) out.EndItalic();
}

void RenderChildren(pugi::xml_node node, const ElementRule& rule, RichText& out) {
  for (pugi::xml_node child : node.children()) RenderNode(child, rule, out);
}

std::string StrongsCode(char letter, std::string_view digits) {
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  // Zeros alone, such as "000", leave nothing to keep and give an empty code.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  return std::string(1, letter) + std::string(digits.substr(first));
}

}  // namespace tovanel::lexicon_internal
