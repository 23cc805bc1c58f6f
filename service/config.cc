/*
 * Builds the service's settings from command-line flags and an optional file. ParseConfig collects
 * the flags first, then applies the file's lines, and the flags last, so a flag wins wherever
 * --config stands among them. Both sources go through Apply, which sets one field or answers an
 * error sentence, and the first error ends the parse. The db/postgres check and the default
 * origins wait until both sources are in.
 */
#include "config.h"

#include <charconv>
#include <fstream>
#include <map>

namespace tovanel::sync {
namespace {

// The result is a view into the caller's string and lives no longer than it. A '\r' is dropped at
// the end only, which lets files with CRLF line ends parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <class Int>
bool ParseNumber(std::string_view text, Int& out, Int least) {
  Int n{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be the number: "8x" stops early and fails, empty text fails, and so does a
  // value too large for Int, such as 70000 for the 16-bit port. `out` is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || n < least) return false;
  out = n;
  return true;
}

bool ParseSwitch(std::string_view text, bool& out) {
  // The comma stores the value and then answers true for "understood", so "off" answers true as
  // well.
  if (text == "on") return out = true, true;
  if (text == "off") return out = false, true;
  return false;
}

// Applies one setting; answers an error sentence, or empty.
std::string Apply(Config& c, std::string_view name, std::string_view value) {
  auto bad = [&] { return "the value of " + std::string(name) + " is not valid"; };
  if (name == "db") {
    c.db = value;
  } else if (name == "postgres") {
    c.postgres = value;
  } else if (name == "pg-connections") {
    if (!ParseNumber(value, c.pg_connections, 1)) return bad();
  } else if (name == "listen") {
    // The last colon splits, so a host may hold colons itself: "::1:8787" gives host "::1" and
    // port 8787.
    auto colon = value.rfind(':');
    if (colon == std::string_view::npos) return bad();
    c.host = value.substr(0, colon);
    // The least value is typed because Int is deduced from both it and the port; a plain 0 would
    // not compile.
    if (!ParseNumber(value.substr(colon + 1), c.port, std::uint16_t{0})) return bad();
  } else if (name == "threads") {
    if (!ParseNumber(value, c.threads, 1)) return bad();
  } else if (name == "access-log") {
    if (!ParseSwitch(value, c.access_log)) return bad();
  } else if (name == "smtp") {
    c.smtp.url = value;
  } else if (name == "mail-from") {
    c.smtp.from = value;
  } else if (name == "smtp-user") {
    c.smtp.user = value;
  } else if (name == "smtp-password") {
    c.smtp.password = value;
  } else if (name == "app-url") {
    c.app_url = value;
  } else if (name == "origin") {
    // Repeated origins add up, while a repeated single-valued setting keeps its last value.
    c.origins.emplace_back(value);
  } else if (name == "trusted-proxy") {
    c.trusted_proxies.emplace_back(value);
  } else if (name == "quota") {
    if (!ParseNumber(value, c.quota, std::size_t{1})) return bad();
  } else if (name == "code-ttl") {
    if (!ParseNumber(value, c.code_ttl_seconds, 1)) return bad();
  } else if (name == "code-attempts") {
    if (!ParseNumber(value, c.code_attempts, 1)) return bad();
  } else if (name == "address-limit") {
    if (!ParseNumber(value, c.address_limit, 1)) return bad();
  } else if (name == "client-limit") {
    if (!ParseNumber(value, c.client_limit, 1)) return bad();
  } else if (name == "limit-window") {
    if (!ParseNumber(value, c.limit_window_seconds, 1)) return bad();
  } else if (name == "signin") {
    if (!ParseSwitch(value, c.signin)) return bad();
  } else {
    // "config" ends here too when it stands in a file, so one file cannot name another.
    return "there is no setting " + std::string(name);
  }
  return {};
}

}  // namespace

std::string OriginOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  // The search starts past "://", whose slashes would otherwise match. With no later slash `path`
  // is npos, and substr keeps the whole text.
  auto path = url.find('/', scheme + 3);
  return std::string(url.substr(0, path));
}

std::variant<Config, std::string> ParseConfig(std::span<const std::string_view> args) {
  std::vector<std::pair<std::string, std::string>> flags;
  std::string file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!arg.starts_with("--") || i + 1 == args.size()) {
      return "expected --NAME VALUE, got " + std::string(arg);
    }
    std::string name(arg.substr(2));
    // Stepping `i` here consumes the value, so the loop moves on by pairs.
    std::string value(args[++i]);
    if (name == "config") {
      file = value;
    } else {
      flags.emplace_back(name, value);
    }
  }

  Config c;
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) return "cannot read the configuration file " + file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::string_view text = Trim(line);
      if (text.empty() || text.front() == '#') continue;
      // Only the first "=" splits, so a connection string keeps its own: "postgres = host=db
      // user=x" gives the value "host=db user=x".
      auto eq = text.find('=');
      if (eq == std::string_view::npos) {
        return file + ":" + std::to_string(number) + ": expected name = value";
      }
      std::string error = Apply(c, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
      if (!error.empty()) return file + ":" + std::to_string(number) + ": " + error;
    }
  }
  // Origins given as flags replace those of the file.
  bool flag_origins = false;
  for (const auto& [name, value] : flags) {
    // Only the first origin flag clears the list; later ones add to it. Two in the file and two
    // flags leave the two flags.
    if (name == "origin" && !flag_origins) {
      c.origins.clear();
      flag_origins = true;
    }
    std::string error = Apply(c, name, value);
    if (!error.empty()) return error;
  }
  // Checked on the merged result, so db in the file and postgres as a flag are refused together,
  // unless an empty flag value clears one.
  if (!c.db.empty() && !c.postgres.empty()) return "give either db or postgres, not both";
  if (c.origins.empty()) c.origins = {OriginOf(c.app_url), "tovanel://localhost"};
  return c;
}

}  // namespace tovanel::sync
