#ifndef TOVANEL_TOOLS_DATABUILD_GZIP_H_
#define TOVANEL_TOOLS_DATABUILD_GZIP_H_

#include <string>
#include <string_view>

namespace tovanel::databuild {

// One gzip member (RFC 1952) at the maximum compression level, with no file
// name, no comment, a zero time stamp and "unknown" operating system, so the
// same input always gives the same bytes.
std::string Gzip(std::string_view data);

// The data of a gzip stream. Throws std::runtime_error on a damaged one.
std::string Gunzip(std::string_view gz);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_GZIP_H_
