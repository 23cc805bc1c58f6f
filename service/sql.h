#ifndef TOVANEL_SERVICE_SQL_H_
#define TOVANEL_SERVICE_SQL_H_

#include <type_traits>

namespace tovanel::sync {

// What the two SQL back ends share: the tables, in types both SQLite and
// PostgreSQL read alike, and the transaction wrapper.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,       -- trimmed, lower case
  closed BOOLEAN NOT NULL DEFAULT FALSE,
  created_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,          -- SHA-256 of the bearer token
  account_id TEXT NOT NULL,
  device TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens (account_id);
CREATE TABLE IF NOT EXISTS logs (
  account_id TEXT PRIMARY KEY,
  tag TEXT NOT NULL,                -- quoted, never reused
  body BYTEA NOT NULL,              -- the bytes as written
  updated_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS signin_codes (
  email TEXT PRIMARY KEY,
  code_digest TEXT NOT NULL,        -- empty once used or burnt
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL,
  window_start BIGINT NOT NULL,
  sends INTEGER NOT NULL
);
)sql";

// Runs `body` between `begin` and COMMIT on `conn` (which offers Exec and
// Rollback), rolling back when it throws. Answers what `body` answers.
template <class Conn, class F>
auto InTransaction(Conn& conn, const char* begin, F&& body) {
  conn.Exec(begin);
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      conn.Exec("COMMIT");
    } else {
      auto result = body();
      conn.Exec("COMMIT");
      return result;
    }
  } catch (...) {
    conn.Rollback();
    throw;
  }
}

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_SQL_H_
