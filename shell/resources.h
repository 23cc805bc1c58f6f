#ifndef TOVANEL_SHELL_RESOURCES_H_
#define TOVANEL_SHELL_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform.h"

namespace tovanel::shell {

// One file of the web application as built into the program. `key` is its
// path from the deployment root, beginning with "/" ("/index.html",
// "/bible/kjv/john.jsonz"); `compressed` holds its bytes as one Brotli
// stream, which decompresses to exactly `size` bytes.
struct Resource {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::size_t size;
};

// The digest of one script resource in the form a content-security policy
// takes as a script source: 'sha256-<base64 of the served bytes>'.
struct ScriptDigest {
  std::string_view key;
  std::string_view source;
};

// A resource table made at build time (shell/restable) and compiled into
// the program. `find` is a perfect-hash probe: it answers the entry whose
// key equals its argument, or null, and never allocates. Every entry is
// reachable through `find` under its own key, and `entries` is in key
// order; `script_digests` has one line per ".js" or ".mjs" entry, in key
// order.
struct ResourceTable {
  const Resource* (*find)(std::string_view key);
  std::span<const Resource> entries;
  std::span<const ScriptDigest> script_digests;
};

// The table of the web application this program serves.
const ResourceTable& BuiltinResources();

// The entry that answers a request for `path` (the path of an address
// under the shell's scheme, already percent-decoded): the path itself,
// then the path with ".html", then the path with "/index.html" (just
// "index.html" after a trailing "/"), and finally "/index.html", so a
// path with no entry gets the start page. Null only when the table has no
// start page. Does not allocate.
const Resource* Resolve(const ResourceTable& table, std::string_view path);

// The media type that a resource is served with, chosen by its file name.
std::string_view ContentTypeFor(std::string_view key);

// The resource's bytes as served. Throws std::runtime_error when the
// stored stream is damaged or does not decompress to the recorded size.
std::string Inflate(const Resource& resource);

// The answer to a request under the shell's scheme for `path` as it
// appears in the address: percent escapes are decoded, the entry found as
// Resolve finds it, and its bytes are served with their content type.
SchemeResponse Serve(const ResourceTable& table, std::string_view path);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_RESOURCES_H_
