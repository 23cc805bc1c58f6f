#include "server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovanel::sync {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kRequestBudget = std::chrono::seconds(60);
// The largest body any route may take is decided per request; the parser
// is first opened this wide so that a header alone never fails.
constexpr std::uint64_t kWidestBody = std::uint64_t{1} << 40;
// After refusing a body too large, the rest of it is read and dropped for
// a little while, so that the client sees the answer rather than a reset.
constexpr std::size_t kDrainBytes = 64 << 20;
constexpr auto kDrainTime = std::chrono::seconds(5);
// On SIGTERM, how long requests being answered get to finish.
constexpr auto kStopBudget = std::chrono::seconds(30);

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

Request Head(const http::request<http::string_body>& message, const std::string& client) {
  Request r;
  r.method = std::string(message.method_string());
  std::string_view target = message.target();
  r.path = std::string(target.substr(0, target.find('?')));
  for (const auto& field : message) {
    r.headers.emplace_back(Lower(field.name_string()), std::string(field.value()));
  }
  r.client = client;
  return r;
}

class Session;

// The connections open now, so that a stop can let each finish the request
// it is answering and close it after.
struct Sessions {
  std::mutex mu;
  std::vector<std::weak_ptr<Session>> open;  // guarded by mu; expired entries linger
  std::atomic<int> count{0};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Handlers& handlers, bool log, Sessions& sessions)
      : stream_(std::move(socket)), handlers_(handlers), log_(log), sessions_(sessions) {
    beast::error_code ec;
    auto peer = stream_.socket().remote_endpoint(ec);
    client_ = ec ? "unknown" : peer.address().to_string();
    ++sessions_.count;
  }
  ~Session() { --sessions_.count; }

  void Start() { ReadHeader(); }
  net::any_io_executor Executor() { return stream_.get_executor(); }

  // Ends the connection once the request it is answering is answered; one
  // waiting for its next request closes now. Runs on the session's strand.
  void Finish() {
    stopping_ = true;
    if (waiting_) Close();
  }

 private:
  void ReadHeader() {
    if (stopping_) return Close();
    waiting_ = buffer_.size() == 0;
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(kWidestBody);
    stream_.expires_after(kRequestBudget);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    waiting_ = false;
    if (ec) return Close();
    started_ = Clock::now();
    head_ = Head(parser_->get(), client_);
    std::size_t limit = handlers_.body_limit(head_);
    auto length = parser_->content_length();
    if (length && *length > limit) return Refuse();
    parser_->body_limit(limit);
    if (Lower(parser_->get()[http::field::expect]) == "100-continue") {
      auto self = shared_from_this();
      net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                       [self](beast::error_code ec, std::size_t) {
                         if (ec) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) return Refuse();
    if (ec) return Close();
    auto message = parser_->release();
    head_.body = std::move(message.body());
    Respond(handlers_.handle(head_), message.keep_alive());
  }

  // Answers a body too large, then drops what the client still sends.
  void Refuse() {
    draining_ = true;
    Respond(handlers_.too_large(head_), false);
  }

  void Respond(Response answer, bool keep_alive) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), 11);
    for (auto& [name, value] : answer.headers) res->insert(name, value);
    res->body() = std::move(answer.body);
    res->keep_alive(keep_alive && !stopping_);
    res->prepare_payload();
    if (log_) {
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
      std::fprintf(stderr, "%s %s %d %.1fms\n", head_.method.c_str(), head_.path.c_str(),
                   answer.status, ms);
    }
    stream_.expires_after(kRequestBudget);
    auto self = shared_from_this();
    http::async_write(stream_, *res, [self, res](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      if (self->draining_) return self->Drain();
      if (!res->keep_alive()) return self->Close();
      self->ReadHeader();
    });
  }

  void Drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kDrainTime);
    drain_buffer_.resize(64 * 1024);
    DrainSome();
  }

  void DrainSome() {
    auto self = shared_from_this();
    stream_.async_read_some(net::buffer(drain_buffer_), [self](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kDrainBytes) return self->Close();
      self->DrainSome();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const Handlers& handlers_;
  const bool log_;
  Sessions& sessions_;
  std::string client_;
  Request head_;
  Clock::time_point started_ = Clock::now();
  bool draining_ = false;
  bool stopping_ = false;  // the server is stopping: no further request
  bool waiting_ = false;   // between requests, with nothing of the next read
  std::vector<char> drain_buffer_;
  std::size_t drained_ = 0;
};

}  // namespace

struct Server::Impl {
  Impl(Handlers h, int threads, bool log)
      : handlers(std::move(h)), io(threads), acceptor(net::make_strand(io)), threads(threads),
        log(log) {}

  void Accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        auto session = std::make_shared<Session>(std::move(socket), handlers, log, sessions);
        {
          std::lock_guard lock(sessions.mu);
          std::erase_if(sessions.open, [](const auto& s) { return s.expired(); });
          sessions.open.push_back(session);
        }
        session->Start();
      }
      if (acceptor.is_open()) Accept();
    });
  }

  // Stops taking connections and lets each open one finish the request it
  // is answering; the threads return once all are closed, or at the
  // deadline, whichever comes first. Runs on the acceptor's strand, as its
  // accepts do: a connection is either accepted before the acceptor closes,
  // and finished with the others, or never.
  void Stop() {
    net::dispatch(acceptor.get_executor(), [this] { StopOnStrand(); });
  }

  void StopOnStrand() {
    beast::error_code ignored;
    acceptor.close(ignored);
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(sessions.mu);
      for (auto& weak : sessions.open) {
        if (auto s = weak.lock()) open.push_back(std::move(s));
      }
    }
    for (auto& s : open) net::post(s->Executor(), [s] { s->Finish(); });
    open.clear();
    deadline = Clock::now() + kStopBudget;
    WaitForSessions();
  }

  void WaitForSessions() {
    if (sessions.count == 0 || Clock::now() >= deadline) return io.stop();
    poll.expires_after(std::chrono::milliseconds(20));
    poll.async_wait([this](beast::error_code) { WaitForSessions(); });
  }

  Handlers handlers;
  net::io_context io;
  tcp::acceptor acceptor;
  net::steady_timer poll{io};
  Clock::time_point deadline;
  Sessions sessions;
  int threads;
  bool log;
};

Server::Server(Handlers handlers, const std::string& host, std::uint16_t port, int threads,
               bool log)
    : impl_(std::make_unique<Impl>(std::move(handlers), std::max(1, threads), log)) {
  tcp::endpoint endpoint(net::ip::make_address(host), port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(endpoint);
  a.listen(net::socket_base::max_listen_connections);
}

Server::~Server() = default;

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::Run() {
  net::signal_set signals(impl_->io, SIGINT, SIGTERM);
  signals.async_wait([this](beast::error_code, int) { impl_->Stop(); });
  impl_->Accept();
  std::vector<std::thread> pool;
  for (int i = 1; i < impl_->threads; ++i) pool.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (auto& t : pool) t.join();
}

}  // namespace tovanel::sync
