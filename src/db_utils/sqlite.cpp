// The SQLite access layer: connections, statements, column reads and
// transactions over the C API (see sqlite.h).
#include "db_utils/sqlite.h"

#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db_utils/writer_turns.h"
#include "foundation/text/utf8.h"
#include "platform/path_text.h"

namespace vt::sqlite {

// ---- writer turns ----

namespace detail {

// Where a connection stands among its file's writers. Shared by the
// connection and its statements; used by one thread at a time, as they are.
struct WriterState {
  sqlite3* db = nullptr;                 // null once the connection is closed
  std::shared_ptr<WriterTurns> turns;    // null: the file has no queue
  bool holding = false;                  // this connection has the turn
  int pinned = 0;                        // open Transactions keeping the turn

  // Whether a statement of the connection has begun and not finished,
  // optionally only one that writes.
  bool statement_running(bool writes_only) const {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
      if (sqlite3_stmt_busy(s) && !(writes_only && sqlite3_stmt_readonly(s))) return true;
    return false;
  }

  // Before a write: waits for the turn. A connection that may hold a lock on
  // the file already (inside a transaction, or with a read under way) only
  // takes a free turn: waiting while holding it could keep the writer ahead
  // from finishing. Without the turn, the write meets the others in the
  // engine, as it would without the queue.
  void take_for_write() {
    if (turns == nullptr || holding || db == nullptr) return;
    if (sqlite3_get_autocommit(db) == 0 || statement_running(false)) {
      holding = turns->try_take();
    } else {
      holding = turns->take();
    }
  }

  // Gives the turn back once the connection's write is over: no transaction
  // open or kept, and no write statement under way.
  void give_back_when_done() {
    if (!holding || pinned > 0) return;
    if (db != nullptr && (sqlite3_get_autocommit(db) == 0 || statement_running(true))) return;
    holding = false;
    turns->give_back();
  }
};

}  // namespace detail

namespace {

Error engine_error_of(sqlite3* db, int code) {
  // The connection's message describes the latest failure; without a
  // connection only the code's generic text is known.
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Error{Error::Kind::Engine, code, text != nullptr ? text : sqlite3_errstr(code)};
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

Error column_type_error(const Statement& s, int index, int type) {
  return Error{Error::Kind::ColumnType, 0,
               fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(type), index,
                           s.column_name(index))};
}

// The file name handed to the engine. The engine reads a name beginning with
// "file:" as a URI (its build enables URIs everywhere) and ":memory:" as an
// in-memory database; "./" in front keeps both plain file names.
std::string plain_file_name(std::string_view path) {
  if (path.starts_with("file:") || path == ":memory:") return "./" + std::string(path);
  return std::string(path);
}

// Process-wide engine settings, applied once before the engine starts. The
// engine's memory statistics put a global mutex around every allocation;
// nothing here reads them.
void configure_engine_once() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused when the engine already runs: harmless
    return true;
  }();
  (void)configured;
}

}  // namespace

bool Error::is_busy() const {
  const int primary = code & 0xff;  // the extended codes keep the primary code in the low byte
  return kind == Kind::Engine && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

Result<void, Error> check_text(std::string_view text) {
  if (auto at = utf8::first_invalid(text)) {
    return fail(Error{Error::Kind::BadText, 0, fmt::format("Text is not valid UTF-8 (invalid byte at offset {})", *at)});
  }
  return {};
}

// ---- Connection ----

Result<Connection, Error> Connection::open(std::string_view path, OpenMode mode) {
  if (path.empty()) {
    // The engine would open a private temporary database for an empty name.
    return fail(Error{Error::Kind::Engine, SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN)});
  }
  // The engine would open the file named by the part before the NUL.
  if (auto checked = platform::check_path_text(path); !checked) {
    return fail(Error{Error::Kind::Engine, SQLITE_CANTOPEN, checked.error()});
  }
  configure_engine_once();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (mode == OpenMode::CreateFile) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  std::string name = plain_file_name(path);
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error = engine_error_of(db, rc);
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  Connection connection(db);
  connection.writer_ = std::make_shared<detail::WriterState>();
  connection.writer_->db = db;
  connection.writer_->turns = WriterTurns::of_file(name);
  // Foreign keys through the connection's configuration rather than a PRAGMA:
  // nothing runs on the file when it is opened.
  int enabled = 0;
  rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enabled);
  if (rc != SQLITE_OK) return fail(engine_error_of(db, rc));
  rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &enabled);
  if (rc != SQLITE_OK) return fail(engine_error_of(db, rc));
  rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc != SQLITE_OK) return fail(engine_error_of(db, rc));
  return connection;
}

void Connection::close() {
  if (writer_ != nullptr) {
    // Closing ends any transaction (the engine rolls it back).
    writer_->pinned = 0;
    writer_->db = nullptr;
    writer_->give_back_when_done();
    writer_.reset();
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    writer_ = std::move(other.writer_);
  }
  return *this;
}

Connection::~Connection() { close(); }

Result<Statement, Error> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(engine_error_of(db_, rc));
  }
  return Statement(stmt, writer_);
}

Result<void, Error> Connection::execute_script(std::string_view sql) {
  // Statement by statement through this layer, so that each write takes its turn.
  const char* at = sql.data();
  const char* const end = sql.data() + sql.size();
  while (at < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &stmt, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return fail(engine_error_of(db_, rc));
    }
    at = tail != nullptr ? tail : end;
    if (stmt == nullptr) continue;  // only blanks or a comment
    Statement statement(stmt, writer_);
    while (TRY(statement.step())) {
    }
  }
  return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- Statement ----

void Statement::finalize() {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  if (writer_ != nullptr) writer_->give_back_when_done();
  writer_.reset();
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    finalize();
    stmt_ = std::exchange(other.stmt_, nullptr);
    writer_ = std::move(other.writer_);
  }
  return *this;
}

Statement::~Statement() { finalize(); }

Result<std::string, Error> Connection::read_blob(const char* table, const char* column, std::int64_t rowid) {
  sqlite3_blob* blob = nullptr;
  const int opened = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob);
  if (opened != SQLITE_OK) {
    Error error = engine_error_of(db_, opened);
    sqlite3_blob_close(blob);
    return fail(std::move(error));
  }
  std::string bytes(static_cast<std::size_t>(sqlite3_blob_bytes(blob)), '\0');
  const int read = bytes.empty() ? SQLITE_OK : sqlite3_blob_read(blob, bytes.data(), static_cast<int>(bytes.size()), 0);
  Error error = read == SQLITE_OK ? Error{} : engine_error_of(db_, read);
  sqlite3_blob_close(blob);
  if (read != SQLITE_OK) return fail(std::move(error));
  return bytes;
}

Error Statement::engine_error(int code) const { return engine_error_of(sqlite3_db_handle(stmt_), code); }

Result<void, Error> Statement::bind(int position, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, position, value);
  if (rc != SQLITE_OK) return fail(engine_error(rc));
  return {};
}

Result<void, Error> Statement::bind(int position, double value) {
  int rc = sqlite3_bind_double(stmt_, position, value);
  if (rc != SQLITE_OK) return fail(engine_error(rc));
  return {};
}

Result<void, Error> Statement::bind(int position, std::string_view value) {
  TRY(check_text(value));
  int rc = sqlite3_bind_text64(stmt_, position, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return fail(engine_error(rc));
  return {};
}

Result<void, Error> Statement::bind(int position, std::span<const std::uint8_t> value) {
  // A zero-length blob is still a BLOB, never NULL: the data pointer must not be null.
  static const std::uint8_t empty = 0;
  const void* data = value.empty() ? &empty : value.data();
  int rc = sqlite3_bind_blob64(stmt_, position, data, value.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return fail(engine_error(rc));
  return {};
}

Result<void, Error> Statement::bind(int position, Null) {
  int rc = sqlite3_bind_null(stmt_, position);
  if (rc != SQLITE_OK) return fail(engine_error(rc));
  return {};
}

Result<bool, Error> Statement::step() {
  if (writer_ != nullptr && sqlite3_stmt_readonly(stmt_) == 0) writer_->take_for_write();
  int rc = sqlite3_step(stmt_);
  if (writer_ != nullptr && rc != SQLITE_ROW) writer_->give_back_when_done();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(engine_error(rc));
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  if (writer_ != nullptr) writer_->give_back_when_done();
}

Row Statement::row() const { return Row(*this); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? name : "";
}

std::string Statement::sql() const {
  const char* text = sqlite3_sql(stmt_);
  return text != nullptr ? text : "";
}

Result<void, Error> find_columns(const Statement& s, std::span<const std::string_view> names, std::span<int> positions) {
  const int count = s.column_count();
  for (std::size_t i = 0; i < names.size(); ++i) {
    positions[i] = -1;
    for (int c = 0; c < count; ++c) {
      const char* name = sqlite3_column_name(s.handle(), c);
      if (name == nullptr || names[i] != name) continue;
      if (positions[i] >= 0) {
        return fail(Error{Error::Kind::NoColumn, 0,
                          fmt::format("Column \"{}\" appears twice in query: {}", names[i], s.sql())});
      }
      positions[i] = c;
    }
    if (positions[i] < 0) {
      return fail(Error{Error::Kind::NoColumn, 0, fmt::format("No column \"{}\" in query: {}", names[i], s.sql())});
    }
  }
  return {};
}

// ---- column reads ----

namespace detail {

namespace {

// The storage class of a column, or a failure for NULL where a value is
// required and for any class other than the accepted ones.
Result<int, Error> checked_type(const Statement& s, int index, bool optional, bool& is_null, int accepted,
                                int also_accepted = -1) {
  if (index < 0 || index >= s.column_count()) {
    return fail(Error{Error::Kind::ColumnType, 0, fmt::format("Invalid column index: {}", index)});
  }
  int type = sqlite3_column_type(s.handle(), index);
  if (type == SQLITE_NULL && optional) {
    is_null = true;
    return type;
  }
  if (type != accepted && type != also_accepted) return fail(column_type_error(s, index, type));
  return type;
}

}  // namespace

Result<std::int64_t, Error> read_integer(const Statement& s, int index, bool optional, bool& is_null) {
  TRY(checked_type(s, index, optional, is_null, SQLITE_INTEGER));
  if (is_null) return std::int64_t{0};
  return static_cast<std::int64_t>(sqlite3_column_int64(s.handle(), index));
}

Result<double, Error> read_float(const Statement& s, int index, bool optional, bool& is_null) {
  TRY(checked_type(s, index, optional, is_null, SQLITE_FLOAT, SQLITE_INTEGER));
  if (is_null) return 0.0;
  return sqlite3_column_double(s.handle(), index);
}

Result<std::string, Error> read_text(const Statement& s, int index, bool optional, bool& is_null) {
  TRY(checked_type(s, index, optional, is_null, SQLITE_TEXT));
  if (is_null) return std::string();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), index));
  int size = sqlite3_column_bytes(s.handle(), index);
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

Result<Blob, Error> read_blob(const Statement& s, int index, bool optional, bool& is_null) {
  const BlobView bytes = TRY(read_blob_view(s, index, optional, is_null));
  return Blob(bytes.begin(), bytes.end());
}

Result<BlobView, Error> read_blob_view(const Statement& s, int index, bool optional, bool& is_null) {
  TRY(checked_type(s, index, optional, is_null, SQLITE_BLOB));
  if (is_null) return BlobView();
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.handle(), index));
  int size = sqlite3_column_bytes(s.handle(), index);
  if (data == nullptr || size <= 0) return BlobView();
  return BlobView(data, static_cast<std::size_t>(size));
}

Result<std::int32_t, Error> narrow_int32(const Statement&, int index, std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return fail(Error{Error::Kind::OutOfRange, 0, fmt::format("Integer {} out of range at index {}", value, index)});
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace detail

// ---- Transaction ----

Result<Transaction, Error> Transaction::begin(Connection& db) {
  detail::WriterState* writer = db.writer_.get();
  bool holds_turn = false;
  if (writer != nullptr) {
    writer->take_for_write();
    holds_turn = writer->holding;
    if (holds_turn) ++writer->pinned;
  }
  Transaction tx(db, holds_turn);  // gives the turn back should BEGIN fail
  TRY(db.execute_script("BEGIN IMMEDIATE"));
  return tx;
}

Result<std::optional<Transaction>, Error> Transaction::begin_unless_active(Connection& db) {
  if (db.in_transaction()) return std::optional<Transaction>();
  return std::optional<Transaction>(TRY(begin(db)));
}

Result<std::optional<Transaction>, Error> Transaction::begin_read_unless_active(Connection& db) {
  if (db.in_transaction()) return std::optional<Transaction>();
  TRY(db.execute_script("BEGIN DEFERRED"));
  return std::optional<Transaction>(Transaction(db, false));
}

void Transaction::end_turn() {
  detail::WriterState* writer = db_->writer_.get();
  if (writer == nullptr) return;
  if (std::exchange(holds_turn_, false)) --writer->pinned;
  writer->give_back_when_done();
}

Transaction::~Transaction() {
  if (db_ == nullptr) return;
  if (db_->in_transaction()) {
    // Best effort: a failed rollback leaves the engine to roll back when the
    // connection closes.
    sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  end_turn();
}

Result<void, Error> Transaction::commit() {
  if (db_ == nullptr) return fail(Error{Error::Kind::Engine, SQLITE_MISUSE, "Transaction already finished"});
  TRY(db_->execute_script("COMMIT"));
  end_turn();
  db_ = nullptr;
  return {};
}

}  // namespace vt::sqlite
