// A small RAII layer over the SQLite C API: the one way Voltaryne's data layer
// talks to a network database file.
//
//   Connection   an open database; closed when it goes out of scope.
//   Statement    a prepared statement; finalized when it goes out of scope.
//   Row          the current row of a stepping statement, read column by column
//                with a fixed expected kind.
//   (column_reader.h: mappers that read a row by column name.)
//   Transaction  BEGIN IMMEDIATE ... COMMIT; rolled back unless committed
//                (or BEGIN DEFERRED around a run of reads).
//   Error        what went wrong: the engine's own message, or one of this
//                layer's (no row, a column of the wrong kind).
//
// Every fallible call returns Result<T, sqlite::Error>; DbError converts from
// sqlite::Error (as its Sql kind), so data-layer functions simply TRY:
//
//   Result<std::vector<Carrier>, DbError> load_network_carriers(sqlite::Connection& db,
//                                                               std::int64_t network_id) {
//     auto stmt = TRY(db.prepare("SELECT id, name, nice_name, co2_emissions FROM carriers "
//                                "WHERE network_id = ?1 ORDER BY name"));
//     TRY(stmt.bind_all(network_id));
//     return TRY(stmt.query_all(sqlite::record<Carrier>()));
//   }
//
// Mappers read by column name (column_reader.h): each finds its columns among
// the statement's result columns once, before the first step, so a column
// added to a SELECT shifts nothing and a misspelt one fails at once, naming
// itself and the query. A plain function of a Row (Result<T, E>(const Row&))
// is a mapper too, reading by position: keep it to the access layer's own use.
// A mapper may answer Result<T, DbError> (for checks of its own); the
// query helpers then answer DbError. To tell a missing row from a failure,
// use query_optional, or test error().is_no_rows() after query_one.
//
// Writing in a loop reuses one statement; `execute` resets, binds from ?1 and
// runs it to completion:
//
//   auto tx = TRY(sqlite::Transaction::begin(db));
//   auto insert = TRY(db.prepare("INSERT INTO t (a, b) VALUES (?1, ?2)"));
//   for (auto& [a, b] : pairs) TRY(insert.execute(a, b));
//   TRY(tx.commit());
//
// Column kinds (Row::get<T>): std::int64_t and std::int32_t take an INTEGER
// (a 32-bit read fails outside its range); double takes a REAL or an INTEGER
// (a number either way); bool takes an INTEGER (non-zero is true);
// std::string takes TEXT; sqlite::Blob takes a BLOB; sqlite::BlobView takes
// a BLOB without copying it (the bytes stay valid until the statement steps,
// resets or goes). Any other storage class, or NULL, fails the read. std::optional<T> of any of them also accepts NULL
// (as std::nullopt).
//
// Binding (bind / bind_all / execute): integers, bool (1 or 0), double,
// text (std::string, std::string_view, const char*), sqlite::Blob or
// std::span<const std::uint8_t>, sqlite::null / std::nullopt, and
// std::optional<T> of those (NULL when empty). Text and blobs are copied.
// Text must be well-formed UTF-8 (the engine's text encoding, which it does
// not check): other bytes fail the bind with Error::Kind::BadText, so no name
// or text value is ever stored in a form that cannot be read back unchanged.
//
// A Connection or Statement belongs to one thread at a time; connections are
// opened without the engine's own mutex. The first open turns off the
// engine's process-wide memory statistics (a global lock around every
// allocation); all SQLite use in the process goes through this layer.
//
// Writers of this process take turns per file (writer_turns.h): a
// Transaction waits for its turn before BEGIN IMMEDIATE, and a write
// statement outside a transaction before it runs; the turn passes on when
// the write is over. Reads never wait for a turn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt::sqlite {

// How long a statement waits for another connection's lock before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

using Blob = std::vector<std::uint8_t>;
// The bytes of a BLOB column of the current row, owned by the statement.
using BlobView = std::span<const std::uint8_t>;

struct Null {};
inline constexpr Null null{};

// A failure of the engine or of this layer. `message` is the engine's own text
// for engine failures.
struct Error {
  enum class Kind {
    Engine,      // the engine refused (code holds its extended result code)
    NoRows,      // a query that must yield a row yielded none
    ColumnType,  // a column held another storage class than the read expected
    OutOfRange,  // an integer did not fit the type it was read as
    BadText,     // text to bind that is not well-formed UTF-8 (never handed to the engine)
    NoColumn,    // a column read by name that the statement does not have (or has twice)
  };
  Kind kind = Kind::Engine;
  int code = 0;
  std::string message;

  bool is_no_rows() const { return kind == Kind::NoRows; }
  // The engine met a lock another connection held past the busy wait.
  bool is_busy() const;
  explicit operator std::string() const { return message; }
};

// An error's message alone, for map_error where the caller adds no context.
inline std::string error_message(const Error& e) { return e.message; }

// What a connection may do with the file it names.
enum class OpenMode {
  ExistingFile,  // read and write an existing database; a missing file is an error
  CreateFile,    // as above, creating an empty database file when none exists
};

// Fails with Error::Kind::BadText unless `text` is well-formed UTF-8: the
// check every bound text passes, for text that reaches the file in another
// form (inside a JSON value, say).
Result<void, Error> check_text(std::string_view text);

class Statement;
class Transaction;

namespace detail {
// A connection's place among the file's writers (defined in sqlite.cpp).
struct WriterState;
}  // namespace detail

class Connection {
 public:
  // Opens `path` as a plain file name: a name beginning with "file:" or the
  // name ":memory:" is the file of that name, never a URI or an in-memory
  // database; a name holding a NUL character is refused. Foreign keys are enforced, recursive triggers are off and a
  // statement waits up to 5000 ms for another connection's lock.
  static Result<Connection, Error> open(std::string_view path, OpenMode mode);

  Connection(Connection&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), writer_(std::move(other.writer_)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  Result<Statement, Error> prepare(std::string_view sql);

  // Runs a script of any number of statements, each taking effect as it runs;
  // the first failure stops it.
  Result<void, Error> execute_script(std::string_view sql);

  // Prepares one statement, binds `values` from ?1 and runs it to completion.
  template <class... V>
  Result<void, Error> execute(std::string_view sql, const V&... values);

  // The row id of the last successful INSERT on this connection.
  std::int64_t last_insert_rowid() const;
  // Rows changed by the last completed INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // Whether a transaction is open (the connection is not in autocommit mode).
  bool in_transaction() const;

  // The bytes of the BLOB in `column` of the row `rowid` of `table`, read
  // straight into a string of their size: the engine's own copy of the value
  // is skipped, which matters for values of hundreds of MiB. A value that is
  // not a BLOB (or TEXT) fails as the engine refuses it.
  Result<std::string, Error> read_blob(const char* table, const char* column, std::int64_t rowid);

  sqlite3* handle() const { return db_; }

 private:
  friend class Transaction;
  explicit Connection(sqlite3* db) : db_(db) {}
  void close();
  sqlite3* db_ = nullptr;
  std::shared_ptr<detail::WriterState> writer_;  // shared with its statements
};

class Row;

class Statement {
 public:
  Statement(Statement&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)), writer_(std::move(other.writer_)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds one parameter; positions count from 1.
  Result<void, Error> bind(int position, std::int64_t value);
  Result<void, Error> bind(int position, std::int32_t value) { return bind(position, std::int64_t{value}); }
  Result<void, Error> bind(int position, bool value) { return bind(position, std::int64_t{value ? 1 : 0}); }
  Result<void, Error> bind(int position, double value);
  Result<void, Error> bind(int position, std::string_view value);
  Result<void, Error> bind(int position, const std::string& value) { return bind(position, std::string_view(value)); }
  Result<void, Error> bind(int position, const char* value) { return bind(position, std::string_view(value)); }
  Result<void, Error> bind(int position, std::span<const std::uint8_t> value);
  Result<void, Error> bind(int position, const Blob& value) { return bind(position, std::span<const std::uint8_t>(value)); }
  Result<void, Error> bind(int position, Null);
  Result<void, Error> bind(int position, std::nullopt_t) { return bind(position, null); }
  template <class T>
  Result<void, Error> bind(int position, const std::optional<T>& value) {
    if (!value) return bind(position, null);
    return bind(position, *value);
  }

  // Binds values to ?1, ?2, ... in order.
  template <class... V>
  Result<void, Error> bind_all(const V&... values) {
    int position = 0;
    Result<void, Error> r;
    ((r = bind(++position, values), r.ok()) && ...);
    return r;
  }

  // Advances to the next row: true while a row is there, false when done.
  Result<bool, Error> step();
  // Rewinds so that the statement can run again; bindings are kept.
  void reset();

  // reset(), bind_all(values...), then steps until done (rows are discarded).
  template <class... V>
  Result<void, Error> execute(const V&... values) {
    reset();
    TRY(bind_all(values...));
    while (TRY(step())) {
    }
    return {};
  }

  // The current row (valid after step() answered true).
  Row row() const;

  // Runs the statement and maps every row; the first failure ends the whole
  // read and no partial list is returned. `map` is Result<T, E>(const Row&).
  template <class F>
  auto query_all(F&& map);
  // Maps the first row; std::nullopt when there is none.
  template <class F>
  auto query_optional(F&& map);
  // Maps the first row; Error::Kind::NoRows when there is none.
  template <class F>
  auto query_one(F&& map);

  int column_count() const;
  std::string column_name(int index) const;
  // The statement's SQL text, for messages.
  std::string sql() const;
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, std::shared_ptr<detail::WriterState> writer)
      : stmt_(stmt), writer_(std::move(writer)) {}
  Error engine_error(int code) const;
  void finalize();
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<detail::WriterState> writer_;
};

// Column reads of the current row; see the kinds in the header comment.
class Row {
 public:
  explicit Row(const Statement& stmt) : stmt_(&stmt) {}

  template <class T>
  Result<T, Error> get(int index) const;

 private:
  const Statement* stmt_;
};

// The position of each name among the statement's result columns (as the
// statement names them: a column's own name, or its AS name). A name the
// statement lacks, or has twice, fails with Error::Kind::NoColumn naming the
// column and the query. column_reader.h builds its mappers on this.
Result<void, Error> find_columns(const Statement& s, std::span<const std::string_view> names, std::span<int> positions);

// BEGIN IMMEDIATE on construction, once this process's other writers of the
// file are done; ROLLBACK on destruction unless commit() succeeded. Nested
// use on one connection is refused by the engine.
class Transaction {
 public:
  static Result<Transaction, Error> begin(Connection& db);
  // A transaction of its own when the connection has none open; otherwise
  // nothing, and the work joins the caller's transaction.
  static Result<std::optional<Transaction>, Error> begin_unless_active(Connection& db);
  // BEGIN DEFERRED for a run of reads, unless one is open: they see one state
  // of the file and hold its shared lock once, instead of taking it (and
  // checking the page cache) statement by statement. Meant to end by
  // destruction; nothing is written in it.
  static Result<std::optional<Transaction>, Error> begin_read_unless_active(Connection& db);

  Transaction(Transaction&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), holds_turn_(std::exchange(other.holds_turn_, false)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void, Error> commit();

 private:
  Transaction(Connection& db, bool holds_turn) : db_(&db), holds_turn_(holds_turn) {}
  void end_turn();
  Connection* db_ = nullptr;
  bool holds_turn_ = false;  // keeps the connection's writer turn until the transaction ends
};

// ---- implementation of the templates ----

namespace detail {

Result<std::int64_t, Error> read_integer(const Statement& s, int index, bool optional, bool& is_null);
Result<double, Error> read_float(const Statement& s, int index, bool optional, bool& is_null);
Result<std::string, Error> read_text(const Statement& s, int index, bool optional, bool& is_null);
Result<Blob, Error> read_blob(const Statement& s, int index, bool optional, bool& is_null);
Result<BlobView, Error> read_blob_view(const Statement& s, int index, bool optional, bool& is_null);
Result<std::int32_t, Error> narrow_int32(const Statement& s, int index, std::int64_t value);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
  using inner = T;
};

template <class T>
Result<T, Error> read_column(const Statement& s, int index, bool optional, bool& is_null) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return read_integer(s, index, optional, is_null);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    auto v = TRY(read_integer(s, index, optional, is_null));
    return narrow_int32(s, index, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    auto v = TRY(read_integer(s, index, optional, is_null));
    return v != 0;
  } else if constexpr (std::is_same_v<T, double>) {
    return read_float(s, index, optional, is_null);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_text(s, index, optional, is_null);
  } else if constexpr (std::is_same_v<T, Blob>) {
    return read_blob(s, index, optional, is_null);
  } else if constexpr (std::is_same_v<T, BlobView>) {
    return read_blob_view(s, index, optional, is_null);
  } else {
    static_assert(sizeof(T) == 0, "no column kind for this type");
  }
}

// A mapper that reads by column name: bind(statement) finds its columns and
// answers the per-row function (see column_reader.h).
template <class F>
concept BindsColumns = requires(const std::remove_cvref_t<F>& f, const Statement& s) {
  { f.bind(s) };
};

template <class F>
struct row_function {
  using type = std::remove_cvref_t<F>;
};
template <BindsColumns F>
struct row_function<F> {
  using type = typename std::remove_cvref_t<decltype(std::declval<const std::remove_cvref_t<F>&>().bind(
      std::declval<const Statement&>()))>::value_type;
};

template <class T>
struct result_parts;
template <class T, class E>
struct result_parts<Result<T, E>> {
  using value = T;
  using error = E;
};

}  // namespace detail

// What a mapper answers for one row: Result<T, E>.
template <class F>
using mapped_row_t = std::invoke_result_t<typename detail::row_function<F>::type&, const Row&>;

template <class T>
Result<T, Error> Row::get(int index) const {
  bool is_null = false;
  if constexpr (detail::is_optional<T>::value) {
    using Inner = typename detail::is_optional<T>::inner;
    auto v = TRY(detail::read_column<Inner>(*stmt_, index, true, is_null));
    if (is_null) return T{};
    return T{std::move(v)};
  } else {
    return detail::read_column<T>(*stmt_, index, false, is_null);
  }
}

template <class F>
auto Statement::query_all(F&& map) {
  using R = mapped_row_t<F>;
  using T = typename detail::result_parts<R>::value;
  using E = typename detail::result_parts<R>::error;
  using Out = Result<std::vector<T>, E>;
  if constexpr (detail::BindsColumns<F>) {
    auto bound = map.bind(*this);
    if (!bound) return Out(fail(E(std::move(bound).error())));
    return Out(query_all(*bound));
  } else {
    std::vector<T> rows;
    for (;;) {
      auto more = step();
      if (!more) return Out(fail(E(std::move(more).error())));
      if (!*more) break;
      auto mapped = map(row());
      if (!mapped) return Out(fail(std::move(mapped).error()));
      rows.push_back(std::move(*mapped));
    }
    return Out(std::move(rows));
  }
}

template <class F>
auto Statement::query_optional(F&& map) {
  using R = mapped_row_t<F>;
  using T = typename detail::result_parts<R>::value;
  using E = typename detail::result_parts<R>::error;
  using Out = Result<std::optional<T>, E>;
  if constexpr (detail::BindsColumns<F>) {
    auto bound = map.bind(*this);
    if (!bound) return Out(fail(E(std::move(bound).error())));
    return Out(query_optional(*bound));
  } else {
    auto more = step();
    if (!more) return Out(fail(E(std::move(more).error())));
    if (!*more) return Out(std::optional<T>{});
    auto mapped = map(row());
    if (!mapped) return Out(fail(std::move(mapped).error()));
    return Out(std::optional<T>(std::move(*mapped)));
  }
}

template <class F>
auto Statement::query_one(F&& map) {
  using R = mapped_row_t<F>;
  using T = typename detail::result_parts<R>::value;
  using E = typename detail::result_parts<R>::error;
  using Out = Result<T, E>;
  auto first = query_optional(std::forward<F>(map));
  if (!first) return Out(fail(std::move(first).error()));
  if (!first->has_value()) return Out(fail(E(Error{Error::Kind::NoRows, 0, "Query returned no rows"})));
  return Out(std::move(**first));
}

template <class... V>
Result<void, Error> Connection::execute(std::string_view sql, const V&... values) {
  auto stmt = TRY(prepare(sql));
  return stmt.execute(values...);
}

}  // namespace vt::sqlite
