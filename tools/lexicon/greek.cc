// The Greek lexicon: Strong's Greek dictionary for the headword, its
// transliteration, pronunciation and Strong's own definition, and
// Abbott-Smith's Manual Greek Lexicon for the fuller definition.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "lexicon/lexicon.h"
#include "lexicon/markup.h"

namespace tovanel {
namespace {

using lexicon_internal::ElementRule;
using lexicon_internal::RenderChildren;
using lexicon_internal::RenderNode;
using lexicon_internal::Rendering;
using lexicon_internal::RichText;
using lexicon_internal::SourceDocument;
using lexicon_internal::StrongsCode;

bool HasRend(pugi::xml_node n, std::string_view rend) {
  return std::string_view(n.name()) == "hi" && std::string_view(n.attribute("rend").value()) == rend;
}

// Strong's text: references become codes ("G5689", "H1160"), Greek words
// their Unicode spelling, Latin words italics.
ElementRule StrongsRule(const SourceDocument& doc) {
  return [&doc](pugi::xml_node e, RichText& out) {
    std::string_view name = e.name();
    if (name == "greek") {
      out.Append(e.attribute("unicode").value());
    } else if (name == "pronunciation") {
      out.Append("(" + std::string(e.attribute("strongs").value()) + ")");
    } else if (name == "strongsref") {
      std::string_view language = e.attribute("language").value();
      char letter = language == "GREEK" ? 'G' : language == "HEBREW" ? 'H' : 0;
      std::string code = letter ? StrongsCode(letter, e.attribute("strongs").value()) : "";
      if (code.empty()) doc.Fail(e, "a strongsref without a GREEK or HEBREW number");
      out.Append(code);
    } else if (name == "see" || name == "strongs") {
      return Rendering::kSkip;  // repeated cross-references, the entry's own number
    } else {
      return name == "latin" ? Rendering::kItalic : Rendering::kText;
    }
    return Rendering::kDone;
  };
}

// Abbott-Smith's article as running text: italics kept, bold (the
// headword) plain, sense numbers written before their sense.
Rendering AbbottSmithRule(pugi::xml_node e, RichText& out) {
  if (std::string_view(e.name()) == "sense") {
    out.Append(" ");
    out.Append(e.attribute("n").value());
  }
  return HasRend(e, "italic") ? Rendering::kItalic : Rendering::kText;
}

std::string AbbottSmithText(const std::vector<pugi::xml_node>& articles) {
  RichText text;
  for (pugi::xml_node article : articles) {
    RenderChildren(article, AbbottSmithRule, text);
    text.Append(" ");
  }
  return text.Finish();
}

// The first bold word of an article: its headword.
std::string HeadwordOf(pugi::xml_node article) {
  pugi::xml_node bold = article.find_node([](pugi::xml_node n) { return HasRend(n, "bold"); });
  RichText text;
  RenderChildren(bold, AbbottSmithRule, text);
  return text.Finish();
}

// The text of a subtree, without markup.
std::string PlainText(pugi::xml_node node) {
  RichText text;
  RenderChildren(node, [](pugi::xml_node, RichText&) { return Rendering::kText; }, text);
  return text.Finish();
}

// Whether the text starts with a capital Greek letter, accented or not.
bool IsCapitalGreek(std::string_view text) {
  if (text.size() < 2) return false;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  char32_t cp;
  if ((byte(0) & 0xE0) == 0xC0) {
    cp = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  } else if ((byte(0) & 0xF0) == 0xE0 && text.size() >= 3) {
    cp = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  } else {
    return false;
  }
  if (cp == 0x386 || (cp >= 0x388 && cp <= 0x38F) || (cp >= 0x391 && cp <= 0x3A9)) return true;
  // Greek Extended: capitals sit in the upper half of each row of sixteen,
  // except the row of accented small vowels (U+1F70) and the marks at the
  // end of the last rows.
  if (cp < 0x1F00 || cp > 0x1FFF || (cp & 0xFFF0) == 0x1F70) return false;
  unsigned nibble = cp & 0xF;
  return cp < 0x1FB0 ? nibble >= 8 : nibble >= 8 && nibble <= 0xC;
}

// A grammatical label of Abbott-Smith's ("adv.", "conj.", "enclitic
// particle", "the prepositive article") in words; empty when unknown.
std::string NameOfLabel(std::string_view label) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      // "particle" holds "article": it must be tried first.
      {"conj", "Conjunction"},    {"particle", "Particle"}, {"part.", "Particle"},
      {"article", "Article"},     {"prep", "Preposition"},  {"adv", "Adverb"},
      {"interj", "Interjection"}, {"pron", "Pronoun"},     {"adj", "Adjective"},
      {"verb", "Verb"},           {"subst", "Noun"},
  };
  for (const auto& [fragment, name] : kLabels) {
    if (label.find(fragment) != std::string_view::npos) return std::string(name);
  }
  return {};
}

// The part of speech of an Abbott-Smith article, in words. The article
// states it outright only for some words (a label in its grammar group);
// otherwise the headword line shows it the way a Greek lexicon does: a
// noun by its article (ὁ, ἡ, τό), an adjective by its feminine and neuter
// endings, a pronoun by a neuter without -ν, a verb by its first person
// ending. A capitalised word with none of these is a proper name. Empty
// when the article shows nothing.
std::string GreekPartOfSpeech(pugi::xml_node article) {
  pugi::xml_node form = article.child("form");
  for (pugi::xml_node holder : {article, form, article.child("sense")}) {
    for (pugi::xml_node group : holder.children()) {
      std::string_view name = group.name();
      if (name != "gramGrp" && name != "grmGrp") continue;
      if (std::string label = NameOfLabel(group.child_value("pos")); !label.empty()) return label;
    }
  }
  std::string line = PlainText(form);
  std::vector<std::string> tokens;
  std::string token;
  for (char c : line + " ") {
    if (std::string_view(" ,;:()[]<>=.\t\r\n").find(c) != std::string_view::npos) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  std::string headword = HeadwordOf(article);
  auto has = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) {
      return std::find(words.begin(), words.end(), t) != words.end();
    });
  };
  // The first article after the headword gives the noun's gender.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "ὁ" || tokens[i] == "οἱ") return "Noun Masculine";
    if (tokens[i] == "ἡ" || tokens[i] == "αἱ") return "Noun Feminine";
    if (tokens[i] == "τό" || tokens[i] == "τά") return "Noun Neuter";
  }
  if (has({"-όν", "-ον", "ον", "-ές", "-ες", "-ύ", "-ῦν"})) return "Adjective";
  if (has({"-ό", "-ο"})) return "Pronoun";
  for (std::string_view ending : {"ω", "ῶ", "μαι", "μι", "μί"}) {
    if (headword.ends_with(ending)) return "Verb";
  }
  if (IsCapitalGreek(headword)) return "Proper Noun";
  return {};
}

// The part of speech the first article that shows one gives.
std::string PartOfSpeechOf(const std::vector<pugi::xml_node>& articles) {
  for (pugi::xml_node article : articles) {
    if (std::string pos = GreekPartOfSpeech(article); !pos.empty()) return pos;
  }
  return {};
}

bool HasSense(pugi::xml_node article) {
  return article.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "sense"; });
}

// Abbott-Smith's articles by the code they explain, in document order. A
// key lists one or more zero-padded Strong's numbers joined by "|"; a
// number may carry a letter for a second word filed under it ("03587a");
// "0????" marks an article with no number, and a Greek word keys an
// article Strong's did not number. Neither of the last two has a code.
using ArticleIndex = std::map<std::string, std::vector<pugi::xml_node>>;

ArticleIndex IndexAbbottSmith(const SourceDocument& doc) {
  ArticleIndex index;
  for (const pugi::xpath_node& x : doc.root().select_nodes("//*[local-name()='entryFree']")) {
    pugi::xml_node article = x.node();
    std::string_view key = article.attribute("n").value();
    if (key.empty()) doc.Fail(article, "an entryFree without a key");
    for (size_t start = 0; start <= key.size();) {
      size_t bar = key.find('|', start);
      if (bar == std::string_view::npos) bar = key.size();
      std::string_view part = key.substr(start, bar - start);
      start = bar + 1;
      if (part.empty()) doc.Fail(article, "an empty part in the key \"" + std::string(key) + "\"");
      if (part[0] < '0' || part[0] > '9' || part == "0????") continue;
      std::string_view digits = part;
      std::string letter;
      if (digits.back() >= 'a' && digits.back() <= 'z') {
        letter = digits.back();
        digits.remove_suffix(1);
      }
      std::string code = digits.size() == 5 ? StrongsCode('G', digits) : "";
      if (code.empty()) {
        doc.Fail(article, "the key \"" + std::string(key) + "\" is not a list of Strong's numbers");
      }
      index[code + letter].push_back(article);
    }
  }
  return index;
}

}  // namespace

nlohmann::json BuildGreekLexicon(const SourceText& strongs, const SourceText& abbott_smith) {
  SourceDocument strongs_doc(strongs);
  SourceDocument as_doc(abbott_smith);
  ArticleIndex articles = IndexAbbottSmith(as_doc);

  nlohmann::json lexicon = nlohmann::json::object();
  pugi::xml_node entries = strongs_doc.root().child("entries");
  if (!entries) strongs_doc.Fail(strongs_doc.root(), "no <entries> element");
  for (pugi::xml_node entry : entries.children("entry")) {
    std::string code = StrongsCode('G', entry.attribute("strongs").value());
    if (code.empty()) strongs_doc.Fail(entry, "an entry without a Strong's number");
    if (lexicon.contains(code)) strongs_doc.Fail(entry, code + " appears twice");
    pugi::xml_node greek = entry.child("greek");
    if (!greek) {
      // Strong's left some numbers unused ("2717 Not Used"): no entry.
      if (entry.child("strongs_def") || entry.child("strongs_derivation") || entry.child("kjv_def")) {
        strongs_doc.Fail(entry, code + " has a definition but no Greek word");
      }
      continue;
    }
    std::string word = greek.attribute("unicode").value();
    if (word.empty()) strongs_doc.Fail(greek, code + " has an empty Greek word");

    nlohmann::json e = nlohmann::json::object();
    e["w"] = word;
    if (std::string t = greek.attribute("translit").value(); !t.empty()) e["t"] = t;
    if (std::string p = entry.child("pronunciation").attribute("strongs").value(); !p.empty()) {
      e["p"] = p;
    }
    // Strong's own text is the entry without its headword and that word's
    // pronunciation, which are fields; it keeps a second spelling ("or
    // ἀπώθομαι (ap-o'-thom-ahee)") before the derivation.
    RichText s;
    ElementRule rule = StrongsRule(strongs_doc);
    pugi::xml_node head_pronunciation = entry.child("pronunciation");
    for (pugi::xml_node child : entry.children()) {
      if (child != greek && child != head_pronunciation) RenderNode(child, rule, s);
    }
    if (std::string text = s.Finish(); !text.empty()) e["s"] = text;

    auto found = articles.find(code);
    if (found != articles.end()) {
      if (std::string pos = PartOfSpeechOf(found->second); !pos.empty()) e["pos"] = pos;
      e["d"] = AbbottSmithText(found->second);
      e["src"] = "abbott-smith";
    } else {
      e["src"] = "strong";
    }
    lexicon[code] = std::move(e);
  }

  // A lettered number is a second word Abbott-Smith filed under a Strong's
  // number; it becomes an entry of its own when it is a full article, not a
  // mere pointer to another headword. No word tag names it.
  for (const auto& [code, list] : articles) {
    if (code.back() < 'a' || code.back() > 'z') continue;
    if (!HasSense(list.front())) continue;
    if (!lexicon.contains(code.substr(0, code.size() - 1))) {
      as_doc.Fail(list.front(), code + " is filed under a number Strong's does not have");
    }
    nlohmann::json e = nlohmann::json::object();
    // Abbott-Smith marks a compound's parts with a hyphen (ἐπι-σκευάζω);
    // the word itself has none.
    std::string word = HeadwordOf(list.front());
    std::erase(word, '-');
    e["w"] = word;
    if (std::string pos = PartOfSpeechOf(list); !pos.empty()) e["pos"] = pos;
    e["d"] = AbbottSmithText(list);
    e["src"] = "abbott-smith";
    lexicon[code] = std::move(e);
  }
  return lexicon;
}

}  // namespace tovanel
