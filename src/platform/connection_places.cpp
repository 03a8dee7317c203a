// A server's places for connections; see connection_places.h.
#include "platform/connection_places.h"

#include <algorithm>
#include <utility>

namespace vt::platform {

// With 2 places and 2 held, displacing one drops held_ to 1 and the newcomer brings it back to 2.
// When no seated connection awaits a header, the newcomer is refused.
ConnectionPlaces::Admission ConnectionPlaces::admit() {
  Admission admission;
  if (held_ >= places_) {
    admission.displaced = displace_longest_wait();
    if (admission.displaced == nullptr) return admission;
  }
  ++held_;
  admission.admitted = true;
  return admission;
}

void ConnectionPlaces::sit(Seat& seat) {
  seat.holds_place = true;
  seats_.push_back(&seat);
}

// The place moves without changing held_, and the wait starts afresh. If `from` was displaced,
// `to` gets no place, so a later leave(to) changes nothing.
void ConnectionPlaces::hand_over(Seat& from, Seat& to) {
  to.holds_place = std::exchange(from.holds_place, false);
  to.awaiting_header = true;
  to.waiting_since = Clock::now();
  if (!to.holds_place) return;
  const auto at = std::find(seats_.begin(), seats_.end(), &from);
  if (at != seats_.end()) *at = &to;
}

void ConnectionPlaces::leave(Seat& seat) {
  if (!seat.holds_place) return;  // displaced: its place went to another
  seat.holds_place = false;
  std::erase(seats_, &seat);
  --held_;
}

void ConnectionPlaces::set_awaiting_header(Seat& seat, bool awaiting) {
  seat.awaiting_header = awaiting;
  if (awaiting) seat.waiting_since = Clock::now();
}

// Counts the place down here, which is why leave() must not do so again for the displaced seat. On
// equal times the seat earlier in seats_ goes.
ConnectionPlaces::Seat* ConnectionPlaces::displace_longest_wait() {
  auto oldest = seats_.end();
  for (auto it = seats_.begin(); it != seats_.end(); ++it)
    if ((*it)->awaiting_header && (oldest == seats_.end() || (*it)->waiting_since < (*oldest)->waiting_since)) oldest = it;
  if (oldest == seats_.end()) return nullptr;
  Seat* displaced = *oldest;
  displaced->holds_place = false;
  seats_.erase(oldest);
  --held_;
  return displaced;
}

}  // namespace vt::platform
