// The fixed number of places a server has for connections, and who gives one
// up when a newcomer comes while every place is taken: the connection that
// has waited longest for a request's header (a slow or idle caller, which
// has sent nothing the server acts on). A connection whose request is under
// way keeps its place, and only when every place holds one is the newcomer
// turned away. So however many callers trickle their headers, callers that
// send theirs at once are answered.
//
//   ConnectionPlaces places(1000);
//   auto admission = places.admit();        // on accepting a connection
//   if (!admission.admitted) close(newcomer);
//   if (admission.displaced) close(connection of admission.displaced);
//   places.sit(seat);                       // the newcomer's seat
//   places.set_awaiting_header(seat, false) // its header is in
//   places.leave(seat);                     // it ends
//
// The backend's server (threads, under its own lock) and browser mode's (one
// thread) both keep their places here. Not thread-safe by itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace vt::platform {

class ConnectionPlaces {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection's seat, from the moment it sits until it leaves. A server's
  // own connection type derives from it.
  struct Seat {
    bool awaiting_header = true;
    Clock::time_point waiting_since = Clock::now();
    bool holds_place = false;  // false once displaced
  };

  struct Admission {
    bool admitted = false;
    // The seat that gave up its place for the newcomer: its connection must
    // be closed. It holds no place from here on.
    Seat* displaced = nullptr;
  };

  explicit ConnectionPlaces(std::size_t places) : places_(places) {}

  // Takes a place for a newcomer, displacing the longest wait for a header
  // when none is free.
  Admission admit();
  // An admitted newcomer that never sat (its thread could not be made).
  void unadmit() { --held_; }
  // The admitted newcomer's seat.
  void sit(Seat& seat);
  // `to` takes over the place of `from` (a connection that changes its kind).
  void hand_over(Seat& from, Seat& to);
  void leave(Seat& seat);
  // Waiting for a request's header (again, between requests), or not.
  void set_awaiting_header(Seat& seat, bool awaiting);

  std::size_t held() const { return held_; }

 private:
  Seat* displace_longest_wait();

  const std::size_t places_;
  std::size_t held_ = 0;  // admitted and not displaced
  std::vector<Seat*> seats_;
};

}  // namespace vt::platform
