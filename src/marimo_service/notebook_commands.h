// The notebooks in the notebooks folder: create one from the template, list
// them. A notebook is a regular file whose extension is "py" (lower case).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"

namespace vt::marimo_service {

// What every new notebook holds (1030 bytes, 55 lines).
extern const std::string_view kNotebookTemplate;

// "notebook_" + the UTC time as %Y%m%d_%H%M%S + ".py", or, when that name is
// taken (two notebooks in one second), "notebook_…_2.py", "_3" and so on;
// never over an existing file. Answers the file name.
Result<std::string> create_marimo_notebook();
// The notebook names in byte order.
Result<std::vector<std::string>> list_marimo_notebooks();
// Does nothing.
void open_marimo_notebook();

// The base name of a notebook made at `when`, without ".py".
std::string notebook_base_name(std::chrono::system_clock::time_point when);

void register_notebook_commands(CommandTable& table);

}  // namespace vt::marimo_service
