#include "convert_sword.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstring>

#include "verse_builder.h"

namespace tovanel::databuild {
namespace {

// What an introduction slot leaves for the verse that follows it.
struct Pending {
  bool paragraph = false;
  int poetry = 0;  // level of a poetry line opened before the verse, or 0
  bool supplied = false;  // GBF: italics run on from the previous verse
};

pugi::xml_document ParseFragment(std::string_view osis) {
  pugi::xml_document doc;
  // Whitespace-only text between elements is text: "</w> <w>" is a space.
  pugi::xml_parse_result r =
      doc.load_buffer(osis.data(), osis.size(), pugi::parse_default | pugi::parse_fragment | pugi::parse_ws_pcdata,
                      pugi::encoding_utf8);
  if (!r) throw SourceError(std::string("malformed markup: ") + r.description() + " at byte " +
                            std::to_string(r.offset));
  return doc;
}

bool Is(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }
bool AttrIs(const pugi::xml_node& n, const char* attr, const char* value) {
  return std::strcmp(n.attribute(attr).value(), value) == 0;
}

// "strong:H07225 strong:H0853 lemma.TR:..." -> {"H7225", "H853"}.
std::vector<std::string> StrongCodes(std::string_view lemma) {
  std::vector<std::string> codes;
  std::size_t i = 0;
  while (i < lemma.size()) {
    std::size_t j = lemma.find(' ', i);
    if (j == std::string_view::npos) j = lemma.size();
    std::string_view item = lemma.substr(i, j - i);
    i = j + 1;
    if (!item.starts_with("strong:")) continue;
    item.remove_prefix(7);
    if (item.size() < 2 || (item[0] != 'G' && item[0] != 'H'))
      throw SourceError("Strong's number \"" + std::string(item) + "\" is malformed");
    std::string_view digits = item.substr(1);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c)))
        throw SourceError("Strong's number \"" + std::string(item) + "\" is malformed");
    codes.push_back(item[0] + std::string(digits));
  }
  return codes;
}

// Plain text of an element, leaving out the note references the Darby puts
// before its note texts ("1.1 "). Notes inside go to `notes` when given.
void AppendPlain(const pugi::xml_node& node, std::string* out, std::vector<std::string>* notes) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() == pugi::node_pcdata) {
      *out += c.value();
    } else if (Is(c, "note")) {
      if (!notes) throw SourceError("a note stands inside a note or colophon");
      std::string note;
      AppendPlain(c, &note, nullptr);
      notes->push_back(CollapseSpaces(note));
    } else if (!(Is(c, "reference") && AttrIs(c, "type", "annotateRef"))) {
      AppendPlain(c, out, notes);
    }
  }
}

std::string PlainOf(const pugi::xml_node& node, std::vector<std::string>* notes = nullptr) {
  std::string s;
  AppendPlain(node, &s, notes);
  return CollapseSpaces(s);
}

class OsisVerse {
 public:
  OsisVerse(const SwordOptions& options, Pending* pending, std::vector<Item>* before, std::vector<Item>* after)
      : options_(options), pending_(pending), before_(before), after_(after) {}

  Verse Convert(std::string_view osis, int number) {
    pugi::xml_document doc = ParseFragment(osis);
    if (pending_->poetry) builder_.Poetry(pending_->poetry);
    pending_->poetry = 0;
    Walk(doc);
    bool paragraph = pending_->paragraph;
    pending_->paragraph = false;
    return builder_.Finish(number, paragraph);
  }

 private:
  void Walk(const pugi::xml_node& node) {
    for (pugi::xml_node c : node.children()) {
      if (c.type() == pugi::node_pcdata) {
        std::string_view text = c.value();
        if (space_after_note_ && !text.empty() && std::isalnum(static_cast<unsigned char>(text[0])))
          builder_.Text(" ");
        space_after_note_ = false;
        builder_.Text(text);
      } else if (c.type() == pugi::node_element) {
        Element(c);
      }
    }
  }

  void Span(const pugi::xml_node& n, databuild::Span span) {
    builder_.Open(span);
    Walk(n);
    builder_.Close();
  }

  void Element(const pugi::xml_node& n) {
    if (Is(n, "w")) {
      if (!options_.tags) return Walk(n);
      builder_.BeginWord();
      Walk(n);
      builder_.EndWord(StrongCodes(n.attribute("lemma").value()));
    } else if (Is(n, "transChange")) {
      Span(n, Span::kSupplied);
    } else if (Is(n, "divineName")) {
      Span(n, Span::kDivineName);
    } else if (Is(n, "inscription")) {
      Span(n, Span::kInscription);
    } else if (Is(n, "q")) {
      if (n.attribute("sID") || n.attribute("eID")) throw SourceError("a quotation spans verses");
      if (AttrIs(n, "who", "Jesus")) Span(n, Span::kJesus);
      else Walk(n);
    } else if (Is(n, "note")) {
      builder_.Footnote(PlainOf(n));
      space_after_note_ = options_.note_stands_for_space;
    } else if (Is(n, "title")) {
      if (builder_.has_text()) throw SourceError("a title stands inside the verse's text");
      // A title's own notes become the verse's first footnotes: titles are
      // plain text, and the verse is where the reader meets them.
      Item item;
      std::vector<std::string> notes;
      item.text = PlainOf(n, &notes);
      for (std::string& note : notes) builder_.Footnote(std::move(note));
      if (AttrIs(n, "type", "psalm")) item.kind = Item::Kind::kDescriptiveTitle;
      else if (AttrIs(n, "type", "acrostic")) item.kind = Item::Kind::kHeading;
      else throw SourceError(std::string("a title of type \"") + n.attribute("type").value() + "\" in a verse");
      before_->push_back(std::move(item));
    } else if (Is(n, "div") && AttrIs(n, "type", "colophon")) {
      after_->push_back({Item::Kind::kColophon, {}, PlainOf(n)});
    } else if ((Is(n, "milestone") && AttrIs(n, "type", "x-p")) ||
               (Is(n, "div") && AttrIs(n, "type", "x-p") && n.attribute("sID"))) {
      if (builder_.has_text()) throw SourceError("a paragraph starts inside the verse");
      pending_->paragraph = true;
    } else if (Is(n, "l")) {
      if (n.attribute("sID")) builder_.Poetry(n.attribute("level").as_int(1));
    } else if (Is(n, "hi") || Is(n, "foreign") || Is(n, "abbr")) {
      Walk(n);  // emphasis and language marks the data format has no element for
    } else if (Is(n, "div") || Is(n, "milestone") || Is(n, "chapter") || Is(n, "lg")) {
      // structural milestones: book, chapter, pre-verse and line-group bounds
    } else {
      throw SourceError(std::string("unexpected element <") + n.name() + ">");
    }
  }

  const SwordOptions& options_;
  Pending* pending_;
  std::vector<Item>* before_;
  std::vector<Item>* after_;
  VerseBuilder builder_;
  bool space_after_note_ = false;
};

// GBF as the YLT uses it: <FI>...<Fi> supplied words, <CM> ends a paragraph.
Verse ConvertGbfVerse(std::string_view gbf, int number, Pending* pending) {
  VerseBuilder builder;
  bool paragraph = pending->paragraph;
  pending->paragraph = false;
  // The YLT's italics of 1 John 5:7 close only in 5:8; such a run is closed
  // at the verse's end and reopened in the next verse.
  bool supplied = pending->supplied;
  if (supplied) builder.Open(Span::kSupplied);
  for (std::size_t i = 0; i < gbf.size();) {
    std::size_t lt = gbf.find('<', i);
    builder.Text(gbf.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
    if (lt == std::string_view::npos) break;
    std::size_t gt = gbf.find('>', lt);
    if (gt == std::string_view::npos) throw SourceError("an unclosed GBF tag");
    std::string_view tag = gbf.substr(lt, gt - lt + 1);
    if (tag == "<FI>" && !supplied) builder.Open(Span::kSupplied), supplied = true;
    else if (tag == "<Fi>" && supplied) builder.Close(), supplied = false;
    else if (tag == "<CM>") pending->paragraph = true;
    else throw SourceError("unexpected GBF tag " + std::string(tag));
    i = gt + 1;
  }
  if (supplied) builder.Close();
  pending->supplied = supplied;
  return builder.Finish(number, paragraph);
}

// A book or chapter introduction: the main title (kept as the book title
// when asked), paragraph and poetry starts for the first verse, and the
// prologue lines some books carry before chapter 1. The DRA's Sirach has
// such a prologue; the data format has no prologue item, so its paragraphs
// become headings before 1:1 rather than being lost.
void ConvertIntro(std::string_view osis, const SwordOptions& options, Pending* pending, std::vector<Item>* items) {
  pugi::xml_document doc = ParseFragment(osis);
  // A line opened here either holds a prologue line (its text follows
  // before its end) or starts the first verse's poetry (nothing follows).
  int line_level = 0;
  std::string line;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_pcdata) {
      if (line_level) line += n.value();
      else if (!CollapseSpaces(n.value()).empty()) throw SourceError("text outside any verse");
      continue;
    }
    if (Is(n, "title")) {
      // Chapter titles ("CHAPTER 1.", "PSALM 3.") repeat the number the
      // reader shows anyway; main titles are kept only where asked.
      if (options.book_titles && AttrIs(n, "type", "main"))
        items->push_back({Item::Kind::kBookTitle, {}, PlainOf(n)});
    } else if (Is(n, "div") && AttrIs(n, "type", "x-p") && n.attribute("sID")) {
      pending->paragraph = true;
    } else if (Is(n, "l") && n.attribute("sID")) {
      line_level = n.attribute("level").as_int(1);
      line.clear();
    } else if (Is(n, "l") && n.attribute("eID")) {
      if (!CollapseSpaces(line).empty()) items->push_back({Item::Kind::kHeading, {}, CollapseSpaces(line)});
      line_level = 0;
    }
  }
  if (line_level) {
    if (!CollapseSpaces(line).empty()) throw SourceError("a prologue line does not end");
    pending->poetry = line_level;
  }
}

}  // namespace

Verse ConvertOsisVerse(std::string_view osis, const SwordOptions& options, int number, bool paragraph,
                       std::vector<Item>* before, std::vector<Item>* after) {
  Pending pending{paragraph, 0};
  return OsisVerse(options, &pending, before, after).Convert(osis, number);
}

std::vector<Book> ConvertSword(const SwordModule& module, const SwordOptions& options, std::string_view file,
                               std::vector<std::string>* skipped) {
  const bool gbf = module.source_type == "GBF";
  std::vector<Book> books;
  std::vector<std::string> empty_slots;
  Pending pending;
  std::vector<Item> intro;  // items from introductions, placed before the next verse
  for (const Slot& slot : module.slots) {
    const std::string place = std::string(file) + ": " + slot.book + "." + std::to_string(slot.chapter) + "." +
                              std::to_string(slot.verse);
    try {
      if (slot.chapter == 0) {
        pending = Pending();
        intro.clear();
        books.push_back({slot.book, {}});
      }
      Book& book = books.back();
      if (slot.verse == 0) {
        if (slot.chapter > 0) book.chapters.emplace_back();
        if (!gbf) ConvertIntro(slot.text, options, &pending, &intro);
        continue;
      }
      if (CollapseSpaces(slot.text).empty()) {
        empty_slots.push_back(slot.book + "." + std::to_string(slot.chapter) + "." + std::to_string(slot.verse));
        continue;
      }
      Chapter& chapter = book.chapters.back();
      std::vector<Item> after;
      Verse verse;
      if (gbf) {
        verse = ConvertGbfVerse(slot.text, slot.verse, &pending);
      } else {
        std::vector<Item> before;
        verse = OsisVerse(options, &pending, &before, &after).Convert(slot.text, slot.verse);
        intro.insert(intro.end(), before.begin(), before.end());
      }
      for (Item& item : intro) chapter.push_back(std::move(item));
      intro.clear();
      chapter.push_back({Item::Kind::kVerse, std::move(verse), {}});
      for (Item& item : after) chapter.push_back(std::move(item));
    } catch (const SourceError& e) {
      throw SourceError(place + ": " + e.what());
    }
  }
  // Books the versification has but the module leaves empty (the Vulgate
  // scheme's 3-4 Esdras and the Prayer of Manasses) are not books of it.
  std::erase_if(books, [](const Book& b) {
    for (const Chapter& c : b.chapters)
      if (!c.empty()) return false;
    return true;
  });
  for (const std::string& ref : empty_slots)
    for (const Book& b : books)
      if (ref.starts_with(b.id + ".")) skipped->push_back(ref);
  return books;
}

}  // namespace tovanel::databuild
