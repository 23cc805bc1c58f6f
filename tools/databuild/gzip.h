#ifndef TOVANEL_TOOLS_DATABUILD_GZIP_H_
#define TOVANEL_TOOLS_DATABUILD_GZIP_H_

#include <string>
#include <string_view>

namespace tovanel::databuild {

// The data of a gzip stream; throws std::runtime_error on a damaged one.
// (The files are written with the lexicon library's GzipMaximum: one
// member, maximum level, no name, zero time stamp.)
std::string Gunzip(std::string_view gz);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_GZIP_H_
