#ifndef TOVANEL_TOOLS_DATABUILD_DATABUILD_H_
#define TOVANEL_TOOLS_DATABUILD_DATABUILD_H_

#include <filesystem>

#include "translation.h"

namespace tovanel::databuild {

// What the data build reads: the raw sources, and the folder of checked
// versification tables (<translation>-to-kjv.tsv, see checked_table.h)
// whose decisions win over the maps the sources give.
struct Inputs {
  std::filesystem::path sources;
  std::filesystem::path checked;
};

// Each built-in translation, read from its source under `in.sources` (the
// file each is built from is fixed here) and checked; a translation with a
// versification map takes the decisions of its checked table.
Translation BuildKjv(const Inputs& in);
Translation BuildAsv(const Inputs& in);
Translation BuildDarby(const Inputs& in);
Translation BuildDra(const Inputs& in);
Translation BuildWeb(const Inputs& in);
Translation BuildYlt(const Inputs& in);

// Builds every translation, the Strong's add-on, the catalog and the
// translations index into `bible`. Throws SourceError or
// std::runtime_error with the file and place of the first fault.
void BuildAll(const Inputs& in, const std::filesystem::path& bible);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_DATABUILD_H_
