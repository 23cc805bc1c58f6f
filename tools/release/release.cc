// Makes a release of the desktop program from its bundle directory:
//
//   release --bundle DIR --version VERSION --secret-key FILE --base-url https://HOST/PATH/
//           --out DIR [--password-file FILE] [--notes TEXT] [--target linux] [--arch x86_64]
//
// writes into --out
//   tovanel-VERSION-TARGET-ARCH.tar.gz          the bundle as one top directory "Tovanel"
//   tovanel-VERSION-TARGET-ARCH.tar.gz.minisig  its prehashed minisign signature, whose
//                                               trusted comment names the file and version
//   TARGET-ARCH.json                            the release manifest, pointing at
//                                               --base-url + the archive's name
//
// The bundle directory is what `cmake --install` makes (bin/tovanel and
// share/); the archive adds the BUNDLE marker that lets the program find
// and replace it. The secret key is a minisign secret-key file, opened
// with the password in --password-file when it is encrypted.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "updater/bundle.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace tovanel::release {
namespace {

namespace fs = std::filesystem;
using shell::kBundleId;
using shell::kBundleMarker;

constexpr std::string_view kTopDirectory = "Tovanel";

// The command line's values, keyed by flag name without the leading dashes.
struct Options {
  std::map<std::string, std::string> values;
  // An empty `fallback` marks the option as required, so an optional one without a default must be
  // looked up in `values` first, as Main does for the notes and the password file. A value given
  // as an empty string is returned as it is.
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    const auto it = values.find(name);
    if (it != values.end()) return it->second;
    if (fallback.empty()) throw std::runtime_error("--" + name + " is required");
    return fallback;
  }
};

Options ParseArguments(int argc, char** argv) {
  static const std::vector<std::string> kKnown = {"bundle", "version", "secret-key", "password-file", "base-url",
                                                  "out",    "notes",   "target",     "arch"};
  Options options;
  // Arguments are read in pairs, so whatever follows a flag is its value, even when it starts with
  // dashes. A flag given twice keeps the later value.
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (!flag.starts_with("--") || std::find(kKnown.begin(), kKnown.end(), flag.substr(2)) == kKnown.end()) {
      throw std::runtime_error("unknown argument " + flag);
    }
    if (i + 1 >= argc) throw std::runtime_error(flag + " needs a value");
    options.values[flag.substr(2)] = argv[i + 1];
  }
  return options;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // The stream buffers, so a full disk may show only at the flush. A file that could not be opened
  // fails here too, because the stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Lets unique_ptr release the libarchive writer when Check or a file read throws halfway through.
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Anything but ARCHIVE_OK stops the release, libarchive's warnings included, so an entry stored
// only in part is not passed over.
void Check(archive* a, int status) {
  if (status != ARCHIVE_OK) throw std::runtime_error(std::string("archive: ") + archive_error_string(a));
}

// Writes one entry named `name` with `st`'s type and mode, owned by root.
void AddEntry(archive* a, const std::string& name, const struct stat& st, std::string_view data,
              const std::string& link) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
  // Copies type, mode, times and owner from `st`. The setters below must come after it, or it
  // would put back the building user's ids and the size on disk.
  archive_entry_copy_stat(entry.get(), &st);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  archive_entry_set_uname(entry.get(), "root");
  archive_entry_set_gname(entry.get(), "root");
  // The size is that of the bytes passed in, not of `st`: a directory's own size, often 4096,
  // would announce data that never follows.
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
  if (!link.empty()) archive_entry_set_symlink(entry.get(), link.c_str());
  Check(a, archive_write_header(a, entry.get()));
  // A short count is an error as much as a negative one, since the header has already promised the
  // full size; ARCHIVE_FATAL makes Check throw.
  if (!data.empty() && archive_write_data(a, data.data(), data.size()) != static_cast<la_ssize_t>(data.size())) {
    Check(a, ARCHIVE_FATAL);
  }
}

// The gzip-compressed tar of `bundle` under one top directory, with the
// BUNDLE marker, entries in name order.
void WriteArchive(const fs::path& bundle, const fs::path& file) {
  // Checked before the archive is opened, so a wrong --bundle leaves no archive behind.
  if (access((bundle / "bin" / "tovanel").c_str(), X_OK) != 0) {
    throw std::runtime_error(bundle.string() + " holds no executable bin/tovanel");
  }
  std::vector<fs::path> paths;
  // The iterator does not descend into symbolic links to directories; they are listed as links and
  // stored as such below.
  for (const auto& item : fs::recursive_directory_iterator(bundle)) paths.push_back(item.path());
  // Directory iteration has no fixed order. Sorting makes the entry order repeatable and puts a
  // directory before its contents, as "share" sorts before "share/x".
  std::sort(paths.begin(), paths.end());
  std::unique_ptr<archive, WriterFree> a(archive_write_new());
  // libarchive wants the filter and the format set before the output is opened.
  Check(a.get(), archive_write_add_filter_gzip(a.get()));
  Check(a.get(), archive_write_set_format_pax_restricted(a.get()));
  Check(a.get(), archive_write_open_filename(a.get(), file.c_str()));
  const std::string top(kTopDirectory);
  struct stat st {};
  if (lstat(bundle.c_str(), &st) != 0) throw std::runtime_error("cannot read " + bundle.string());
  AddEntry(a.get(), top + "/", st, "", "");
  const std::string marker = std::string(kBundleId) + "\n";
  // The marker has no file on disk to take a stat from, so it borrows the bundle directory's times
  // and replaces the type and mode with those of a plain file.
  struct stat marker_st = st;
  marker_st.st_mode = S_IFREG | 0644;
  AddEntry(a.get(), top + "/" + std::string(kBundleMarker), marker_st, marker, "");
  for (const fs::path& path : paths) {
    const fs::path inside = path.lexically_relative(bundle);
    // A marker already in the bundle is left out, as the one written above would otherwise appear
    // twice under the same name.
    if (inside == kBundleMarker) continue;
    const std::string name = top + "/" + inside.string();
    // lstat describes a link itself, not its target; with stat the S_ISLNK case below could not be
    // reached.
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path.string());
    if (S_ISDIR(st.st_mode)) {
      AddEntry(a.get(), name + "/", st, "", "");
    } else if (S_ISLNK(st.st_mode)) {
      AddEntry(a.get(), name, st, "", fs::read_symlink(path).string());
    } else if (S_ISREG(st.st_mode)) {
      AddEntry(a.get(), name, st, ReadFile(path), "");
    } else {
      // Sockets, pipes and devices end the release rather than being dropped from the archive
      // unnoticed.
      throw std::runtime_error(path.string() + " is not a file, a directory or a symbolic link");
    }
  }
  // Closing writes the end of the tar and the last compressed bytes. Left to WriterFree, an error
  // here would be lost; Main also reads the file back right after this returns.
  Check(a.get(), archive_write_close(a.get()));
}

// Formats a time in UTC, which the closing Z states: 0 gives 1970-01-01T00:00:00Z. That is 20
// characters, well within the buffer.
std::string Rfc3339(std::time_t when) {
  char text[32];
  std::tm utc{};
  gmtime_r(&when, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Checks the arguments and opens the key before creating anything in the output directory. Then
// come the archive, its signature and the manifest, each built from the one before.
int Main(int argc, char** argv) {
  const Options options = ParseArguments(argc, argv);
  const fs::path bundle = options.Get("bundle");
  const std::string version = options.Get("version");
  shell::ParseVersion(version);  // refuses what the updater could not compare
  const std::string base_url = options.Get("base-url");
  if (!base_url.starts_with("https://")) throw std::runtime_error("--base-url must be an https address");
  const std::string platform = options.Get("target", "linux") + "-" + options.Get("arch", "x86_64");
  const fs::path out = options.Get("out");

  const std::string password =
      options.values.contains("password-file") ? ReadFile(options.Get("password-file")) : std::string();
  // Only the first line of the password file counts, so "abc\r\n" gives "abc". Without a line
  // break find_first_of returns npos and substr takes the whole text.
  const shell::SecretKey key = shell::ParseSecretKey(
      ReadFile(options.Get("secret-key")), std::string_view(password).substr(0, password.find_first_of("\r\n")));

  fs::create_directories(out);
  const std::string name = "tovanel-" + version + "-" + platform + ".tar.gz";
  WriteArchive(bundle, out / name);
  // Reads the archive back, so that the signature covers the bytes as they stand on disk.
  const std::string bytes = ReadFile(out / name);
  // Taken once, so the signature's timestamp and the manifest's pub_date name the same moment.
  const std::time_t now = std::time(nullptr);
  const shell::Signature signature =
      shell::Sign(key, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  "timestamp:" + std::to_string(now) + "\tfile:" + name + "\tversion:" + version);
  const std::string signature_file = shell::SignatureFileText(signature);
  WriteFile(out / (name + ".minisig"), signature_file);

  // ordered_json keeps the keys in the order they are added; the plain json type would sort them.
  nlohmann::ordered_json manifest = {{"version", version}};
  if (options.values.contains("notes")) manifest["notes"] = options.Get("notes");
  manifest["pub_date"] = Rfc3339(now);
  // With the default target and arch the key is "linux-x86_64-app". The signature field carries
  // the whole text of the .minisig file in Base64, not just the raw signature bytes.
  manifest["platforms"][platform + "-app"] = {
      {"url", base_url + (base_url.ends_with("/") ? "" : "/") + name},
      {"signature", shell::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(signature_file.data()),
                                                  signature_file.size()))}};
  // Written last, so a failure in an earlier step leaves no new manifest pointing at an unfinished
  // archive.
  WriteFile(out / (platform + ".json"), manifest.dump(2) + "\n");
  std::printf("%s\n%s.minisig\n%s.json\n", (out / name).c_str(), (out / name).c_str(), (out / platform).c_str());
  return 0;
}

}  // namespace
}  // namespace tovanel::release

// Every failure above is thrown as an exception; catching it here lets the destructors run and
// turns it into one line on stderr and exit status 1.
int main(int argc, char** argv) {
  try {
    return tovanel::release::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "release: %s\n", e.what());
    return 1;
  }
}
