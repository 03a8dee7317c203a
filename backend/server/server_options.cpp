// Reading the backend's command line.
#include "backend/server/server_options.h"

#include <charconv>

#include <fmt/format.h>

namespace vt::backend {

namespace {

// The whole text must be the number. from_chars skips no blanks and takes no leading plus, and a
// tail left unread, as in "80a", gives none. So do an empty text and a value too large for T, such
// as 65536 for a 16-bit port.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Cuts the host at its dots and needs exactly four numbers of 0 to 255, the first being 127. A
// short form such as "127.1" has two parts and is refused.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  int parts = 0;
  std::size_t start = 0;
  std::optional<unsigned> first;
  // The bound is inclusive so that a trailing dot is noticed: "127.0.0.1." leaves start equal to
  // the size, and the empty last part is refused.
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto number = parse_number<unsigned>(part);
    if (!number || *number > 255 || part.empty() || part.size() > 3) return false;
    if (!first) first = number;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first == 127u;
}

bool is_application_origin(std::string_view origin) {
  if (origin == kPageOrigin) return true;
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (!origin.starts_with(prefix)) continue;
    auto port = parse_number<std::uint16_t>(origin.substr(prefix.size()));
    return port && *port != 0;
  }
  return false;
}

Result<ServerOptions> parse_server_options(const std::vector<std::string>& args, std::optional<std::string> token) {
  ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // The name is checked before the value is looked for, so an unknown last argument is reported
    // as unknown, not as lacking a value.
    if (flag != "--host" && flag != "--port" && flag != "--workers" && flag != "--allow-origin")
      return fail(fmt::format("Unknown argument: {}\n{}", flag, kUsage));
    if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value\n{}", flag, kUsage));
    const std::string& value = args[++i];
    if (flag == "--host") {
      if (!is_loopback_host(value))
        return fail(fmt::format("Refusing to listen on {}: the backend listens on a loopback address only "
                                "(127.0.0.1, ::1 or localhost)",
                                value));
      // The name is replaced by its address, so the listener does not depend on how the machine
      // resolves it.
      options.host = value == "localhost" ? "127.0.0.1" : value;
    } else if (flag == "--port") {
      auto port = parse_number<std::uint16_t>(value);
      if (!port) return fail(fmt::format("Invalid port: {}\n{}", value, kUsage));
      options.port = *port;
    } else if (flag == "--workers") {
      auto workers = parse_number<std::size_t>(value);
      if (!workers || *workers == 0 || *workers > 64) return fail(fmt::format("Invalid number of workers: {} (1 to 64)", value));
      options.workers = *workers;
    } else {
      if (!is_application_origin(value))
        return fail(fmt::format("Refusing origin {}: only the application's own pages (voltaryne://app, "
                                "http://127.0.0.1:PORT) may be allowed",
                                value));
      // Adds to the page's own origin, which the default already holds; for the other flags, a
      // repeat overwrites the earlier value.
      options.allowed_origins.push_back(value);
    }
  }
  // An empty token counts as none, so a token that is set has at least one character.
  if (token && token->empty()) token.reset();
  options.token = std::move(token);
  return options;
}

}  // namespace vt::backend
