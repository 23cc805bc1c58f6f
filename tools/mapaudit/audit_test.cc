#include "audit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bible_files.h"
#include "checked_table.h"

namespace tovanel::mapaudit {
namespace {
namespace fs = std::filesystem;

using Verdict = Judgement::Verdict;

Book BookOf(const std::string& id, const std::vector<std::vector<std::string>>& chapters) {
  Book book{.id = id};
  for (const auto& texts : chapters) {
    std::vector<Item> items;
    for (std::size_t v = 0; v < texts.size(); ++v) items.push_back(Verse{.number = static_cast<int>(v) + 1, .html = texts[v]});
    book.chapters.push_back(std::move(items));
  }
  return book;
}

// Four KJV verses and a translation that says the same in other words.
class SmallAudit : public ::testing::Test {
 protected:
  const Text kjv{{BookOf("gen", {{"In the beginning God created the heaven and the earth.",
                                  "And Noah begat Shem, Ham, and Japheth, when he was five hundred years old.",
                                  "And the LORD said unto Moses, Go down to Pharaoh in Egypt.",
                                  "And Judah came to Hebron with seven <i>men</i>."}})}};
  const Text dra{{BookOf("gen", {{"In the beginning God created heaven, and earth.",
                                  "And Noe when he was five hundred years old, begot Sem, Cham, and Japheth.",
                                  "Alleluia, a canticle of Core.",
                                  "And Juda came to Hebron, he and seven with him."}})}};
  const Audit audit{dra, kjv};
};

TEST_F(SmallAudit, TheRightVerseFits) {
  for (const char* ref : {"gen.1.1", "gen.1.2", "gen.1.4"}) {
    const Judgement j = audit.Judge(ref, {ref});
    EXPECT_EQ(j.verdict, Verdict::kFits) << ref << " " << j.mappedFit << " " << j.bestFit;
    EXPECT_TRUE(j.judged);
  }
}

TEST_F(SmallAudit, ANeighbourThatFitsClearlyBetterIsReported) {
  const Judgement shifted = audit.Judge("gen.1.2", {"gen.1.3"});
  EXPECT_EQ(shifted.verdict, Verdict::kNeighbourFits);
  EXPECT_EQ(shifted.best, std::vector<std::string>{"gen.1.2"});
  // Spellings of names meet (Juda, Judah), and numbers weigh.
  EXPECT_EQ(audit.Judge("gen.1.4", {"gen.1.3"}).best, std::vector<std::string>{"gen.1.4"});
  // A verse mapped to none is weighed against where its neighbours land.
  const Judgement none = audit.Judge("gen.1.2", {}, {"gen.1.1", "gen.1.3"});
  EXPECT_EQ(none.verdict, Verdict::kNeighbourFits);
  EXPECT_EQ(none.best, std::vector<std::string>{"gen.1.2"});
}

TEST_F(SmallAudit, AVerseThatSharesNothingIsReported) {
  EXPECT_EQ(audit.Judge("gen.1.3", {"gen.1.3"}).verdict, Verdict::kNothingFits);
  // A title mapped to none, with nothing near it to match, fits.
  EXPECT_EQ(audit.Judge("gen.1.3", {}, {"gen.1.2", "gen.1.4"}).verdict, Verdict::kFits);
  // A book the KJV lacks is not judged.
  const Text tobit{{BookOf("tob", {{"And Tobias went forth."}})}};
  EXPECT_FALSE(Audit(tobit, kjv).Judge("tob.1.1", {}).judged);
}

// The thresholds are tuned on the project's decisions taken by reading the
// texts (the checked table of the sources): every row fits as decided.
TEST(MapAuditOnBuiltData, EveryCheckedRowFitsAsDecided) {
  const fs::path dir = TOVANEL_BIBLE_DIR;
  const fs::path sources = TOVANEL_BIBLE_SOURCES;
  if (!fs::exists(dir / "dra" / "addon.json")) GTEST_SKIP() << "no built data";
  auto load = [&](const std::string& id) {
    const Manifest m = cli::LoadManifest(dir, id);
    Text text;
    for (const BookEntry& b : m.books) text.books.push_back(cli::LoadBook(dir, m, b.id));
    return text;
  };
  const Audit audit(load("dra"), load("kjv"));
  const auto rows = databuild::ReadCheckedTable(sources / "versification" / "checked-dra-to-kjv.tsv");
  ASSERT_GE(rows.size(), 87u);
  for (const auto& row : rows) {
    const Judgement j = audit.Judge(row.ref, row.kjv);
    EXPECT_EQ(j.verdict, Verdict::kFits) << row.ref << ": fit " << j.mappedFit << ", best " << j.bestFit << " "
                                         << (j.best.empty() ? "" : j.best.front());
  }
}

}  // namespace
}  // namespace tovanel::mapaudit
