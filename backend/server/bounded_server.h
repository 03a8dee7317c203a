// cpp-httplib's server with the bounds browser mode's server has: a
// connection must send a request's header within 10 s and its body within
// 60 s, and take the answer within 60 s; a connection idle between requests
// is closed; and no more than a fixed number of connections are served at
// once, each on a thread of its own.
//
// The deadlines are the connection's as a whole, not per read: a caller that
// sends one header line every few seconds is cut off at 10 s all the same.
// The route handlers run without a deadline (an Excel transfer answers when
// it is done); call handling_started() as a handler begins and
// answer_started() as its answer goes (backend_server.cpp's wiring does).
//
// When every place is taken, a new caller takes the place of the connection
// that has waited longest for a request's header (a slow or idle caller,
// which has sent nothing the server acts on), and that connection is closed.
// Only when every place holds a request under way is the new caller closed
// at once. So however many callers trickle their headers, /health and the
// application's own requests, which send theirs at once, are answered. The
// listen backlog holds as many waiting connections as there are places.
//
// Only backend_server.cpp and its tests include this header.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "backend/server/server_options.h"

namespace vt::backend {

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ConnectionLimits limits = {});

  // Binds host and port (any free port for 0) with a listen backlog of
  // limits.max_connections; the port bound, or none.
  std::optional<int> bind_listener(const std::string& host, int port);

  // The request of this thread's connection has its header and body: its
  // handler runs without a deadline.
  static void handling_started();
  // Its answer goes out: it must be taken within the body time-out.
  static void answer_started();
  // Its header is in: the body must follow within the body time-out.
  static void header_received();

  // Who holds the places (bounded_server.cpp).
  class Places;

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
  std::shared_ptr<Places> places_;
};

}  // namespace vt::backend
