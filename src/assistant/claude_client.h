// The assistant's language model: the message list of the chat sent to the
// hosted service's messages interface with the user's key, and the text of
// its reply.
//
// The service's base URL is a build setting (VOLTARYNE_ASSISTANT_API_URL).
// For headless tests the environment variable of the same name may point the
// application at a stand-in, but only at one on this machine's loopback
// address, so that no setting can send the key anywhere else.
//
// The key travels in a request header only: it is never logged, never part
// of a URL, and never appears in an error text (a reply that quotes it has
// it masked).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/json/record.h"
#include "foundation/result.h"

namespace vt::assistant {

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};
VT_RECORD(ChatMessage, role, content)

struct ClaudeRequest {
  std::string api_key;
  std::vector<ChatMessage> messages;
};
VT_RECORD(ClaudeRequest, api_key, messages)

struct ClaudeEndpoint {
  std::string base_url;
  std::string model;
  int max_tokens = 4096;
  std::chrono::milliseconds timeout{std::chrono::minutes(2)};
  std::size_t max_answer_bytes = 4u << 20;
};

// The build's endpoint, or the loopback stand-in named by the environment.
ClaudeEndpoint configured_endpoint();

// The reply's text (its text blocks joined). Fails with "API key is
// required", "No messages to send", "Failed to reach the assistant service:
// {cause}", "Assistant service error: {status}[ - {message}]" or "Failed to
// read the assistant service's answer: {cause}".
Result<std::string> send_messages(const ClaudeEndpoint& endpoint, const ClaudeRequest& request);

Result<std::string> call_claude_api(ClaudeRequest request);

void register_claude_commands(CommandTable& table);

}  // namespace vt::assistant
