// Row mappers that read columns by name. Each finds its columns among the
// statement's result columns once, when a query starts (before the first
// step, so even a query without rows checks them); the rows are then read by
// the positions found. A column added to or moved in a SELECT changes no
// read, and a name the statement lacks fails at once with Error::Kind::NoColumn
// ("No column \"nice_name\" in query: SELECT ...") instead of a wrong read.
//
//   sqlite::record<Carrier>()      every field of a record (VT_RECORD) from the
//                                  column of the same name
//   ... .renamed("status", "solve_status")
//                                  reads a value from a column of another name
//                                  (or rename in SQL: `time_interval AS ...`)
//   sqlite::column<T>("name")      one value
//   sqlite::columns<A, B>("a", "b")
//                                  named values, as std::tuple<A, B>
//   ... .then(f)                   passes the values (or the record) to f, which
//                                  answers the row's value: a U or Result<U, E>
//
//   auto carriers = TRY(stmt.query_all(sqlite::record<Carrier>()));
//   auto count = TRY(stmt.query_one(sqlite::column<std::int64_t>("count")));
//   auto infos = TRY(stmt.query_all(sqlite::columns<std::int64_t, std::string>("network_id", "component_type")
//                                       .then([](std::int64_t id, std::string type) { return Info{id, type}; })));
//
// They work with Statement::query_all / query_optional / query_one and the
// staged_query_* helpers. Code that steps a statement itself binds once:
//   auto read = TRY(sqlite::columns<std::string, bool>("name", "is_input").bind(stmt));
//   while (TRY(stmt.step())) { auto [name, is_input] = TRY(read(stmt.row())); ... }
// Column kinds are Row::get's (sqlite.h).
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "db_utils/sqlite.h"
#include "foundation/json/record.h"

namespace vt::sqlite {

namespace detail {

// The per-row function of a mapper whose columns were found: reads the values
// at `positions` and hands them to `finish`, whose answer becomes a Result.
template <class Finish, class... T>
struct BoundColumns {
  std::array<int, sizeof...(T)> positions;
  Finish finish;

  auto operator()(const Row& row) const {
    return read(row, std::index_sequence_for<T...>{});
  }

 private:
  template <class Answer>
  struct answer_of {
    using type = Result<Answer, Error>;
  };
  template <class V, class E>
  struct answer_of<Result<V, E>> {
    using type = Result<V, E>;
  };

  template <std::size_t... I>
  auto read(const Row& row, std::index_sequence<I...>) const {
    using Out = typename answer_of<std::invoke_result_t<const Finish&, T...>>::type;
    using E = typename result_parts<Out>::error;
    // Read in order; the first failure is the row's.
    std::tuple<Result<T, Error>...> values{row.get<T>(positions[I])...};
    std::optional<Error> failure;
    ((!failure && !std::get<I>(values) ? (failure = std::get<I>(values).error(), 0) : 0), ...);
    if (failure) return Out(fail(E(std::move(*failure))));
    return Out(std::invoke(finish, std::move(*std::get<I>(values))...));
  }
};

struct AsTuple {
  template <class... V>
  auto operator()(V&&... values) const {
    if constexpr (sizeof...(V) == 1) {
      return (std::forward<V>(values), ...);
    } else {
      return std::tuple<std::decay_t<V>...>(std::forward<V>(values)...);
    }
  }
};

}  // namespace detail

// Named columns of the kinds T..., handed to `finish` for each row.
template <class Finish, class... T>
class ColumnReader {
 public:
  constexpr ColumnReader(std::array<std::string_view, sizeof...(T)> names, Finish finish,
                         std::string_view unknown = {})
      : names_(names), finish_(std::move(finish)), unknown_(unknown) {}

  // Finds the columns in `stmt`; the answer reads a row of it.
  Result<detail::BoundColumns<Finish, T...>, Error> bind(const Statement& stmt) const {
    if (!unknown_.empty()) return fail(Error{Error::Kind::NoColumn, 0, fmt::format("No value \"{}\" to rename", unknown_)});
    detail::BoundColumns<Finish, T...> bound{{}, finish_};
    TRY(find_columns(stmt, names_, bound.positions));
    return bound;
  }

  // Reads the value named `name` (a record's field) from the column named
  // `column`, where the table's name is not the record's.
  constexpr ColumnReader renamed(std::string_view name, std::string_view column) const {
    ColumnReader out = *this;
    auto it = std::find(out.names_.begin(), out.names_.end(), name);
    if (it == out.names_.end()) {
      out.unknown_ = name;
    } else {
      *it = column;
    }
    return out;
  }

  // The same columns, handed to `next` after this reader's own function.
  template <class Next>
  constexpr auto then(Next next) const {
    auto composed = [finish = finish_, next = std::move(next)](T... values) {
      return std::invoke(next, std::invoke(finish, std::move(values)...));
    };
    return ColumnReader<decltype(composed), T...>(names_, std::move(composed), unknown_);
  }

  template <class Next>
  constexpr auto then(Next next) const
    requires std::is_same_v<Finish, detail::AsTuple>
  {
    return ColumnReader<Next, T...>(names_, std::move(next), unknown_);
  }

 private:
  std::array<std::string_view, sizeof...(T)> names_;
  Finish finish_;
  std::string_view unknown_;  // a name renamed() did not find
};

template <class... T, class... Names>
constexpr auto columns(Names... names) {
  static_assert(sizeof...(T) == sizeof...(Names), "one name per column kind");
  return ColumnReader<detail::AsTuple, T...>({std::string_view(names)...}, detail::AsTuple{});
}

template <class T>
constexpr auto column(std::string_view name) {
  return columns<T>(name);
}

namespace detail {

template <class Record, class Desc, std::size_t... I>
constexpr auto record_reader(const Desc& desc, std::index_sequence<I...>) {
  auto build = [](auto... values) {
    Record out{};
    constexpr auto d = json::description_of<Record>();
    ((out.*(std::get<I>(d.fields).member) = std::move(values)), ...);
    return out;
  };
  return ColumnReader<decltype(build),
                      std::remove_cvref_t<decltype(std::declval<Record&>().*(std::get<I>(desc.fields).member))>...>(
      {std::get<I>(desc.fields).key...}, build);
}

}  // namespace detail

// Every field of the record, each from the column named as the field.
template <class Record>
constexpr auto record() {
  constexpr auto desc = json::description_of<Record>();
  return detail::record_reader<Record>(desc, std::make_index_sequence<decltype(desc)::size>{});
}

}  // namespace vt::sqlite
