/*
 * Looks for a newer release and installs it over the bundle the program runs from. CheckOnce makes
 * one pass, and each step that finds nothing to do or fails ends it before the bundle is touched.
 * CheckUntilInstalled repeats that pass and prints failures; the caller's `rest` function supplies
 * the pause between checks. The Updater runs the loop on its own thread with a pause that its
 * destructor can cut short, while RunChecks runs it on the calling thread with a plain sleep.
 */
#include "updater/updater.h"

#include <exception>
#include <functional>
#include <optional>

#include "updater/bundle.h"
#include "updater/fetch.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace tovanel::shell {
namespace {

namespace fs = std::filesystem;

// A string_view need not end in a zero byte, so its length is passed as the precision. The flush
// lets a reader of the log see the line at once.
void Say(std::FILE* log, std::string_view line) {
  std::fprintf(log, "updater: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(log);
}

bool Succeeded(long status) { return status >= 200 && status <= 299; }

// The setting is the base64 of a whole key file. This removes that outer layer, and ParsePublicKey
// reads the file's text.
PublicKey ReleaseKey(std::string_view base64) {
  const std::optional<std::string> text = Base64Decode(base64);
  if (!text) throw UpdateError("the configured public key is not base64");
  return ParsePublicKey(*text);
}

// The bundle the running program belongs to, or nothing.
std::optional<fs::path> RunningBundle(const fs::path& executable) {
  std::optional<fs::path> candidate = BundleCandidate(executable);
  if (candidate && IsBundle(*candidate)) return candidate;
  return std::nullopt;
}

// Checks until one installs, `max_checks` have run (0: no end) or `rest`
// answers false; answers how many ran.
int CheckUntilInstalled(const UpdaterSettings& settings, std::FILE* log, const std::atomic<bool>& stop, int max_checks,
         const std::function<bool()>& rest) {
  // Counting starts at 1, so a `max_checks` of 0 is not met and sets no limit.
  for (int checks = 1;; ++checks) {
    CheckOutcome outcome = CheckOutcome::kNothingInstalled;
    try {
      outcome = CheckOnce(settings, log, stop);
    } catch (const std::exception& e) {
      // An error after a stop request is taken as part of stopping and is not printed.
      if (stop) return checks;
      Say(log, e.what());
    }
    // The order matters: `rest` is not called after an install or after the last check, so three
    // checks pause only twice.
    if (outcome == CheckOutcome::kInstalled || checks == max_checks || !rest()) return checks;
  }
}

}  // namespace

std::string OfferLine(std::string_view offered, std::string_view running) {
  return "manifest offers " + std::string(offered) + ", running " + std::string(running);
}

std::string NotInBundleLine(std::string_view offered, const fs::path& executable) {
  return std::string(offered) + " not installed, " + executable.string() + " is not inside a bundle";
}

std::string InstalledLine(std::string_view offered, const fs::path& bundle) {
  return "installed " + std::string(offered) + " into " + bundle.string();
}

void CheckSignedVersion(std::string_view trusted_comment, std::string_view version) {
  const std::optional<std::string_view> signed_as = TrustedVersion(trusted_comment);
  if (!signed_as) throw UpdateError("the release archive's signature names no version in its trusted comment");
  // The texts must be equal, not just of equal precedence: "0.5.15+2" is refused for an offer of
  // "0.5.15".
  if (*signed_as != version) {
    throw UpdateError("the release archive is signed as version " + std::string(*signed_as) +
                      ", but the manifest offers " + std::string(version));
  }
}

CheckOutcome CheckOnce(const UpdaterSettings& settings, std::FILE* log, const std::atomic<bool>& stop) {
  // The settings are read before the first request, so a malformed key or running version ends the
  // check without using the network.
  const std::string url = EndpointUrl(settings.endpoint, settings.target, settings.arch);
  const PublicKey key = ReleaseKey(settings.public_key);
  const Version running = ParseVersion(settings.running_version);

  const FetchResult answer = Fetch(url, {.accept = "application/json",
                                         .max_bytes = settings.max_manifest_bytes,
                                         .timeout = settings.manifest_timeout,
                                         .ca_file = settings.ca_file,
                                         .stop = &stop});
  // 204 lies within the range Succeeded accepts, so it must be handled before the body is parsed.
  if (answer.status == 204) return CheckOutcome::kNothingInstalled;
  if (!Succeeded(answer.status)) {
    throw UpdateError("Could not fetch a valid release JSON from the remote: status " + std::to_string(answer.status));
  }
  const Offer offer = ParseOffer(answer.body);
  Say(log, OfferLine(offer.version_text, settings.running_version));
  if (!IsNewer(offer.version, running)) return CheckOutcome::kNothingInstalled;
  const Download download = ParseDownload(answer.body, KeysFor(settings.target, settings.arch));

  // The default path is a symbolic link to the running program; canonical resolves it to the real
  // file, and throws if there is none.
  const fs::path executable = fs::canonical(settings.executable);
  const std::optional<fs::path> bundle = RunningBundle(executable);
  // This is an outcome, not an error, and it comes before the download so that no archive is
  // fetched in vain.
  if (!bundle) {
    Say(log, NotInBundleLine(offer.version_text, executable));
    return CheckOutcome::kNothingInstalled;
  }

  const FetchResult archive = Fetch(download.url, {.accept = "application/octet-stream",
                                                  .max_bytes = settings.max_archive_bytes,
                                                  .timeout = settings.archive_timeout,
                                                  .ca_file = settings.ca_file,
                                                  .stop = &stop});
  if (!Succeeded(archive.status)) {
    throw UpdateError("Download request failed with status: " + std::to_string(archive.status));
  }
  // The span views archive.body, which must stay alive and unchanged until ReplaceBundle is done.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(archive.body.data()), archive.body.size());
  const Signature signature = ParseSignature(download.signature);
  // The order is essential: the trusted comment means something only once Verify has accepted it,
  // and both checks must pass before ReplaceBundle gets the bytes.
  Verify(key, signature, bytes);
  CheckSignedVersion(signature.trusted_comment, offer.version_text);
  ReplaceBundle(*bundle, bytes);
  Say(log, InstalledLine(offer.version_text, *bundle));
  return CheckOutcome::kInstalled;
}

// The thread starts in the body, when all the members it uses are built and FetchInit has run.
Updater::Updater(UpdaterSettings settings, std::FILE* log) : settings_(std::move(settings)), log_(log) {
  FetchInit();
  thread_ = std::thread([this] { Run(); });
}

Updater::~Updater() {
  {
    // The flag is atomic, yet it is set under the mutex. Otherwise it could change between the
    // wait's test and its sleep, the wake-up would be lost, and join would wait out the interval.
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Updater::Run() {
  CheckUntilInstalled(settings_, log_, stop_, 0, [this] {
    std::unique_lock lock(mu_);
    // wait_for answers the predicate's value: true on a stop, false when the interval has passed.
    // The negation makes that "go on checking", and the predicate also absorbs spurious wake-ups.
    return !wake_.wait_for(lock, settings_.interval, [this] { return stop_.load(); });
  });
}

int RunChecks(const UpdaterSettings& settings, std::FILE* log, int checks) {
  FetchInit();
  // This flag stays false, so only an install or the count ends the loop.
  const std::atomic<bool> never{false};
  return CheckUntilInstalled(settings, log, never, checks, [&] {
    std::this_thread::sleep_for(settings.interval);
    return true;
  });
}

}  // namespace tovanel::shell
