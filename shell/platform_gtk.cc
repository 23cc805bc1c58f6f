// The platform on Linux: GTK 3 and WebKitGTK (webkit2gtk-4.1).
//
// Single instance: the GtkApplication owns the application id on the
// session bus. A second launch hands its command-line addresses to the
// running one through GApplication's "open" and exits, so a sign-in link
// opened while the window is up reaches that window. Without a session bus
// every launch runs on its own.
//
// Automation: a window opened for automation lets a WebDriver server
// (WebKitWebDriver, which starts the program with --automation) drive its
// one web view; each session that starts asks for a view and gets it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <exception>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "gl_devices.h"
#include "opener.h"
#include "platform.h"

namespace tovanel::shell {
namespace {

// The interface face for WebKitGTK. The page's own list names families of
// Apple and Windows systems before and after system-ui, and ui-sans-serif,
// which WebKitGTK takes for a family's name; it asks fontconfig for each
// absent one, at each weight, when the page is first laid out, which costs
// about 100 ms before the first frame. Inter (when installed) and then the
// system's face are what that list comes to here, so this shows the same
// font without the searches.
constexpr char kInterfaceFace[] = ":root { --font-ui: Inter, system-ui, sans-serif !important; }";

struct Scheme {
  std::string name;
  SchemeHandler handler;
};

// One call of the page on the credential store, from its message to its
// reply. The value is wiped when the call is done with.
struct SecretCall {
  SecretStore* store;
  WebKitScriptMessageReply* reply;  // a reference of its own
  JSCContext* context;              // likewise
  std::string op, name, value;
  SecretRead answer;

  ~SecretCall() {
    std::fill(value.begin(), value.end(), '\0');
    if (answer.value) std::fill(answer.value->begin(), answer.value->end(), '\0');
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// A text member of a message object, or nothing.
std::optional<std::string> TextMember(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  JSCValue* member = jsc_value_object_get_property(message, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(member)) {
    char* chars = jsc_value_to_string(member);
    text = chars;
    g_free(chars);
  }
  g_object_unref(member);
  return text;
}

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(AppIdentity identity, int argc, char** argv)
      : identity_(std::move(identity)), argc_(argc), argv_(argv) {}

  ~GtkPlatform() override {
    // Waits for the store's calls in progress; their replies are dropped.
    if (secret_calls_ != nullptr) g_thread_pool_free(secret_calls_, TRUE, TRUE);
    if (app_ != nullptr) g_object_unref(app_);
  }

  void RegisterScheme(std::string_view scheme, SchemeHandler handler) override {
    schemes_.push_back({std::string(scheme), std::move(handler)});
  }

  void AddOpener(OpenPolicy allow) override { opener_ = std::move(allow); }

  void AddSecrets(std::unique_ptr<SecretStore> store) override {
    secrets_ = std::move(store);
    // One thread, so calls run in the order the page made them.
    secret_calls_ = g_thread_pool_new(RunSecretCall, nullptr, 1, FALSE, nullptr);
  }

  void OnOpenUrls(std::function<void(const std::vector<std::string>&)> handler) override {
    open_urls_ = std::move(handler);
  }

  void OnReady(std::function<void()> handler) override { ready_ = std::move(handler); }

  int Run(std::function<void()> setup) override {
    if (!gtk_init_check(&argc_, &argv_)) throw std::runtime_error("no display to open the window on");
    setup_ = std::move(setup);
    app_ = gtk_application_new(identity_.id.c_str(), G_APPLICATION_HANDLES_OPEN);
    g_set_application_name(identity_.name.c_str());
    g_signal_connect(app_, "startup", G_CALLBACK(OnStartup), this);
    g_signal_connect(app_, "activate", G_CALLBACK(OnActivate), this);
    g_signal_connect(app_, "open", G_CALLBACK(OnOpen), this);
    const int status = g_application_run(G_APPLICATION(app_), argc_, argv_);
    if (failure_) std::rethrow_exception(failure_);
    return status;
  }

  void CreateWindow(const WindowOptions& window) override;

  bool HasWindow(std::string_view label) const override {
    return view_ != nullptr && label == label_;
  }

  std::optional<std::string> Url(std::string_view label) const override {
    if (!HasWindow(label)) return std::nullopt;
    if (fresh_load_) return *fresh_load_;
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri == nullptr || *uri == '\0') return std::nullopt;
    return std::string(uri);
  }

  void Navigate(std::string_view label, std::string_view url) override {
    if (!HasWindow(label)) return;
    if (fresh_load_) {
      fresh_load_ = std::string(url);  // the new page starts there instead
      return;
    }
    webkit_web_view_load_uri(view_, std::string(url).c_str());
  }

  void Load(std::string_view label, std::string_view url) override {
    if (!HasWindow(label)) return;
    if (!committed_) {
      webkit_web_view_load_uri(view_, std::string(url).c_str());
      return;
    }
    // WebKit hands an address that differs from the page's only in its
    // fragment to the running page; an empty page in between makes the
    // load a new one. OnLoadChanged loads `url` once the empty page is in.
    fresh_load_ = std::string(url);
    webkit_web_view_load_uri(view_, "about:blank");
  }

  bool OpenExternal(std::string_view url) override {
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return ok;
  }

  void Evaluate(std::string_view label, std::string script) override {
    struct Job {
      GtkPlatform* self;
      std::string label;
      std::string script;
    };
    auto* job = new Job{this, std::string(label), std::move(script)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Job> job(static_cast<Job*>(data));
          if (job->self->HasWindow(job->label)) {
            webkit_web_view_evaluate_javascript(job->self->view_, job->script.data(),
                                                static_cast<gssize>(job->script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
          }
          return G_SOURCE_REMOVE;
        },
        job);
  }

 private:
  static void OnStartup(GApplication* app, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    try {
      self->setup_();
    } catch (...) {
      self->failure_ = std::current_exception();
      g_application_quit(app);
    }
  }

  static void OnActivate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->failure_) return;
    if (self->window_ != nullptr) gtk_window_present(GTK_WINDOW(self->window_));
    self->AnnounceReady();
  }

  static void OnOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->failure_) return;
    std::vector<std::string> urls;
    for (gint i = 0; i < count; ++i) {
      char* uri = g_file_get_uri(files[i]);
      urls.emplace_back(uri);
      g_free(uri);
    }
    if (self->window_ != nullptr) gtk_window_present(GTK_WINDOW(self->window_));
    if (self->open_urls_) self->open_urls_(urls);
    self->AnnounceReady();
  }

  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const SchemeHandler& handler = static_cast<const Scheme*>(data)->handler;
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer;
    try {
      answer = handler(path != nullptr ? path : "");
    } catch (const std::exception& e) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    // WebKit takes a response's media type from its header list once it
    // has one, and WebAssembly compiles while it streams only when
    // Content-Type says application/wasm; so the type goes in both.
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    self->committed_ = true;
    if (self->fresh_load_ && g_strcmp0(webkit_web_view_get_uri(view), "about:blank") == 0) {
      const std::string url = std::exchange(self->fresh_load_, std::nullopt).value();
      webkit_web_view_load_uri(view, url.c_str());
    }
  }

  // The empty page before a fresh load could not load: the fresh load
  // goes ahead all the same.
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->fresh_load_ && g_strcmp0(uri, "about:blank") == 0) {
      const std::string url = std::exchange(self->fresh_load_, std::nullopt).value();
      webkit_web_view_load_uri(view, url.c_str());
    }
    return FALSE;
  }

  // A WebDriver session started: it browses in the window's own view.
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationView), data);
  }

  static WebKitWebView* OnAutomationView(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkPlatform*>(data)->view_;
  }

  static gboolean OnOpenerMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    bool handed = false;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      const std::string url(text);
      g_free(text);
      handed = self->opener_(url) && self->OpenExternal(url);
    }
    JSCValue* answer = jsc_value_new_boolean(jsc_value_get_context(value), handed);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
  }

  // A call the page made on `secrets`: checked and run on the store's
  // thread, answered on the main thread.
  static gboolean OnSecretsMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    auto* call = new SecretCall{self->secrets_.get(), webkit_script_message_reply_ref(reply),
                                JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), {}, {}, {}, {}};
    call->op = TextMember(value, "op").value_or("");
    call->name = TextMember(value, "name").value_or("");
    call->value = TextMember(value, "value").value_or("");
    g_thread_pool_push(self->secret_calls_, call, nullptr);
    return TRUE;
  }

  static void RunSecretCall(gpointer data, gpointer) {
    auto* call = static_cast<SecretCall*>(data);
    if (call->op == "store") {
      call->answer.fault = call->store->Store(call->name, call->value);
    } else if (call->op == "read") {
      call->answer = call->store->Read(call->name);
    } else if (call->op == "remove") {
      call->answer.fault = call->store->Remove(call->name);
    } else {
      call->answer.fault = SecretFault::kRefused;
    }
    g_main_context_invoke(nullptr, ReplySecretCall, call);
  }

  // Answers { fault } or { value } (a text, or null for nothing there).
  static gboolean ReplySecretCall(gpointer data) {
    std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
    JSCValue* answer = jsc_value_new_object(call->context, nullptr, nullptr);
    JSCValue* member;
    if (call->answer.fault != SecretFault::kNone) {
      member = jsc_value_new_string(call->context, std::string(SecretFaultKind(call->answer.fault)).c_str());
      jsc_value_object_set_property(answer, "fault", member);
    } else {
      member = call->answer.value ? jsc_value_new_string(call->context, call->answer.value->c_str())
                                  : jsc_value_new_null(call->context);
      jsc_value_object_set_property(answer, "value", member);
    }
    g_object_unref(member);
    webkit_script_message_reply_return_value(call->reply, answer);
    g_object_unref(answer);
    return G_SOURCE_REMOVE;
  }

  void AnnounceReady() {
    if (announced_) return;
    announced_ = true;
    if (ready_) ready_();
  }

  WebKitUserContentManager* MakeContentManager();

  AppIdentity identity_;
  int argc_;
  char** argv_;
  std::list<Scheme> schemes_;  // a list: WebKit holds pointers to its elements
  OpenPolicy opener_;
  std::unique_ptr<SecretStore> secrets_;
  GThreadPool* secret_calls_ = nullptr;  // runs secrets_'s calls, with secrets_
  std::function<void(const std::vector<std::string>&)> open_urls_;
  std::function<void()> ready_;
  std::function<void()> setup_;
  std::exception_ptr failure_;
  bool announced_ = false;

  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string label_;
  bool committed_ = false;                 // a page has committed in the view
  std::optional<std::string> fresh_load_;  // where Load goes once the empty page is in
};

WebKitUserContentManager* GtkPlatform::MakeContentManager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserStyleSheet* face = webkit_user_style_sheet_new(
      kInterfaceFace, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, face);
  webkit_user_style_sheet_unref(face);
  if (!opener_) return manager;
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(kOpenerHandler).c_str(), nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + std::string(kOpenerHandler)).c_str(),
                   G_CALLBACK(OnOpenerMessage), this);
  if (secrets_) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, std::string(kSecretsHandler).c_str(), nullptr);
    g_signal_connect(manager, ("script-message-with-reply-received::" + std::string(kSecretsHandler)).c_str(),
                     G_CALLBACK(OnSecretsMessage), this);
  }
  for (std::string_view source : {kBridgeScript, kLinkClickScript}) {
    WebKitUserScript* script = webkit_user_script_new(
        std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return manager;
}

void GtkPlatform::CreateWindow(const WindowOptions& window) {
  if (window_ != nullptr) throw std::runtime_error("the program has one window only");

  // Storage (localStorage, IndexedDB) lives in the user's data directory
  // under the application id, so it survives a restart.
  char* data_dir = g_build_filename(g_get_user_data_dir(), identity_.id.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), identity_.id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  for (const Scheme& scheme : schemes_) {
    webkit_web_context_register_uri_scheme(context, scheme.name.c_str(), OnSchemeRequest,
                                           const_cast<Scheme*>(&scheme), nullptr);
  }

  if (window.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }

  WebKitUserContentManager* manager = MakeContentManager();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", manager, "is-controlled-by-automation",
                                       static_cast<gboolean>(window.automation), nullptr));
  g_object_unref(manager);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Compositing on a software renderer delays the first frames by the
  // shaders it compiles on the CPU; drawing without GL is then faster. With
  // a GPU, or when EGL cannot tell, the web view chooses.
  if (const auto devices = EglDeviceExtensions(); devices && SoftwareGlOnly(*devices)) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  window_ = gtk_application_window_new(app_);
  label_ = window.label;
  gtk_window_set_title(GTK_WINDOW(window_), window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), window.width, window.height);
  gtk_widget_set_size_request(GTK_WIDGET(view_), window.min_width, window.min_height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  webkit_web_view_load_uri(view_, window.url.c_str());
}

}  // namespace

std::unique_ptr<Platform> MakePlatform(const AppIdentity& identity, int argc, char** argv) {
  return std::make_unique<GtkPlatform>(identity, argc, argv);
}

}  // namespace tovanel::shell
