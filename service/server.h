#ifndef TOVANEL_SERVICE_SERVER_H_
#define TOVANEL_SERVICE_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http.h"

namespace tovanel::sync {

// What the HTTP server needs from the service: how large a body a request
// may carry (decided from its method, path and headers, before any of the
// body is read), the answer when a body is larger, and the answer to a
// whole request. Handle is called on the server's threads, several at once.
struct Handlers {
  std::function<std::size_t(const Request& head)> body_limit;
  std::function<Response(const Request& head)> too_large;
  std::function<Response(const Request& request)> handle;
};

// An HTTP/1.1 server on Boost.Beast: keep-alive connections, a 60-second
// budget for each request to arrive, and one line on standard error for
// each answer (method, path without query, status, milliseconds; never a
// header or a body, so no code or token reaches the log).
class Server {
 public:
  // Listens on `host`:`port` (port 0 picks a free one) with `threads`
  // threads serving connections.
  Server(Handlers handlers, const std::string& host, std::uint16_t port, int threads, bool log);
  ~Server();

  // The port listened on.
  std::uint16_t port() const;
  // Serves until SIGINT or SIGTERM; then takes no new connection, lets
  // the requests being answered finish (30 seconds at most) and returns.
  void Run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_SERVER_H_
