#include "foundation/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/json/json.h"
#include "foundation/text/utf8.h"

namespace vt::json {

void append_float(std::string& out, double value) {
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest digits that read back to the same double, as d.ddde±XX.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (negative) out += '-';
  const int n = static_cast<int>(digits.size());
  if (exponent >= -5 && exponent <= 15) {
    if (exponent >= 0) {
      // Whole part, then the fraction (or ".0" for a whole number).
      if (n <= exponent + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
      } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1));
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
}

std::string format_float(double value) {
  std::string s;
  append_float(s, value);
  return s;
}

void append_string_literal(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // A long text (a map layer of hundreds of MiB) gets its room at once:
  // growing by doubling would hold the old and a twice as large new buffer
  // at the last step. Short ones grow as usual, or many small texts in a
  // row would each make a new buffer. The room left over lets a transport
  // wrap the answer in its envelope ({"ok":true,"value":...}) in place.
  if (text.size() >= (std::size_t{1} << 20)) {
    std::size_t escaped = 0;
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20) escaped += 5;
      else if (c == '"' || c == '\\') escaped += 1;
    }
    constexpr std::size_t kEnvelopeRoom = 64;
    out.reserve(out.size() + text.size() + escaped + 2 + kEnvelopeRoom);
  }
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // Text that is not valid UTF-8 (a file name, say) gets U+FFFD in place
      // of each bad byte, so the output is always valid JSON.
      std::size_t n = utf8::sequence_length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::null() { before_value(); out_ += "null"; }
void JsonWriter::boolean(bool v) { before_value(); out_ += v ? "true" : "false"; }
void JsonWriter::integer(std::int64_t v) { before_value(); out_ += std::to_string(v); }
void JsonWriter::unsigned_integer(std::uint64_t v) { before_value(); out_ += std::to_string(v); }

void JsonWriter::number(double v) {
  before_value();
  if (std::isfinite(v))
    append_float(out_, v);
  else
    out_ += "null";
}

void JsonWriter::string(std::string_view v) {
  before_value();
  append_string_literal(out_, v);
}

void JsonWriter::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::key(std::string_view k) {
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  append_string_literal(out_, k);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::end_object() {
  first_.pop_back();
  out_ += '}';
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::end_array() {
  first_.pop_back();
  out_ += ']';
}

void write_json_value(JsonWriter& w, const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded: w.null(); break;
    case T::boolean: w.boolean(value.get<bool>()); break;
    case T::number_integer: w.integer(value.get<std::int64_t>()); break;
    case T::number_unsigned: w.unsigned_integer(value.get<std::uint64_t>()); break;
    case T::number_float: w.number(value.get<double>()); break;
    case T::string: w.string(value.get_ref<const std::string&>()); break;
    case T::array:
      w.begin_array();
      for (const auto& item : value) write_json_value(w, item);
      w.end_array();
      break;
    case T::object:
      w.begin_object();
      for (const auto& [k, v] : value.items()) {
        w.key(k);
        write_json_value(w, v);
      }
      w.end_object();
      break;
    case T::binary:
      w.begin_array();
      for (auto b : value.get_binary()) w.unsigned_integer(b);
      w.end_array();
      break;
  }
}

}  // namespace vt::json
