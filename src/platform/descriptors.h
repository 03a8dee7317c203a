// Small pieces every layer over system calls needs: the system's text for an
// error number, writing all of a text to a blocking descriptor or reading one
// to its end, and closing a descriptor once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// The system's text for an errno value ("No such file or directory").
std::string errno_text(int error);

// Writes every byte to a blocking descriptor; the error is the system's text.
Result<void> write_all(int fd, std::string_view bytes);

// Reads a blocking descriptor to its end; the error is the system's text.
// Room for `expected_bytes` is made at once (what comes may be more or less).
Result<std::string> read_all(int fd, std::size_t expected_bytes = 0);

// Closes the descriptor if it is open and marks it closed (-1).
void close_fd(int& fd);

// Closes every descriptor of this process open on the file `path` (also once
// it is deleted) or on anything inside the folder `path`. For what a library
// leaves open after a failure and offers no way to close: a deleted file's
// space on the disk comes back only once no descriptor holds it. Only for
// paths no other part of the process may hold open.
void close_descriptors_left_on(const std::filesystem::path& path);

}  // namespace vt::platform
