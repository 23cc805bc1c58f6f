/*
 * Builds the Markdown text of a study, its file name and the headings of its notes. The JSON form
 * of StudyMarkdown just gathers the fields and hands them to the other one, so both give the same
 * output. Names and headings are squeezed onto one line, while quotes and bodies keep their line
 * breaks.
 */
#include "share/study_markdown.h"

namespace tovanel {
namespace {

// Each line of `text`, run through `line`, joined by line feeds; CRLF
// counts as one break.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& line) {
  while (true) {
    const std::size_t end = text.find('\n');
    // On the last line end is npos, and substr then takes all that is left. An empty text still
    // gives one call, with an empty line.
    std::string_view one = text.substr(0, end);
    if (one.ends_with('\r')) one.remove_suffix(1);
    line(one);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A name on one line: line breaks and tabs become spaces.
std::string OneLine(std::string_view s) {
  std::string out;
  // Trimming comes first, so breaks at the edges vanish instead of turning into spaces. Inside,
  // each character is replaced on its own: a CRLF leaves two spaces.
  for (char c : Trimmed(s)) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  return out;
}

}  // namespace

std::string StudyMarkdown(std::string_view name, const std::vector<ExportedNote>& notes) {
  std::string out = "# " + OneLine(name) + "\n";
  for (const ExportedNote& note : notes) {
    out += '\n';
    if (!note.heading.empty()) out += "## " + OneLine(note.heading) + "\n\n";
    if (std::string_view quote = Trimmed(note.quote); !quote.empty()) {
      ForEachLine(quote, [&](std::string_view line) {
        // An empty line still gets its mark, which keeps the quote in one block, but no trailing
        // space.
        out += line.empty() ? ">" : "> ";
        out += line;
        out += '\n';
      });
      // Without this blank line Markdown would read the body as a continuation of the quote.
      if (!Trimmed(note.body).empty()) out += '\n';
    }
    if (std::string_view body = Trimmed(note.body); !body.empty()) {
      ForEachLine(body, [&](std::string_view line) {
        out += line;
        out += '\n';
      });
    }
  }
  return out;
}

std::string StudyMarkdown(const Json& study) {
  std::vector<ExportedNote> notes;
  if (const Json& list = Field(study, "notes"); list.is_array()) {
    for (const Json& n : list) notes.push_back({TextField(n, "heading"), TextField(n, "quote"), TextField(n, "body")});
  }
  return StudyMarkdown(TextField(study, "name"), notes);
}

std::string ExportFileName(std::string_view name) {
  std::string out;
  for (char c : OneLine(name)) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
    // count as control characters.
    const bool refused = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                         c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20;
    out += refused ? '-' : c;
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  // A name that was blank or only dots has nothing left by now.
  if (out.empty()) out = "Study";
  return out + ".md";
}

std::string NoteHeading(std::string_view book_name, std::string_view ref, std::string_view end_ref,
                        std::string_view abbreviation) {
  const std::size_t first = ref.find('.');
  // When there is no first dot, first + 1 wraps to 0, which is harmless as the next test returns
  // anyway.
  const std::size_t second = ref.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::string();
  std::string out(book_name);
  out += ' ';
  out += ref.substr(first + 1, second - first - 1);
  out += ':';
  out += ref.substr(second + 1);
  if (!end_ref.empty() && end_ref != ref) {
    // Just the part after the last dot is used, so john.3.16 to john.3.18 reads 3:16-18; an end in
    // another chapter would lose its chapter.
    const std::size_t end_second = end_ref.rfind('.');
    out += '-';
    out += end_ref.substr(end_second + 1);
  }
  if (!abbreviation.empty()) {
    out += " (";
    out += abbreviation;
    out += ')';
  }
  return out;
}

}  // namespace tovanel
