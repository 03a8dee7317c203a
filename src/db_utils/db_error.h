// DbError: the error of every data-layer function, seven kinds with fixed
// display texts. Commands return its text as their error:
//
//   Result<NetworkInfo> get_network_info(GetNetworkInfoRequest request) {
//     auto db = TRY(open_network_database(request.db_path));  // DbError -> its text
//     ...
//   }
//
// A sqlite::Error converts to the Sql kind, so data-layer code TRYs the access
// layer's results directly.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "db_utils/sqlite.h"

namespace vt::db {

class DbError {
 public:
  struct ConnectionFailed {
    std::string message;
  };
  struct Validation {
    std::string message;
  };
  struct ComponentNotFound {
    std::int64_t component_id = 0;
  };
  struct AttributeNotFound {
    std::int64_t component_id = 0;
    std::string attribute_name;
  };
  struct InvalidDataType {
    std::string expected;
    std::string got;
  };
  struct TimeseriesSerialization {
    std::string message;
  };
  struct Sql {
    sqlite::Error error;
  };
  using Kind = std::variant<ConnectionFailed, Validation, ComponentNotFound, AttributeNotFound, InvalidDataType,
                            TimeseriesSerialization, Sql>;

  // An empty Validation error; Result<void, DbError> needs a default.
  DbError() : kind_(Validation{}) {}
  template <class K>
    requires(std::is_constructible_v<Kind, K &&> && !std::is_same_v<std::decay_t<K>, sqlite::Error>)
  DbError(K&& kind) : kind_(std::forward<K>(kind)) {}
  // Any failure of the access layer is the Sql kind, unchanged; except text
  // that is not UTF-8, which the layer refuses before the engine sees it: a
  // Validation error with the layer's text.
  DbError(sqlite::Error error)
      : kind_(error.kind == sqlite::Error::Kind::BadText ? Kind(Validation{std::move(error.message)})
                                                         : Kind(Sql{std::move(error)})) {}

  static DbError connection_failed(std::string message) { return ConnectionFailed{std::move(message)}; }
  static DbError validation(std::string message) { return Validation{std::move(message)}; }
  static DbError component_not_found(std::int64_t id) { return ComponentNotFound{id}; }
  static DbError attribute_not_found(std::int64_t id, std::string name) {
    return AttributeNotFound{id, std::move(name)};
  }
  static DbError invalid_data_type(std::string expected, std::string got) {
    return InvalidDataType{std::move(expected), std::move(got)};
  }
  static DbError timeseries_serialization(std::string message) {
    return TimeseriesSerialization{std::move(message)};
  }

  const Kind& kind() const { return kind_; }
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(kind_);
  }
  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&kind_);
  }

  // The engine's lock: another connection held the file past the busy wait.
  bool is_busy() const {
    const Sql* sql = get_if<Sql>();
    return sql != nullptr && sql->error.is_busy();
  }

  // The display text, as display_db_error gives it.
  explicit operator std::string() const;

 private:
  Kind kind_;
};

// "Database connection failed: {}", "Validation error: {}", "Component not
// found: {}", "Attribute not found: component {}, attribute '{}'", "Invalid
// data type: expected {}, got {}", "Timeseries serialization error: {}",
// "SQL error: {}"; nothing before or after.
std::string display_db_error(const DbError& error);

}  // namespace vt::db
