#ifndef TOVANEL_TOOLS_DATABUILD_VERSE_BUILDER_H_
#define TOVANEL_TOOLS_DATABUILD_VERSE_BUILDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace tovanel::databuild {

// The inline elements a verse's html may hold around text.
enum class Span { kSupplied, kJesus, kDivineName, kInscription };

// Builds one verse's html, plain-text length and word tags from a stream
// of source events, whatever the source format.
//
// Whitespace is normalised as it arrives: runs collapse to one space, and
// spaces at the verse's ends vanish. A pending space is written before the
// next text, before an opening element and before a poetry marker, but a
// footnote marker hugs the word it follows. Elements left without text are
// dropped. A poetry marker closes the open elements and reopens them after
// itself, so that markers never sit inside another element.
class VerseBuilder {
 public:
  // Text as it stands in the source. Throws SourceError on a character
  // the html cannot carry as plain text ('<', '>', '&').
  void Text(std::string_view text);
  void Open(Span span);
  void Close();
  void Poetry(int level);
  void Footnote(std::string text);
  // A tagged word group: the tag covers the text written between the two
  // calls, without the spaces around it. A group without text gets none.
  void BeginWord();
  void EndWord(const std::vector<std::string>& codes);

  bool empty() const { return html_.empty(); }
  bool has_text() const { return plain_length_ > 0; }

  // The finished verse. Throws SourceError when an element is left open.
  Verse Finish(int number, bool paragraph);

 private:
  void FlushSpace();
  void WriteOpen(Span span);
  void WriteClose(Span span);

  std::string html_;
  int plain_length_ = 0;
  bool pending_space_ = false;
  struct Open_ {
    Span span;
    std::size_t html_end;  // html size right after the opening tag
  };
  std::vector<Open_> open_;
  std::vector<std::string> footnotes_;
  std::vector<Tag> tags_;
  int word_depth_ = 0;
  int word_start_ = -1;
};

// Collapses whitespace runs to one space and trims both ends: the form of
// headings, titles, colophons and footnote texts.
std::string CollapseSpaces(std::string_view text);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_VERSE_BUILDER_H_
