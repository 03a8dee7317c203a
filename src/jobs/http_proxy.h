// `http_request`: an HTTP request made for the page through the native side,
// answered with the JSON value of the answer's body.
//
// The page chooses the address, so not every address is allowed: the
// analysis backend's own base URL, https URLs of public hosts (checked on
// every address the host name resolves to, redirects included, so that no
// name can lead to a loopback, link-local or private address), and an
// outside data service that the user set on this machine (a local stand-in
// or relay, http or https), under that exact address (a path with dot
// segments refused) and with no redirect followed, so that a request cannot
// leave it. A service address elsewhere
// is reached as any public https address is: its key never crosses a
// network in clear. Each request has a
// connect time-out and a time-out for the whole exchange, the answer's size
// is capped, and a redirect to another host carries none of the caller's
// headers.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/command/command_table_fwd.h"

namespace vt::jobs {

inline constexpr std::chrono::minutes kProxyTimeout{2};
inline constexpr std::size_t kProxyMaxAnswerBytes = 16u << 20;
inline constexpr int kProxyMaxRedirects = 10;

// The user settings that hold the outside data services' base addresses.
inline constexpr const char* kOutsideServiceAddressSettings[] = {"capacity_factor_api_url", "weather_api_url"};

// How the proxy reads a user setting (the start-up wires it to the user
// settings file; absent, no outside service address is known). Read at each
// call, so a changed address counts at once.
struct OutsideServiceSettings {
  static constexpr bool kManagedState = true;
  std::function<std::optional<std::string>(const std::string& key)> read;
};

// Whether `url` lies under `base` (the base's text, less a final "/",
// followed by nothing, "/", "?" or "#") and `base` names this machine:
// http or https to localhost or a loopback address.
bool under_service_address(std::string_view url, std::string_view base);

// Whether the URL's path (before any query or fragment) holds a "." or ".."
// segment, its dots written plainly or as %2e, its slashes plainly or as
// %2f: the client and the server resolve such a path to another one, so a
// check of the text as written would not be a check of where it leads.
bool has_dot_segment(std::string_view url);

void register_http_proxy_commands(CommandTable& table);

}  // namespace vt::jobs
