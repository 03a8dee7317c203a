// The cells of a network's tables as the import reads them: a cell's text,
// whether it is empty, and its value as an attribute's data type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db_utils/network_tables.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::db {

// A number as PyPSA's files spell it: surrounding spaces, a leading "+",
// "inf", "-infinity" and "nan" in any case; none for anything else.
std::optional<double> parse_import_number(std::string_view text);

// The cell as text: a number in its shortest form, a flag as "True" or
// "False", an empty cell as "".
std::string cell_text(const TableCell& cell);

// No cell, an empty text or NaN: the file gives no value.
bool is_empty_cell(const TableCell& cell);

// A cell as a value of the data type ("string", "boolean", "int" or
// "float"); none for a non-finite number (which the store cannot hold). A
// flag is a number 1 or 0, and 1 or 0 a flag. The error says what the cell
// held.
Result<std::optional<StaticValue>> typed_cell_value(const TableCell& cell, std::string_view data_type);

}  // namespace vt::db
