#ifndef TOVANEL_TOOLS_DATABUILD_DATABUILD_H_
#define TOVANEL_TOOLS_DATABUILD_DATABUILD_H_

#include <filesystem>

#include "translation.h"

namespace tovanel::databuild {

// Each built-in translation, read from its source under `sources` (the
// file each is built from is fixed here) and checked.
Translation BuildKjv(const std::filesystem::path& sources);
Translation BuildAsv(const std::filesystem::path& sources);
Translation BuildDarby(const std::filesystem::path& sources);
Translation BuildDra(const std::filesystem::path& sources);
Translation BuildWeb(const std::filesystem::path& sources);
Translation BuildYlt(const std::filesystem::path& sources);

// Builds every translation, the Strong's add-on, the catalog and the
// translations index into `bible`. Throws SourceError or
// std::runtime_error with the file and place of the first fault.
void BuildAll(const std::filesystem::path& sources, const std::filesystem::path& bible);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_DATABUILD_H_
