#include "routes.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "address.h"
#include "secrets.h"

namespace tovanel::sync {
namespace {

using Json = nlohmann::json;

// The longest device name kept, in bytes (cut at a character boundary).
constexpr std::size_t kDeviceName = 100;
constexpr std::size_t kSmallBody = 16 * 1024;

Response Refuse(int status, std::string_view code) {
  Response r;
  r.status = status;
  r.Set("Content-Type", "application/json");
  r.body = Json{{"error", code}}.dump();
  return r;
}

Response TooMany(int seconds) {
  return Refuse(429, "too_many_requests").Set("Retry-After", std::to_string(seconds));
}

Response NoContent() {
  Response r;
  r.status = 204;
  return r;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The JSON object of a request body, or nothing when it is not one.
std::optional<Json> ObjectOf(const Request& request) {
  Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) return std::nullopt;
  return body;
}

std::string TextField(const Json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Trusted(const Config& config, std::string_view address) {
  for (const auto& proxy : config.trusted_proxies) {
    if (proxy == address) return true;
  }
  return false;
}

}  // namespace

std::string ClientOf(const Config& config, const Request& request) {
  if (!Trusted(config, request.client) || !request.HasHeader("x-forwarded-for")) return request.client;
  // Each proxy appends the address it heard from: the client is the last
  // one that no trusted proxy wrote, read from the right.
  std::string_view list = request.Header("x-forwarded-for");
  std::string_view hop;
  while (!list.empty()) {
    auto comma = list.rfind(',');
    hop = TrimSpaces(comma == std::string_view::npos ? list : list.substr(comma + 1));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(0, comma);
    if (!hop.empty() && !Trusted(config, hop)) return std::string(hop);
  }
  return hop.empty() ? request.client : std::string(hop);
}

namespace {

// The checks both sign-in requests begin with: sign-ins taken, the client
// under its limit, a JSON object with a mailable address. Fills `email`
// and `body`, or answers the refusal.
std::optional<Response> CheckSignIn(Context& cx, const Request& request, std::string& email,
                                    Json& body) {
  if (!cx.config.signin) return Refuse(503, "signin_disabled");
  if (int wait = cx.clients.Take(ClientOf(cx.config, request), cx.now())) return TooMany(wait);
  auto object = ObjectOf(request);
  if (!object) return Refuse(400, "bad_request");
  body = std::move(*object);
  email = NormaliseAddress(TextField(body, "email"));
  if (email.empty()) return Refuse(400, "email_required");
  if (!IsMailable(email)) return Refuse(400, "email_invalid");
  return std::nullopt;
}

std::string CodeDigest(std::string_view email, std::string_view code) {
  return Digest(std::string(email) + "\n" + std::string(code));
}

// The device name as kept: trimmed, cut to kDeviceName bytes without
// splitting a character, "Unnamed device" when empty.
std::string DeviceName(std::string text) {
  std::string_view name = TrimSpaces(text);
  if (name.size() > kDeviceName) {
    std::size_t cut = kDeviceName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return name.empty() ? "Unnamed device" : std::string(name);
}

// The account of the request's bearer token, or the refusal: 401 for a
// missing or unknown token (the only 401 there is, since a 401 signs the
// device out), 403 `account_cancelled` for a closed account.
std::variant<Account, Response> Authorise(Context& cx, const Request& request) {
  std::string_view header = TrimSpaces(request.Header("authorization"));
  std::string_view scheme = header.substr(0, 7);
  if (header.size() <= 7 || !(scheme == "Bearer " || scheme == "bearer ")) {
    return Refuse(401, "unauthorized");
  }
  std::string_view token = TrimSpaces(header.substr(7));
  auto account = cx.store.AccountByToken(Digest(token));
  if (!account) return Refuse(401, "unauthorized");
  return *account;
}

// The account whose log the request reads or writes: authorised, and
// refused with 403 `account_cancelled` while closed.
std::variant<Account, Response> LogOwner(Context& cx, const Request& request) {
  auto who = Authorise(cx, request);
  if (auto* account = std::get_if<Account>(&who); account && account->closed) {
    return Refuse(403, "account_cancelled");
  }
  return who;
}

// Adds the CORS headers for an allowed origin.
void AllowOrigin(const Config& config, const Request& request, Response& response) {
  response.Set("Vary", "Origin");
  std::string_view origin = request.Header("origin");
  if (origin.empty()) return;
  for (const auto& allowed : config.origins) {
    if (allowed == origin) {
      response.Set("Access-Control-Allow-Origin", std::string(origin));
      response.Set("Access-Control-Expose-Headers", "ETag, Retry-After");
      return;
    }
  }
}

Response Preflight() {
  Response r = NoContent();
  r.Set("Access-Control-Allow-Methods", "GET, PUT, POST, DELETE");
  r.Set("Access-Control-Allow-Headers", "authorization, content-type, if-match, if-none-match");
  r.Set("Access-Control-Max-Age", "600");
  return r;
}

bool IsLogWrite(const Request& head) { return head.method == "PUT" && head.path == "/v1/log"; }

}  // namespace

namespace {

// Deletes the stale code records now and then, so that addresses that
// asked once and never again do not stay in the table for ever. A record
// goes stale within one window, so sweeping once a window (at most once a
// minute) finds them all; one process's sweep is enough for every process.
void SweepCodes(Context& cx, std::int64_t now, std::int64_t window) {
  std::int64_t last = cx.swept_at.load();
  if (now - last < std::min<std::int64_t>(window, 60000)) return;
  if (!cx.swept_at.compare_exchange_strong(last, now)) return;
  cx.store.DeleteStaleCodes(now, now - window);
}

}  // namespace

Response SendCode(Context& cx, const Request& request) {
  std::string email;
  Json body;
  if (auto refusal = CheckSignIn(cx, request, email, body)) return *refusal;

  const std::int64_t now = cx.now();
  const std::int64_t window = std::int64_t{cx.config.limit_window_seconds} * 1000;
  SweepCodes(cx, now, window);
  const std::string code = NewCode();
  int wait = 0;
  cx.store.UpdateCode(email, [&](std::optional<CodeRecord> held) -> std::optional<CodeRecord> {
    CodeRecord next = held.value_or(CodeRecord{});
    if (now - next.window_start >= window) {
      next = CodeRecord{};
      next.window_start = now;
    }
    if (next.sends >= cx.config.address_limit) {
      wait = SecondsUntil(next.window_start + window, now);
      return held;
    }
    // A new code replaces the one mailed before.
    ++next.sends;
    next.code_digest = CodeDigest(email, code);
    next.expires_at = now + std::int64_t{cx.config.code_ttl_seconds} * 1000;
    next.attempts = 0;
    return next;
  });
  if (wait) return TooMany(wait);

  try {
    int minutes = (cx.config.code_ttl_seconds + 59) / 60;
    cx.mailer.Send(SignInMail(email, code, cx.config.app_url, minutes));
  } catch (const MailError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return Refuse(502, "mail_failed");
  }
  return NoContent();
}

Response SignIn(Context& cx, const Request& request) {
  std::string email;
  Json body;
  if (auto refusal = CheckSignIn(cx, request, email, body)) return *refusal;
  std::string code(TrimSpaces(TextField(body, "code")));
  if (code.empty()) return Refuse(400, "code_required");

  // A wrong code, a spent one and an address never mailed all answer
  // `bad_code` alike, so the answer says nothing of who has an account.
  const std::int64_t now = cx.now();
  const std::string digest = CodeDigest(email, code);
  bool accepted = false;
  cx.store.UpdateCode(email, [&](std::optional<CodeRecord> held) -> std::optional<CodeRecord> {
    if (!held || held->code_digest.empty() || now >= held->expires_at) return held;
    if (SameSecret(held->code_digest, digest)) {
      accepted = true;
      held->code_digest.clear();  // single use
    } else if (++held->attempts >= cx.config.code_attempts) {
      held->code_digest.clear();  // tried too often: burnt
    }
    return held;
  });
  if (!accepted) return Refuse(400, "bad_code");

  Account account = cx.store.AccountFor(email, NewId(), now);
  std::string token = NewToken();
  cx.store.AddToken(account.id, Digest(token), DeviceName(TextField(body, "device")), now);
  Response r;
  r.Set("Content-Type", "application/json");
  r.body = Json{{"id", account.id}, {"token", token}}.dump();
  return r;
}

Response DeleteAccount(Context& cx, const Request& request) {
  // Any failure of the store says that nothing was removed, which holds:
  // the removal is one transaction.
  try {
    auto who = Authorise(cx, request);
    if (auto* refusal = std::get_if<Response>(&who)) return *refusal;
    cx.store.DeleteAccount(std::get<Account>(who).id);
  } catch (const StoreError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return Refuse(503, "delete_failed");
  }
  return NoContent();
}

Response ReadLog(Context& cx, const Request& request) {
  auto who = LogOwner(cx, request);
  if (auto* refusal = std::get_if<Response>(&who)) return *refusal;
  const Account& account = std::get<Account>(who);

  std::string_view held = TrimSpaces(request.Header("if-none-match"));
  LogRead read = cx.store.ReadLog(account.id, held == "*" ? "" : held);
  if (read.kind == LogRead::Kind::kMissing) return Refuse(404, "not_found");
  Response r;
  if (read.kind == LogRead::Kind::kUnchanged || held == "*") {
    r.status = 304;
  } else {
    r.Set("Content-Type", "text/plain; charset=utf-8");
    r.body = std::move(read.body);
  }
  r.Set("ETag", read.tag);
  return r;
}

Response WriteLog(Context& cx, const Request& request) {
  auto who = LogOwner(cx, request);
  if (auto* refusal = std::get_if<Response>(&who)) return *refusal;
  const Account& account = std::get<Account>(who);

  // The condition: the tag of the copy replaced, compared as exact text
  // (a weak tag or a list never equals the stored strong tag, so it fails
  // as a stale one would), any copy, or no copy.
  const bool match = request.HasHeader("if-match");
  const bool none = request.HasHeader("if-none-match");
  if (match && none) return Refuse(400, "conflicting_conditions");
  if (!match && !none) return Refuse(428, "precondition_required");
  WriteCondition condition;
  if (none) {
    if (TrimSpaces(request.Header("if-none-match")) != "*") return Refuse(400, "bad_condition");
    condition.kind = WriteCondition::Kind::kNoCopy;
  } else {
    std::string_view tag = TrimSpaces(request.Header("if-match"));
    if (tag.empty()) return Refuse(400, "bad_condition");
    condition.kind = tag == "*" ? WriteCondition::Kind::kAnyCopy : WriteCondition::Kind::kTag;
    condition.tag = tag;
  }
  if (request.body.size() > cx.config.quota) return Refuse(413, "quota_exceeded");

  std::string tag = NewTag();
  if (!cx.store.WriteLog(account.id, condition, request.body, tag, cx.now())) {
    return Refuse(412, "precondition_failed");
  }
  return NoContent().Set("ETag", tag);
}

Response Route(Context& cx, const Request& request) {
  Response response;
  if (request.method == "OPTIONS") {
    response = Preflight();
  } else {
    struct Entry {
      const char* method;
      const char* path;
      Response (*handle)(Context&, const Request&);
    };
    static constexpr Entry kRoutes[] = {
        {"POST", "/v1/signin/codes", SendCode}, {"POST", "/v1/signin/tokens", SignIn},
        {"DELETE", "/v1/account", DeleteAccount}, {"GET", "/v1/log", ReadLog},
        {"PUT", "/v1/log", WriteLog},
    };
    const Entry* found = nullptr;
    bool path_known = false;
    for (const auto& e : kRoutes) {
      if (request.path != e.path) continue;
      path_known = true;
      if (request.method == e.method) found = &e;
    }
    if (!found) {
      response = path_known ? Refuse(405, "method_not_allowed") : Refuse(404, "not_found");
    } else {
      try {
        response = found->handle(cx, request);
      } catch (const StoreError& e) {
        // Never 401: that would sign the device out over our own failure.
        std::fprintf(stderr, "%s\n", e.what());
        response = Refuse(503, "unavailable").Set("Retry-After", "5");
      }
    }
  }
  response.Set("Cache-Control", "no-store");
  AllowOrigin(cx.config, request, response);
  return response;
}

std::size_t BodyLimit(const Config& config, const Request& head) {
  return IsLogWrite(head) ? config.quota : kSmallBody;
}

Response TooLarge(const Config& config, const Request& head) {
  Response r = IsLogWrite(head) ? Refuse(413, "quota_exceeded") : Refuse(413, "too_large");
  r.Set("Cache-Control", "no-store");
  AllowOrigin(config, head, r);
  return r;
}

}  // namespace tovanel::sync
