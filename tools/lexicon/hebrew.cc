// The Hebrew lexicon (first pass: Strong's fields only).
#include "lexicon/lexicon.h"
#include "lexicon/markup.h"

namespace tovanel {

nlohmann::json BuildHebrewLexicon(const SourceText& strongs, const SourceText& lexical_index,
                                  const SourceText& bdb) {
  (void)lexical_index;
  (void)bdb;
  lexicon_internal::SourceDocument doc(strongs);
  nlohmann::json lexicon = nlohmann::json::object();
  for (pugi::xml_node entry : doc.root().children("entry")) {
    nlohmann::json e = nlohmann::json::object();
    pugi::xml_node w = entry.child("w");
    e["w"] = w.text().get();
    e["src"] = "strong";
    lexicon[entry.attribute("id").value()] = std::move(e);
  }
  return lexicon;
}

}  // namespace tovanel
