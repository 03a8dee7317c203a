// The application handle: what a command or task holds to reach the running
// application — sending events to the page, the managed services (one
// instance per type, registered at start-up) and the worker pool. It is a
// cheap copyable handle, usable from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "foundation/json/writer.h"
#include "foundation/result.h"
#include "foundation/task_pool.h"

namespace vt {

// Delivers events to every window of the page, whatever carries them (the
// desktop window, browser mode, or standard error under `voltaryne invoke`).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual Result<void> emit(std::string_view name, std::string payload_json) = 0;
};

// A type a command may take by reference to have the shell supply it.
template <class T>
concept ManagedStateType = requires { T::kManagedState; };

class ManagedState {
 public:
  // Registers the one instance of T; a second registration is refused.
  template <class T>
  Result<void> manage(std::shared_ptr<T> instance) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = items_.emplace(std::type_index(typeid(T)), std::move(instance));
    if (!inserted) return fail(std::string("state already managed: ") + typeid(T).name());
    return {};
  }

  template <class T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

struct AppContext {
  std::shared_ptr<EventSink> events;
  TaskPool* tasks = nullptr;
  ManagedState state;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

  // Sends an event to the page with the payload written as JSON.
  template <class T>
  Result<void> emit(std::string_view name, const T& payload) const {
    return context_->events->emit(name, json::to_json(payload));
  }

  // The managed instance of T; registering it is the start-up's job, so a
  // missing one is a programming error.
  template <class T>
  T& state() const {
    T* p = context_->state.find<T>();
    if (p == nullptr) std::abort();
    return *p;
  }

  template <class T>
  T* try_state() const {
    return context_->state.find<T>();
  }

  void spawn(std::function<void()> task) const { context_->tasks->spawn(std::move(task)); }

  AppContext& context() const { return *context_; }

 private:
  std::shared_ptr<AppContext> context_;
};

}  // namespace vt
