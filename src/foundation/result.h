// Result<T, E>: a value or an error, the way every fallible operation in
// Voltaryne reports failure. Errors are values carrying the system's exact
// texts; nothing throws across a command boundary.
//
//   Result<int64_t> insert(...);          // error is a std::string
//   Result<Scenario, DbError> load(...);  // error is a DbError
//
// TRY(expr) evaluates a Result and either yields its value or returns its
// error from the enclosing function (converted to that function's error type).
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vt {

template <class E>
struct Failure {
  E error;
};

// fail("text") / fail(db_error): the error side of a Result.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return Failure<std::decay_t<E>>{std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* text) { return Failure<std::string>{text}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& value) : data_(std::in_place_index<0>, value) {}
  Result(T&& value) : data_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Result> &&
             !std::is_same_v<std::decay_t<U>, T>)
  Result(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class E2>
    requires std::is_constructible_v<E, E2 &&>
  Result(Failure<E2>&& f) : data_(std::in_place_index<1>, E(std::move(f.error))) {}
  template <class E2>
    requires std::is_constructible_v<E, const E2&>
  Result(const Failure<E2>& f) : data_(std::in_place_index<1>, E(f.error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { assert(!ok()); return std::get<1>(data_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

  // Turns the error into another type (DbError into its display text, say).
  template <class F>
  auto map_error(F&& f) && -> Result<T, std::decay_t<std::invoke_result_t<F, E&&>>> {
    if (ok()) return std::get<0>(std::move(data_));
    return fail(f(std::get<1>(std::move(data_))));
  }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class E2>
    requires std::is_constructible_v<E, E2 &&>
  Result(Failure<E2>&& f) : failed_(true), error_(std::move(f.error)) {}
  template <class E2>
    requires std::is_constructible_v<E, const E2&>
  Result(const Failure<E2>& f) : failed_(true), error_(f.error) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }

  const E& error() const& { assert(!ok()); return error_; }
  E&& error() && { assert(!ok()); return std::move(error_); }

  template <class F>
  auto map_error(F&& f) && -> Result<void, std::decay_t<std::invoke_result_t<F, E&&>>> {
    if (ok()) return {};
    return fail(f(std::move(error_)));
  }

 private:
  bool failed_ = false;
  E error_{};
};

}  // namespace vt

// Yields the value of a Result, or returns its error from the enclosing function.
#define TRY(...)                                              \
  ({                                                          \
    auto&& vt_try_result_ = (__VA_ARGS__);                    \
    if (!vt_try_result_.ok())                                 \
      return ::vt::fail(std::move(vt_try_result_).error());   \
    std::move(vt_try_result_).value();                        \
  })
