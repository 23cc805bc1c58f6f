#ifndef TOVANEL_SHELL_PLATFORM_H_
#define TOVANEL_SHELL_PLATFORM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secret_store.h"

namespace tovanel::shell {

// A window holding one web view. Sizes are logical pixels of the area
// inside the window's frame.
struct WindowOptions {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string url;
  // A WebDriver session may drive the window's web view (the program runs
  // under a test's WebDriver server). Never set for a reader's launch.
  bool automation = false;
};

// The answer to one request under a custom URL scheme.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Answers a request under a custom scheme, given the request's path as it
// appears in the address (still percent-encoded, query and fragment
// removed). Runs on the main thread.
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// Decides whether an address that the page asks to open may go to the
// system's default handler.
using OpenPolicy = std::function<bool(std::string_view url)>;

// What the desktop program needs from the operating system and its web
// view, and nothing more. One implementation per platform (WebKitGTK in
// platform_gtk.cc); the program itself never touches a toolkit.
//
// Threads: everything runs on the main thread, the one that calls Run,
// except Evaluate, which any thread may call.
class Platform {
 public:
  virtual ~Platform() = default;

  // Registration, before Run.

  // Serves every request under `scheme` ("tovanel", "probe") from `handler`.
  virtual void RegisterScheme(std::string_view scheme, SchemeHandler handler) = 0;
  // Places the bridge object in every page, whose `opener.openUrl(url)`
  // opens `url` in the default handler when `allow` accepts it and resolves
  // once it was handed over, and adds the link-click script, which sends
  // links the page did not handle and that ask for a new window to the
  // same place.
  virtual void AddOpener(OpenPolicy allow) = 0;
  // Adds `secrets` to the bridge object (see kSecretsHandler), answered
  // from `store` on a thread of its own, one call at a time in the order
  // the page made them, so the window never waits on the store. Needs
  // AddOpener, which places the bridge object.
  virtual void AddSecrets(std::unique_ptr<SecretStore> store) = 0;
  // Called with the addresses that the system asks the program to open
  // (from the command line, or handed over by a second launch).
  virtual void OnOpenUrls(std::function<void(const std::vector<std::string>&)> handler) = 0;
  // Called once the application is ready: after `setup` has run and the
  // launch's own addresses, if any, went to the open-URLs handler.
  virtual void OnReady(std::function<void()> handler) = 0;

  // Runs the event loop on the calling thread until the application ends.
  // `setup` runs once, before the application is ready. An exception from
  // `setup` (or a failure to start the toolkit) ends the loop and is
  // rethrown from Run, with no window shown. Answers the exit status.
  virtual int Run(std::function<void()> setup) = 0;

  // Window operations, from `setup` on.

  // Opens the window and starts loading its address. Throws on failure.
  virtual void CreateWindow(const WindowOptions& window) = 0;
  virtual bool HasWindow(std::string_view label) const = 0;
  // The address that the window's web view shows, or nothing when it
  // cannot be read (no window, or no address yet).
  virtual std::optional<std::string> Url(std::string_view label) const = 0;
  // Makes the window's web view go to `url`; an address that differs only
  // in its fragment changes the page's location hash without a reload.
  virtual void Navigate(std::string_view label, std::string_view url) = 0;
  // Makes the window's web view load `url` as a new page: the page it
  // shows ends and a new one starts at `url`, even when the two addresses
  // differ only in their fragment. The page that ends never sees `url`.
  virtual void Load(std::string_view label, std::string_view url) = 0;

  // Hands `url` to the system's default handler; answers whether it was
  // handed over.
  virtual bool OpenExternal(std::string_view url) = 0;

  // Any thread: runs `script` in the window's page, on the main thread;
  // its result and errors are dropped.
  virtual void Evaluate(std::string_view label, std::string script) = 0;
};

// Identity of the program, as the platform announces it to the system.
struct AppIdentity {
  std::string id;    // reverse-DNS, also the single-instance name
  std::string name;  // shown in menus and the window list
};

// The platform of this build. `argv` is the program's command line;
// addresses on it reach the open-URLs handler.
std::unique_ptr<Platform> MakePlatform(const AppIdentity& identity, int argc, char** argv);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_PLATFORM_H_
