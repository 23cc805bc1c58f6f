/*
 * Keeps for each term a list of the documents that hold it, with counts, and ranks documents by
 * BM25+ over those lists. Build makes the lists from term ids, and Load reads them back from the
 * text that Serialize writes; both end in Finish, which derives the length norms and clears the
 * scratch arrays. Query adds up scores in those arrays and must leave them at zero for the next
 * call. Lists stay sorted by document number, which the gap coding in Serialize and the binary
 * search in Holds rely on.
 */
#include "search/inverted_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace tovanel::search {
namespace {

// kK limits how much repeats add, kB sets the weight of document length, and kD is a floor for any
// match. In a document of average length one occurrence gives 0.5 + 2.2 / 2.2 = 1.5 and three give
// about 2.07, before idf and boost.
constexpr double kK = 1.2;
constexpr double kB = 0.7;
constexpr double kD = 0.5;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One byte left over becomes two characters and "==", two bytes become three characters and "=".
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Unbase64(std::string_view text) {
  static const auto table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64[i])] = i;
    return t;
  }();
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group; once it starts, any other
      // character refuses the text.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;
        v[k] = table[static_cast<unsigned char>(c)];
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 255);
    if (pad < 1) out += static_cast<char>(n & 255);
  }
  return out;
}

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// 172, 2.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 128) {
    out += static_cast<char>((v & 127) | 128);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Fails at the end of the input or when a fifth byte still announces another, which bounds a value
// to 35 bits. On success `i` stands just past the number.
bool GetVarint(const std::string& in, std::size_t& i, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (i >= in.size()) return false;
    const auto c = static_cast<unsigned char>(in[i++]);
    v |= static_cast<std::uint64_t>(c & 127) << shift;
    if (!(c & 128)) return true;
  }
  return false;
}

}  // namespace

InvertedIndex InvertedIndex::Build(std::size_t terms, const std::vector<std::vector<std::uint32_t>>& docs) {
  InvertedIndex index;
  index.postings_.resize(terms);
  // Holds the last document counted for each term, so a repeat raises tf instead of adding a
  // second posting. Every id in `docs` must be below `terms`, as it is used as an index unchecked.
  std::vector<std::uint32_t> seen(terms, UINT32_MAX);
  for (std::uint32_t d = 0; d < docs.size(); ++d) {
    for (std::uint32_t t : docs[d]) {
      auto& list = index.postings_[t];
      if (seen[t] == d) {
        ++list.back().tf;
      } else {
        seen[t] = d;
        list.push_back({d, 1});
      }
    }
  }
  index.norm_.assign(docs.size(), 0);
  index.Finish();
  return index;
}

std::optional<InvertedIndex> InvertedIndex::Load(std::string_view text, std::size_t docs,
                                                 const std::vector<std::uint32_t>& df) {
  const auto bytes = Unbase64(text);
  if (!bytes) return std::nullopt;
  InvertedIndex index;
  index.postings_.resize(df.size());
  std::size_t i = 0;
  for (std::size_t t = 0; t < df.size(); ++t) {
    // Checked before reserve, so a wrong count cannot ask for more room than there are documents.
    if (df[t] > docs) return std::nullopt;
    auto& list = index.postings_[t];
    list.reserve(df[t]);
    std::uint64_t doc = 0;
    for (std::uint32_t k = 0; k < df[t]; ++k) {
      std::uint64_t v = 0;
      // Serialize writes gaps of at least 1; a zero would repeat a document or step below the
      // first.
      if (!GetVarint(*bytes, i, v) || (v >> 1) == 0) return std::nullopt;
      // Documents 4 and 9 are stored as gaps 5 and 5: 0 + 5 - 1 = 4, then 4 + 1 + 5 - 1 = 9.
      doc = (k == 0 ? 0 : doc + 1) + (v >> 1) - 1;
      std::uint64_t tf = 1;
      if ((v & 1) && (!GetVarint(*bytes, i, tf) || tf < 2 || tf > UINT32_MAX)) return std::nullopt;
      if (doc >= docs) return std::nullopt;
      list.push_back({static_cast<std::uint32_t>(doc), static_cast<std::uint32_t>(tf)});
    }
  }
  // Bytes left over mean that `df` does not belong to this text.
  if (i != bytes->size()) return std::nullopt;
  index.norm_.assign(docs, 0);
  index.Finish();
  return index;
}

void InvertedIndex::Finish() {
  std::vector<std::uint32_t> length(norm_.size(), 0);
  for (const auto& list : postings_) {
    // Length is the number of distinct terms in a document; repeats within it do not add to it.
    for (const Posting& p : list) ++length[p.doc];
  }
  double total = 0;
  for (std::uint32_t l : length) total += l;
  // The fallback of 1 avoids dividing by zero when there are no documents or no postings.
  const double avg = norm_.empty() || total == 0 ? 1 : total / static_cast<double>(norm_.size());
  for (std::size_t d = 0; d < norm_.size(); ++d) norm_[d] = kK * (1 - kB + kB * length[d] / avg);
  score_.assign(norm_.size(), 0);
  groups_.assign(norm_.size(), 0);
  distinct_.assign(norm_.size(), 0);
  stamp_.assign(norm_.size(), 0);
}

std::string InvertedIndex::Serialize() const {
  std::string bytes;
  for (const auto& list : postings_) {
    // Starting at -1 makes the first gap at least 1 as well. Document 4 with tf 3 is written as 11
    // (gap 5, low bit set) and then 3. Term boundaries are not stored, so Load needs the document
    // counts.
    std::int64_t prev = -1;
    for (const Posting& p : list) {
      PutVarint(bytes, (static_cast<std::uint64_t>(p.doc - prev) << 1) | (p.tf > 1 ? 1 : 0));
      if (p.tf > 1) PutVarint(bytes, p.tf);
      prev = p.doc;
    }
  }
  return Base64(bytes);
}

// Works in arrays shared by all calls on this index, so calls must not overlap, and `keep` must
// not query the same index.
std::vector<InvertedIndex::Hit> InvertedIndex::Query(const std::vector<Group>& groups, bool all,
                                                     const std::function<bool(std::uint32_t)>& keep) const {
  const double n = static_cast<double>(norm_.size());
  std::vector<std::uint32_t> touched;
  std::unordered_set<std::uint32_t> distinct_terms;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto stamp = static_cast<std::uint32_t>(g + 1);
    for (const auto& [term, boost] : groups[g]) {
      // An unknown term is passed over, but its group still counts towards `need`: with `all` set,
      // a group of only unknown terms leaves no hits.
      if (term >= postings_.size()) continue;
      const auto& list = postings_[term];
      const double df = static_cast<double>(list.size());
      const double idf = std::log(1 + (n - df + 0.5) / (df + 0.5));
      // A term listed in several groups adds its score each time but counts once as distinct.
      const bool first = distinct_terms.insert(term).second;
      for (const Posting& p : list) {
        const double tf = p.tf;
        if (groups_[p.doc] == 0 && stamp_[p.doc] == 0) touched.push_back(p.doc);
        score_[p.doc] += boost * idf * (kD + tf * (kK + 1) / (tf + norm_[p.doc]));
        // Several matching terms of one group count as one group for the document.
        if (stamp_[p.doc] != stamp) {
          stamp_[p.doc] = stamp;
          ++groups_[p.doc];
        }
        if (first) ++distinct_[p.doc];
      }
    }
  }
  std::vector<Hit> hits;
  const auto need = static_cast<std::uint32_t>(groups.size());
  for (std::uint32_t d : touched) {
    if ((all ? groups_[d] == need : groups_[d] > 0) && (!keep || keep(d))) {
      // Multiplying by the distinct terms favours coverage: a sum of 3 from two terms becomes 6.
      hits.push_back({d, score_[d] * distinct_[d]});
    }
    // Runs for rejected documents too; a value left behind would leak into the next query.
    score_[d] = 0;
    groups_[d] = 0;
    distinct_[d] = 0;
    stamp_[d] = 0;
  }
  std::sort(hits.begin(), hits.end(),
            [](const Hit& a, const Hit& b) { return a.score != b.score ? a.score > b.score : a.doc < b.doc; });
  return hits;
}

bool InvertedIndex::Holds(std::uint32_t term, std::uint32_t doc) const {
  if (term >= postings_.size()) return false;
  const auto& list = postings_[term];
  // The comparison looks at the document alone, so the 0 given as tf does not matter.
  return std::binary_search(list.begin(), list.end(), Posting{doc, 0},
                            [](const Posting& a, const Posting& b) { return a.doc < b.doc; });
}

// Terms without postings are not counted, so this can be less than the number given to Build.
std::size_t InvertedIndex::terms() const {
  return static_cast<std::size_t>(
      std::count_if(postings_.begin(), postings_.end(), [](const auto& list) { return !list.empty(); }));
}

}  // namespace tovanel::search
