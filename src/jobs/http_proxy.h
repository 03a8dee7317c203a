// `http_request`: an HTTP request made for the page through the native side,
// answered with the JSON value of the answer's body.
//
// The page chooses the address, so not every address is allowed: the
// analysis backend's own base URL, and https URLs of public hosts (checked
// on every address the host name resolves to, redirects included, so that
// no name can lead to a loopback, link-local or private address). Each
// request has a connect time-out and a time-out for the whole exchange, the
// answer's size is capped, and a redirect to another host carries none of
// the caller's headers.
#pragma once

#include <chrono>

#include "foundation/command/command_table_fwd.h"

namespace vt::jobs {

inline constexpr std::chrono::minutes kProxyTimeout{2};
inline constexpr std::size_t kProxyMaxAnswerBytes = 16u << 20;
inline constexpr int kProxyMaxRedirects = 10;

void register_http_proxy_commands(CommandTable& table);

}  // namespace vt::jobs
