/*
 * Tests for the lexicon builders, from the small helpers up to the whole build. The gzip and xz
 * tests call zlib and liblzma directly, so the code under test is not checked only against itself.
 * The Greek and Hebrew tests feed short inline XML samples to the builders and compare the whole
 * resulting JSON, then feed one broken document at a time and compare the start of the error
 * message. The last tests run BuildLexicons on a directory: once over the real sources, when an
 * environment variable points at them, and once over an empty one. File output goes under the test
 * temp directory.
 */
#include "lexicon/lexicon.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>

#include "lexicon/markup.h"

namespace tovanel {
namespace {

using nlohmann::json;

// Inflates one gzip member and expects nothing after it.
std::string Gunzip(std::string_view z) {
  // In zlib's window argument the added 16 selects the gzip wrapper and 15 is the largest window
  // (32 KiB). A bare zlib or raw deflate stream would therefore be rejected here.
  z_stream s{};
  EXPECT_EQ(inflateInit2(&s, 16 + 15), Z_OK);
  // The cast is only for zlib's non-const input pointer; inflate reads these bytes and does not
  // change them.
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  std::string out;
  char buffer[1 << 16];
  int rc;
  // Each turn offers the whole 64 KiB buffer again, and the bytes produced are its size less what
  // is left in avail_out. Truncated input cannot loop for ever: once no progress is possible
  // inflate returns Z_BUF_ERROR, which ends the loop and fails the next check.
  do {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - s.avail_out);
  } while (rc == Z_OK);
  // Z_STREAM_END is returned only after the trailer's CRC and length have matched the output.
  // Inflate stops at the end of that member, so whatever remains in avail_in is data after it.
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u) << "more than one gzip member";
  inflateEnd(&s);
  return out;
}

// A file that cannot be opened reads as an empty string, so a missing output shows up later as a
// failed inflate, parse or comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The message BuildX throws, or "" when it does not throw.
template <typename F>
std::string ErrorOf(F&& f) {
  // Only std::runtime_error is caught, the type the builders promise. An exception outside that
  // family leaves the helper and fails the test by itself. An empty result also fails the callers,
  // as each of them looks for a non-empty message.
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// ---------------------------------------------------------------- gzip

TEST(GzipMaximum, WritesOneMemberWithNoNameAndZeroTime) {
  std::string text = R"({"G1":{"w":"Α"}})";
  std::string z = GzipMaximum(text);
  // A gzip member has a 10-byte header and an 8-byte trailer, so 18 is the least possible size.
  // ASSERT stops the test here, which keeps the 10-byte header read below inside the string.
  ASSERT_GE(z.size(), 18u);
  const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
  // magic, deflate, no flags (so no file name), zero mtime, "maximum
  // compression" extra flag, Unix.
  EXPECT_EQ(std::string(z.data(), 10), std::string(reinterpret_cast<const char*>(header), 10));
  EXPECT_EQ(Gunzip(z), text);
  EXPECT_EQ(GzipMaximum(text), z);
}

// The sample must be compressible enough for the level to matter. 7919 and 1000 share no factor,
// so the numbers run 0, 919, 838 and so on through all 1000 values before repeating. The second
// half of the text thus equals the first, 10890 bytes back and inside deflate's window.
TEST(GzipMaximum, CompressesAtTheMaximumLevel) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "entry " + std::to_string(i * 7919 % 1000) + "; ";
  std::string best = GzipMaximum(text);
  // The same stream at level 1 must not be smaller.
  z_stream z{};
  // The gzip wrapper is requested here too (15 + 16), so both sizes include the same kind of
  // header and trailer and differ only by the compressed data.
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, which lets the single deflate call with Z_FINISH
  // complete. The string stays longer than the stream, so the real size is taken from total_out
  // and not from the string.
  std::string fast(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(fast.data());
  z.avail_out = static_cast<uInt>(fast.size());
  deflate(&z, Z_FINISH);
  size_t fast_size = z.total_out;
  deflateEnd(&z);
  // The comparison is strict: an equal size fails as well, so a GzipMaximum that had dropped to
  // level 1 with these same settings would be noticed.
  EXPECT_LT(best.size(), fast_size);
  EXPECT_EQ(Gunzip(best), text);
}

// ---------------------------------------------------------------- xz

TEST(ReadXzFile, ReadsWhatWasPackedAndNamesBrokenFiles) {
  std::filesystem::path dir = testing::TempDir();
  std::string text = "<x>ἀγαπάω</x>";
  // A text this short can grow when packed, because the xz headers, index and footer outweigh any
  // saving; the 256 extra bytes leave room for them. `size` has to start at 0, since liblzma uses
  // it as the write position and advances it.
  std::string packed(text.size() + 256, '\0');
  size_t size = 0;
  ASSERT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                    reinterpret_cast<uint8_t*>(packed.data()), &size, packed.size()),
            LZMA_OK);
  // Cuts off the unused zero bytes, which would otherwise end up in the file behind the xz stream.
  packed.resize(size);
  // The stream is a temporary destroyed at the end of the statement, so the file is flushed and
  // closed before the next line reads it.
  std::ofstream(dir / "good.xz", std::ios::binary) << packed;
  EXPECT_EQ(ReadXzFile(dir / "good.xz"), text);

  // Half of the packed bytes still open as a file but lack the end of the stream, so this reaches
  // the incomplete-file error and not the open error below. Both checks search for the tail of the
  // message, because the directory in front of it varies by machine.
  std::ofstream(dir / "cut.xz", std::ios::binary) << packed.substr(0, packed.size() / 2);
  EXPECT_NE(ErrorOf([&] { ReadXzFile(dir / "cut.xz"); }).find("cut.xz: not a complete xz file"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { ReadXzFile(dir / "absent.xz"); }).find("absent.xz: cannot open"),
            std::string::npos);
}

// ---------------------------------------------------------------- text

TEST(RichText, CollapsesSpaceAndKeepsItalicsFlat) {
  using lexicon_internal::RichText;
  // One scripted run of calls on a fresh RichText. The string of a '<' or '>' step is unused.
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> steps;  // 't' text, '<' begin, '>' end
    std::string want;
  };
  // Whitespace is collapsed across step borders. In the second case "a " and " first " meet, yet
  // one space comes out, placed before the opening tag, and the space after "first" lands behind
  // the closing tag. An italic holding only spaces loses its tags but still separates its
  // neighbours, giving "x y", while two italics with nothing between them join into one.
  const Case cases[] = {
      {"spaces collapse and trim", {{'t', "  to  love\n\t(in a \n social sense) "}}, "to love (in a social sense)"},
      {"space stays outside the italic", {{'t', "a "}, {'<', ""}, {'t', " first "}, {'>', ""}, {'t', " thing"}},
       "a <i>first</i> thing"},
      {"nested italics are one", {{'<', ""}, {'t', "a "}, {'<', ""}, {'t', "b"}, {'>', ""}, {'t', " c"}, {'>', ""}},
       "<i>a b c</i>"},
      {"touching italics merge", {{'<', ""}, {'t', "ab"}, {'>', ""}, {'<', ""}, {'t', "cd"}, {'>', ""}}, "<i>abcd</i>"},
      {"empty italic vanishes", {{'t', "x"}, {'<', ""}, {'t', "  "}, {'>', ""}, {'t', "y"}}, "x y"},
      {"unclosed italic is closed", {{'<', ""}, {'t', "open"}}, "<i>open</i>"},
      {"stray end is ignored", {{'>', ""}, {'t', "plain"}}, "plain"},
  };
  for (const Case& c : cases) {
    RichText text;
    for (const auto& [op, arg] : c.steps) {
      if (op == 't') text.Append(arg);
      if (op == '<') text.BeginItalic();
      if (op == '>') text.EndItalic();
    }
    EXPECT_EQ(text.Finish(), c.want) << c.name;
  }
}

// An empty result is the refusal signal. Zeros are dropped before the letter is put in front, so
// "07225" gives H7225, and a value of zeros alone counts as no number. The whole text must be
// digits: a trailing letter or a sign refuses it.
TEST(StrongsCode, DropsLeadingZerosAndRefusesNonNumbers) {
  using lexicon_internal::StrongsCode;
  EXPECT_EQ(StrongsCode('H', "07225"), "H7225");
  EXPECT_EQ(StrongsCode('G', "25"), "G25");
  EXPECT_EQ(StrongsCode('G', "0000"), "");
  EXPECT_EQ(StrongsCode('G', ""), "");
  EXPECT_EQ(StrongsCode('G', "12a"), "");
  EXPECT_EQ(StrongsCode('G', "-12"), "");
}

// ---------------------------------------------------------------- Greek

// Strong's Greek entries: a full one, one with Latin and a Hebrew
// reference and no Abbott-Smith article, and an unused number.
const char kStrongsGreek[] = R"(<?xml version="1.0" encoding="utf-8"?>
<strongsdictionary><prologue>Dictionary</prologue><entries>
<entry strongs="00025">
 <strongs>25</strongs> <greek BETA="A)GAPA/W" unicode="ἀγαπάω" translit="agapáō"/> <pronunciation strongs="ag-ap-ah'-o"/>

 <strongs_derivation>perhaps from <greek BETA="A)/GAN" unicode="ἄγαν" translit="ágan"/> (much) (or compare <strongsref language="GREEK" strongs="5689"/>);</strongs_derivation><strongs_def> to love (in a social or
 moral sense)</strongs_def><kjv_def>:--(be-)love(-ed).</kjv_def> Compare <strongsref language="GREEK" strongs="5368"/>.
<see language="GREEK" strongs="5689"/>
</entry><entry strongs="00028">
 <strongs>28</strongs> <greek BETA="*)/AGAR" unicode="Ἄγαρ" translit="Ágar"/> <pronunciation strongs="ag'-ar"/>
 <strongs_derivation>of Hebrew origin (<strongsref language="HEBREW" strongs="01904"/>);</strongs_derivation><strongs_def> Hagar, <latin>ancilla</latin> of Abraham</strongs_def><kjv_def>:--Hagar.</kjv_def>
</entry><entry strongs="00039">
 <strongs>39</strongs> <greek BETA="A(/GION" unicode="ἅγιον" translit="hágion"/>
 <strongs_def> a sacred thing</strongs_def>
</entry><entry strongs="00040">
 <strongs>40</strongs> <greek BETA="A(/GIOS" unicode="ἅγιος" translit="hágios"/> <pronunciation strongs="hag'-ee-os"/>
  or <greek BETA="A(/GIOS" unicode="ἁγιός" translit="hagiós"/> <pronunciation strongs="hag-ee-os'"/>;
 <strongs_def> sacred</strongs_def>
</entry><entry strongs="02717">
 <strongs>2717</strongs>  Not Used
</entry>
</entries></strongsdictionary>
)";

// Each article shows another kind of key. 00025 joins the Strong's entry, while 00025a becomes an
// entry of its own. 00028a has no sense and yields nothing. The keys that are a Greek word or hold
// question marks are passed over without an error. The article keyed 00040|00039 serves both
// numbers, and 00039 then has a further article of its own, so G39 ends up with both texts joined
// and G40 with the shared one alone.
const char kAbbottSmith[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TEI xmlns="http://www.crosswire.org/2013/TEIOSIS/namespace"><text><body>
<entryFree n="00025">
  <form><foreign xml:lang="grc"><hi rend="bold">ἀγαπάω</hi></foreign>, <foreign xml:lang="grc">-ῶ</foreign>, </form>
  <sense><hi rend="italic">to love</hi>, to prize.
    <sense n="1. ">Of men: <ref osisRef="Matt.5.43">Mt 5:43</ref>.</sense>
  </sense>
</entryFree>
<entryFree n="00025a">
  <form><foreign xml:lang="grc"><hi rend="bold">ἀγάπησις</hi></foreign>, <foreign xml:lang="grc">-εως, ἡ</foreign></form>
  <sense><hi rend="italic">affection</hi>.</sense>
</entryFree>
<entryFree n="00028a">
  <form><foreign xml:lang="grc"><hi rend="bold">Ἀγάρ</hi></foreign>, v.s. <foreign xml:lang="grc">Ἄγαρ</foreign>.</form>
</entryFree>
<entryFree n="ἀγγέλλω">
  <form><hi rend="bold">ἀγγέλλω</hi>, v.s. ἀπ-.</form>
</entryFree>
<entryFree n="0????">
  <form><hi rend="bold">δικάζω</hi></form><sense>to judge</sense>
</entryFree>
<superEntry n="ἅγιος|00040|00039">
  <entryFree n="00040|00039">
    <form><foreign xml:lang="grc"><hi rend="bold">ἅγιος</hi></foreign>, <foreign xml:lang="grc">-α, -ον</foreign></form>
    <sense><hi rend="italic">holy</hi></sense>
  </entryFree>
  <entryFree n="00039">
    <form>τὸ <hi rend="bold">ἅγιον</hi></form><sense>the sanctuary</sense>
  </entryFree>
</superEntry>
</body></text></TEI>
)";

// The two names are the ones error messages start with, so the expected errors further down must
// use the same spelling.
json Greek(const std::string& strongs, const std::string& abbott_smith) {
  return BuildGreekLexicon({"strongsgreek.xml", strongs}, {"abbottsmith.xml", abbott_smith});
}

TEST(BuildGreekLexicon, MapsStrongsAndAbbottSmithIntoEntries) {
  json lexicon = Greek(kStrongsGreek, kAbbottSmith);
  // Comparing the whole object makes an unexpected entry or field fail too: G2717 ("Not Used") and
  // G28a must be absent. G28 has no usable article, so it has no `d` and its `src` is "strong";
  // G25a exists only in Abbott-Smith, so it has no `s`, `t` or `p`. References become codes, as
  // GREEK 5689 turns into G5689, and the `see` element leaves no text.
  EXPECT_EQ(lexicon, json::parse(R"({
    "G25": {"w": "ἀγαπάω", "t": "agapáō", "p": "ag-ap-ah'-o", "pos": "Verb",
            "s": "perhaps from ἄγαν (much) (or compare G5689); to love (in a social or moral sense):--(be-)love(-ed). Compare G5368.",
            "d": "ἀγαπάω, -ῶ, <i>to love</i>, to prize. 1. Of men: Mt 5:43.",
            "src": "abbott-smith"},
    "G25a": {"w": "ἀγάπησις", "pos": "Noun Feminine", "d": "ἀγάπησις, -εως, ἡ <i>affection</i>.",
             "src": "abbott-smith"},
    "G28": {"w": "Ἄγαρ", "t": "Ágar", "p": "ag'-ar",
            "s": "of Hebrew origin (H1904); Hagar, <i>ancilla</i> of Abraham:--Hagar.", "src": "strong"},
    "G39": {"w": "ἅγιον", "t": "hágion", "pos": "Adjective", "s": "a sacred thing",
            "d": "ἅγιος, -α, -ον <i>holy</i> τὸ ἅγιον the sanctuary", "src": "abbott-smith"},
    "G40": {"w": "ἅγιος", "t": "hágios", "p": "hag'-ee-os", "pos": "Adjective", "s": "or ἁγιός (hag-ee-os'); sacred",
            "d": "ἅγιος, -α, -ον <i>holy</i>", "src": "abbott-smith"}
  })"));
}

TEST(BuildGreekLexicon, ReadsThePartOfSpeechFromTheHeadwordLine) {
  struct Case {
    std::string article;  // inside <entryFree n="00025">
    const char* pos;      // "" for none
  };
  // The rows also fix which clue wins. An article after the headword gives the gender even for a
  // capitalised name, so Ἀγάρ with ἡ is Noun Feminine, whereas Ἰησοῦς without one is a Proper
  // Noun. Written labels are read by their meaning: "conjunctive particle" is a Conjunction, but
  // "negative particle" stays a Particle. Where no clue applies, as for πατήρ, the field is left
  // out rather than guessed.
  const Case cases[] = {
      {R"(<form><hi rend="bold">λόγος</hi>, -ου, ὁ</form>)", "Noun Masculine"},
      {R"(<form><hi rend="bold">ἀρχή</hi>, -ῆς, ἡ</form>)", "Noun Feminine"},
      {R"(<form><hi rend="bold">πνεῦμα</hi>, -τος, τό,</form>)", "Noun Neuter"},
      {R"(<form><hi rend="bold">ἀγαθός</hi>, -ή, -όν,</form>)", "Adjective"},
      {R"(<form><hi rend="bold">ἀληθής</hi>, -ές</form>)", "Adjective"},
      {R"(<form><hi rend="bold">ἐκεῖνος</hi>, -η, -ο</form>)", "Pronoun"},
      {R"(<form><hi rend="bold">ἔρχομαι</hi></form>)", "Verb"},
      {R"(<form><hi rend="bold">δίδωμι</hi></form>)", "Verb"},
      {R"(<form><hi rend="bold">Ἰησοῦς</hi>, -οῦ</form>)", "Proper Noun"},
      {R"(<form><hi rend="bold">Ἀγάρ</hi>, ἡ, indecl.</form>)", "Noun Feminine"},
      {R"(<form><hi rend="bold">ὁ, ἡ, τό</hi>,</form><sense><gramGrp><pos>the prepositive article</pos></gramGrp></sense>)",
       "Article"},
      {R"(<form><hi rend="bold">γάρ</hi>,</form><gramGrp><pos>conjunctive particle</pos></gramGrp>)", "Conjunction"},
      {R"(<form><hi rend="bold">μή</hi>,</form><gramGrp><pos>negative particle</pos></gramGrp>)", "Particle"},
      {R"(<form><hi rend="bold">ἐν</hi> <gramGrp><pos>prep.</pos></gramGrp></form>)", "Preposition"},
      {R"(<form><hi rend="bold">ἄνω</hi>,</form><gramGrp><pos>adv.</pos></gramGrp>)", "Adverb"},
      // A label deep inside a sense speaks of one use, not of the word.
      {R"(<form><hi rend="bold">ἵνα</hi>,</form><sense><sense n="1"><gramGrp><pos>adv.</pos></gramGrp></sense></sense>)", ""},
      {R"(<form><hi rend="bold">πατήρ</hi>, πατρός</form>)", ""},
  };
  for (const Case& c : cases) {
    // The added sense gives rows that consist of a form alone some definition text. Number 00025
    // exists in the Strong's sample, so the article joins G25. The root has no namespace here,
    // unlike in the larger sample, and both are accepted.
    std::string as = std::string(R"(<TEI><text><body><entryFree n="00025">)") + c.article +
                     "<sense>x</sense></entryFree></body></text></TEI>";
    json entry = Greek(kStrongsGreek, as)["G25"];
    // value() returns "" when the key is absent, which is how a row with an empty `pos` expects no
    // part of speech. If G25 itself were missing, the lookup would give null and value() would
    // throw.
    EXPECT_EQ(entry.value("pos", ""), c.pos) << c.article;
  }
}

TEST(BuildGreekLexicon, NamesTheFileAndLineOfABrokenSource) {
  struct Case {
    const char* name;
    std::string strongs, abbott_smith;
    std::string error;
  };
  auto entry = [](const std::string& body) {
    return "<strongsdictionary>\n<entries>\n" + body + "\n</entries></strongsdictionary>";
  };
  const std::string as = "<TEI/>";
  // Duplicates are found after the zeros are dropped, so "1" and "0001" clash as G1. Abbott-Smith
  // keys are stricter than StrongsCode: "025" is refused for its length although it is all digits.
  // One bad or empty part spoils a whole key, even when the first part is good.
  const Case cases[] = {
      {"not XML", "<strongsdictionary>\n<entries>\n<entry>", as,
       "strongsgreek.xml line 3: not well-formed XML"},
      {"no entries", "<strongsdictionary/>", as, "strongsgreek.xml line 1: no <entries> element"},
      {"no number", entry(R"(<entry strongs="x"><greek unicode="α"/></entry>)"), as,
       "strongsgreek.xml line 3: an entry without a Strong's number"},
      {"twice", entry(R"(<entry strongs="1"><greek unicode="α"/></entry>
<entry strongs="0001"><greek unicode="α"/></entry>)"),
       as, "strongsgreek.xml line 4: G1 appears twice"},
      {"definition without a word", entry(R"(<entry strongs="7"><strongs_def>x</strongs_def></entry>)"), as,
       "strongsgreek.xml line 3: G7 has a definition but no Greek word"},
      {"empty word", entry(R"(<entry strongs="7"><greek unicode=""/></entry>)"), as,
       "strongsgreek.xml line 3: G7 has an empty Greek word"},
      {"reference without a language",
       entry(R"(<entry strongs="7"><greek unicode="α"/><strongs_def>see <strongsref strongs="5"/></strongs_def></entry>)"),
       as, "strongsgreek.xml line 3: a strongsref without a GREEK or HEBREW number"},
      {"key that is no number", entry(""), "<TEI>\n<entryFree n=\"00025|12x\"/></TEI>",
       "abbottsmith.xml line 2: the key \"00025|12x\" is not a list of Strong's numbers"},
      {"key too short", entry(""), "<TEI>\n<entryFree n=\"025\"/></TEI>",
       "abbottsmith.xml line 2: the key \"025\" is not a list of Strong's numbers"},
      {"empty key part", entry(""), "<TEI>\n<entryFree n=\"00025||00026\"/></TEI>",
       "abbottsmith.xml line 2: an empty part in the key \"00025||00026\""},
      {"lettered number Strong's lacks", entry(""),
       "<TEI>\n\n<entryFree n=\"00099a\"><form><hi rend=\"bold\">x</hi></form><sense>y</sense></entryFree></TEI>",
       "abbottsmith.xml line 3: G99a is filed under a number Strong's does not have"},
  };
  for (const Case& c : cases) {
    std::string error = ErrorOf([&] { Greek(c.strongs, c.abbott_smith); });
    // Only the start of the message is compared, so an error may go on with further detail. A
    // missing error is an empty string and fails here, with the case name in the output.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
  }
}

// ---------------------------------------------------------------- Hebrew

const char kHebrewStrong[] = R"(<?xml version="1.0" encoding="utf-8"?>
<lexicon xmlns="http://openscriptures.github.com/morphhb/namespace">
	<entry id="H1">
		<w pos="n-m" pron="awb" xlit="ʼâb" xml:lang="heb">אָב</w>
		<source>a primitive word;</source>
		<meaning><def>father</def>, in a literal application</meaning>
		<usage>chief, (fore-) father(-less).</usage>
	</entry>
	<entry id="H2">
		<w pos="n-m" pron="ab" xlit="ʼab" xml:lang="arc">אַב</w>
		<source>(Aramaic) corresponding to <w src="H1">1</w><note>number corrected</note></source>
		<usage>father.</usage>
	</entry>
	<entry id="H3">
		<w xml:lang="heb">אֵב</w>
		<meaning>a <def>green</def> plant</meaning>
	</entry>
</lexicon>
)";

// H1 is listed twice with aug "b" before "a", yet the expected entry has the "a" article and 4a
// first, so the result does not follow file order. H2 is listed twice with equal values, which
// must count once. References with no `strong`, or with the plain letter "b", belong to no entry
// and are skipped without an error.
const char kLexicalIndex[] = R"(<index xmlns="http://openscriptures.github.com/morphhb/namespace">
	<part xml:lang="heb">
		<entry id="aaa"><w>א</w><xref bdb="a.aa.aa"/></entry>
		<entry id="aab"><w>אָב</w><xref bdb="a.ae.ac" strong="1" aug="b" twot="4b"/></entry>
		<entry id="aac"><w>אָב</w><xref bdb="a.ae.ab" strong="1" aug="a" twot="4a"/></entry>
		<entry id="aad"><w>אבב</w><xref bdb="a.ab.aa" twot="1"/></entry>
		<entry id="aae"><w>ב</w><xref bdb="a.aa.aa" strong="b" twot="193"/></entry>
		<entry id="aaf"><w>אַב</w><xref bdb="a.ae.ac" strong="2" twot="2553"/></entry>
		<entry id="aag"><w>אַב</w><xref bdb="a.ae.ac" strong="2" twot="2553"/></entry>
	</part>
</index>
)";

// Only some of the markup may reach a definition. The status text is dropped, a page mark inside a
// word group leaves "his people" intact, and a sense number comes out as "1. ". An `em` followed
// by a `def` merges into a single italic, "Aram. father".
const char kBdb[] = R"(<lexicon xmlns="http://openscriptures.github.com/morphhb/namespace">
	<part id="a" title="א" xml:lang="heb">
		<section id="a.aa">
			<entry id="a.aa.aa" type="root"><w>א</w> <def>Āleph</def>, first letter<status p="1">done</status></entry>
			<entry id="a.ab.aa" type="root"><w>אבב</w> (<def>fresh</def>)<status p="1">done</status></entry>
			<entry id="a.ae.ab"><w>אָב</w> 1101 <pos>n.m</pos>. <def>father</def>
				<sense n="1"><def>father of individual</def></sense>
				<sense n="2">of God as <def>father of his <page p="3"/>people</def></sense>
				<status p="3">base</status>
			</entry>
			<entry id="a.ae.ac"><w>אַב</w> <pos>n.m</pos>. <em>Aram.</em> <def>father</def><status p="3">base</status></entry>
		</section>
	</part>
</lexicon>
)";

json Hebrew(const std::string& strongs, const std::string& index, const std::string& bdb) {
  return BuildHebrewLexicon({"HebrewStrong.xml", strongs}, {"LexicalIndex.xml", index}, {"BDB.xml", bdb});
}

TEST(BuildHebrewLexicon, MapsStrongsAndBdbIntoEntries) {
  json lexicon = Hebrew(kHebrewStrong, kLexicalIndex, kBdb);
  // In `s` the usage follows the rest after ":--", and H2, with no meaning, goes straight from
  // source to usage. Its note is dropped and its inner reference is written as H1. H3 has neither
  // index reference nor word attributes, so those fields are absent and `src` is "strong".
  EXPECT_EQ(lexicon, json::parse(R"({
    "H1": {"w": "אָב", "t": "ʼâb", "p": "awb", "pos": "n-m",
           "s": "a primitive word; <i>father</i>, in a literal application:--chief, (fore-) father(-less).",
           "d": "אָב 1101 n.m. <i>father</i> 1. <i>father of individual</i> 2. of God as <i>father of his people</i> אַב n.m. <i>Aram. father</i>",
           "src": "bdb", "twot": "4a, 4b"},
    "H2": {"w": "אַב", "t": "ʼab", "p": "ab", "pos": "n-m", "s": "(Aramaic) corresponding to H1:--father.",
           "d": "אַב n.m. <i>Aram. father</i>", "src": "bdb", "twot": "2553"},
    "H3": {"w": "אֵב", "s": "a <i>green</i> plant", "src": "strong"}
  })"));
}

TEST(BuildHebrewLexicon, NamesTheFileAndLineOfABrokenSource) {
  struct Case {
    const char* name;
    std::string strongs, index, bdb;
    std::string error;
  };
  // These three documents build without an error together, the last two being empty, so the error
  // in each row can come only from the document it replaces.
  const std::string strongs = "<lexicon><entry id=\"H1\"><w>אָב</w></entry></lexicon>";
  const std::string index = "<index/>";
  const std::string bdb = "<lexicon/>";
  // Ids here must already be in final form, so "H01" is refused where the Greek numbers may carry
  // zeros. In the index "1a" is an error, although the plain letter in the sample above is
  // skipped. A repeated BDB id is reported even when no index entry points at it.
  const Case cases[] = {
      {"bad id", "<lexicon>\n<entry id=\"H01\"><w>א</w></entry></lexicon>", index, bdb,
       "HebrewStrong.xml line 2: the entry id \"H01\" is not a Strong's code"},
      {"Greek id", "<lexicon>\n<entry id=\"G1\"><w>א</w></entry></lexicon>", index, bdb,
       "HebrewStrong.xml line 2: the entry id \"G1\" is not a Strong's code"},
      {"twice", "<lexicon>\n<entry id=\"H1\"><w>א</w></entry>\n<entry id=\"H1\"><w>א</w></entry></lexicon>",
       index, bdb, "HebrewStrong.xml line 3: H1 appears twice"},
      {"no word", "<lexicon>\n<entry id=\"H1\"><source>x</source></entry></lexicon>", index, bdb,
       "HebrewStrong.xml line 2: H1 has no Hebrew word"},
      {"index names a missing BDB entry", strongs, "<index>\n<xref bdb=\"z.zz.zz\" strong=\"1\"/></index>", bdb,
       "LexicalIndex.xml line 2: H1 points at the BDB entry z.zz.zz, which does not exist"},
      {"strong that is no number", strongs, "<index>\n<xref strong=\"1a\"/></index>", bdb,
       "LexicalIndex.xml line 2: the strong attribute \"1a\" is not a number"},
      {"BDB id twice", strongs, index, "<lexicon>\n<entry id=\"a\"/>\n<entry id=\"a\"/></lexicon>",
       "BDB.xml line 3: the id a appears twice"},
      {"BDB not XML", strongs, index, "<lexicon>\n\n<entry id=\"a\"></lexicon>", "BDB.xml line 3: not well-formed XML"},
  };
  for (const Case& c : cases) {
    std::string error = ErrorOf([&] { Hebrew(c.strongs, c.index, c.bdb); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
  }
}

// ---------------------------------------------------------------- real sources

// The whole build over the raw sources, when they are on this machine.
class RealSources : public testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TOVANEL_SOURCES_DIR");
    // Only the strongs-greek folder is looked for. If it is there but another source is missing,
    // the test runs and fails on the exception instead of being skipped. GTEST_SKIP returns from
    // SetUp and keeps the test body from running, so `sources_` is never used unset.
    if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "strongs-greek")) {
      GTEST_SKIP() << "TOVANEL_SOURCES_DIR does not hold the raw sources";
    }
    sources_ = dir;
  }
  std::filesystem::path sources_;
};

// Italics in a definition open and close in turn and never nest.
bool ItalicsBalanced(const std::string& text) {
  bool open = false;
  // The step at the end of each turn moves past the bracket just found; without it find would
  // return the same place for ever. "<i>a<i>" fails at the second tag, "a</i>" at its only one,
  // and "<i>a" at the final return. Other tags are ignored, and an empty text passes.
  for (size_t i = 0; (i = text.find("<", i)) != std::string::npos; ++i) {
    if (text.compare(i, 3, "<i>") == 0) {
      if (open) return false;
      open = true;
    } else if (text.compare(i, 4, "</i>") == 0) {
      if (!open) return false;
      open = false;
    }
  }
  return !open;
}

TEST_F(RealSources, BuildsBothLexiconsWithTheKnownEntries) {
  std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "lexicon-real";
  // Clears what an earlier run may have left, since a failed ASSERT returns before the clean-up at
  // the end. Stale files would upset the directory listing below.
  std::filesystem::remove_all(out);
  LexiconCounts counts = BuildLexicons(sources_, out / "a");
  // Exact totals for the source files BuildLexicons names. Replacing a source, or changing which
  // entries are kept, means these numbers must be worked out again.
  EXPECT_EQ(counts.greek, 5532);
  EXPECT_EQ(counts.hebrew, 8674);

  std::vector<std::string> written;
  for (const auto& file : std::filesystem::directory_iterator(out / "a/strongs/lexicon")) {
    written.push_back(file.path().filename().string());
  }
  // Directory iteration has no fixed order, hence the sort. The exact list also proves that no
  // .partial file was left behind.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"greek.jsonz", "hebrew.jsonz"}));

  std::string greek_z = ReadFile(out / "a/strongs/lexicon/greek.jsonz");
  std::string hebrew_z = ReadFile(out / "a/strongs/lexicon/hebrew.jsonz");
  json greek = json::parse(Gunzip(greek_z));
  json hebrew = json::parse(Gunzip(hebrew_z));
  EXPECT_EQ(static_cast<int>(greek.size()), counts.greek);
  EXPECT_EQ(static_cast<int>(hebrew.size()), counts.hebrew);

  // A code has no leading zero and at most one lower-case letter at its end; regex_match requires
  // the whole key to fit.
  const std::regex code("[GH][1-9][0-9]*[a-z]?");
  int greek_strong_only = 0, hebrew_strong_only = 0;
  std::vector<std::string> lettered;
  for (const json* lexicon : {&greek, &hebrew}) {
    for (const auto& [key, entry] : lexicon->items()) {
      ASSERT_TRUE(std::regex_match(key, code)) << key;
      ASSERT_TRUE(entry.contains("src")) << key;
      for (const char* field : {"s", "d"}) {
        if (entry.contains(field)) EXPECT_TRUE(ItalicsBalanced(entry[field])) << key << " " << field;
      }
      // The conditional picks the counter itself, not a copy of it, so the increment lands in the
      // right total.
      if (entry["src"] == "strong") ++(lexicon == &greek ? greek_strong_only : hebrew_strong_only);
      if (std::isalpha(static_cast<unsigned char>(key.back()))) lettered.push_back(key);
    }
  }
  // Every entry's source has exactly one credit line.
  const std::map<std::string, std::string> credit_words = {
      {"abbott-smith", "Abbott-Smith"}, {"bdb", "Brown-Driver-Briggs"}, {"strong", "James Strong"}};
  for (const json* lexicon : {&greek, &hebrew}) {
    for (const auto& [key, entry] : lexicon->items()) {
      auto word = credit_words.find(entry["src"]);
      ASSERT_NE(word, credit_words.end()) << key;
      EXPECT_EQ(std::count_if(kStrongsAttribution.begin(), kStrongsAttribution.end(),
                              [&](std::string_view line) { return line.find(word->second) != line.npos; }),
                1)
          << key;
    }
  }
  // Keys come in string order, not number order, so G1007a stands before G937a because '1' sorts
  // before '9'. Both lexicons feed this list, so it also shows that no Hebrew code has a letter.
  EXPECT_EQ(lettered, (std::vector<std::string>{"G1007a", "G1046a", "G1081a", "G1759a", "G1980a",
                                                "G3587a", "G937a", "G956a", "G964a"}));
  EXPECT_EQ(greek_strong_only, 50);
  // Together with the next line this proves that H2007 is the only Hebrew entry without a
  // Brown-Driver-Briggs text.
  EXPECT_EQ(hebrew_strong_only, 1);
  EXPECT_EQ(hebrew["H2007"]["src"], "strong");
  EXPECT_TRUE(greek.contains("G1") && greek.contains("G5624"));
  EXPECT_FALSE(greek.contains("G2717"));  // a number Strong's left unused
  EXPECT_TRUE(hebrew.contains("H1") && hebrew.contains("H8674"));

  json g25 = greek["G25"];
  // The sources' own code points are kept: alpha with oxia (U+1F71), and
  // in Hebrew the shin dot before the hiriq.
  EXPECT_EQ(g25["w"], "\u1F00\u03B3\u03B1\u03C0\u1F71\u03C9");
  EXPECT_EQ(g25["t"], "agapáō");
  EXPECT_EQ(g25["p"], "ag-ap-ah'-o");
  EXPECT_EQ(g25["pos"], "Verb");
  EXPECT_EQ(g25["src"], "abbott-smith");
  EXPECT_NE(g25["s"].get<std::string>().find("to love (in a social or moral sense)"), std::string::npos);
  EXPECT_NE(g25["d"].get<std::string>().find("<i>to love</i>"), std::string::npos);
  EXPECT_EQ(greek["G3056"]["pos"], "Noun Masculine");
  EXPECT_EQ(greek["G3588"]["pos"], "Article");

  json h430 = hebrew["H430"];
  EXPECT_EQ(h430["w"], "אֱלֹהִים");
  EXPECT_EQ(h430["t"], "ʼĕlôhîym");
  EXPECT_EQ(h430["p"], "el-o-heem'");
  EXPECT_EQ(h430["pos"], "n-m");
  EXPECT_EQ(h430["twot"], "93c");
  EXPECT_EQ(h430["src"], "bdb");
  EXPECT_NE(h430["s"].get<std::string>().find("the supreme <i>God</i>"), std::string::npos);
  EXPECT_NE(h430["d"].get<std::string>().find("<i>God</i>"), std::string::npos);

  json h7225 = hebrew["H7225"];
  // The escapes fix the order U+05E9, U+05C1, U+05B4. Normalisation would move the hiriq in front
  // of the shin dot, which looks the same on screen but is a different string.
  EXPECT_EQ(h7225["w"], "\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA");
  EXPECT_EQ(h7225["pos"], "n-f");
  EXPECT_EQ(h7225["twot"], "2097e");
  // The only `s` in this test compared in full, so it also checks the joining marks, the italics
  // and the reference to H7218 on real data.
  EXPECT_EQ(h7225["s"],
            "from the same as H7218; the <i>first</i>, in place, time, order or rank (specifically, a "
            "<i>firstfruit</i>):--beginning, chief(-est), first(-fruits, part, time), principal thing.");
  EXPECT_EQ(hebrew["H853"]["pos"], "prt");
  EXPECT_EQ(hebrew["H1254"]["pos"], "v");

  // A second run writes the same bytes.
  BuildLexicons(sources_, out / "b");
  // The second run goes to its own directory, so these bytes cannot be left over from the first. A
  // time stamp or an unstable order in the output would show here.
  EXPECT_EQ(ReadFile(out / "b/strongs/lexicon/greek.jsonz"), greek_z);
  EXPECT_EQ(ReadFile(out / "b/strongs/lexicon/hebrew.jsonz"), hebrew_z);
  std::filesystem::remove_all(out);
}

TEST(BuildLexicons, NamesAMissingSource) {
  std::filesystem::path empty = std::filesystem::path(testing::TempDir()) / "no-sources";
  std::filesystem::create_directories(empty);
  std::string error = ErrorOf([&] { BuildLexicons(empty, empty / "bible"); });
  // The Greek Strong's file is the first one read, so its name is the one reported although all
  // five are absent.
  EXPECT_NE(error.find("strongsgreek-1.4.xml.xz: cannot open the file"), std::string::npos) << error;
  // Output directories are created only when a finished lexicon is written, so a failed read must
  // leave no trace of the target.
  EXPECT_FALSE(std::filesystem::exists(empty / "bible"));
}

}  // namespace
}  // namespace tovanel
