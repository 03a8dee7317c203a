// PyPSA's standard line and transformer types: a line or transformer whose
// `type` names one takes its electrical values from it.
#pragma once

#include <string_view>
#include <vector>

namespace vt::backend {

struct LineType {
  std::string_view name;
  double f_nom;         // Hz
  double r_per_length;  // ohm per km
  double x_per_length;  // ohm per km
  double c_per_length;  // nF per km
  double i_nom;         // kA
  std::string_view mounting;  // "ol" overhead line, "cs" cable
  double cross_section;       // mm2
  std::string_view sources;
};

struct TransformerType {
  std::string_view name;
  double f_nom;    // Hz
  double s_nom;    // MVA
  double v_nom_0;  // kV
  double v_nom_1;  // kV
  double vsc;      // short-circuit voltage, % of v_nom
  double vscr;     // its real part, %
  double pfe;      // iron losses, kW
  double i0;       // no-load current, %
  double phase_shift;  // degrees
  double tap_side;
  double tap_neutral;
  double tap_min;
  double tap_max;
  double tap_step;  // % per tap
  std::string_view sources;
};

const std::vector<LineType>& standard_line_types();
const std::vector<TransformerType>& standard_transformer_types();

}  // namespace vt::backend
