#include "sword.h"

#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>
#include <versificationmgr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "archives.h"

namespace tovanel::databuild {

SwordModule ReadSwordModule(const std::filesystem::path& zip) {
  // libsword keeps process-wide state (the versification and locale
  // managers) that two threads must not set up at once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  ScratchDir scratch;
  ExtractArchive(zip, scratch.path());
  // augmentHome false: modules in the user's ~/.sword must not leak in.
  sword::SWMgr manager(scratch.path().c_str(), true, nullptr, false, false);
  if (manager.Modules.size() != 1)
    throw std::runtime_error(zip.string() + ": holds " + std::to_string(manager.Modules.size()) +
                             " modules where one was expected");
  sword::SWModule* module = manager.Modules.begin()->second;
  SwordModule out;
  out.name = module->getName();
  const char* source_type = module->getConfigEntry("SourceType");
  out.source_type = source_type ? source_type : "";

  std::unique_ptr<sword::VerseKey> key(static_cast<sword::VerseKey*>(module->createKey()));
  key->setIntros(true);
  key->setAutoNormalize(false);
  out.versification = key->getVersificationSystem();
  const sword::VersificationMgr::System* system =
      sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem(out.versification.c_str());
  const int ot_books = system->getBMAX()[0];
  for (int b = 0; b < system->getBookCount(); ++b) {
    const sword::VersificationMgr::Book* book = system->getBook(b);
    std::string id = book->getOSISName();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    key->setTestament(b < ot_books ? 1 : 2);
    key->setBook(static_cast<char>(b < ot_books ? b + 1 : b - ot_books + 1));
    for (int c = 0; c <= book->getChapterMax(); ++c) {
      const int verses = c == 0 ? 0 : book->getVerseMax(c);
      for (int v = 0; v <= verses; ++v) {
        key->setChapter(c);
        key->setVerse(v);
        module->setKey(*key);
        out.slots.push_back({id, c, v, module->getRawEntry()});
      }
    }
  }
  return out;
}

}  // namespace tovanel::databuild
