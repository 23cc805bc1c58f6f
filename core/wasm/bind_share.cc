// Share links and exports for the page: the study codec and the Markdown
// export. Records cross as JSON text.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>

#include "share/share_link.h"
#include "share/study_markdown.h"

namespace {

using emscripten::val;
using tovanel::Json;

// The payload for a shared study (JSON text); an Error for anything that
// is not a study's record.
std::string EncodeStory(const std::string& shared) {
  const Json study = Json::parse(shared, nullptr, false);
  try {
    return tovanel::EncodeStory(study);
  } catch (const std::exception& e) {
    val::global("Error").new_(val(std::string(e.what()))).throw_();
    __builtin_unreachable();
  }
}

// The shared study a payload carries as JSON text, or "null".
std::string DecodeStory(const std::string& encoded) {
  const std::optional<Json> study = tovanel::DecodeStory(encoded);
  return study ? tovanel::Dump(*study) : std::string("null");
}

std::string StudyMarkdown(const std::string& study) {
  return tovanel::StudyMarkdown(Json::parse(study, nullptr, false));
}

std::string NoteHeading(const std::string& book_name, const std::string& ref, const std::string& end_ref,
                        const std::string& abbreviation) {
  return tovanel::NoteHeading(book_name, ref, end_ref, abbreviation);
}

std::string ExportFileName(const std::string& name) { return tovanel::ExportFileName(name); }

}  // namespace

EMSCRIPTEN_BINDINGS(tovanel_share) {
  emscripten::function("encodeStory", &EncodeStory);
  emscripten::function("decodeStory", &DecodeStory);
  emscripten::function("studyMarkdown", &StudyMarkdown);
  emscripten::function("exportFileName", &ExportFileName);
  emscripten::function("noteHeading", &NoteHeading);
}
