#ifndef TOVANEL_SERVICE_POOL_H_
#define TOVANEL_SERVICE_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tovanel::sync {

// A bounded pool of database connections shared by the service's threads.
// `Take` hands out an idle connection, makes one while fewer than `limit`
// exist, and otherwise waits. A lease gives its connection back when it
// goes, unless `Discard` marked it broken.
template <class Conn>
class Pool {
 public:
  using Make = std::function<std::unique_ptr<Conn>()>;

  Pool(std::size_t limit, Make make) : limit_(limit), make_(std::move(make)) {}

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), conn_(std::move(other.conn_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_) pool_->Return(std::move(conn_));
    }
    Conn& operator*() const { return *conn_; }
    Conn* operator->() const { return conn_.get(); }
    void Discard() { conn_.reset(); }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
  };

  Lease Take() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !idle_.empty() || made_ < limit_; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
    ++made_;
    lock.unlock();
    try {
      return Lease(this, make_());
    } catch (...) {
      Return(nullptr);
      throw;
    }
  }

 private:
  // A null connection is a broken one: its place becomes free.
  void Return(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard lock(mu_);
      if (conn) {
        idle_.push_back(std::move(conn));
      } else {
        --made_;
      }
    }
    ready_.notify_one();
  }

  const std::size_t limit_;
  const Make make_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Conn>> idle_;  // guarded by mu_
  std::size_t made_ = 0;                     // guarded by mu_; idle and leased
};

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_POOL_H_
