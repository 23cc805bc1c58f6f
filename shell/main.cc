// The desktop program: one window showing the reading application, served
// from resources compiled into the program under its own URL scheme.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "opener.h"
#include "platform.h"
#include "probe.h"
#include "resources.h"
#include "secret_store.h"
#include "signin.h"
#include "updater/updater.h"

namespace tovanel::shell {
namespace {

// The page's origin is tovanel://localhost: every relative address in it
// resolves into the resource table.
constexpr std::string_view kAppScheme = "tovanel";
constexpr std::string_view kAppId = "com.tovanel.reader";

// The start page's address.
std::string StartPage() { return std::string(kAppScheme) + "://localhost/"; }

WindowOptions MainWindow(bool automation) {
  return {.label = std::string(kMainWindow),
          .title = "Tovanel",
          .width = 1100,
          .height = 800,
          .min_width = 380,
          .min_height = 480,
          .url = StartPage(),
          .automation = automation};
}

// Takes `--automation` off the command line, answering whether it was
// there. A WebDriver server (WebKitWebDriver) starts the program with it to
// drive the window in tests; neither the toolkit nor the open-URLs handler
// sees it.
bool TakeAutomationFlag(int& argc, char** argv) {
  if (argc < 1) return false;
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  return found;
}

// The updater's build settings; it runs only when a build names both the
// release endpoint and the key that signs releases.
std::optional<UpdaterSettings> ReleaseSettings() {
  constexpr std::string_view endpoint = TOVANEL_RELEASE_ENDPOINT;
  constexpr std::string_view key = TOVANEL_RELEASE_PUBLIC_KEY;
  if (endpoint.empty() || key.empty()) return std::nullopt;
  UpdaterSettings settings;
  settings.endpoint = endpoint;
  settings.public_key = key;
  settings.running_version = TOVANEL_VERSION;
  return settings;
}

int Main(int argc, char** argv) {
  // A write to a closed pipe fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const bool automation = TakeAutomationFlag(argc, argv);

  std::unique_ptr<Platform> platform = MakePlatform({std::string(kAppId), "Tovanel"}, argc, argv);
  SignInSlot signin;
  // Stopped and joined when Main returns, ending any transfer in flight.
  std::optional<Updater> updater;

  platform->AddOpener(OpenerAllows);
  // The bucket's secret key, a stored passphrase and the account's token
  // go to the system's credential store, not the page's storage.
  platform->AddSecrets(MakeSecretStore(kAppId));
  platform->RegisterScheme(kProbeScheme, [](std::string_view path) -> SchemeResponse {
    PublishReport(ReportFromPath(path), std::getenv("HOME"), stdout);
    EndProcess(0);
  });
  // Read before the window opens; a bad value stops the program with the reason.
  SettingOverrides overrides;
  platform->RegisterScheme(kAppScheme, [&overrides](std::string_view path) {
    SchemeResponse answer = Serve(BuiltinResources(), path);
    if (path == kBuildSettingsPath && !overrides.empty()) answer.body = ApplyOverrides(answer.body, overrides);
    return answer;
  });
  // One link per request to open URLs: a sign-in link, else a setup link.
  platform->OnOpenUrls([&](const std::vector<std::string>& urls) {
    if (!signin.Offer(urls)) OpenSetupLink(*platform, urls, StartPage());
    Deliver(*platform, signin);
  });
  platform->OnReady([&] { Deliver(*platform, signin); });

  try {
    return platform->Run([&] {
      overrides = SettingOverridesFrom(std::getenv);
      platform->CreateWindow(MainWindow(automation));
      if (std::optional<UpdaterSettings> settings = ReleaseSettings()) updater.emplace(std::move(*settings), stderr);
      if (std::getenv("SPIKE_REPORT") != nullptr) StartProbe(*platform);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building Tovanel: %s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace tovanel::shell

int main(int argc, char** argv) { return tovanel::shell::Main(argc, argv); }
