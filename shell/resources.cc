#include "resources.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "percent.h"

namespace tovanel::shell {
namespace {

// Longest request path for which the ".html" and "/index.html" candidates
// are tried; longer paths can only match themselves or get the start page.
constexpr std::size_t kMaxCandidate = 1024;

// Looks up `path` + `suffix` with the joined key built on the stack.
const Resource* FindJoined(const ResourceTable& table, std::string_view path,
                           std::string_view suffix) {
  std::array<char, kMaxCandidate> buffer;
  if (path.size() + suffix.size() > buffer.size()) return nullptr;
  std::memcpy(buffer.data(), path.data(), path.size());
  std::memcpy(buffer.data() + path.size(), suffix.data(), suffix.size());
  return table.find({buffer.data(), path.size() + suffix.size()});
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// Types of every kind of file the deployment holds. Book and lexicon files
// (".jsonz") are gzip bytes that the page decompresses itself, so they go
// out as opaque bytes and never with a content encoding.
constexpr TypeByExtension kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".jsonz", "application/octet-stream"},
};

}  // namespace

const Resource* Resolve(const ResourceTable& table, std::string_view path) {
  if (path.empty()) path = "/";
  if (const Resource* r = table.find(path)) return r;
  if (const Resource* r = FindJoined(table, path, ".html")) return r;
  const bool directory = path.back() == '/';
  if (const Resource* r = FindJoined(table, path, directory ? "index.html" : "/index.html")) return r;
  return table.find("/index.html");
}

std::string_view ContentTypeFor(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [ext, type] : kTypes) {
      if (extension.size() != ext.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < ext.size() && same; ++i) {
        const char c = extension[i];
        same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == ext[i];
      }
      if (same) return type;
    }
  }
  // Licence texts and hosting files without an extension read as text.
  if (name.find("LICENSE") != std::string_view::npos || name == "CNAME") return "text/plain; charset=utf-8";
  if (key == "/.well-known/apple-app-site-association") return "application/json";
  return "application/octet-stream";
}

std::string Inflate(const Resource& resource) {
  std::string out(resource.size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      resource.compressed.size(), resource.compressed.data(), &decoded,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != resource.size) {
    throw std::runtime_error("The built-in resource " + std::string(resource.key) + " is damaged.");
  }
  return out;
}

SchemeResponse Serve(const ResourceTable& table, std::string_view path) {
  const Resource* resource = Resolve(table, PercentDecode(path));
  if (resource == nullptr) return {404, "text/plain; charset=utf-8", "The start page is missing."};
  return {200, std::string(ContentTypeFor(resource->key)), Inflate(*resource)};
}

}  // namespace tovanel::shell
