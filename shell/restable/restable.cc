// restable: turns the web application's deployment directory into a
// resource table that the desktop program compiles in.
//
//   restable ROOT OUT_DIR NAME CACHE_DIR
//
// writes into OUT_DIR:
//   NAME.bin    every file's bytes as one Brotli stream each, back to back
//   NAME.S      the blob as a read-only symbol (.incbin of NAME.bin)
//   NAME.gperf  the keys, for gperf to build the perfect hash from
//   NAME.cc     the entries, the script digests and `const ResourceTable&
//               tovanel::shell::NAME()`; it includes NAME_hash.h, gperf's
//               output
//   NAME.d      a depfile naming every file and directory read, so that a
//               changed, added or removed file rebuilds the table
//
// Compressing at the highest quality is slow, so each file's stream is kept
// in CACHE_DIR under the SHA-256 of its bytes and reused while they stay the
// same. Tests, end-to-end tests and benchmarks are not part of the
// application and stay out.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;   // "/src/main.js"
  fs::path path;
  std::string bytes;
  std::string compressed;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether a directory entry belongs to the tests rather than the application.
bool Excluded(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  if (entry.is_directory()) return name == "e2e" || name == "node_modules" || name == "bench";
  return EndsWith(name, ".test.js") || EndsWith(name, ".test.mjs") || EndsWith(name, ".bench.js") ||
         EndsWith(name, ".bench.mjs") || EndsWith(name, "_bench.js");
}

// Walks `dir`, collecting files and the directories seen.
void Walk(const fs::path& root, const fs::path& dir, std::vector<File>& files,
          std::vector<fs::path>& dirs) {
  dirs.push_back(dir);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (Excluded(entry)) continue;
    if (entry.is_directory()) {
      Walk(root, entry.path(), files, dirs);
    } else if (entry.is_regular_file()) {
      std::string key = "/" + fs::relative(entry.path(), root).generic_string();
      if (key.find_first_of("\n\r\0", 0, 3) != std::string::npos) {
        throw std::runtime_error("a file name holds a line break: " + entry.path().string());
      }
      files.push_back({std::move(key), entry.path(), ReadFile(entry.path()), {}});
    }
  }
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
    throw std::runtime_error("SHA-256 failed");
  }
  return {reinterpret_cast<char*>(digest), length};
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

BrotliEncoderMode ModeFor(std::string_view key) {
  for (std::string_view ext : {".woff2", ".woff"}) {
    if (EndsWith(key, ext)) return BROTLI_MODE_FONT;
  }
  for (std::string_view ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".md", ".txt", ".webmanifest"}) {
    if (EndsWith(key, ext)) return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

std::string Compress(std::string_view bytes, BrotliEncoderMode mode, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, mode, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string Compressed(const File& file, const fs::path& cache) {
  const BrotliEncoderMode mode = ModeFor(file.key);
  const fs::path cached = cache / (Hex(Sha256(file.bytes)) + "-m" + std::to_string(mode) + ".br");
  if (fs::exists(cached)) return ReadFile(cached);
  // Files that are compressed already (the gzip book files, fonts, images)
  // gain nothing from the slow highest quality; a quick pass tells.
  std::string out = Compress(file.bytes, mode, 5);
  if (out.size() * 100 < file.bytes.size() * 95) out = Compress(file.bytes, mode, BROTLI_MAX_QUALITY);
  const fs::path partial = cached.string() + ".part";
  WriteFile(partial, out);
  fs::rename(partial, cached);
  return out;
}

// A C++ string literal (also read by gperf) for a key.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A path as a Makefile-style depfile writes it.
std::string DepPath(const fs::path& path) {
  std::string out;
  for (char c : fs::absolute(path).lexically_normal().string()) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool IsScript(std::string_view key) { return EndsWith(key, ".js") || EndsWith(key, ".mjs"); }

void Generate(const fs::path& root, const fs::path& out_dir, const std::string& name,
              const fs::path& cache) {
  if (!fs::is_directory(root)) throw std::runtime_error(root.string() + " is not a directory");
  fs::create_directories(out_dir);
  fs::create_directories(cache);

  std::vector<File> files;
  std::vector<fs::path> dirs;
  Walk(root, root, files, dirs);
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  if (std::none_of(files.begin(), files.end(), [](const File& f) { return f.key == "/index.html"; })) {
    throw std::runtime_error(root.string() + " has no index.html, the start page");
  }

  std::string blob;
  std::ostringstream entries;
  std::ostringstream digests;
  std::ostringstream keys;
  std::size_t scripts = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    File& f = files[i];
    f.compressed = Compressed(f, cache);
    entries << "    {" << Quoted(f.key) << ", {kBlob + " << blob.size() << ", " << f.compressed.size()
            << "}, " << f.bytes.size() << "},\n";
    keys << Quoted(f.key) << ", " << i << "\n";
    if (IsScript(f.key)) {
      digests << "    {" << Quoted(f.key) << ", \"'sha256-" << Base64(Sha256(f.bytes)) << "'\"},\n";
      ++scripts;
    }
    blob += f.compressed;
  }

  const std::string symbol = "tovanel_resource_blob_" + name;
  const fs::path bin = out_dir / (name + ".bin");
  WriteFile(bin, blob);

  WriteFile(out_dir / (name + ".S"),
            "// Generated by restable; do not edit.\n"
            "  .section .rodata\n"
            "  .balign 16\n"
            "  .globl " + symbol + "\n" +
            symbol + ":\n"
            "  .incbin \"" + fs::absolute(bin).string() + "\"\n"
            "  .byte 0\n"
            "  .section .note.GNU-stack,\"\",@progbits\n");

  WriteFile(out_dir / (name + ".gperf"),
            "struct " + name + "Slot { const char* name; int index; };\n%%\n" + keys.str());

  std::ostringstream cc;
  cc << "// Generated by restable from " << root.generic_string() << "; do not edit.\n"
     << "#include <array>\n#include <cstddef>\n#include <cstring>\n#include <string_view>\n\n"
     << "#include \"resources.h\"\n\n"
     << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
     << "namespace tovanel::shell {\nnamespace {\n\n"
     << "#include \"" << name << "_hash.h\"\n\n"
     << "const unsigned char* const kBlob = " << symbol << ";\n\n"
     << "const std::array<Resource, " << files.size() << "> kEntries = {{\n" << entries.str() << "}};\n\n"
     << "const std::array<ScriptDigest, " << scripts << "> kScriptDigests = {{\n" << digests.str() << "}};\n\n"
     << "const Resource* Find(std::string_view key) {\n"
     << "  const " << name << "Slot* slot = " << name << "Hash::Find(key.data(), key.size());\n"
     << "  return slot ? &kEntries[static_cast<std::size_t>(slot->index)] : nullptr;\n"
     << "}\n\n"
     << "}  // namespace\n\n"
     << "const ResourceTable& " << name << "() {\n"
     << "  static const ResourceTable table{Find, kEntries, kScriptDigests};\n"
     << "  return table;\n"
     << "}\n\n"
     << "}  // namespace tovanel::shell\n";
  WriteFile(out_dir / (name + ".cc"), cc.str());

  std::ostringstream dep;
  dep << DepPath(out_dir / (name + ".cc")) << ":";
  for (const fs::path& d : dirs) dep << " \\\n  " << DepPath(d);
  for (const File& f : files) dep << " \\\n  " << DepPath(f.path);
  dep << "\n";
  WriteFile(out_dir / (name + ".d"), dep.str());

  std::size_t raw = 0;
  for (const File& f : files) raw += f.bytes.size();
  std::cout << "restable: " << name << ": " << files.size() << " files, " << raw << " bytes, "
            << blob.size() << " compressed, " << scripts << " scripts\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: restable ROOT OUT_DIR NAME CACHE_DIR\n";
    return 2;
  }
  try {
    Generate(argv[1], argv[2], argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::cerr << "restable: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
