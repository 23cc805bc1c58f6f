#ifndef TOVANEL_SERVICE_HTTP_H_
#define TOVANEL_SERVICE_HTTP_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanel::sync {

// One HTTP request as the handlers see it. Header names are lower case;
// `path` is the request target without its query. `client` is the peer's
// address, the key of the per-client rate limits.
struct Request {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string client;

  // The value of the first header named `name` (lower case), or empty.
  std::string_view Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return {};
  }
  bool HasHeader(std::string_view name) const {
    for (const auto& header : headers) {
      if (header.first == name) return true;
    }
    return false;
  }
};

// One answer. The server adds Content-Length and the connection headers.
struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  Response& Set(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_HTTP_H_
