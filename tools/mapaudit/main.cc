// tovanel-mapaudit: checks the built versification maps against the texts.
//   tovanel-mapaudit [--bible DIR] [--checked DIR] [--all] <translation>...
// For each translation, judges every verse against the KJV verses its map
// gives and their neighbours (see audit.h), and prints each verse where a
// neighbour fits clearly better or nothing fits, with the texts to read.
// A verse its checked table (DIR/<translation>-to-kjv.tsv) decides is
// counted but not printed unless --all. Exits 1 while any reported verse
// is undecided, so that the test run fails until someone decides it.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audit.h"
#include "bible_files.h"
#include "checked_table.h"

namespace {

namespace fs = std::filesystem;
using tovanel::mapaudit::Audit;
using tovanel::mapaudit::Judgement;

tovanel::mapaudit::Text LoadText(const fs::path& bible, const tovanel::Manifest& manifest) {
  tovanel::mapaudit::Text text;
  for (const tovanel::BookEntry& b : manifest.books) text.books.push_back(tovanel::cli::LoadBook(bible, manifest, b.id));
  return text;
}

std::string Refs(const std::vector<std::string>& refs) {
  if (refs.empty()) return "none";
  std::string out;
  for (const std::string& r : refs) out += (out.empty() ? "" : ",") + r;
  return out;
}

std::string Score(double fit) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.2f", fit);
  return buffer;
}

// Audits one translation; answers how many reported verses are undecided.
int AuditTranslation(const fs::path& bible, const fs::path& checked, const tovanel::mapaudit::Text& kjv,
                     const std::string& id, bool all) {
  const auto start = std::chrono::steady_clock::now();
  const tovanel::Manifest manifest = tovanel::cli::LoadManifest(bible, id);
  const std::optional<tovanel::Numbering> numbering = tovanel::cli::LoadNumbering(bible, manifest);
  const fs::path table = checked / (id + "-to-kjv.tsv");
  std::set<std::string> decided;
  for (const auto& row : tovanel::databuild::ReadCheckedTable(table)) decided.insert(row.ref);

  const Audit audit(LoadText(bible, manifest), kjv);
  int judged = 0, reported = 0, undecided = 0;
  for (const auto& [ref, j] : audit.JudgeAll(numbering ? &*numbering : nullptr)) {
    judged += j.judged;
    if (j.verdict == Judgement::Verdict::kFits) continue;
    ++reported;
    const bool known = decided.contains(ref);
    undecided += !known;
    if (known && !all) continue;
    std::ostringstream out;
    out << id << " " << ref << (known ? " (decided)" : "") << ": "
        << (j.verdict == Judgement::Verdict::kNeighbourFits ? "a neighbour fits better" : "nothing fits")
        << "; mapped " << Refs(j.mapped) << " " << Score(j.mappedFit) << ", best " << Refs(j.best) << " "
        << Score(j.bestFit) << "\n  " << manifest.abbr << " " << ref << ": " << audit.TranslationText(ref) << "\n";
    std::set<std::string> shown;
    for (const auto* refs : {&j.mapped, &j.best})
      for (const std::string& r : *refs)
        if (shown.insert(r).second) out << "  KJV " << r << ": " << audit.KjvText(r) << "\n";
    std::cout << out.str();
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << id << ": " << judged << " verses audited, " << reported << " reported, " << reported - undecided
            << " of them decided in " << table.string() << ", " << undecided << " undecided (" << ms << " ms)\n";
  return undecided;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path bible = TOVANEL_DEFAULT_BIBLE_DIR;
  fs::path checked = TOVANEL_DEFAULT_CHECKED_DIR;
  bool all = false;
  std::vector<std::string> ids;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--bible" || arg == "--checked") && i + 1 < argc) {
      (arg == "--bible" ? bible : checked) = argv[++i];
    } else if (arg == "--all") {
      all = true;
    } else if (arg.starts_with("--")) {
      ids.clear();
      break;
    } else {
      ids.push_back(arg);
    }
  }
  if (ids.empty()) {
    std::cerr << "usage: tovanel-mapaudit [--bible DIR] [--checked DIR] [--all] <translation>...\n";
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const tovanel::Manifest kjvManifest = tovanel::cli::LoadManifest(bible, "kjv");
    const tovanel::mapaudit::Text kjv = LoadText(bible, kjvManifest);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "kjv: read in " << ms << " ms\n";
    int undecided = 0;
    for (const std::string& id : ids) undecided += AuditTranslation(bible, checked, kjv, id, all);
    return undecided ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "tovanel-mapaudit: " << e.what() << "\n";
    return 1;
  }
}
