// Writing a solve's model out, to check a result against another solver or to
// time a solver on the very same model: the linear program as the solve
// hands it to Clp, through Clp's own writers, in free MPS (".mps") or the
// CPLEX LP format (".lp"), chosen by the target's extension.
//
// Rows and columns carry the model's names (linear_program.h), spelled so
// that the format takes them: in MPS, white space becomes "_"; in LP, whose
// names allow letters, digits and a few signs only, "-" becomes "_", "[" and
// "]" become "(" and ")", "," becomes ";" and any other sign "_", and a name
// longer than 96 characters (the most the format takes with the "_low" its
// writer adds to a ranged row) is cut to 88. A name that two rows (or
// columns) would share after that gets "#2", "#3", ... added.
//
// The target is a path the user gave: absolute, ending in .mps or .lp, in an
// existing folder, and either new or a plain file (never a folder, a device
// or a link). The file is written under a new name beside it and renamed
// over it once complete.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "backend/solve/clp_solver.h"
#include "backend/solve/linear_program.h"
#include "foundation/result.h"

namespace vt::backend {

// The format of a target, or why it cannot be one: "Cannot write the model
// to {path}: {reason}".
Result<ModelFormat> check_model_file(const std::string& path);

// The names made valid and distinct for the format.
std::vector<std::string> spelled_for(ModelFormat format, std::vector<std::string> names);

// Writes the program, its periods labelled as `period_labels` gives them.
Result<void> write_model_file(const LinearProgram& lp, std::span<const std::string> period_labels,
                              const std::string& path);

}  // namespace vt::backend
