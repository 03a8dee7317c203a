/*
 * Routes each invocation by name to its registered body and turns the outcome, an escaped
 * exception included, into an answer. Synchronous bodies run on the caller's thread and the others
 * on the worker pool, both through the same guarded call. The table has no lock, so it must be
 * filled before invocations are routed from several threads. It can also describe itself as JSON,
 * built from the signatures stored beside the bodies.
 */
#include "foundation/command/dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "foundation/log.h"
#include "foundation/records/component_kinds.h"

namespace vt {

std::string argument_key_of_field(std::string_view field) {
  std::string key;
  key.reserve(field.size());
  bool upper = false;
  for (char c : field) {
    if (c == '_') {
      // Leading underscores raise no letter, so "_id" gives "id"; a digit uses up the pending
      // capital, so "step_2d" gives "step2d".
      upper = !key.empty();
      continue;
    }
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return key;
}

namespace {

// Runs a body. Command bodies report failure as values; an exception that
// escapes one anyway (an allocation that failed, a library's own exception)
// becomes an error answer and a log record, and the application goes on.
Answer run_body(const CommandBody& body, const Invocation& invocation) {
  std::string what;
  try {
    return body(invocation);
  } catch (const std::exception& e) {
    // Copied here because the exception object, and the text it owns, may be gone once the handler
    // ends.
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  std::string text = "Internal error in command " + invocation.command + ": " + what;
  log::error(log::kApp, "{}", text);
  return Answer::failure(text);
}

}  // namespace

void CommandTable::add(std::string name, CommandMode mode, CommandBody body, CommandSignature signature) {
  // all_of holds for an empty range, so the empty name needs its own test.
  bool well_formed = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
  });
  if (!well_formed || entries_.contains(name)) {
    std::fprintf(stderr, "command table: bad or repeated command name '%s'\n", name.c_str());
    std::abort();
  }
  entries_.emplace(std::move(name), Entry{mode, std::move(body), std::move(signature)});
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

std::string CommandTable::describe() const {
  json::TypeCatalogue types;
  json::JsonWriter w;
  w.begin_object();
  w.key("commands");
  w.begin_object();
  for (const std::string& name : names()) {
    const Entry& entry = entries_.at(name);
    w.key(name);
    w.begin_object();
    w.key("mode");
    w.string(entry.mode == CommandMode::Task ? "task" : "sync");
    // A body added without a signature is listed with its mode alone.
    if (entry.signature) entry.signature(w, types);
    w.end_object();
  }
  w.end_object();
  // Must follow the commands: writing their signatures is what fills the catalogue with records.
  w.key("records");
  types.write_records(w);
  w.key("values");
  write_value_sets(w);
  w.end_object();
  return w.take();
}

bool command_dispatcher(const CommandTable& table, Invocation&& invocation) {
  const CommandTable::Entry* entry = table.find(invocation.command);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::Synchronous) {
    Answer answer = run_body(entry->body, invocation);
    invocation.resolve(std::move(answer));
    return true;
  }
  // The task owns the invocation; nothing keeps a handle on it.
  auto owned = std::make_shared<Invocation>(std::move(invocation));
  AppHandle app = owned->app;
  // A bare pointer into the table, which must therefore outlive the spawned tasks; later
  // insertions do not move the entry, since unordered_map keeps its elements in place.
  const CommandBody* body = &entry->body;
  app.spawn([owned, body] { owned->resolve(run_body(*body, *owned)); });
  return true;
}

void route_invocation(const CommandTable& table, Invocation invocation) {
  Resolver resolve = invocation.resolve;
  std::string name = invocation.command;
  // Only a false return leaves the invocation unanswered; resolving after a true one would answer
  // it twice.
  if (!command_dispatcher(table, std::move(invocation)))
    resolve(Answer::failure("Command " + name + " not found"));
}

}  // namespace vt
