// Unpacking and parsing a workbook's parts in one pass.
#include "backend/transfer/workbook_parts.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace vt::backend {

namespace {

// The budget expat's allocations on this thread are taken from while a parse
// runs: its allocator hands the functions below no place of their own.
thread_local ReadMemory* expat_budget = nullptr;

// Each block keeps its size in front of it, for realloc and free to give
// back what it took.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

// The budget pays for block and header before malloc runs: with a 16-byte header, a request for
// 100 bytes takes 116. A null return makes expat stop with XML_ERROR_NO_MEMORY, which feed() words
// as the budget's message.
void* counted_malloc(std::size_t size) {
  if (expat_budget == nullptr || !expat_budget->take(saturating_sum(size, kBlockHeader))) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) {
    expat_budget->give(size + kBlockHeader);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  // Expat gets the address behind the header. The header is as wide as the strictest fundamental
  // alignment, so that address is aligned for ordinary types too.
  return block + kBlockHeader;
}

void counted_free(void* memory) {
  if (memory == nullptr) return;
  auto* block = static_cast<unsigned char*>(memory) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  // Without a budget the block is still released, only not counted.
  if (expat_budget != nullptr) expat_budget->give(size + kBlockHeader);
  std::free(block);
}

// Only the difference is counted, as the header was paid for at the start: growing from 100 to 160
// bytes takes 60 first, shrinking gives back after realloc succeeded. On failure the old block
// stays valid, with its recorded size and its share of the budget unchanged.
void* counted_realloc(void* memory, std::size_t size) {
  if (memory == nullptr) return counted_malloc(size);
  auto* block = static_cast<unsigned char*>(memory) - kBlockHeader;
  std::size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  if (expat_budget == nullptr || (size > old && !expat_budget->take(size - old))) return nullptr;
  auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
  if (moved == nullptr) {
    if (size > old) expat_budget->give(size - old);
    return nullptr;
  }
  if (size < old) expat_budget->give(old - size);
  // The header must hold the new size, or a later free would give back the wrong amount.
  std::memcpy(moved, &size, sizeof size);
  return moved + kBlockHeader;
}

const XML_Memory_Handling_Suite kCountedMemory{&counted_malloc, &counted_realloc, &counted_free};

// The parser is created without namespace handling, so a prefix arrives as part of the name:
// "x:row" becomes "row", and "row" stays as it is.
std::string_view local_name(const XML_Char* name) {
  std::string_view n(name);
  auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// One parse of one part: the parser, fed piece by piece, and why it stopped.
class XmlStream {
 public:
  XmlStream(XmlHandler& handler, ReadMemory& memory) : handler_(handler), memory_(memory) {
    // Set before the parser is created, because creating it already allocates through
    // kCountedMemory. The pointer is one per thread, so only one stream may live on a thread at a
    // time.
    expat_budget = &memory_;
    parser_ = XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr);
    if (parser_ == nullptr) return;
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(
        parser_,
        [](void* p, const XML_Char* name, const XML_Char** attrs) {
          call(p, [&](XmlHandler& h) { h.start(local_name(name), attrs); });
        },
        [](void* p, const XML_Char* name) { call(p, [&](XmlHandler& h) { h.end(local_name(name)); }); });
    XML_SetCharacterDataHandler(parser_, [](void* p, const XML_Char* s, int len) {
      call(p, [&](XmlHandler& h) { h.text(std::string_view(s, static_cast<std::size_t>(len))); });
    });
  }
  ~XmlStream() {
    // The parser goes first, while the budget is still set, so that its blocks are given back.
    if (parser_ != nullptr) XML_ParserFree(parser_);
    expat_budget = nullptr;
  }
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next piece (the last one with `last`); the error once the
  // parse fails or a handler stops it.
  Result<void> feed(const char* bytes, int size, bool last) {
    // A constructor cannot return an error, so a parser that could not be created is reported
    // here.
    if (parser_ == nullptr) return fail(beyond_budget(memory_));
    if (XML_Parse(parser_, bytes, size, last ? 1 : 0) == XML_STATUS_OK) return {};
    // Asked before expat's own error, which after a stop says only that parsing was aborted.
    if (!stopped_.empty()) return fail(stopped_);
    if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) return fail(beyond_budget(memory_));
    return fail(fmt::format("{} at line {}", XML_ErrorString(XML_GetErrorCode(parser_)), XML_GetCurrentLineNumber(parser_)));
  }

 private:
  // Runs a callback of the handler. Nothing may unwind through the parser's
  // C frames: a failed allocation stops the parse, as does a handler's
  // problem.
  template <class F>
  static void call(void* data, F&& f) {
    auto* s = static_cast<XmlStream*>(data);
    // Expat may still deliver a callback after a stop, such as the end of an empty element; the
    // handler must not see it, and the first reason is kept.
    if (!s->stopped_.empty()) return;
    try {
      f(s->handler_);
    } catch (const std::bad_alloc&) {
      s->stopped_ = "out of memory";
    }
    if (s->stopped_.empty() && !s->handler_.problem.empty()) s->stopped_ = s->handler_.problem;
    // XML_FALSE makes the stop final: the parse cannot be resumed.
    if (!s->stopped_.empty()) XML_StopParser(s->parser_, XML_FALSE);
  }

  XmlHandler& handler_;
  ReadMemory& memory_;
  XML_Parser parser_ = nullptr;
  std::string stopped_;
};

}  // namespace

const XML_Char* xml_attribute(const XML_Char** attributes, std::string_view name) {
  // Expat passes names and values in turn, ended by a null: name, value, name, value, null.
  for (int i = 0; attributes[i] != nullptr; i += 2)
    if (local_name(attributes[i]) == name) return attributes[i + 1];
  return nullptr;
}

std::string beyond_budget(const ReadMemory& memory) {
  return fmt::format("it holds more than the {} bytes of memory a workbook of its size may take", memory.total());
}

WorkbookArchive::WorkbookArchive(const std::filesystem::path& path) : path_(path), zip_(unzOpen64(path.c_str())) {}

WorkbookArchive::~WorkbookArchive() {
  if (zip_ != nullptr) unzClose(zip_);
}

bool WorkbookArchive::has_part(const std::string& name) { return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

// False means the archive has no such part, which leaves the caller to decide whether that
// matters; a part that is there but cannot be read or parsed is an error.
Result<bool> WorkbookArchive::parse_part(const std::string& name, XmlHandler& handler, ReadMemory& memory) {
  if (unzLocateFile(zip_, name.c_str(), 1) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return fail(fmt::format("the part {} cannot be read", name));
  // This checks the declared size before unpacking; the loop below then holds the data to that
  // declaration.
  if (info.uncompressed_size > kMaxWorkbookPartBytes)
    return fail(fmt::format("the part {} unpacks to {} bytes; at most {} are read", name, info.uncompressed_size,
                            kMaxWorkbookPartBytes));
  if (unzOpenCurrentFile(zip_) != UNZ_OK) return fail(fmt::format("the part {} cannot be opened", name));
  Result<void> parsed;
  {
    // The inner block ends the stream, and so returns the parser's memory to the budget, before
    // the part is closed.
    XmlStream xml(handler, memory);
    std::vector<char> buffer(1 << 16);
    std::uint64_t unpacked = 0;
    for (;;) {
      const int n = unzReadCurrentFile(zip_, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) {
        parsed = fail(fmt::format("the part {} is damaged", name));
        break;
      }
      unpacked += static_cast<std::uint64_t>(n);
      if (unpacked > info.uncompressed_size) {
        parsed = fail(fmt::format("the part {} unpacks to more than the {} bytes it declares", name,
                                  info.uncompressed_size));
        break;
      }
      // A read of 0 bytes is the end of the part. It is still fed, as the last piece, so that
      // expat can report a document that breaks off.
      parsed = xml.feed(buffer.data(), n, n == 0);
      if (!parsed || n == 0) break;
    }
  }
  // Closed before the parse result is looked at, so a failed parse leaves no part open. Closing
  // also reports a checksum mismatch once everything was read, hence the second check; a parse
  // error takes precedence.
  const bool closed = unzCloseCurrentFile(zip_) == UNZ_OK;
  TRY(std::move(parsed));
  if (!closed) return fail(fmt::format("the part {} is damaged", name));
  return true;
}

}  // namespace vt::backend
