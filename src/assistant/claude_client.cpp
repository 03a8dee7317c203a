// The language-model service's messages interface.
#include "assistant/claude_client.h"

#include <cstdlib>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "platform/http_client.h"

#ifndef VOLTARYNE_ASSISTANT_API_URL
// This default applies only when the build does not define the macro itself.
#define VOLTARYNE_ASSISTANT_API_URL "https://api.anthropic.com"
#endif

namespace vt::assistant {
namespace {

constexpr const char* kModel = "claude-sonnet-4-20250514";
constexpr const char* kApiVersion = "2023-06-01";
constexpr const char* kStandInVariable = "VOLTARYNE_ASSISTANT_API_URL";

// Only http://127.0.0.1:PORT or http://localhost:PORT, with nothing after the port.
bool is_loopback_stand_in(const std::string& url) {
  auto parts = platform::parse_url(url);
  if (!parts || parts->scheme != "http" || (parts->host != "127.0.0.1" && parts->host != "localhost")) return false;
  const std::string prefix = "http://" + parts->host + ":" + std::to_string(parts->port);
  return url == prefix || url == prefix + "/";
}

// send_messages appends "/v1/messages", so a slash left at the end would be doubled.
std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Replaces every occurrence of the key, so that a reply quoting it cannot carry it into an error text.
std::string masked(std::string text, const std::string& key) {
  // An empty key would be found at every position, and the loop below would insert text without
  // end.
  if (key.empty()) return text;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) text.replace(at, key.size(), "[key]");
  return text;
}

// The service takes the system prompt apart from the turns, and the turns
// must open with the user's.
json::Json request_body(const ClaudeEndpoint& endpoint, const std::vector<ChatMessage>& messages) {
  // System messages are gathered from anywhere in the list, in order, with a blank line between
  // them: "A" and "B" become "A\n\nB".
  std::string system;
  json::Json turns = json::Json::array();
  for (const auto& m : messages) {
    if (m.role == "system") {
      if (!system.empty()) system += "\n\n";
      system += m.content;
      continue;
    }
    // A role other than "system" or "user" is sent as the assistant's.
    const std::string role = m.role == "user" ? "user" : "assistant";
    // Turns before the first user turn are dropped. A list of only system and assistant messages
    // therefore leaves no turns, which send_messages refuses.
    if (turns.empty() && role != "user") continue;
    turns.push_back({{"role", role}, {"content", m.content}});
  }
  json::Json body = {{"model", endpoint.model}, {"max_tokens", endpoint.max_tokens}, {"messages", std::move(turns)}};
  // The field is left out altogether when there is no system text, rather than sent empty.
  if (!system.empty()) body["system"] = system;
  return body;
}

// The "message" of the service's error object, when the answer has one.
std::string error_message(const std::string& body) {
  // With exceptions switched off, text that is not JSON gives a discarded value instead of a
  // throw. An error page in HTML thus yields an empty message, and the caller reports the status
  // alone.
  auto parsed = json::Json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {};
  const auto error = parsed.find("error");
  if (error == parsed.end() || !error->is_object()) return {};
  const auto message = error->find("message");
  return message != error->end() && message->is_string() ? message->get<std::string>() : std::string();
}

}  // namespace

ClaudeEndpoint configured_endpoint() {
  ClaudeEndpoint endpoint;
  endpoint.base_url = VOLTARYNE_ASSISTANT_API_URL;
  endpoint.model = kModel;
  // A value that is not a loopback address is ignored without an error, and the build's URL stays
  // in use.
  if (const char* stand_in = std::getenv(kStandInVariable); stand_in != nullptr && is_loopback_stand_in(stand_in))
    endpoint.base_url = stand_in;
  endpoint.base_url = without_trailing_slash(endpoint.base_url);
  return endpoint;
}

// Checks the key and the turns before anything is sent, then tells apart four failures: no
// connection, an answer cut short, an error status, and a successful answer without usable text.
// Texts that come from the transport or the service pass through masked on their way into an
// error.
Result<std::string> send_messages(const ClaudeEndpoint& endpoint, const ClaudeRequest& request) {
  if (request.api_key.empty()) return fail("API key is required");
  const json::Json body = request_body(endpoint, request.messages);
  // Tested on the finished body rather than on the request, because request_body may have dropped
  // every message it was given.
  if (body["messages"].empty()) return fail("No messages to send");

  platform::HttpRequest http;
  http.method = "POST";
  http.url = endpoint.base_url + "/v1/messages";
  http.headers = {{"Content-Type", "application/json"},
                  {"x-api-key", request.api_key},
                  {"anthropic-version", kApiVersion}};
  http.body = body.dump();
  http.timeout = endpoint.timeout;
  http.max_body_bytes = endpoint.max_answer_bytes;
  // The one scheme listed is that of the base URL, so an https endpoint does not list plain http.
  http.schemes = {endpoint.base_url.starts_with("https:") ? "https" : "http"};

  auto answer = platform::http_send(http);
  if (!answer) return fail("Failed to reach the assistant service: " + masked(answer.error().to_string(), request.api_key));
  // Comes before the status check, so an error status whose body could not be read is reported as
  // a read failure.
  if (answer->body_error)
    return fail("Failed to read the assistant service's answer: " +
                masked(answer->body_error->to_string(), request.api_key));
  if (!answer->success()) {
    std::string text = "Assistant service error: HTTP " + platform::status_with_reason(answer->status);
    if (auto message = error_message(answer->body); !message.empty()) text += " - " + message;
    // The whole text is masked after the service's message has been added, since that message may
    // quote the key.
    return fail(masked(std::move(text), request.api_key));
  }

  auto parsed = json::Json::parse(answer->body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("content") || !parsed["content"].is_array())
    return fail("Failed to read the assistant service's answer: it holds no content");
  std::string reply;
  // Blocks that are not text are skipped, and the text blocks are joined with a blank line between
  // them.
  for (const auto& block : parsed["content"]) {
    if (!block.is_object() || block.value("type", "") != "text" || !block.contains("text") || !block["text"].is_string())
      continue;
    if (!reply.empty()) reply += "\n\n";
    reply += block["text"].get<std::string>();
  }
  // An answer made up only of other blocks, or of empty texts, is a failure, so a caller that gets
  // a reply gets some text.
  if (reply.empty()) return fail("Failed to read the assistant service's answer: it holds no text");
  return reply;
}

// The endpoint is worked out again on each call, so the environment variable is read every time.
Result<std::string> call_claude_api(ClaudeRequest request) { return send_messages(configured_endpoint(), request); }

void register_claude_commands(CommandTable& table) { table.task("call_claude_api", {"request"}, &call_claude_api); }

}  // namespace vt::assistant
