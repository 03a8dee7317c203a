/*
 * Sends HTTP requests through libcurl and follows redirects itself, so that each hop passes the
 * same scheme and peer checks as the first. http_send loops over send_once, which makes a new
 * handle for one exchange, lets the callbacks fill a Transfer on its stack, and turns the outcome
 * into a response or an HttpError. The library is called through a table of function pointers, so
 * curl_load_error() must have returned an empty text before curl() is used; http_send and
 * parse_url both ask it first. A transfer that breaks after its final head is still a response,
 * with body_error set; one that breaks earlier is an error.
 */
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "foundation/log.h"
#include "foundation/text/utf8.h"
#include "platform/on_demand_library.h"

namespace vt::platform {

namespace {

// libcurl's entry points, read from the library when the first request is
// made (the executables do not link it, see on_demand_library.h).
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  // Variadic, as is easy_getinfo: the compiler does not check or convert the last argument, so
  // callers pass exactly the type the option expects (1L, curl_off_t, a pointer to long).
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

// Null until curl_load_error() has succeeded; from then on it points to the static table inside
// that function.
const CurlApi* loaded_api = nullptr;

// Opens libcurl and initialises it, once; the text says why it cannot be used.
const std::string& curl_load_error() {
  // The initialiser of a local static runs once, even when several threads make the first call
  // together. A failure is kept as well: later calls return the same text and do not try again.
  static const std::string error = [] {
    // Static like the table, because the pointers bound here are called long after this lambda has
    // returned.
    static OnDemandLibrary library("libcurl.so.4");
    static CurlApi api;
    library.bind(api.global_init, "curl_global_init");
    library.bind(api.easy_init, "curl_easy_init");
    library.bind(api.easy_setopt, "curl_easy_setopt");
    library.bind(api.easy_perform, "curl_easy_perform");
    library.bind(api.easy_getinfo, "curl_easy_getinfo");
    library.bind(api.easy_strerror, "curl_easy_strerror");
    library.bind(api.easy_cleanup, "curl_easy_cleanup");
    library.bind(api.slist_append, "curl_slist_append");
    library.bind(api.slist_free_all, "curl_slist_free_all");
    library.bind(api.url, "curl_url");
    library.bind(api.url_set, "curl_url_set");
    library.bind(api.url_get, "curl_url_get");
    library.bind(api.url_strerror, "curl_url_strerror");
    library.bind(api.url_cleanup, "curl_url_cleanup");
    library.bind(api.free, "curl_free");
    // The binds are judged together, before the first call through the table.
    if (!library.usable()) return library.error();
    if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
      return std::string("libcurl cannot start: ") + api.easy_strerror(rc);
    // Set last, so that it stays null when a name was not found or libcurl did not start.
    loaded_api = &api;
    return std::string();
  }();
  return error;
}

// The entry points, once curl_load_error() has found them all.
const CurlApi& curl() { return *loaded_api; }

// The parameter is an unsigned char because std::tolower is undefined for a negative value, which
// a plain char above 127 may be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An empty `url` makes to_string() leave out its "for url" part.
HttpError error(HttpError::Kind kind, std::string_view url, std::string cause) {
  return HttpError{kind, std::string(url), std::move(cause)};
}

// A limit as the failures name it: "120 s", "300 ms"; "16 MiB", "1000 bytes".
std::string time_text(std::chrono::milliseconds limit) {
  // Whole seconds only: 120000 ms gives "120 s", while 1500 ms stays "1500 ms".
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Only exact multiples are shortened: 16777216 gives "16 MiB", 1572864 (one and a half) stays
  // "1572864 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// RFC 7230 token characters: what a header name may hold.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    // strchr also finds the terminating NUL of the list, so a NUL in the name has to be refused
    // separately.
    if (std::strchr("!#$%&'*+-.^_`|~", c) == nullptr || c == '\0') return false;
  }
  return true;
}

// A CR or LF would end the header line early and let the value begin another header; a NUL would
// cut the line short, since it is passed on as a C string.
bool is_header_value(std::string_view s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// Names are compared without regard to case, so a caller's "content-type" also counts as
// "Content-Type".
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (lower(n) == lower(name)) return true;
  return false;
}

// The three deleters free through the table, as the executables have no linked libcurl functions
// to name.
struct CurlDeleter {
  void operator()(CURL* h) const { curl().easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl().slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl().url_cleanup(u); }
};

// What one transfer collects through libcurl's callbacks.
struct Transfer {
  // Borrowed: send_once sets it before the transfer starts, and the callbacks use it without a
  // null check.
  const HttpRequest* request = nullptr;
  std::string body;
  // Set together with ending the transfer, as is peer_refused: libcurl's own code would not say
  // which rule of ours stopped it.
  bool too_large = false;
  int head_status = 0;     // the status line of the head being read
  bool final_head = false;  // a complete head with a final (non-1xx) status
  bool peer_refused = false;
};

// Called once for each piece of the body as it arrives; returning anything but the piece's size
// makes libcurl abort. The limit itself is allowed: with 1000 as the maximum and 900 bytes held, a
// piece of 100 fits, while one of 101 is refused whole and the 900 stay in `body`.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > t->request->max_body_bytes) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  // Only pieces of a 2xx answer are reported, so the body of a redirect or an error page does not
  // count as progress.
  if (t->request->on_body_piece && t->head_status >= 200 && t->head_status <= 299) t->request->on_body_piece(n);
  return n;
}

// Called with one header line at a time, not NUL-terminated. One transfer can bring several heads,
// such as "100 Continue" before "200 OK", so each status line starts the record afresh.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    auto space = line.find(' ');
    // The three characters after the first space: "HTTP/1.1 404 Not Found" gives 404. A line
    // without a space gives 0, which never counts as final.
    t->head_status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    t->final_head = false;
  } else if (line == "\r\n" || line == "\n") {
    // The blank line ends a head. After a 1xx head the flag stays false, so a timeout while
    // waiting for the real answer is still reported as no answer.
    if (t->head_status >= 200) t->final_head = true;
  }
  return size * count;
}

// libcurl calls this with the resolved address just before connecting, so a public-looking name
// that resolves to a private address is caught here, with no second lookup in between that could
// give another result. The flag is read only when the whole transfer has failed.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->peers == PeerRule::PublicOnly && !is_public_address(&address->addr)) {
    t->peer_refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

std::string origin_of(std::string_view url) {
  auto parts = parse_url(url);
  if (!parts) return {};
  return parts->scheme + "://" + lower(parts->host) + ":" + std::to_string(parts->port);
}

// One exchange, without following redirects. On success, `next_url` holds the
// target of a redirect answer, if any.
Result<HttpResponse, HttpError> send_once(const HttpRequest& request, std::string& next_url) {
  const std::string& url = request.url;
  auto parts = parse_url(url);
  if (!parts) return fail(parts.error());
  // parse_url has put the scheme in lower case, so the entries of `schemes` must be lower case to
  // match.
  if (std::find(request.schemes.begin(), request.schemes.end(), parts->scheme) == request.schemes.end())
    return fail(error(HttpError::Kind::Builder, url, "URL scheme " + parts->scheme + " is not allowed"));

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  auto add_header = [&](const std::string& line) -> bool {
    // slist_append returns the head of the list, which is the same pointer after the first line,
    // or null with the old list intact. The old pointer is therefore released before the reset; a
    // plain reset would free the list that has just grown.
    curl_slist* grown = curl().slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)header_list.release();
    header_list.reset(grown);
    return true;
  };
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return fail(error(HttpError::Kind::Builder, url, "invalid HTTP header name"));
    if (!is_header_value(value)) return fail(error(HttpError::Kind::Builder, url, "failed to parse header value"));
    // libcurl drops a header written "Name:"; "Name;" sends it empty.
    if (!add_header(value.empty() ? name + ";" : name + ": " + value))
      return fail(error(HttpError::Kind::Builder, url, "out of memory"));
  }
  // libcurl would add a form content type to a body, and an Expect header to a
  // long one; the request carries only what the caller gave.
  if (request.body && !has_header(request.headers, "Content-Type")) add_header("Content-Type:");
  if (!has_header(request.headers, "Expect")) add_header("Expect:");

  // Declared after header_list and so destroyed before it: the handle uses the list without owning
  // it.
  std::unique_ptr<CURL, CurlDeleter> handle(curl().easy_init());
  if (!handle) return fail(error(HttpError::Kind::Builder, "", "cannot create an HTTP client"));
  CURL* h = handle.get();
  Transfer transfer;
  transfer.request = &request;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl().easy_setopt(h, CURLOPT_URL, url.c_str());
  // This changes only the method word that is sent. How libcurl treats the bodies is decided by
  // the options below.
  curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // Without this libcurl would wait for the body that the Content-Length of a HEAD answer
  // announces.
  if (request.method == "HEAD") curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (request.body) {
    // With an explicit size the body may contain NUL bytes. libcurl does not copy the data, so
    // request.body must stay unchanged until easy_perform returns.
    curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl().easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST" || request.method == "PUT") {
    // An empty body with its length, as servers expect of these methods.
    curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl().easy_setopt(h, CURLOPT_POSTFIELDS, "");
    add_header("Content-Type:");
  }
  // Set after the last add_header, since the head pointer changes from null when the first line is
  // added.
  curl().easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  // Redirects are left to http_send, which checks each target before it is contacted.
  curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Proxies from the environment are not used: the peer rule must judge the
  // address actually connected to.
  curl().easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // The limit covers one exchange, not the chain: with 120 s and three redirects, a call may take
  // up to 480 s.
  curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // A second limit inside libcurl: a further scheme listed in request.schemes would still not be
  // spoken.
  curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl().easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  curl().easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);
  curl().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

  const CURLcode code = curl().easy_perform(h);
  // The buffer holds the more detailed text when libcurl wrote one; otherwise the general text of
  // the code is used.
  const std::string cause = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl().easy_strerror(code));

  HttpResponse response;
  // Must be a long, the type that libcurl writes through the pointer.
  long status = 0;
  curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  // The string belongs to the handle, so it is copied into the response before the handle is
  // freed.
  char* content_type = nullptr;
  if (curl().easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr)
    response.content_type = content_type;

  if (code != CURLE_OK) {
    // Asked first, as libcurl itself would only report that it could not connect.
    if (transfer.peer_refused)
      return fail(error(HttpError::Kind::Request, url, "the host's address is not a public address"));
    // A limit that was reached is named with the limit, not in the
    // library's words ("Operation timed out after 120001 milliseconds").
    std::string why = cause;
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // Stays 0 when no connection was made. Then the shorter limit is the one that ran out: with
      // 10 s to connect and 120 s in all, the text is "no connection within 10 s".
      curl_off_t connected = 0;
      curl().easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      why = connected == 0 ? "no connection within " + time_text(std::min(request.connect_timeout, request.timeout))
            : transfer.final_head ? "the answer did not arrive whole within " + time_text(request.timeout)
                                  : "no answer within " + time_text(request.timeout);
    }
    // Without a final head there is no status to hand back, so the exchange as a whole has failed.
    if (!transfer.final_head) return fail(error(HttpError::Kind::Request, url, why));
    // The head arrived; the body did not, whole.
    response.status = transfer.head_status;
    // The part that did arrive is kept, and body_error tells the caller that it is incomplete.
    response.body = std::move(transfer.body);
    response.body_error = error(HttpError::Kind::Body, url,
                                transfer.too_large ? "the answer is larger than " + size_text(request.max_body_bytes)
                                                   : why);
    return response;
  }
  response.body = std::move(transfer.body);
  char* location = nullptr;
  // libcurl gives the target as an absolute URL, with a relative Location already resolved against
  // the request's. It belongs to the handle and is copied.
  if (curl().easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) next_url = location;
  return response;
}

}  // namespace

// The parts join to, for example, "error sending request for url (...): no answer within 120 s".
std::string HttpError::to_string() const {
  std::string out;
  switch (kind) {
    case Kind::Builder: out = "builder error"; break;
    case Kind::Request: out = "error sending request"; break;
    case Kind::Redirect: out = "error following redirect"; break;
    case Kind::Body: out = "request or response body error"; break;
    case Kind::Decode: out = "error decoding response body"; break;
  }
  // Keys and tokens in a query or in user information stay out of the text.
  if (!url.empty()) out += " for url (" + log::redact_url(url) + ")";
  if (!cause.empty()) out += ": " + cause;
  return out;
}

// Can be called before any request, so it loads the library itself. Its errors carry no URL;
// http_send takes their cause and adds the redirect's URL.
Result<UrlParts, HttpError> parse_url(std::string_view url) {
  if (const std::string& why = curl_load_error(); !why.empty()) return fail(error(HttpError::Kind::Builder, "", why));
  std::unique_ptr<CURLU, UrlDeleter> u(curl().url());
  if (!u) return fail(error(HttpError::Kind::Builder, "", "out of memory"));
  const std::string text(url);
  // Schemes unknown to libcurl are accepted here, so that the callers can refuse them by name with
  // their own message.
  if (CURLUcode rc = curl().url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
    return fail(error(HttpError::Kind::Builder, "", std::string("invalid URL: ") + curl().url_strerror(rc)));
  UrlParts parts;
  char* value = nullptr;
  // Each successful url_get allocates a string that must be given back with curl_free, hence the
  // copy and the free after every part.
  if (curl().url_get(u.get(), CURLUPART_SCHEME, &value, 0) == CURLUE_OK) {
    parts.scheme = lower(value);
    curl().free(value);
  }
  if (curl().url_get(u.get(), CURLUPART_HOST, &value, 0) != CURLUE_OK)
    return fail(error(HttpError::Kind::Builder, "", "invalid URL: no host"));
  parts.host = value;
  curl().free(value);
  // An IPv6 host comes in brackets: "[::1]" is stored as "::1".
  if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  // The flag supplies the scheme's usual port when the URL names none, 443 for https. If there is
  // none to supply, parts.port keeps its initial value.
  if (curl().url_get(u.get(), CURLUPART_PORT, &value, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    parts.port = std::atoi(value);
    curl().free(value);
  }
  return parts;
}

Result<HttpResponse, HttpError> http_send(const HttpRequest& first) {
  if (const std::string& why = curl_load_error(); !why.empty())
    return fail(error(HttpError::Kind::Builder, first.url, why));
  // A copy, because a redirect may change the URL, method, headers and body for the next hop.
  HttpRequest request = first;
  for (int redirects = 0;; ++redirects) {
    std::string next_url;
    auto response = send_once(request, next_url);
    if (!response) return response;
    const int s = response->status;
    const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    // With max_redirects 0 the redirect answer itself is the result. The same holds when it names
    // no target or its body broke off, since send_once then leaves next_url empty.
    if (!redirect || request.max_redirects == 0 || next_url.empty()) return response;
    // With max_redirects 2, the answers seen at counts 0 and 1 are followed and a third redirect
    // at count 2 fails, after three requests.
    if (redirects >= request.max_redirects)
      return fail(error(HttpError::Kind::Redirect, next_url, "too many redirects"));
    // send_once would check the target too, but here a bad one is reported as a redirect error
    // with the target's URL.
    auto target = parse_url(next_url);
    if (!target) return fail(error(HttpError::Kind::Redirect, next_url, target.error().cause));
    if (std::find(request.schemes.begin(), request.schemes.end(), target->scheme) == request.schemes.end())
      return fail(error(HttpError::Kind::Redirect, next_url, "URL scheme " + target->scheme + " is not allowed"));
    // Credentials go only to the origin they were given for.
    if (origin_of(next_url) != origin_of(request.url)) request.headers.clear();
    // 303 asks for the result with GET, whatever the method was; HEAD stays HEAD. 301 and 302 do
    // so only for POST, so a PUT answered with 302 is sent again as PUT with its body, as 307 and
    // 308 do for every method.
    if (s == 303 || ((s == 301 || s == 302) && request.method == "POST")) {
      if (request.method != "HEAD") request.method = "GET";
      request.body.reset();
    }
    // Moved only now, as the origin comparison above needs both the old and the new URL.
    request.url = std::move(next_url);
  }
}

std::string HttpResponse::body_text() const {
  // The charset parameter of the content type, if any.
  std::string type = lower(content_type);
  std::string charset;
  // From 'text/html; charset="ISO-8859-1"', already in lower case, this takes what follows the 8
  // characters of "charset=", cuts at the first ";" or space and drops the quotes, leaving
  // iso-8859-1.
  if (auto at = type.find("charset="); at != std::string::npos) {
    charset = type.substr(at + 8);
    charset = charset.substr(0, charset.find_first_of("; "));
    std::erase(charset, '"');
  }
  // Each byte is taken as the code point of the same number: 0xE9 becomes U+00E9, two bytes in
  // UTF-8.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "windows-1252") {
    std::string out;
    for (unsigned char c : body) utf8::append(out, c);
    return out;
  }
  // A body with another charset, or with none, is treated as UTF-8.
  return utf8::to_valid(body);
}

std::string status_with_reason(int status) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // 404 gives "404 Not Found"; a code not in the table, such as 299, gives "299 <unknown status
  // code>".
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + std::string(reason);
  return std::to_string(status) + " <unknown status code>";
}

bool is_public_address(const sockaddr* address) {
  auto v4_public = [](std::uint32_t a) {
    auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return !(in(0x00000000, 8) ||    // "this" network
             in(0x0A000000, 8) ||    // private
             in(0x64400000, 10) ||   // shared (carrier-grade NAT)
             in(0x7F000000, 8) ||    // loopback
             in(0xA9FE0000, 16) ||   // link-local
             in(0xAC100000, 12) ||   // private
             in(0xC0000000, 24) ||   // protocol assignments
             in(0xC0000200, 24) ||   // documentation
             in(0xC0A80000, 16) ||   // private
             in(0xC6120000, 15) ||   // benchmarking
             in(0xC6336400, 24) ||   // documentation
             in(0xCB007100, 24) ||   // documentation
             in(0xE0000000, 4) ||    // multicast
             in(0xF0000000, 4));     // reserved, broadcast
  };
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    // The address is stored in network byte order, while the ranges above are written as host
    // numbers.
    return v4_public(ntohl(v4->sin_addr.s_addr));
  }
  // Any family other than IPv4 and IPv6 is refused.
  if (address->sa_family != AF_INET6) return false;
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  const unsigned char* b = v6->sin6_addr.s6_addr;
  auto embedded_v4 = [b] {
    return (std::uint32_t(b[12]) << 24) | (std::uint32_t(b[13]) << 16) | (std::uint32_t(b[14]) << 8) | b[15];
  };
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  static constexpr unsigned char kNat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kNat64, 12) == 0) return v4_public(embedded_v4());
  static constexpr unsigned char kZero[12] = {0};
  if (std::memcmp(b, kZero, 12) == 0) return false;  // unspecified, loopback, IPv4-compatible
  if ((b[0] & 0xFE) == 0xFC) return false;            // unique local
  // The range is 10 bits long, so only the top two bits of the second byte count: fe80 and febf
  // both match, fec0 falls to the next test.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;  // site-local (deprecated)
  if (b[0] == 0xFF) return false;                           // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
  // The first 8 bytes must be 01 00 and then six zeros, the prefix 100::/64; other addresses that
  // begin with 01 00 pass.
  if (b[0] == 0x01 && b[1] == 0x00 && std::memcmp(b + 2, kZero, 6) == 0) return false;  // discard-only
  if (b[0] == 0x20 && b[1] == 0x02) return false;  // 6to4 may carry any IPv4 address
  return true;
}

}  // namespace vt::platform
