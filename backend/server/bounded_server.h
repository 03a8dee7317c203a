// cpp-httplib's server with the bounds browser mode's server has: a
// connection must send a request's header within 10 s and its body within
// 60 s, and take the answer within 60 s; a connection idle between requests
// is closed; and no more than a fixed number of connections are served at
// once, each on a thread of its own, so that slow or idle callers never take
// the threads that /health and the application's requests need.
//
// The deadlines are the connection's as a whole, not per read: a caller that
// sends one header line every few seconds is cut off at 10 s all the same.
// The route handlers run without a deadline (an Excel transfer answers when
// it is done); call handling_started() as a handler begins and
// answer_started() as its answer goes (backend_server.cpp's wiring does).
//
// Only backend_server.cpp and its tests include this header.
#pragma once

#include <httplib.h>

#include "backend/server/server_options.h"

namespace vt::backend {

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ConnectionLimits limits = {});

  // The request of this thread's connection has its header and body: its
  // handler runs without a deadline.
  static void handling_started();
  // Its answer goes out: it must be taken within the body time-out.
  static void answer_started();
  // Its header is in: the body must follow within the body time-out.
  static void header_received();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace vt::backend
