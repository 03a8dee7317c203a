// Choosing a free TCP port on 127.0.0.1 for a server we are about to start,
// and telling when a server we started has begun to listen there.
#pragma once

#include <cstdint>
#include <optional>

namespace vt::platform {

// Whether a listener can be bound to 127.0.0.1:port right now. The socket is
// closed at once; another program may of course take the port before ours does.
bool loopback_port_free(std::uint16_t port);

// The first port from `first` to `last` (inclusive) that is free, in order.
std::optional<std::uint16_t> first_free_loopback_port(std::uint16_t first, std::uint16_t last);

// Whether the process `pid`, or a process it started, listens for TCP
// connections on `port` right now: whether a server we started is the one
// that took the port, not another program that took it first.
bool process_listens_on(std::uint32_t pid, std::uint16_t port);

}  // namespace vt::platform
