// The PostgreSQL back end, for a deployment of several service processes
// that share one database. Statements carry their values as parameters,
// never in their text. The compare-and-swap of the log is one UPDATE whose
// WHERE names the tag read, so two writers naming the same tag cannot both
// win, whichever process they reach.
#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <utility>
#include <string>

#include "pool.h"
#include "sql.h"
#include "store.h"

namespace tovanel::sync {
namespace {


// One statement's answer, cleared when it goes.
class Result {
 public:
  // Takes ownership of `r`, which the destructor frees, so a PGresult must be handed to one Result
  // only.
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  // Leaves null behind, and PQclear does nothing with null, so the answer is freed once. Declaring
  // the move also rules out copies, which would free it twice.
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const {
    // The length comes from libpq, so bytes after a zero byte are kept. An SQL NULL reads as an
    // empty string here.
    return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  // libpq gives the row count as text, and an empty text for statements that have none, which atoi
  // turns into 0.
  int Affected() const { return std::atoi(PQcmdTuples(r_)); }

 private:
  PGresult* r_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(c_);
      // libpq returns an object even for a failed attempt, and a constructor that throws runs no
      // destructor, so it is freed here, once its message is copied.
      PQfinish(c_);
      throw StoreError("cannot reach PostgreSQL: " + message);
    }
  }
  ~Connection() { PQfinish(c_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Tells what libpq has noticed so far: a lost connection shows only after a statement has failed
  // on it.
  bool Broken() const { return PQstatus(c_) != CONNECTION_OK; }

  // Runs `sql` with its parameters: texts, and bytes where `binary` says
  // so. Every answer column comes back as text but BYTEA ones, which come
  // back as raw bytes when `binary_result` is set.
  Result Run(const char* sql, std::initializer_list<std::string_view> params,
             std::initializer_list<bool> binary = {}, bool binary_result = false) {
    // There is room for eight parameters and no check for more; the longest list in use has six.
    std::array<const char*, 8> values{};
    std::array<int, 8> lengths{};
    std::array<int, 8> formats{};
    int n = 0;
    for (std::string_view p : params) {
      // A null pointer would reach the server as SQL NULL, so an empty view without data is sent
      // as an empty value instead.
      values[n] = p.data() ? p.data() : "";
      lengths[n] = static_cast<int>(p.size());
      ++n;
    }
    int i = 0;
    // Positions that `binary` does not list stay 0, which means text.
    for (bool b : binary) formats[i++] = b ? 1 : 0;
    // Text parameters must end in NUL for libpq: copy them.
    std::array<std::string, 8> texts;
    for (int k = 0; k < n; ++k) {
      if (formats[k] == 0) {
        texts[k].assign(values[k], lengths[k]);
        values[k] = texts[k].c_str();
      }
    }
    // With no parameter types given, the server infers them from the statement, so numbers can
    // travel as decimal text. The result format holds for all columns at once.
    return Checked(PQexecParams(c_, sql, n, nullptr, values.data(), lengths.data(),
                                formats.data(), binary_result ? 1 : 0));
  }

  // Runs statements without parameters (several may be given at once).
  void Exec(const char* sql) { Checked(PQexec(c_, sql)); }

  // The answer `r`, or a StoreError with the server's primary message
  // (which, unlike its detail, never quotes a stored value).
  Result Checked(PGresult* r) {
    // A null `r` counts as a fatal error here; it has no primary message, so the connection's own
    // is used.
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
      std::string message = primary ? primary : PQerrorMessage(c_);
      PQclear(r);
      throw StoreError("PostgreSQL: " + message);
    }
    return Result(r);
  }

  void Rollback() {
    // The answer is dropped unchecked, so a failed rollback throws nothing over the error that led
    // to it. On a lost connection the server rolls back by itself.
    if (!Broken()) PQclear(PQexec(c_, "ROLLBACK"));
  }

  template <class F>
  auto Transaction(F&& body) {
    return InTransaction(*this, "BEGIN", std::forward<F>(body));
  }

 private:
  PGconn* c_;
};

class PostgresStore : public Store {
  // Runs `work` on a pooled connection; a connection that broke is dropped
  // from the pool, so the next request makes a fresh one.
  template <class F>
  auto With(F&& work) {
    auto lease = pool_.Take();
    try {
      return work(*lease);
    } catch (const StoreError&) {
      if (lease->Broken()) lease.Discard();
      throw;
    }
  }

 public:
  // Runs the schema at once, so a database that is out of reach fails here and not at the first
  // request. A count below one becomes one.
  PostgresStore(std::string conninfo, int connections)
      : pool_(static_cast<std::size_t>(std::max(1, connections)),
              [conninfo] { return std::make_unique<Connection>(conninfo); }) {
    With([](Connection& c) {
      // Two processes starting at once must not both make the tables.
      c.Transaction([&] {
        // The lock lasts until the transaction ends, so a second process waits here until the
        // first has committed. The number matters only in being the same for every process.
        c.Exec("SELECT pg_advisory_xact_lock(7461)");
        c.Exec(kSchema);
      });
    });
  }

  // Reads, changes and writes one record in one transaction. FOR UPDATE makes another change to
  // the same row wait, so attempts counted by parallel sign-ins are not lost. `change` runs with
  // that lock held, so it should be quick.
  void UpdateCode(std::string_view email, const CodeChange& change) override {
    With([&](Connection& c) {
      c.Transaction([&] {
        std::optional<CodeRecord> now;
        Result r = c.Run(
            "SELECT code_digest, expires_at, attempts, window_start, sends FROM signin_codes "
            "WHERE email = $1 FOR UPDATE",
            {email});
        if (r.Rows() == 1) {
          now = CodeRecord{r.Text(0, 0), std::stoll(r.Text(0, 1)), std::stoi(r.Text(0, 2)),
                           std::stoll(r.Text(0, 3)), std::stoi(r.Text(0, 4))};
        }
        std::optional<CodeRecord> next = change(std::move(now));
        // A sign-in for an address never mailed comes here too: it returns the nothing it was
        // given, and the DELETE matches no row.
        if (!next) {
          c.Run("DELETE FROM signin_codes WHERE email = $1", {email});
          return;
        }
        std::string expires = std::to_string(next->expires_at);
        std::string attempts = std::to_string(next->attempts);
        std::string start = std::to_string(next->window_start);
        std::string sends = std::to_string(next->sends);
        c.Run(
            "INSERT INTO signin_codes (email, code_digest, expires_at, attempts, window_start, "
            "sends) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (email) DO UPDATE SET "
            "code_digest = $2, expires_at = $3, attempts = $4, window_start = $5, sends = $6",
            {email, next->code_digest, expires, attempts, start, sends});
      });
    });
  }

  int DeleteStaleCodes(std::int64_t now, std::int64_t window_start) override {
    return With([&](Connection& c) {
      // Both tests are needed, since an expired code's record still counts sends. With now 1000000
      // and a window of 600000 the bound is 400000: a record expired at 900000 but started at
      // 500000 stays, or its address could ask afresh too early.
      return c.Run("DELETE FROM signin_codes WHERE expires_at <= $1 AND window_start <= $2",
                   {std::to_string(now), std::to_string(window_start)})
          .Affected();
    });
  }

  Account AccountFor(std::string_view email, std::string_view new_id, std::int64_t now) override {
    return With([&](Connection& c) {
      std::string at = std::to_string(now);
      // An address that has an account keeps it, and `new_id` goes unused; the SELECT then finds
      // the id that holds, whoever inserted it.
      c.Run(
          "INSERT INTO accounts (id, email, created_at) VALUES ($1, $2, $3) "
          "ON CONFLICT (email) DO NOTHING",
          {new_id, email, at});
      Result r = c.Run("SELECT id, closed FROM accounts WHERE email = $1", {email});
      // The two statements are separate transactions, so a deletion can fall between them.
      if (r.Rows() != 1) throw StoreError("PostgreSQL: an account vanished while it was made");
      // PostgreSQL writes a true boolean as "t" in text form.
      return Account{r.Text(0, 0), r.Text(0, 1) == "t"};
    });
  }

  void AddToken(std::string_view account_id, std::string_view token_digest,
                std::string_view device, std::int64_t now) override {
    With([&](Connection& c) {
      std::string at = std::to_string(now);
      c.Run("INSERT INTO tokens (digest, account_id, device, created_at) VALUES ($1, $2, $3, $4)",
            {token_digest, account_id, device, at});
    });
  }

  // A closed account is returned as well, with its flag: the log routes refuse it, while deletion
  // still goes ahead.
  std::optional<Account> AccountByToken(std::string_view token_digest) override {
    return With([&](Connection& c) -> std::optional<Account> {
      Result r = c.Run(
          "SELECT accounts.id, accounts.closed FROM tokens JOIN accounts "
          "ON accounts.id = tokens.account_id WHERE tokens.digest = $1",
          {token_digest});
      if (r.Rows() != 1) return std::nullopt;
      return Account{r.Text(0, 0), r.Text(0, 1) == "t"};
    });
  }

  void DeleteAccount(std::string_view account_id) override {
    With([&](Connection& c) {
      c.Transaction([&] {
        c.Run("DELETE FROM tokens WHERE account_id = $1", {account_id});
        c.Run("DELETE FROM logs WHERE account_id = $1", {account_id});
        c.Run("DELETE FROM accounts WHERE id = $1", {account_id});
      });
    });
  }

  // The UPDATE counts a matched row even when the flag already had that value, so true means that
  // the account exists.
  bool SetClosed(std::string_view email, bool closed) override {
    return With([&](Connection& c) {
      return c.Run("UPDATE accounts SET closed = $2 WHERE email = $1",
                   {email, closed ? "true" : "false"})
                 .Affected() > 0;
    });
  }

  LogRead ReadLog(std::string_view account_id, std::string_view held_tag) override {
    return With([&](Connection& c) {
      // When the caller's tag is current, the CASE keeps the body from being sent at all.
      Result r = c.Run(
          "SELECT tag::bytea, CASE WHEN tag = $2 THEN NULL ELSE body END FROM logs "
          "WHERE account_id = $1",
          {account_id, held_tag}, {}, /*binary_result=*/true);
      LogRead read;
      if (r.Rows() != 1) return read;
      read.tag = r.Text(0, 0);
      // Repeats the test of the CASE, because a NULL body and an empty one both read as "" and
      // cannot be told apart.
      if (!held_tag.empty() && read.tag == held_tag) {
        read.kind = LogRead::Kind::kUnchanged;
      } else {
        read.kind = LogRead::Kind::kBody;
        read.body = r.Text(0, 1);
      }
      return read;
    });
  }

  bool WriteLog(std::string_view account_id, const WriteCondition& condition,
                std::string_view body, std::string_view new_tag, std::int64_t now) override {
    return With([&](Connection& c) {
      std::string at = std::to_string(now);
      using Kind = WriteCondition::Kind;
      // Flags go by position, so the body must stay $3 in all three statements. The fifth counts
      // only where a tag is compared.
      std::initializer_list<bool> binary = {false, false, true, false, false};
      if (condition.kind == Kind::kNoCopy) {
        return c.Run(
                    "INSERT INTO logs (account_id, tag, body, updated_at) VALUES ($1, $2, $3, $4) "
                    "ON CONFLICT (account_id) DO NOTHING",
                    {account_id, new_tag, body, at}, binary)
                   .Affected() == 1;
      }
      if (condition.kind == Kind::kAnyCopy) {
        return c.Run(
                    "UPDATE logs SET tag = $2, body = $3, updated_at = $4 WHERE account_id = $1",
                    {account_id, new_tag, body, at}, binary)
                   .Affected() == 1;
      }
      // Say two writers both name tag A. The second waits for the first's row lock, then tests the
      // WHERE again on the new row, finds another tag, changes no row and returns false.
      return c.Run(
                  "UPDATE logs SET tag = $2, body = $3, updated_at = $4 "
                  "WHERE account_id = $1 AND tag = $5",
                  {account_id, new_tag, body, at, condition.tag}, binary)
                 .Affected() == 1;
    });
  }

  Pool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStore>(conninfo, connections);
}

}  // namespace tovanel::sync
