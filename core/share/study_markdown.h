#ifndef TOVANEL_SHARE_STUDY_MARKDOWN_H_
#define TOVANEL_SHARE_STUDY_MARKDOWN_H_

#include <string>
#include <string_view>
#include <vector>

#include "state/json.h"

// A study exported as a Markdown file a reader can keep, print or read in
// any editor: the study's name as the title, then each note in the study's
// order under its reference as a heading, with the words it is on as a
// block quote, then its body. The page and the command-line reader make
// the same file.
namespace tovanel {

// One note as the file shows it. `heading` is its reference as the reader
// reads it ("John 3:16 (KJV)"), empty for a note on no verse; `quote` the
// words the note is on, or the verse's text, empty when there are none.
struct ExportedNote {
  std::string heading;
  std::string quote;
  std::string body;
};

std::string StudyMarkdown(std::string_view name, const std::vector<ExportedNote>& notes);

// The same from JSON: { name, notes: [{ heading, quote, body }] }; fields
// that are not texts count as empty.
std::string StudyMarkdown(const Json& study);

// A file name for the study's export: its name with the characters that
// file systems refuse or read as structure replaced, then ".md".
std::string ExportFileName(std::string_view name);

// The heading of a note on `ref` ("john.3.16") whose anchor, if any, ends
// on `end_ref`: the book's name, chapter, colon, verse, a dash and the end
// verse when it ends on another, then the translation's abbreviation in
// brackets when there is one.
std::string NoteHeading(std::string_view book_name, std::string_view ref, std::string_view end_ref,
                        std::string_view abbreviation);

}  // namespace tovanel

#endif  // TOVANEL_SHARE_STUDY_MARKDOWN_H_
