/*
 * Writes network settings as one flat JSON object; the entries of `other` come in the map's
 * unspecified order, each value as a JSON string.
 */
#include "foundation/records/network_records.h"

namespace vt {

void write_json(json::JsonWriter& w, const NetworkConfigValues& v) {
  w.begin_object();
  w.key("unmet_load_active");
  w.boolean(v.unmet_load_active);
  w.key("discount_rate");
  w.number(v.discount_rate);
  w.key("solver_name");
  w.string(v.solver_name);
  w.key("investment_periods");
  json::write(w, v.investment_periods);
  for (const auto& [name, text] : v.other) {
    w.key(name);
    w.string(text);
  }
  w.end_object();
}

}  // namespace vt
