#ifndef TOVANEL_SERVICE_STORE_H_
#define TOVANEL_SERVICE_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovanel::sync {

// What the service keeps, behind one small interface with two back ends:
// SQLite (one file, the default) and PostgreSQL (shared by any number of
// service processes). Every operation is atomic on its own.
//
// Invariants the back ends keep:
// - An address has at most one account; addresses are stored trimmed and
//   lower case, so they compare without regard to case.
// - Tokens and codes are stored only as digests (see secrets.h).
// - An account has at most one log. The log's tag changes with every write
//   and a write replaces the body whole: a reader sees the old body with
//   the old tag or the new body with the new tag, never a mix.
// - Deleting an account deletes its log and every one of its tokens.

// Thrown when the database fails (unreachable, full, corrupt). The message
// is for the operator's log and never holds a secret or a stored value.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Account {
  std::string id;
  bool closed = false;
};

// The sign-in state of one address: its one live code (a digest, empty
// once used or burnt), and the window that counts the codes sent to it.
struct CodeRecord {
  std::string code_digest;
  std::int64_t expires_at = 0;  // ms since the epoch
  int attempts = 0;             // wrong tries at this code
  std::int64_t window_start = 0;
  int sends = 0;  // codes sent since window_start
};

// The condition a log write names: the tag of the copy it replaces, any
// existing copy (`If-Match: *`), or no copy at all (`If-None-Match: *`).
struct WriteCondition {
  enum class Kind { kTag, kAnyCopy, kNoCopy };
  Kind kind = Kind::kNoCopy;
  std::string tag;
};

// A read of the log: nothing stored, the copy the reader holds (by tag, no
// body read), or the body with its tag.
struct LogRead {
  enum class Kind { kMissing, kUnchanged, kBody };
  Kind kind = Kind::kMissing;
  std::string tag;
  std::string body;
};

class Store {
 public:
  virtual ~Store() = default;

  // Reads the code record of `email` (nothing when none), hands it to
  // `change` and stores what it answers (or deletes the record on nothing),
  // all in one transaction that no other change of the same address
  // interleaves with.
  using CodeChange = std::function<std::optional<CodeRecord>(std::optional<CodeRecord>)>;
  virtual void UpdateCode(std::string_view email, const CodeChange& change) = 0;

  // Deletes the code records that no answer depends on any more: their
  // code expired by `now` and their window of sends began at or before
  // `window_start`, so it has ended. Answers how many went.
  virtual int DeleteStaleCodes(std::int64_t now, std::int64_t window_start) = 0;

  // The account of `email`, made with id `new_id` when there is none.
  virtual Account AccountFor(std::string_view email, std::string_view new_id, std::int64_t now) = 0;
  virtual void AddToken(std::string_view account_id, std::string_view token_digest,
                        std::string_view device, std::int64_t now) = 0;
  // The account a token digest belongs to, or nothing.
  virtual std::optional<Account> AccountByToken(std::string_view token_digest) = 0;
  // Removes the account, its log and all its tokens.
  virtual void DeleteAccount(std::string_view account_id) = 0;
  // Closes or reopens the account of `email`; false when there is none.
  virtual bool SetClosed(std::string_view email, bool closed) = 0;

  // The log, or kUnchanged when its tag equals `held_tag` (non-empty).
  virtual LogRead ReadLog(std::string_view account_id, std::string_view held_tag) = 0;
  // Replaces the log with `body` under `new_tag` when `condition` holds,
  // in one compare-and-swap. Answers whether it was written.
  virtual bool WriteLog(std::string_view account_id, const WriteCondition& condition,
                        std::string_view body, std::string_view new_tag, std::int64_t now) = 0;
};

// An SQLite file, made when missing, in WAL mode.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
// A PostgreSQL database given by a libpq connection string, with at most
// `connections` connections open at once.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_STORE_H_
