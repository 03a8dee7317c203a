// A stand-in for the marimo program in tests: it serves HTTP on 127.0.0.1 at
// the port given after --port and, once it listens, records how it was
// started (one JSON line with its arguments and working folder, appended to
// the file $MARIMO_STAND_IN_RECORD; a start whose port another program took
// first ends with status 2 unrecorded) and prints the address with its token
// as marimo does, answering 200 to requests that carry ?access_token= with
// the token it was given and 401 to the others. As marimo does, it takes the
// token from the file named after --token-password-file, "-" for its
// standard input (which it reads to the end), or after --token-password. With
// $MARIMO_STAND_IN_EXIT set it records its start and exits at once with that
// status instead; with $MARIMO_STAND_IN_DELAY_MS it waits that long before
// it listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  std::string port, token;
  nlohmann::json args = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) {
    args.push_back(argv[i]);
    if (i + 1 < argc && std::string(argv[i]) == "--port") port = argv[i + 1];
    if (i + 1 < argc && std::string(argv[i]) == "--token-password") token = argv[i + 1];
    if (i + 1 < argc && std::string(argv[i]) == "--token-password-file") {
      const std::string file = argv[i + 1];
      std::ifstream named(file);
      std::istream& in = file == "-" ? std::cin : named;
      token.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  const auto record_run = [&] {
    if (const char* record = std::getenv("MARIMO_STAND_IN_RECORD")) {
      std::ofstream(record, std::ios::app)
          << nlohmann::json{{"argv", args}, {"cwd", std::filesystem::current_path().string()}}.dump() << "\n";
    }
  };
  if (const char* status = std::getenv("MARIMO_STAND_IN_EXIT")) {
    record_run();
    return std::atoi(status);
  }
  if (const char* delay = std::getenv("MARIMO_STAND_IN_DELAY_MS")) usleep(std::atoi(delay) * 1000);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 8) != 0) {
    std::perror("stand-in marimo: cannot listen");
    return 2;
  }
  record_run();
  std::printf("URL: http://127.0.0.1:%s?access_token=%s\n", port.c_str(), token.c_str());
  std::fflush(stdout);
  while (true) {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    char buffer[4096];
    ssize_t n = read(client, buffer, sizeof buffer - 1);
    std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    bool allowed = !token.empty() && request.find("access_token=" + token + " ") != std::string::npos;
    std::string answer = allowed ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                                 : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!write(client, answer.data(), answer.size());
    close(client);
  }
}
