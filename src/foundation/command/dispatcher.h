// The command table and the dispatcher that routes every command the page
// invokes to its body.
//
// A command is a plain function. Registering it names the argument key of
// each parameter, in parameter order:
//
//   table.task("get_component", {"dbPath", "componentId"}, &get_component);
//
// where `Result<Component> get_component(std::string db_path, std::int64_t id)`.
// Parameters of type AppHandle, and references to a managed service type,
// are supplied by the shell instead of being read (their key is listed for
// readability only). A body returns Result<T> (T written as JSON, void as
// null), or a plain value when it cannot fail.
//
// A record parameter registered with the key kRecordFields ("...") is spread
// over the argument object: each of its fields is a key of its own, the
// field's name in camelCase, read in field order. The record then is the one
// place that names the command's keys:
//
//   struct QueueSolveArguments { std::string db_path; std::int64_t network_id = 0; };
//   VT_RECORD(QueueSolveArguments, db_path, network_id)
//   Result<json::Json> queue_solve_network(const AppHandle& app, QueueSolveArguments a);
//   table.task("queue_solve_network", {"appHandle", kRecordFields}, &queue_solve_network);  // dbPath, networkId
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "foundation/app_handle.h"
#include "foundation/command/arguments.h"
#include "foundation/command/describe.h"

namespace vt {

enum class CommandMode { Synchronous, Task };

// The answer to one invocation: the result as JSON, or the error text as a JSON string.
struct Answer {
  bool ok = false;
  std::string json;
  static Answer success(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer failure(std::string_view text) { return {false, json::to_json(text)}; }
};

using Resolver = std::function<void(Answer)>;

// One call from the page. The resolver answers it, exactly once.
struct Invocation {
  std::string command;
  Payload payload;
  AppHandle app;
  Resolver resolve;
};

// Takes the arguments, runs the body and turns its outcome into an answer.
using CommandBody = std::function<Answer(const Invocation&)>;

// The key of a record parameter whose fields are the command's keys.
inline constexpr std::string_view kRecordFields = "...";

// A record field's key in the argument object: "db_path" -> "dbPath".
std::string argument_key_of_field(std::string_view field);

namespace detail {

template <class T>
struct callable_traits : callable_traits<decltype(&T::operator())> {};
template <class R, class... A>
struct callable_traits<R (*)(A...)> {
  using args = std::tuple<A...>;
  using result = R;
};
template <class C, class R, class... A>
struct callable_traits<R (C::*)(A...) const> {
  using args = std::tuple<A...>;
  using result = R;
};
template <class C, class R, class... A>
struct callable_traits<R (C::*)(A...)> {
  using args = std::tuple<A...>;
  using result = R;
};

template <class T>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};

// Where one parameter's value comes from: the payload, or the shell.
template <class P>
struct ArgSlot {
  using V = std::decay_t<P>;
  std::optional<V> value;
  bool take(const Invocation&, const Arguments& args, std::string_view key, std::string& error) {
    if constexpr (json::HasRecordDescription<V>) {
      if (key == kRecordFields) return take_fields(args, error);
    }
    auto r = args.take<V>(key);
    if (!r) {
      error = std::move(r).error();
      return false;
    }
    value.emplace(std::move(*r));
    return true;
  }
  V&& get() { return std::move(*value); }

 private:
  bool take_fields(const Arguments& args, std::string& error) {
    V record{};
    const bool ok = std::apply(
        [&](const auto&... field) {
          return ([&] {
            using M = std::remove_cvref_t<decltype(record.*(field.member))>;
            auto r = args.take<M>(argument_key_of_field(field.key));
            if (!r) {
              error = std::move(r).error();
              return false;
            }
            record.*(field.member) = std::move(*r);
            return true;
          }() && ...);
        },
        json::description_of<V>().fields);
    if (ok) value.emplace(std::move(record));
    return ok;
  }
};

template <class P>
  requires std::is_same_v<std::decay_t<P>, AppHandle>
struct ArgSlot<P> {
  const AppHandle* handle = nullptr;
  bool take(const Invocation& inv, const Arguments&, std::string_view, std::string&) {
    handle = &inv.app;
    return true;
  }
  const AppHandle& get() { return *handle; }
};

template <ManagedStateType T>
struct ArgSlot<T&> {
  T* state = nullptr;
  bool take(const Invocation& inv, const Arguments&, std::string_view, std::string&) {
    state = &inv.app.state<T>();
    return true;
  }
  T& get() { return *state; }
};

// True for a parameter the shell supplies (AppHandle, a managed service).
template <class P>
constexpr bool supplied_by_shell =
    std::is_same_v<std::decay_t<P>, AppHandle> ||
    (std::is_lvalue_reference_v<P> && ManagedStateType<std::remove_reference_t<P>>);

// The JSON type of what a body answers: the value of a Result, null for void.
template <class R>
struct answer_type {
  using type = R;
};
template <class T, class E>
struct answer_type<Result<T, E>> {
  using type = T;
};

template <class E>
std::string error_text(E&& e) {
  return std::string(std::forward<E>(e));
}

template <class R>
Answer to_answer(R&& r) {
  using D = std::decay_t<R>;
  if constexpr (is_result<D>::value) {
    if (!r.ok()) return Answer::failure(error_text(std::move(r).error()));
    if constexpr (std::is_void_v<typename D::value_type>)
      return Answer::success("null");
    else
      return Answer::success(json::to_json(*r));
  } else {
    return Answer::success(json::to_json(r));
  }
}

template <class Fn, class... P, std::size_t... I>
Answer call_bound(const Invocation& inv, const std::vector<std::string>& keys, Fn& fn, std::tuple<P...>*,
                  std::index_sequence<I...>) {
  Arguments args(inv.command, inv.payload);
  std::tuple<ArgSlot<P>...> slots;
  std::string error;
  // Taken in parameter order; the first failure ends the call.
  bool ok = (std::get<I>(slots).take(inv, args, keys[I], error) && ...);
  if (!ok) return Answer::failure(error);
  using R = std::invoke_result_t<Fn&, P...>;
  if constexpr (std::is_void_v<R>) {
    fn(std::get<I>(slots).get()...);
    return Answer::success("null");
  } else {
    return to_answer(fn(std::get<I>(slots).get()...));
  }
}

}  // namespace detail

// Makes a CommandBody from a plain function and its parameters' keys.
template <class Fn>
CommandBody bind_command(std::initializer_list<std::string_view> keys, Fn fn) {
  using Args = typename detail::callable_traits<Fn>::args;
  constexpr std::size_t n = std::tuple_size_v<Args>;
  std::vector<std::string> key_list(keys.begin(), keys.end());
  if (key_list.size() != n) std::abort();  // one key per parameter
  return [key_list = std::move(key_list), fn = std::move(fn)](const Invocation& inv) mutable {
    return detail::call_bound(inv, key_list, fn, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
  };
}

// Writes a command's signature, {"args": [...], "result": T}, from its
// parameter and result types; the records they name go to the catalogue.
using CommandSignature = std::function<void(json::JsonWriter&, json::TypeCatalogue&)>;

namespace detail {

// One entry of a signature's "args".
template <class T>
void write_argument(json::JsonWriter& w, json::TypeCatalogue& types, std::string_view key, bool supplied) {
  w.begin_object();
  w.key("key");
  w.string(key);
  w.key("type");
  if (supplied)
    w.null();
  else
    types.write_type<T>(w);
  w.key("supplied");
  w.boolean(supplied);
  w.end_object();
}

// The entries of a record parameter spread over the argument object.
template <class V, class... F>
void write_record_fields(json::JsonWriter& w, json::TypeCatalogue& types, const std::tuple<F...>& fields) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (write_argument<std::remove_cvref_t<decltype(std::declval<V&>().*(std::get<I>(fields).member))>>(
         w, types, argument_key_of_field(std::get<I>(fields).key), false),
     ...);
  }(std::index_sequence_for<F...>{});
}

template <class P>
void write_parameter(json::JsonWriter& w, json::TypeCatalogue& types, const std::string& key) {
  using V = std::decay_t<P>;
  if constexpr (supplied_by_shell<P>) {
    write_argument<V>(w, types, key, true);
  } else if constexpr (json::HasRecordDescription<V>) {
    if (key == kRecordFields)
      write_record_fields<V>(w, types, json::description_of<V>().fields);
    else
      write_argument<V>(w, types, key, false);
  } else {
    write_argument<V>(w, types, key, false);
  }
}

}  // namespace detail

template <class Fn>
CommandSignature signature_of(std::initializer_list<std::string_view> keys) {
  using Traits = detail::callable_traits<Fn>;
  using Args = typename Traits::args;
  std::vector<std::string> key_list(keys.begin(), keys.end());
  return [key_list = std::move(key_list)](json::JsonWriter& w, json::TypeCatalogue& types) {
    w.key("args");
    w.begin_array();
    [&]<class... P, std::size_t... I>(std::tuple<P...>*, std::index_sequence<I...>) {
      (detail::write_parameter<P>(w, types, key_list[I]), ...);
    }(static_cast<Args*>(nullptr), std::make_index_sequence<std::tuple_size_v<Args>>{});
    w.end_array();
    w.key("result");
    types.write_type<typename detail::answer_type<std::decay_t<typename Traits::result>>::type>(w);
  };
}

class CommandTable {
 public:
  struct Entry {
    CommandMode mode;
    CommandBody body;
    CommandSignature signature;  // empty for a body added without one
  };

  // Names are unique, lower-case ASCII letters and underscores.
  void add(std::string name, CommandMode mode, CommandBody body, CommandSignature signature = {});

  template <class Fn>
  void task(std::string name, std::initializer_list<std::string_view> keys, Fn fn) {
    CommandSignature signature = signature_of<Fn>(keys);
    add(std::move(name), CommandMode::Task, bind_command(keys, std::move(fn)), std::move(signature));
  }
  template <class Fn>
  void sync(std::string name, std::initializer_list<std::string_view> keys, Fn fn) {
    CommandSignature signature = signature_of<Fn>(keys);
    add(std::move(name), CommandMode::Synchronous, bind_command(keys, std::move(fn)), std::move(signature));
  }

  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Every command in name order with its mode and signature, every record
  // the signatures name, and the value sets the answers draw on
  // (write_value_sets): {"commands": {...}, "records": {...}, "values": {...}}.
  std::string describe() const;

 private:
  std::unordered_map<std::string, Entry> entries_;
};

// Routes one invocation. Returns false, without answering, for a name that
// is not in the table. A synchronous command is answered before it returns;
// any other command is answered later by its own task on the worker pool.
bool command_dispatcher(const CommandTable& table, Invocation&& invocation);

// The bridge's entry point for every transport: dispatches, and answers
// "Command {} not found" for a name the table does not hold.
void route_invocation(const CommandTable& table, Invocation invocation);

}  // namespace vt
