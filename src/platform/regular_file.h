// Reading a whole file that the user named, safely: only a regular file is
// read (a folder, a device or a pipe is refused without blocking on it), and
// never more than a given number of bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// The file's bytes. Errors are the reason alone: the system's text for a
// file that cannot be opened or read ("No such file or directory"), "not a
// regular file", "file is larger than {max_bytes} bytes", or "the path
// contains a NUL character".
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// As above, showing each piece to `check` as it is read: a failed check ends
// the read with its error, so that a caller counting what the bytes will
// cost refuses a file before holding all of it.
using ReadPieceCheck = std::function<Result<void>(std::string_view piece)>;
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                      const ReadPieceCheck& check);

// Whether the path names a regular file (through links); the reason when
// not, as above. Lets a caller refuse a folder, device or FIFO before a
// library opens it and blocks on it.
Result<void> check_regular_file(const std::filesystem::path& path);

}  // namespace vt::platform
