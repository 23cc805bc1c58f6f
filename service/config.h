#ifndef TOVANEL_SERVICE_CONFIG_H_
#define TOVANEL_SERVICE_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mailer.h"

namespace tovanel::sync {

// Everything the service is told at start. Each field is a flag
// (`--name value`) and a line of the configuration file (`name = value`);
// flags win over the file.
struct Config {
  std::string db;        // db: the SQLite file (the default back end)
  std::string postgres;  // postgres: a libpq connection string, instead of db
  int pg_connections = 8;

  std::string host = "127.0.0.1";  // listen: HOST:PORT
  std::uint16_t port = 8787;
  int threads = 8;
  bool access_log = true;  // access-log: on | off

  SmtpSettings smtp{.url = "", .from = "signin@localhost", .user = "", .password = ""};
  std::string app_url = "https://tovanel.app/";  // the link in the mail
  // origin (repeatable): the pages that may call the service; by default the
  // origin of app-url and the desktop program's tovanel://localhost.
  std::vector<std::string> origins;
  // trusted-proxy (repeatable): addresses of the proxies in front of the
  // service. Only a request that comes from one of them has its
  // X-Forwarded-For header read for the client's address; anyone else
  // could write any address there and escape the per-client limit.
  std::vector<std::string> trusted_proxies;

  std::size_t quota = 32 << 20;  // the largest log an account may store, bytes
  int code_ttl_seconds = 900;    // how long a sign-in code works
  int code_attempts = 5;         // wrong tries that burn a code
  int address_limit = 5;         // codes mailed to one address per window
  int client_limit = 100;        // sign-in requests from one client per window
  int limit_window_seconds = 3600;
  bool signin = true;  // signin: on | off (off refuses new sign-ins)
};

// Reads flags, and the file named by `--config FILE` when given. Answers
// the configuration or a sentence saying what is wrong. Whether a store is
// named is checked by the caller, which knows what it runs.
std::variant<Config, std::string> ParseConfig(std::span<const std::string_view> args);

// The origin (scheme://host[:port]) of an absolute address.
std::string OriginOf(std::string_view url);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_CONFIG_H_
