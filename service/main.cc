// tovanel-sync: the hosted sync service. Accounts by e-mail code, one
// token per device, and one log per account read and written with
// compare-and-swap on its ETag.
//
//   tovanel-sync --db FILE --listen 127.0.0.1:8787 --smtp smtp://relay:25 [...]
//   tovanel-sync close EMAIL --db FILE      (an operator closes an account)
//   tovanel-sync reopen EMAIL --db FILE
//
// See README.md for every setting.
#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "address.h"
#include "config.h"
#include "routes.h"
#include "server.h"
#include "store.h"

namespace tovanel::sync {
namespace {

constexpr const char* kUsage =
    "usage: tovanel-sync (--db FILE | --postgres CONNINFO) --listen HOST:PORT --smtp URL "
    "[--config FILE] [settings...]\n"
    "       tovanel-sync (close | reopen) EMAIL (--db FILE | --postgres CONNINFO | --config FILE)\n";

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Store> OpenStore(const Config& config) {
  if (!config.postgres.empty()) return OpenPostgresStore(config.postgres, config.pg_connections);
  return OpenSqliteStore(config.db);
}

int Serve(const Config& config) {
  if (config.signin && config.smtp.url.empty()) {
    std::fprintf(stderr, "tovanel-sync: give --smtp URL, or --signin off\n");
    return 2;
  }
  auto store = OpenStore(config);
  SmtpMailer mailer(config.smtp);
  Limiter clients(config.client_limit, std::int64_t{config.limit_window_seconds} * 1000);
  Context context{config, *store, mailer, clients, NowMs};
  Handlers handlers{
      .body_limit = [&](const Request& head) { return BodyLimit(config, head); },
      .too_large = [&](const Request& head) { return TooLarge(config, head); },
      .handle = [&](const Request& request) { return Route(context, request); },
  };
  Server server(std::move(handlers), config.host, config.port, config.threads, config.access_log);
  std::fprintf(stderr, "tovanel-sync: listening on http://%s:%u (%s)\n", config.host.c_str(),
               server.port(), config.postgres.empty() ? "SQLite" : "PostgreSQL");
  server.Run();
  return 0;
}

// close EMAIL / reopen EMAIL: the operator's switch for an account. A
// closed account keeps its log but every read and write of it is refused
// with `account_cancelled` until it is reopened.
int SetClosed(const Config& config, std::string_view email, bool closed) {
  auto store = OpenStore(config);
  if (!store->SetClosed(NormaliseAddress(email), closed)) {
    std::fprintf(stderr, "tovanel-sync: there is no account for that address\n");
    return 1;
  }
  std::fprintf(stderr, "tovanel-sync: the account is %s\n", closed ? "closed" : "open again");
  return 0;
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string_view command;
  std::string_view email;
  if (!args.empty() && (args[0] == "close" || args[0] == "reopen")) {
    if (args.size() < 2) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    command = args[0];
    email = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  auto parsed = ParseConfig(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "tovanel-sync: %s\n%s", error->c_str(), kUsage);
    return 2;
  }
  const Config& config = std::get<Config>(parsed);
  if (config.db.empty() && config.postgres.empty()) {
    std::fprintf(stderr, "tovanel-sync: give --db FILE or --postgres CONNINFO\n%s", kUsage);
    return 2;
  }
  try {
    if (!command.empty()) return SetClosed(config, email, command == "close");
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return Serve(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovanel-sync: %s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace tovanel::sync

int main(int argc, char** argv) { return tovanel::sync::Main(argc, argv); }
