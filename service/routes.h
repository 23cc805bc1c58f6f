#ifndef TOVANEL_SERVICE_ROUTES_H_
#define TOVANEL_SERVICE_ROUTES_H_

#include <atomic>
#include <cstdint>
#include <functional>

#include "config.h"
#include "http.h"
#include "limiter.h"
#include "mailer.h"
#include "store.h"

namespace tovanel::sync {

// What every handler reads: the settings, the store, the mailer, the
// per-client limit on sign-in requests, the clock (ms since the epoch) and
// when this process last deleted the stale code records.
struct Context {
  const Config& config;
  Store& store;
  Mailer& mailer;
  Limiter& clients;
  std::function<std::int64_t()> now;
  std::atomic<std::int64_t> swept_at{0};
};

// The routes. Every refusal is JSON `{"error": "<code>"}`; every answer
// carries `Cache-Control: no-store` and, for an allowed origin, the CORS
// headers with `ETag` and `Retry-After` exposed.
//
//   POST   /v1/signin/codes   {"email"}                  mails a code
//   POST   /v1/signin/tokens  {"email","code","device"}  {"id","token"}
//   DELETE /v1/account        (bearer)                   erases the account
//   GET    /v1/log            (bearer)                   the log and its ETag
//   PUT    /v1/log            (bearer, If-Match or If-None-Match: *)
Response Route(Context& context, const Request& request);

// The largest body `head` may carry: the quota for a log write, 16 KiB for
// everything else.
std::size_t BodyLimit(const Config& config, const Request& head);
// The answer to a body over that limit: 413 `quota_exceeded` for a log
// write, 413 `too_large` otherwise.
Response TooLarge(const Config& config, const Request& head);

// The address that the per-client limits count a request under: the
// peer's, or, for a request from a trusted proxy, the client named in its
// X-Forwarded-For header.
std::string ClientOf(const Config& config, const Request& request);

// The handlers, each for one route; Route dispatches to them.
Response SendCode(Context& context, const Request& request);
Response SignIn(Context& context, const Request& request);
Response DeleteAccount(Context& context, const Request& request);
Response ReadLog(Context& context, const Request& request);
Response WriteLog(Context& context, const Request& request);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_ROUTES_H_
