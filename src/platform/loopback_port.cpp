/*
 * Tells whether a process or one of its descendants listens on a TCP port, and finds ports free to
 * listen on at 127.0.0.1. The first question joins two views of /proc: the socket tables map a
 * port to inodes, and each process's fd links map the process to inodes; a shared inode means yes.
 * The second is settled by really binding and listening, then closing again.
 */
#include "platform/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vt::platform {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The inodes of the sockets listening on `port`, on any local address, as
// the kernel lists them in /proc/net/tcp and tcp6 (the port in hexadecimal
// after the address, state 0A for listening, the inode in the tenth column).
std::set<unsigned long> listening_socket_inodes(std::uint16_t port) {
  // A set, because several sockets can listen on one port, for instance one for IPv4 and one for
  // IPv6.
  std::set<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
      std::istringstream columns(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      // Skips short or malformed rows, sockets in other states, and rows without an inode, which
      // no fd link could match.
      if (!columns || state != "0A" || colon == std::string::npos || inode == 0) continue;
      unsigned listed = 0;
      const char* first = local.data() + colon + 1;
      const char* last = local.data() + local.size();
      // For a local column of "0100007F:1F90" the part after the colon is 1F90, which is 8080. The
      // whole part must parse, or the row is passed over.
      if (const auto [end, error] = std::from_chars(first, last, listed, 16); error == std::errc() && end == last &&
                                                                               listed == port)
        inodes.insert(inode);
    }
  }
  return inodes;
}

// `pid` and every process below it, from the parent each /proc/N/stat names.
std::vector<std::uint32_t> process_and_descendants(std::uint32_t pid) {
  std::multimap<std::uint32_t, std::uint32_t> children;  // parent, child
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::uint32_t child = 0;
    // Only names that are numbers throughout are processes; "self" or "net" stop the parse early
    // and are skipped.
    if (std::from_chars(name.data(), name.data() + name.size(), child).ptr != name.data() + name.size()) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (command) state ppid ...": the command may hold anything, so the
    // fields are read after its last closing parenthesis.
    const auto closing = stat.rfind(')');
    // A process that ended during the scan leaves an empty line here and is left out.
    if (closing == std::string::npos) continue;
    std::istringstream fields(stat.substr(closing + 1));
    std::string state;
    std::uint32_t parent = 0;
    // From "42 (a) b) S 17" the text after the last parenthesis is " S 17", so 42 is filed under
    // parent 17.
    if (fields >> state >> parent) children.emplace(parent, child);
  }
  std::vector<std::uint32_t> found = {pid};
  // The list grows while it is walked, which reaches every generation: with 101 under 100 and 102
  // under 101, {100} becomes {100, 101, 102}. An index is used because push_back may invalidate
  // iterators.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto [first, last] = children.equal_range(found[i]);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  }
  return found;
}

}  // namespace

bool process_listens_on(std::uint32_t pid, std::uint16_t port) {
  const std::set<unsigned long> inodes = listening_socket_inodes(port);
  if (inodes.empty()) return false;
  for (const std::uint32_t process : process_and_descendants(pid)) {
    std::error_code ec;
    const std::filesystem::path fds = std::filesystem::path("/proc") / std::to_string(process) / "fd";
    // A process whose fd folder cannot be opened sets ec, so the loop is skipped and the next
    // process is tried.
    for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_error;
      const std::string target = std::filesystem::read_symlink(it->path(), link_error).string();
      unsigned long inode = 0;
      if (link_error || !target.starts_with("socket:[") || !target.ends_with("]")) continue;
      // "socket:[" is 8 characters long and the closing bracket is left off, so "socket:[12345]"
      // gives 12345.
      const char* first = target.data() + 8;
      const char* last = target.data() + target.size() - 1;
      if (const auto [end, error] = std::from_chars(first, last, inode); error == std::errc() && end == last &&
                                                                          inodes.contains(inode))
        return true;
    }
  }
  return false;
}

// The port is released before returning, so the answer holds only for that moment and reserves
// nothing. False also covers a socket that could not be created.
bool loopback_port_free(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in addr = loopback(port);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return bound;
}

std::optional<std::uint16_t> first_free_loopback_port(std::uint16_t first, std::uint16_t last) {
  // The counter is wider than a port: with last at 65535 a 16-bit one would wrap to 0 and never
  // end the loop. Both bounds are included, and first above last gives none.
  for (std::uint32_t p = first; p <= last; ++p)
    if (loopback_port_free(static_cast<std::uint16_t>(p))) return static_cast<std::uint16_t>(p);
  return std::nullopt;
}

}  // namespace vt::platform
