// The parts of a workbook's zip archive, read as XML while they are
// unpacked: no part is ever held whole, and what the XML parser allocates
// for itself (a token not yet complete, its tables of names) is taken from
// the read's memory budget like everything the handlers keep. A few hundred
// kilobytes of compressed XML unpack to a gigabyte; this way they cost what
// is kept of them, and no more than the budget.
#pragma once

#include <minizip/unzip.h>

#include <expat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "backend/transfer/transfer_limits.h"
#include "foundation/result.h"

namespace vt::backend {

// What a parse hands its elements and text to. A handler that meets a
// problem (an entry beyond the budget, a cell of the wrong kind) sets
// `problem`, which stops the parse and becomes its error.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // The element's name without its namespace prefix; the attributes as
  // expat gives them (name, value, ..., null).
  virtual void start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view text) = 0;

  std::string problem;
};

// An attribute's value by its name without prefix; null when absent.
const XML_Char* xml_attribute(const XML_Char** attributes, std::string_view name);

class WorkbookArchive {
 public:
  explicit WorkbookArchive(const std::filesystem::path& path);
  ~WorkbookArchive();
  WorkbookArchive(const WorkbookArchive&) = delete;
  WorkbookArchive& operator=(const WorkbookArchive&) = delete;

  bool open() const { return zip_ != nullptr; }
  bool has_part(const std::string& name);

  // Parses the part as it is unpacked. False when the archive does not hold
  // it. Errors name the file and the part: a part that unpacks to more than
  // it declares or than kMaxWorkbookPartBytes, a damaged part, XML that is
  // not well-formed, a handler's problem, memory beyond the budget.
  Result<bool> parse_part(const std::string& name, XmlHandler& handler, ReadMemory& memory);

 private:
  std::filesystem::path path_;
  unzFile zip_;
};

// The text of a read that needed more memory than its budget.
std::string beyond_budget(const ReadMemory& memory);

}  // namespace vt::backend
