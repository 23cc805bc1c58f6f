// The Hebrew lexicon: the OpenScriptures Strong's Hebrew dictionary for the
// headword, transliteration, pronunciation, part of speech and Strong's own
// definition, and Brown-Driver-Briggs, reached through the LexicalIndex,
// for the fuller definition and the TWOT number.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "lexicon/lexicon.h"
#include "lexicon/markup.h"

namespace tovanel {
namespace {

using lexicon_internal::RenderChildren;
using lexicon_internal::Rendering;
using lexicon_internal::RichText;
using lexicon_internal::SourceDocument;
using lexicon_internal::StrongsCode;

std::string_view Attr(pugi::xml_node n, const char* name) { return n.attribute(name).value(); }

// Strong's text: defined words in italics, references to other entries as
// codes ("H433"), the editors' correction notes left out.
Rendering StrongsRule(pugi::xml_node e, RichText& out) {
  std::string_view name = e.name();
  if (name == "note") return Rendering::kSkip;
  if (name == "w" && !Attr(e, "src").empty()) {
    out.Append(Attr(e, "src"));
    return Rendering::kDone;
  }
  return name == "def" ? Rendering::kItalic : Rendering::kText;
}

// A BDB article as running text: definitions and emphasis in italics,
// sense labels written before their sense, page breaks and the editors'
// status left out.
Rendering BdbRule(pugi::xml_node e, RichText& out) {
  std::string_view name = e.name();
  if (name == "status" || name == "page") return Rendering::kSkip;
  if (name == "sense" && !Attr(e, "n").empty()) {
    out.Append(" ");
    out.Append(Attr(e, "n"));
    out.Append(". ");
  }
  return name == "def" || name == "em" ? Rendering::kItalic : Rendering::kText;
}

// What the LexicalIndex says about one Strong's number: its BDB articles
// and TWOT numbers, homographs (aug "a", "b" ...) in their order.
struct IndexLinks {
  std::vector<pugi::xml_node> articles;  // each once
  std::vector<std::string> twot;         // each once
};

std::map<std::string, IndexLinks> ReadLexicalIndex(const SourceDocument& index,
                                                   const SourceDocument& bdb) {
  std::unordered_map<std::string, pugi::xml_node> articles;
  for (const pugi::xpath_node& x : bdb.root().select_nodes("//*[local-name()='entry']")) {
    std::string id(Attr(x.node(), "id"));
    if (id.empty()) bdb.Fail(x.node(), "an entry without an id");
    if (!articles.emplace(id, x.node()).second) bdb.Fail(x.node(), "the id " + id + " appears twice");
  }
  struct Link {
    std::string aug;
    pugi::xml_node article;
    std::string twot;
  };
  std::map<std::string, std::vector<Link>> links;
  for (const pugi::xpath_node& x : index.root().select_nodes("//*[local-name()='xref']")) {
    pugi::xml_node xref = x.node();
    std::string_view strong = Attr(xref, "strong");
    if (strong.empty()) continue;  // a root or word Strong's did not number
    std::string code = StrongsCode('H', strong);
    if (code.empty()) {
      // The letters of the alphabet are indexed by their own letter.
      if (strong.size() == 1 && strong[0] >= 'a' && strong[0] <= 'z') continue;
      index.Fail(xref, "the strong attribute \"" + std::string(strong) + "\" is not a number");
    }
    Link link{std::string(Attr(xref, "aug")), {}, std::string(Attr(xref, "twot"))};
    if (std::string_view id = Attr(xref, "bdb"); !id.empty()) {
      auto found = articles.find(std::string(id));
      if (found == articles.end()) {
        index.Fail(xref, code + " points at the BDB entry " + std::string(id) + ", which does not exist");
      }
      link.article = found->second;
    }
    links[code].push_back(std::move(link));
  }
  std::map<std::string, IndexLinks> by_code;
  for (auto& [code, list] : links) {
    std::stable_sort(list.begin(), list.end(), [](const Link& a, const Link& b) { return a.aug < b.aug; });
    IndexLinks& out = by_code[code];
    for (const Link& link : list) {
      if (link.article && std::find(out.articles.begin(), out.articles.end(), link.article) == out.articles.end()) {
        out.articles.push_back(link.article);
      }
      if (!link.twot.empty() && std::find(out.twot.begin(), out.twot.end(), link.twot) == out.twot.end()) {
        out.twot.push_back(link.twot);
      }
    }
  }
  return by_code;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

nlohmann::json BuildHebrewLexicon(const SourceText& strongs, const SourceText& lexical_index,
                                  const SourceText& bdb) {
  SourceDocument strongs_doc(strongs);
  SourceDocument index_doc(lexical_index);
  SourceDocument bdb_doc(bdb);
  std::map<std::string, IndexLinks> index = ReadLexicalIndex(index_doc, bdb_doc);

  nlohmann::json lexicon = nlohmann::json::object();
  for (pugi::xml_node entry : strongs_doc.root().children("entry")) {
    std::string_view id = Attr(entry, "id");
    std::string code = id.starts_with('H') ? StrongsCode('H', id.substr(1)) : "";
    if (code.empty() || code != id) {
      strongs_doc.Fail(entry, "the entry id \"" + std::string(id) + "\" is not a Strong's code");
    }
    if (lexicon.contains(code)) strongs_doc.Fail(entry, code + " appears twice");
    pugi::xml_node w = entry.child("w");
    std::string word = w.text().get();
    if (word.empty()) strongs_doc.Fail(entry, code + " has no Hebrew word");

    nlohmann::json e = nlohmann::json::object();
    e["w"] = word;
    if (std::string t(Attr(w, "xlit")); !t.empty()) e["t"] = t;
    if (std::string p(Attr(w, "pron")); !p.empty()) e["p"] = p;
    if (std::string pos(Attr(w, "pos")); !pos.empty()) e["pos"] = pos;

    // Strong's layout: derivation; definition:--the KJV's renderings.
    RichText s;
    RenderChildren(entry.child("source"), StrongsRule, s);
    s.Append(" ");
    RenderChildren(entry.child("meaning"), StrongsRule, s);
    std::string text = s.Finish();
    RenderChildren(entry.child("usage"), StrongsRule, s);
    if (std::string usage = s.Finish(); !usage.empty()) text += ":--" + usage;
    if (!text.empty()) e["s"] = text;

    auto found = index.find(code);
    if (found != index.end() && !found->second.articles.empty()) {
      RichText d;
      for (pugi::xml_node article : found->second.articles) {
        RenderChildren(article, BdbRule, d);
        d.Append(" ");
      }
      e["d"] = d.Finish();
      e["src"] = "bdb";
    } else {
      e["src"] = "strong";
    }
    if (found != index.end() && !found->second.twot.empty()) e["twot"] = Join(found->second.twot, ", ");
    lexicon[code] = std::move(e);
  }
  return lexicon;
}

}  // namespace tovanel
