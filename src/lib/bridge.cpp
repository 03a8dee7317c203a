/*
 * Turns a page call into an invocation and its result into a reply, and forwards events to the
 * page. Bridge::handle parses the message, wraps the reply function in a resolver that remembers
 * the call's id, and routes by the command's prefix. Plugin calls pass the capability table and
 * the plugin registry first. The bridge holds references to its tables, which must outlive it,
 * while PageEvents guards its host pointer with a shared mutex.
 */
#include "lib/bridge.h"

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"

namespace vt {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Returns the id as JSON text: 7 gives 7, "a" keeps its quotes, and 1.5 or a missing id gives
// null. The replace handler keeps invalid UTF-8 from throwing.
std::string id_of(const json::Json& message) {
  auto it = message.find("id");
  // Only numbers and strings come back: the id is written into the answer.
  if (it == message.end() || !(it->is_number_integer() || it->is_string())) return "null";
  return it->dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

}  // namespace

// Creates the plugin's table on first use. References into a std::map stay valid when further
// plugins are added.
CommandTable& PluginRegistry::plugin(std::string_view name) {
  auto it = plugins_.find(name);
  if (it == plugins_.end()) it = plugins_.emplace(std::string(name), CommandTable{}).first;
  return it->second;
}

const CommandTable* PluginRegistry::find(std::string_view name) const {
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : &it->second;
}

std::set<std::string, std::less<>> PluginRegistry::command_names() const {
  std::set<std::string, std::less<>> out;
  for (const auto& [plugin, table] : plugins_)
    for (const auto& command : table.names()) out.insert(plugin + "|" + command);
  return out;
}

Bridge::Bridge(const CommandTable& commands, const PluginRegistry& plugins, const CapabilityTable& capabilities,
               AppHandle app)
    : commands_(commands), plugins_(plugins), capabilities_(capabilities), app_(std::move(app)) {}

void Bridge::handle(std::string_view message, platform::ReplyFn reply) const {
  // Long arrays among the arguments ({"args": {"timeseries": [...]}}) are
  // read straight from their text by the command's argument reader.
  auto parsed_text = json::parse_json(message, json::DeferOptions{.array_depth = 3});
  // Text that fails to parse becomes a null value, so the object check below answers it with the
  // id null.
  json::Json parsed = parsed_text ? std::move(*parsed_text) : json::Json();
  std::string id_json = parsed.is_object() ? id_of(parsed) : "null";
  auto answer = [&reply, &id_json](Answer a) { reply(platform::BridgeReply{id_json, a.ok, std::move(a.json)}); };

  if (!parsed.is_object()) return answer(Answer::failure("Malformed call from the page: not a JSON object"));
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string())
    return answer(Answer::failure("Malformed call from the page: no command name"));
  std::string name = cmd->get<std::string>();
  Payload payload;
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) payload = Payload::of(std::move(*args));

  // From here the reply function belongs to the resolver, so the local answer helper must not be
  // used any more. The id and name are copied because the resolver may run after this function has
  // returned.
  Resolver resolve = [this, reply = std::move(reply), id_json, name](Answer a) {
    if (!first_answer_logged_.exchange(true))
      log::debug(log::kBridge, "The page's first call ({}) has been answered", name);
    reply(platform::BridgeReply{id_json, a.ok, std::move(a.json)});
  };
  if (name.starts_with(kPluginPrefix)) {
    route_plugin(std::string_view(name).substr(kPluginPrefix.size()), std::move(payload), std::move(resolve));
    return;
  }
  route_invocation(commands_, Invocation{std::move(name), std::move(payload), app_, std::move(resolve)});
}

void Bridge::route_plugin(std::string_view target, Payload payload, Resolver resolve) const {
  // "fs|rename" splits into "fs" and "rename". Without a bar the whole target is the plugin and
  // the command is empty.
  auto bar = target.find('|');
  std::string_view plugin = target.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view{} : target.substr(bar + 1);
  // Checked before the lookup, so a command that is not granted gets the same answer whether or
  // not it exists.
  if (!capabilities_.allows(plugin, command))
    return resolve(Answer::failure(fmt::format("Plugin command {}|{} is not allowed", plugin, command)));
  const CommandTable* table = plugins_.find(plugin);
  if (table == nullptr || table->find(command) == nullptr)
    return resolve(Answer::failure(fmt::format("Plugin command {}|{} is not available", plugin, command)));
  route_invocation(*table, Invocation{std::string(command), std::move(payload), app_, std::move(resolve)});
}

std::string event_envelope(std::string_view name, std::string_view payload_json) {
  json::JsonWriter w;
  w.begin_object();
  w.key("event");
  w.string(name);
  w.key("payload");
  // Inserted unescaped, so the payload must already be valid JSON.
  w.raw(payload_json);
  w.end_object();
  return w.take();
}

void PageEvents::attach(platform::WebHost* host) {
  std::unique_lock lock(mutex_);
  host_ = host;
}

Result<void> PageEvents::emit(std::string_view name, std::string payload_json) {
  // Held through send_event, so attach() and detach() wait for running sends and the host is not
  // swapped under them.
  std::shared_lock lock(mutex_);
  if (host_ != nullptr) host_->send_event(event_envelope(name, payload_json));
  return {};
}

}  // namespace vt
