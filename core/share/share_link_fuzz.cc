// Any payload text decodes to a valid study or to nothing (never a crash,
// an exception or unbounded memory), and a study that decodes encodes
// again to a payload that decodes to the same study.
#include <cstddef>
#include <cstdint>
#include <string>

#include "share/base64url.h"
#include "share/deflate.h"
#include "share/share_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Raw text, and the same bytes as a compressed payload, which reaches
  // past the base64url and DEFLATE checks into the JSON.
  for (const std::string& payload : {text, "s1." + Base64UrlEncode(DeflateRaw(text))}) {
    const std::optional<Json> study = DecodeStory(payload);
    if (!study) continue;
    if (DecodeStory(EncodeStory(*study)) != study) __builtin_trap();
  }
  return 0;
}
