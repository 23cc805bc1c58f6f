#ifndef TOVANEL_BIBLE_FORMAT_ERROR_H_
#define TOVANEL_BIBLE_FORMAT_ERROR_H_

#include <stdexcept>
#include <string>

namespace tovanel {

// A Bible data file that breaks its format. The message names the place
// ("john 3:16: ...") so that a broken source or add-on can be found.
class BibleFormatError : public std::runtime_error {
 public:
  explicit BibleFormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_FORMAT_ERROR_H_
