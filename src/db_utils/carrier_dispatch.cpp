// Dispatch sums per carrier and period, and components with carrier colours.
#include "db_utils/carrier_dispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "db_utils/carriers.h"
#include "db_utils/column_reader.h"
#include "db_utils/components_with_attributes.h"
#include "db_utils/networks.h"

namespace vt::db {

namespace {

constexpr std::string_view kPowerAttribute = "p";

// Where each selected period's sums are kept: period index to slot, one slot
// per distinct index. Stored indexes are nearly always 0..n-1, so a table
// indexed by the period does; a file with far-flung indexes gets a hash map
// instead of a huge table.
class PeriodSlots {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  explicit PeriodSlots(const std::vector<TimePeriod>& periods) {
    const auto [low, high] = std::minmax_element(periods.begin(), periods.end(), [](const auto& a, const auto& b) {
      return a.period_index < b.period_index;
    });
    first_ = low->period_index;
    const std::int64_t span = std::int64_t{high->period_index} - first_ + 1;
    dense_ = span <= 4 * static_cast<std::int64_t>(periods.size()) + 1024;
    if (dense_) table_.assign(static_cast<std::size_t>(span), kNone);
    slot_of_period_.reserve(periods.size());
    for (const TimePeriod& period : periods) {
      std::uint32_t& slot = dense_ ? table_[static_cast<std::size_t>(period.period_index - first_)]
                                   : hashed_.try_emplace(period.period_index, kNone).first->second;
      if (slot == kNone) slot = count_++;
      slot_of_period_.push_back(slot);
    }
  }

  std::uint32_t count() const { return count_; }
  // The slot of the i-th selected period.
  std::uint32_t slot_of_period(std::size_t i) const { return slot_of_period_[i]; }
  // The slot of a period index, or kNone when that period is not selected.
  std::uint32_t find(std::int32_t period_index) const {
    if (dense_) {
      const std::int64_t at = std::int64_t{period_index} - first_;
      return at >= 0 && at < static_cast<std::int64_t>(table_.size()) ? table_[static_cast<std::size_t>(at)] : kNone;
    }
    auto it = hashed_.find(period_index);
    return it == hashed_.end() ? kNone : it->second;
  }

 private:
  std::int64_t first_ = 0;
  bool dense_ = true;
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::int32_t, std::uint32_t> hashed_;
  std::vector<std::uint32_t> slot_of_period_;
  std::uint32_t count_ = 0;
};

// The running sums of the selected periods: one column per carrier (in the
// carrier list's order), a column for unmet load unless a carrier is named
// like it, and the load demand.
class DispatchSums {
 public:
  DispatchSums(const std::vector<Carrier>& carriers, std::uint32_t slots) : carriers_(carriers) {
    auto named = std::find_if(carriers.begin(), carriers.end(), [](const Carrier& c) { return c.name == kUnmetLoadKey; });
    unmet_column_ = static_cast<std::size_t>(named - carriers.begin());
    width_ = carriers.size() + (named == carriers.end() ? 1 : 0);
    values_.assign(static_cast<std::size_t>(slots) * width_, 0.0);
    unmet_seen_.assign(slots, false);
    load_.assign(slots, 0.0);
    // The columns in the byte order of their keys, as the values are handed out.
    key_order_.resize(width_);
    for (std::size_t i = 0; i < width_; ++i) key_order_[i] = i;
    std::stable_sort(key_order_.begin(), key_order_.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  }

  // The column of a carrier of the network; none for a component without a
  // carrier or with one of another network.
  std::optional<std::size_t> carrier_column(const std::optional<std::int64_t>& carrier_id) const {
    if (!carrier_id) return std::nullopt;
    for (std::size_t i = 0; i < carriers_.size(); ++i)
      if (carriers_[i].id == *carrier_id) return i;
    return std::nullopt;
  }
  void add_signed(std::uint32_t slot, std::size_t column, double value) { values_[slot * width_ + column] += value; }
  void add_unmet(std::uint32_t slot, double value) {
    values_[slot * width_ + unmet_column_] += std::fabs(value);
    unmet_seen_[slot] = true;
  }
  void add_load(std::uint32_t slot, double value) { load_[slot] += std::fabs(value); }

  // Every carrier's sum, and unmet load where a point of it was added.
  CarrierValues carrier_values(std::uint32_t slot) const {
    CarrierValues values;
    values.entries.reserve(width_);
    const double* row = &values_[slot * width_];
    for (std::size_t column : key_order_) {
      if (column == carriers_.size() && !unmet_seen_[slot]) continue;
      values.entries.emplace_back(key(column), row[column]);
    }
    return values;
  }
  double load(std::uint32_t slot) const { return load_[slot]; }

 private:
  std::string_view key(std::size_t column) const {
    return column < carriers_.size() ? std::string_view(carriers_[column].name) : kUnmetLoadKey;
  }

  const std::vector<Carrier>& carriers_;
  std::size_t width_ = 0;
  std::size_t unmet_column_ = 0;
  std::vector<std::size_t> key_order_;
  std::vector<double> values_;
  std::vector<bool> unmet_seen_;
  std::vector<double> load_;
};

// The component types that feed the sums, in the order they are added.
enum class Share { Carrier, UnmetLoad, Load };
struct DispatchType {
  std::string_view component_type;
  Share share;
};
constexpr DispatchType kDispatchTypes[] = {
    {"GENERATOR", Share::Carrier}, {"STORE", Share::Carrier},     {"STORAGE_UNIT", Share::Carrier},
    {"UNMET_LOAD", Share::UnmetLoad}, {"LOAD", Share::Load},
};

Result<void, DbError> add_components(sqlite::Connection& db, std::int64_t network_id,
                                     std::optional<std::int64_t> scenario_id, const DispatchType& type,
                                     const PeriodSlots& slots, DispatchSums& sums) {
  return visit_components_with_timeseries(
      db, network_id, type.component_type, kPowerAttribute, scenario_id,
      [&](const Component& component, const std::vector<TimeseriesPoint>* points) {
        if (!points) return;
        std::size_t column = 0;
        if (type.share == Share::Carrier) {
          auto found = sums.carrier_column(component.carrier_id);
          if (!found) return;
          column = *found;
        }
        for (const TimeseriesPoint& point : *points) {
          const std::uint32_t slot = slots.find(point.period_index);
          if (slot == PeriodSlots::kNone) continue;
          switch (type.share) {
            case Share::Carrier: sums.add_signed(slot, column, point.value); break;
            case Share::UnmetLoad: sums.add_unmet(slot, point.value); break;
            case Share::Load: sums.add_load(slot, point.value); break;
          }
        }
      });
}

// The sums over the periods for which `selected` holds.
template <class Selected>
Result<CarrierDispatchTable, DbError> carrier_dispatch(sqlite::Connection& db, std::int64_t network_id,
                                                       std::optional<std::int64_t> scenario_id, Selected selected) {
  // One snapshot for all reads, and the file's lock taken once rather than
  // for each of hundreds of timeseries.
  const auto snapshot = TRY(sqlite::Transaction::begin_read_unless_active(db));
  CarrierDispatchTable table;
  table.carriers = TRY(load_network_carriers(db, network_id));
  std::vector<TimePeriod> periods = TRY(load_network_time_periods(db, network_id));
  std::erase_if(periods, [&](const TimePeriod& period) { return !selected(period); });
  if (periods.empty()) return table;

  const PeriodSlots slots(periods);
  DispatchSums sums(table.carriers, slots.count());
  for (const DispatchType& type : kDispatchTypes) TRY(add_components(db, network_id, scenario_id, type, slots, sums));

  table.dispatch_points.reserve(periods.size());
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const std::uint32_t slot = slots.slot_of_period(i);
    TimePeriod& period = periods[i];
    table.dispatch_points.push_back(
        DispatchPoint{sums.carrier_values(slot), std::move(period.formatted_time), period.period_index, period.timestamp});
    table.load_demand.emplace(period.period_index, sums.load(slot));
  }
  std::stable_sort(table.dispatch_points.begin(), table.dispatch_points.end(),
                   [](const DispatchPoint& a, const DispatchPoint& b) { return a.period_index < b.period_index; });
  return table;
}

}  // namespace

std::optional<double> CarrierValues::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (it == entries.end() || it->first != key) return std::nullopt;
  return it->second;
}

void write_json(json::JsonWriter& w, const CarrierValues& values) {
  w.begin_object();
  for (const auto& [key, value] : values.entries) {
    w.key(key);
    w.number(value);
  }
  w.end_object();
}

Result<CarrierDispatchTable, DbError> carrier_dispatch_by_year(sqlite::Connection& db, std::int64_t network_id,
                                                               std::int32_t year,
                                                               std::optional<std::int64_t> scenario_id) {
  // The dash stops partial matches: 203 takes nothing of 2030.
  const std::string prefix = fmt::format("{}-", year);
  return carrier_dispatch(db, network_id, scenario_id,
                          [&](const TimePeriod& period) { return period.formatted_time.starts_with(prefix); });
}

Result<CarrierDispatchTable, DbError> carrier_dispatch_all_periods(sqlite::Connection& db, std::int64_t network_id,
                                                                   std::optional<std::int64_t> scenario_id) {
  return carrier_dispatch(db, network_id, scenario_id, [](const TimePeriod&) { return true; });
}

Result<std::vector<ComponentCarrierColor>, StagedError> query_components_with_carrier_colors(sqlite::Connection& db,
                                                                                          std::int64_t network_id) {
  return staged_query_all(db,
                          "SELECT c.id, c.name, c.component_type, c.carrier_id, carr.color, carr.name AS carrier_name "
                          "FROM components c LEFT JOIN carriers carr ON c.carrier_id = carr.id "
                          "WHERE c.network_id = ?1 ORDER BY c.id",
                          sqlite::record<ComponentCarrierColor>().renamed("carrier_color", "color"), network_id);
}

}  // namespace vt::db
