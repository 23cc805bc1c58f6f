// The SQLite back end: one file in WAL mode, so reads go on while one
// writer writes. Each service thread takes a connection of its own from a
// pool; writes take the database's write lock at BEGIN IMMEDIATE, which
// makes every read-then-write below atomic.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pool.h"
#include "sql.h"
#include "store.h"

namespace tovanel::sync {
namespace {

// One SQLite handle with the statements prepared on it. It is opened with SQLITE_OPEN_NOMUTEX, so
// SQLite does no locking of its own here and two threads must not use the same Connection at once.
class Connection {
 public:
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and the message lives in it,
      // so it is copied before the close. The destructor does not run when a constructor throws,
      // hence the close here.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open the database: " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    // WAL mode stays with the file, but synchronous belongs to the connection and must be set on
    // every open. FULL syncs the log at each commit, so a committed write survives a power cut.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  }
  ~Connection() {
    // The statements go first: sqlite3_close refuses to close a handle that still has unfinalized
    // ones.
    for (auto* s : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw StoreError("database: " + message);
    }
  }

  // A prepared statement, reset and unbound when the statement goes.
  class Statement {
   public:
    Statement(Connection& c, sqlite3_stmt* s) : c_(c), s_(s) {}
    ~Statement() {
      // A SELECT left on a row keeps its read transaction open until this reset. Clearing the
      // bindings also drops the pointer that BindBlob leaves in the cached statement.
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
    Statement& Bind(int i, std::string_view text) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before Step.
      Check(sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
      return *this;
    }
    Statement& BindBlob(int i, std::string_view bytes) {
      // SQLITE_STATIC makes no copy, which spares a second large buffer; the bytes must therefore
      // outlive this Statement.
      Check(sqlite3_bind_blob64(s_, i, bytes.data(), bytes.size(), SQLITE_STATIC));
      return *this;
    }
    Statement& Bind(int i, std::int64_t n) {
      Check(sqlite3_bind_int64(s_, i, n));
      return *this;
    }
    // Steps once: true while a row is there.
    bool Step() {
      int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      throw StoreError(std::string("database: ") + sqlite3_errmsg(c_.db_));
    }
    std::string Text(int col) {
      // Read by pointer and length, so zero bytes inside a log body survive. SQLite gives a null
      // pointer for NULL and for a zero-length blob, and both become an empty string.
      auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, col));
      return p ? std::string(p, sqlite3_column_bytes(s_, col)) : std::string();
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
    // Counts the rows of the last INSERT, UPDATE or DELETE finished on this connection, so read it
    // after Step and before another write runs.
    int Changes() { return sqlite3_changes(c_.db_); }

   private:
    void Check(int rc) {
      if (rc != SQLITE_OK) throw StoreError(std::string("database: ") + sqlite3_errmsg(c_.db_));
    }
    Connection& c_;
    sqlite3_stmt* s_;
  };

  // Statements are prepared once per connection, keyed by their text's
  // address (every caller passes a string literal).
  Statement Prepare(const char* sql) {
    // Compares pointers, not text, so a string built at run time could match a stale address. Two
    // live Statements from the same literal would share one sqlite3_stmt, and the end of one would
    // reset the other.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == sql) return Statement(*this, cache_[i]);
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("database: ") + sqlite3_errmsg(db_));
    }
    keys_.push_back(sql);
    cache_.push_back(s);
    return Statement(*this, s);
  }

  // The result is ignored because SQLite may already have rolled back by itself, for instance on a
  // full disk; the error that led here is the one InTransaction rethrows.
  void Rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  // Runs `body` holding the write lock from its start.
  template <class F>
  auto Write(F&& body) {
    // Waiting for the lock happens at BEGIN. A plain BEGIN that read first could fail at its first
    // write if another connection had committed in between.
    return InTransaction(*this, "BEGIN IMMEDIATE", std::forward<F>(body));
  }

 private:
  sqlite3* db_ = nullptr;
  // keys_[i] is the text whose statement is cache_[i]; the two grow together.
  std::vector<const char*> keys_;
  std::vector<sqlite3_stmt*> cache_;
};

// In each method the Statement is declared after the connection it came from, so it is destroyed
// first and reset while that connection is still held. Keep that order.
class SqliteStore : public Store {
 public:
  // hardware_concurrency may answer 0, which gives 4 connections; 8 cores give 32. The lambda
  // holds its own copy of the path for connections opened later.
  explicit SqliteStore(std::string path)
      : pool_(std::max(4u, std::thread::hardware_concurrency() * 4),
              [path] { return std::make_unique<Connection>(path); }) {
    auto c = pool_.Take();
    c->Exec(kSchema);
  }

  void UpdateCode(std::string_view email, const CodeChange& change) override {
    auto c = pool_.Take();
    // `change` runs with the write lock held, so it must not write to the store itself: that would
    // wait on this very transaction. If it throws, nothing is stored.
    c->Write([&] {
      std::optional<CodeRecord> now;
      {
        auto s = c->Prepare(
            "SELECT code_digest, expires_at, attempts, window_start, sends FROM signin_codes "
            "WHERE email = ?1");
        s.Bind(1, email);
        if (s.Step()) now = CodeRecord{s.Text(0), s.Int(1), static_cast<int>(s.Int(2)), s.Int(3),
                                       static_cast<int>(s.Int(4))};
      }
      std::optional<CodeRecord> next = change(std::move(now));
      if (!next) {
        auto s = c->Prepare("DELETE FROM signin_codes WHERE email = ?1");
        s.Bind(1, email).Step();
        // Leaves only the lambda; InTransaction still commits the deletion.
        return;
      }
      auto s = c->Prepare(
          "INSERT INTO signin_codes (email, code_digest, expires_at, attempts, window_start, sends) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (email) DO UPDATE SET "
          "code_digest = ?2, expires_at = ?3, attempts = ?4, window_start = ?5, sends = ?6");
      s.Bind(1, email).Bind(2, next->code_digest).Bind(3, next->expires_at)
          .Bind(4, std::int64_t{next->attempts}).Bind(5, next->window_start)
          .Bind(6, std::int64_t{next->sends}).Step();
    });
  }

  int DeleteStaleCodes(std::int64_t now, std::int64_t window_start) override {
    auto c = pool_.Take();
    // Both conditions must hold: with now 700 and window_start 50, a code that expired at 600
    // stays if its window began at 100, since its sends still count.
    auto s = c->Prepare("DELETE FROM signin_codes WHERE expires_at <= ?1 AND window_start <= ?2");
    s.Bind(1, now).Bind(2, window_start).Step();
    return static_cast<int>(s.Changes());
  }

  Account AccountFor(std::string_view email, std::string_view new_id, std::int64_t now) override {
    auto c = pool_.Take();
    return c->Write([&] {
      {
        // An existing address keeps its row and new_id is dropped, so the SELECT below gives the
        // id that really holds. Only a clash on email is passed over; a duplicate id still throws.
        auto s = c->Prepare(
            "INSERT INTO accounts (id, email, created_at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (email) DO NOTHING");
        s.Bind(1, new_id).Bind(2, email).Bind(3, now).Step();
      }
      auto s = c->Prepare("SELECT id, closed FROM accounts WHERE email = ?1");
      s.Bind(1, email);
      if (!s.Step()) throw StoreError("database: an account vanished while it was made");
      return Account{s.Text(0), s.Int(1) != 0};
    });
  }

  void AddToken(std::string_view account_id, std::string_view token_digest,
                std::string_view device, std::int64_t now) override {
    auto c = pool_.Take();
    auto s = c->Prepare(
        "INSERT INTO tokens (digest, account_id, device, created_at) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, token_digest).Bind(2, account_id).Bind(3, device).Bind(4, now).Step();
  }

  std::optional<Account> AccountByToken(std::string_view token_digest) override {
    auto c = pool_.Take();
    // The join finds nothing for an unknown digest and also for a token whose account row is gone.
    // A closed account is still returned, so callers must look at `closed`.
    auto s = c->Prepare(
        "SELECT accounts.id, accounts.closed FROM tokens JOIN accounts "
        "ON accounts.id = tokens.account_id WHERE tokens.digest = ?1");
    s.Bind(1, token_digest);
    if (!s.Step()) return std::nullopt;
    return Account{s.Text(0), s.Int(1) != 0};
  }

  void DeleteAccount(std::string_view account_id) override {
    auto c = pool_.Take();
    c->Write([&] {
      for (const char* sql : {"DELETE FROM tokens WHERE account_id = ?1",
                              "DELETE FROM logs WHERE account_id = ?1",
                              "DELETE FROM accounts WHERE id = ?1"}) {
        c->Prepare(sql).Bind(1, account_id).Step();
      }
    });
  }

  bool SetClosed(std::string_view email, bool closed) override {
    auto c = pool_.Take();
    auto s = c->Prepare("UPDATE accounts SET closed = ?2 WHERE email = ?1");
    s.Bind(1, email).Bind(2, std::int64_t{closed}).Step();
    // SQLite counts matched rows, not altered ones, so closing an already closed account answers
    // true.
    return s.Changes() > 0;
  }

  LogRead ReadLog(std::string_view account_id, std::string_view held_tag) override {
    auto c = pool_.Take();
    // One read transaction, so the tag and the body belong together.
    auto s = c->Prepare(
        "SELECT tag, CASE WHEN tag = ?2 THEN NULL ELSE body END FROM logs WHERE account_id = ?1");
    s.Bind(1, account_id).Bind(2, held_tag);
    if (!s.Step()) return {};
    LogRead read;
    read.tag = s.Text(0);
    // If the stored tag is "t2", holding "t2" gives kUnchanged with an empty body, while holding
    // "t1" gives kBody with the bytes.
    if (!held_tag.empty() && read.tag == held_tag) {
      read.kind = LogRead::Kind::kUnchanged;
    } else {
      read.kind = LogRead::Kind::kBody;
      read.body = s.Text(1);
    }
    return read;
  }

  bool WriteLog(std::string_view account_id, const WriteCondition& condition,
                std::string_view body, std::string_view new_tag, std::int64_t now) override {
    auto c = pool_.Take();
    using Kind = WriteCondition::Kind;
    // The condition sits inside the one statement, so no other writer can slip between check and
    // write. account_id is the primary key, so 0 or 1 rows change; false does not tell a missing
    // log from a different tag.
    const char* sql =
        condition.kind == Kind::kNoCopy
            ? "INSERT INTO logs (account_id, tag, body, updated_at) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT (account_id) DO NOTHING"
        : condition.kind == Kind::kAnyCopy
            ? "UPDATE logs SET tag = ?2, body = ?3, updated_at = ?4 WHERE account_id = ?1"
            : "UPDATE logs SET tag = ?2, body = ?3, updated_at = ?4 "
              "WHERE account_id = ?1 AND tag = ?5";
    auto s = c->Prepare(sql);
    s.Bind(1, account_id).Bind(2, new_tag).BindBlob(3, body).Bind(4, now);
    // Only the kTag statement has a ?5; binding it on the others would be out of range and throw.
    if (condition.kind == Kind::kTag) s.Bind(5, condition.tag);
    s.Step();
    return s.Changes() == 1;
  }

 private:
  Pool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace tovanel::sync
