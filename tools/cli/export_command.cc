// tovanel-cli export <log file> [<study name or id>]
//
// Prints a study of a log file (the text eventsToFile writes: one identity's
// whole log) as the Markdown the app's "Export as Markdown" saves: the
// study's name as the title, then each note in the study's order under its
// reference, with the words it is on (or its verse's text, in the
// translation the note was written in) as a block quote, and its body.
// Without a study, the identity's default study.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bible/markup.h"
#include "bible_files.h"
#include "command.h"
#include "queries/queries.h"
#include "share/study_markdown.h"
#include "state/multi_event_store.h"
#include "state/runners.h"

namespace tovanel::cli {
namespace {

constexpr std::string_view kUsage = "usage: tovanel-cli export <log file> [<study name or id>]\n";

// The log is only read: nothing is written, and no event is made.
class ReadOnlyDevice : public Device {
 public:
  std::int64_t Now() override { return 0; }
  std::string NewId() override { throw std::logic_error("An export records nothing."); }
  void Diagnose(std::string_view) override {}
  void Changed() override {}
  void PutText(std::string_view, std::string_view, std::optional<std::string_view>) override {}
  void PutRecord(std::string_view, std::string_view, const Json&) override {}
  void Remove(std::string_view, std::string_view) override {}
  void Clear(std::string_view) override {}
  void Drop(std::string_view) override {}
};

// The identity whose log this is: the one whose create line it holds.
std::string IdentityOf(std::string_view log) {
  constexpr std::string_view kCreate = "/identities/";
  for (std::size_t at = log.find(kCreate); at != std::string_view::npos; at = log.find(kCreate, at + 1)) {
    const std::size_t id_start = at + kCreate.size();
    const std::size_t id_end = log.find('/', id_start);
    if (id_end != std::string_view::npos && log.substr(id_end).starts_with("/create/")) {
      return std::string(log.substr(id_start, id_end - id_start));
    }
  }
  throw std::runtime_error("That file is not a Tovanel log: it names no identity.");
}

// The translations' manifests and books, each read once; a translation not
// on this machine is remembered as missing.
class Library {
 public:
  explicit Library(std::filesystem::path bible) : bible_(std::move(bible)) {}

  const Manifest* ManifestOf(const std::string& id) {
    auto [it, fresh] = manifests_.try_emplace(id);
    if (fresh) {
      try {
        it->second = LoadManifest(bible_, id);
      } catch (const std::exception&) {
        // the export goes on without its text
      }
    }
    return it->second ? &*it->second : nullptr;
  }

  const Book* BookOf(const Manifest& manifest, const std::string& book) {
    auto [it, fresh] = books_.try_emplace(manifest.id + " " + book);
    if (fresh) {
      try {
        it->second = LoadBook(bible_, manifest, book);
      } catch (const std::exception&) {
      }
    }
    return it->second ? &*it->second : nullptr;
  }

 private:
  std::filesystem::path bible_;
  std::map<std::string, std::optional<Manifest>> manifests_;
  std::map<std::string, std::optional<Book>> books_;
};

ExportedNote Exported(const FoldedObject& note, Library& library) {
  const Json object = ToJson(note);
  const std::string ref = TextField(object, "ref");
  ExportedNote out{"", "", TextField(object, "body")};
  if (ref.empty()) return out;
  const Json& anchor = Field(object, "anchor");
  std::string translation = TextField(anchor, "translation");
  if (translation.empty()) translation = "kjv";
  const std::string book_id = ref.substr(0, ref.find('.'));
  const Manifest* manifest = library.ManifestOf(translation);
  std::string book_name = book_id;
  std::string abbr = manifest ? manifest->abbr : std::string();
  if (abbr.empty()) {
    for (char c : translation) abbr += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (manifest) {
    for (const BookEntry& b : manifest->books) {
      if (b.id == book_id) book_name = b.name;
    }
  }
  out.heading = NoteHeading(book_name, ref, TextField(Field(anchor, "end"), "ref"), abbr);
  out.quote = TextField(anchor, "quote");
  if (out.quote.empty() && manifest) {
    const std::size_t first = ref.find('.');
    const std::size_t second = ref.find('.', first + 1);
    const Book* book = library.BookOf(*manifest, book_id);
    const int chapter = std::stoi(ref.substr(first + 1, second - first - 1));
    const int verse = std::stoi(ref.substr(second + 1));
    if (const Verse* v = book ? FindVerse(*book, chapter, verse) : nullptr) out.quote = PlainText(v->html);
  }
  return out;
}

}  // namespace

int ExportCommand(const Invocation& call) {
  if (call.args.empty() || call.args.size() > 2) {
    call.err << kUsage;
    return 2;
  }
  try {
    const std::string log = ReadFile(call.args[0]);
    ReadOnlyDevice device;
    MultipleEventStore state("tovanelbooks", "v1", Runners(), device);
    const std::string identity = IdentityOf(log);
    state.CreateDB(identity);
    state.ImportRaw(identity, log);
    const Queries queries(state);
    const FoldedObject* story = nullptr;
    if (call.args.size() == 2) {
      for (const FoldedObject* s : queries.AllStories(identity)) {
        if (TextField(*s, "id") == call.args[1] || TextField(*s, "name") == call.args[1]) story = s;
      }
      if (!story) throw std::runtime_error("The log has no study " + call.args[1] + ".");
    } else {
      story = queries.DefaultStory(identity);
      if (!story) throw std::runtime_error("The log has no study.");
    }
    const Json object = ToJson(*story);
    Library library(call.bible);
    std::vector<ExportedNote> notes;
    for (const FoldedObject* note : queries.NotesForStory(identity, TextField(object, "id"))) {
      notes.push_back(Exported(*note, library));
    }
    call.out << StudyMarkdown(TextField(object, "name"), notes);
    return 0;
  } catch (const std::exception& e) {
    call.err << "tovanel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovanel::cli
