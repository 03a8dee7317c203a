// A JSON value passed on as it came: what a peer answers and a command
// relays without reading it (the analysis backend's job records), written
// unchanged (objects' members in byte order of their names) and described
// to the page as the record R that the peer writes.
//
//   Result<json::Relayed<JobList>> queue_get_active_jobs(const AppHandle& app);
#pragma once

#include "foundation/json/json.h"
#include "foundation/json/writer.h"

namespace vt::json {

template <class R>
struct Relayed {
  using described_as = R;
  Json value;
};

template <class R>
void write_json(JsonWriter& w, const Relayed<R>& relayed) {
  write(w, relayed.value);
}

}  // namespace vt::json
