/*
 * Turns JSON text into a tree of TextValue nodes that record where each value ended, in a single
 * recursive-descent pass. parse_text hands the text to a Parser, whose parse_value picks a method
 * by the first character and is called again by the array and object methods for what they hold.
 * The cursor, line and column are shared by all of them and move together through advance(). A
 * failing step stores its message and place in error_ and returns false, which every caller passes
 * straight up until parse_document makes it the result. TextValue::to_json later converts a tree
 * to plain Json, without the positions.
 */
#include "lib/json/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vt::json {

namespace {

// Bounds the recursion, and so the stack that hostile or broken nesting can use. The outermost
// container has depth 1, so 128 open brackets are accepted and the 129th is refused.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The text must hold exactly one value, with nothing but whitespace around it. A failure moves
  // error_ out, so a Parser serves for one document.
  Result<TextValue, TextError> parse_document() {
    TextValue v;
    if (!parse_value(v, 0)) return fail(std::move(error_));
    skip_whitespace();
    if (i_ < text_.size()) return fail(TextError{"trailing characters", peek_position()});
    return v;
  }

 private:
  bool at_end() const { return i_ >= text_.size(); }
  char peek() const { return text_[i_]; }
  // Needs a character to consume: callers check at_end() first. Columns count bytes, not
  // characters, so a two-byte UTF-8 letter moves the column by two.
  void advance() {
    if (text_[i_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++i_;
  }
  // The place of the last byte consumed, while peek_position() is that of the next one. After "ab"
  // on the first line they give columns 2 and 3. Right after a newline this one gives column 0 of
  // the new line.
  TextPosition position() const { return {line_, column_}; }
  TextPosition peek_position() const { return {line_, column_ + 1}; }

  // Returns false in every case, so that a parse step can record its failure and leave in one
  // statement.
  bool error(std::string message, TextPosition p) {
    error_ = TextError{std::move(message), p};
    return false;
  }
  bool eof_error(const char* what) { return error(std::string("EOF while parsing ") + what, position()); }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  // `depth` counts the containers already open around this value; only arrays and objects add to
  // it. Whitespace before the value is skipped here, whitespace after it is left to the caller.
  bool parse_value(TextValue& out, int depth) {
    skip_whitespace();
    if (at_end()) return eof_error("a value");
    char c = peek();
    switch (c) {
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        out.scalar = std::move(s);
        out.end = position();
        return true;
      }
      case 't': return parse_literal(out, "true", Json(true));
      case 'f': return parse_literal(out, "false", Json(false));
      case 'n': return parse_literal(out, "null", Json(nullptr));
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return error("expected value", peek_position());
    }
  }

  // What follows the word is not looked at here: "truex" yields true and leaves the x, which the
  // caller then rejects as it would after any value. "tru" alone is an end-of-text error, "trux"
  // fails at its fourth character.
  bool parse_literal(TextValue& out, std::string_view word, Json value) {
    for (char expected : word) {
      if (at_end()) return eof_error("a value");
      if (peek() != expected) return error("expected ident", peek_position());
      advance();
    }
    out.scalar = std::move(value);
    out.end = position();
    return true;
  }

  // Checks the JSON grammar by hand before converting, because the library conversions accept
  // forms that JSON does not. After a leading 0 no further digit is taken, so "012" reads as 0 and
  // the "1" is left for the caller to reject.
  bool parse_number(TextValue& out) {
    std::size_t start = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      advance();
    }
    if (at_end()) return eof_error("a value");
    if (peek() == '0') {
      advance();
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    } else {
      return error("invalid number", peek_position());
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      advance();
      if (at_end() || peek() < '0' || peek() > '9') return error("invalid number", peek_position());
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (at_end() || peek() < '0' || peek() > '9') return error("invalid number", peek_position());
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    // The copy ends in a null character, which strtod needs; text_ is a view and promises none.
    std::string lexeme(text_.substr(start, i_ - start));
    out.end = position();
    if (!is_float) {
      // Integers keep their exact value: signed 64 bits with a minus, unsigned 64 bits without.
      // One that does not fit falls through to the double below, so 18446744073709551615 stays
      // exact and 18446744073709551616 becomes a double. "-0" is stored as the integer 0.
      if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
        if (r.ec == std::errc()) {
          out.scalar = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
        if (r.ec == std::errc()) {
          out.scalar = v;
          return true;
        }
      }
    }
    double d = std::strtod(lexeme.c_str(), nullptr);
    // Json has no infinity, so 1e400 is refused. A value too small for a double, such as 1e-400,
    // stays finite and is accepted.
    if (!std::isfinite(d)) return error("number out of range", out.end);
    out.scalar = d;
    return true;
  }

  // Writes one code point as one to four bytes, six bits in each byte after the first. U+20AC
  // takes the three-byte branch and gives E2 82 AC. Surrogates must be joined or refused before
  // the call, since they are not checked here.
  static void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads exactly four digits, in either case, each shifting the earlier ones up by four bits:
  // "00e9" gives 0xE9. The result may still be half of a surrogate pair; parse_string sorts that
  // out.
  bool parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return eof_error("a string");
      char h = peek();
      std::uint32_t d;
      if (h >= '0' && h <= '9')
        d = static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        d = static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        d = static_cast<std::uint32_t>(h - 'A' + 10);
      else
        return error("invalid escape", peek_position());
      advance();
      out = out * 16 + d;
    }
    return true;
  }

  // Expects the cursor on the opening quote and leaves it past the closing one. Text is appended
  // to `out`, so callers pass an empty string. Bytes from 0x80 up are copied as they are, without
  // a check that they form valid UTF-8.
  bool parse_string(std::string& out) {
    advance();  // opening quote
    for (;;) {
      if (at_end()) return eof_error("a string");
      char c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      // Without the cast, bytes of multi-byte characters would be negative where char is signed,
      // and would be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20)
        return error("control character (\\u0000-\\u001F) found while parsing a string", peek_position());
      if (c != '\\') {
        out += c;
        advance();
        continue;
      }
      advance();
      if (at_end()) return eof_error("a string");
      char e = peek();
      // The escape letter is consumed before it is judged, so the errors below use position() to
      // point at it rather than at what follows.
      advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!parse_hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (at_end() || peek() != '\\') return error("lone leading surrogate in hex escape", position());
            advance();
            if (at_end() || peek() != 'u') return error("invalid escape", position());
            advance();
            std::uint32_t low;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return error("invalid unicode code point", position());
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return error("invalid unicode code point", position());
          }
          append_utf8(out, cp);
          break;
        }
        default: return error("invalid escape", position());
      }
    }
  }

  // The cursor is on the opening bracket. The depth check comes before anything is consumed, so
  // the error points at the bracket that went too deep.
  bool parse_array(TextValue& out, int depth) {
    if (depth > kMaxDepth) return error("recursion limit exceeded", peek_position());
    advance();
    out.kind = TextValue::Kind::Array;
    skip_whitespace();
    if (!at_end() && peek() == ']') {
      advance();
      out.end = position();
      return true;
    }
    for (;;) {
      TextValue element;
      if (!parse_value(element, depth)) return false;
      out.elements.push_back(std::move(element));
      skip_whitespace();
      if (at_end()) return eof_error("a list");
      if (peek() == ',') {
        advance();
        skip_whitespace();
        // Caught here to give a clear message; parse_value would otherwise report "expected value"
        // at the bracket.
        if (!at_end() && peek() == ']') return error("trailing comma", peek_position());
        continue;
      }
      if (peek() == ']') {
        advance();
        out.end = position();
        return true;
      }
      return error("expected `,` or `]`", peek_position());
    }
  }

  // keys, key_ends and elements grow in step, so one index describes one member. A repeated key is
  // not an error: both members are kept, in text order.
  bool parse_object(TextValue& out, int depth) {
    if (depth > kMaxDepth) return error("recursion limit exceeded", peek_position());
    advance();
    out.kind = TextValue::Kind::Object;
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      advance();
      out.end = position();
      return true;
    }
    for (;;) {
      skip_whitespace();
      if (at_end()) return eof_error("an object");
      if (peek() != '"') return error("key must be a string", peek_position());
      std::string key;
      if (!parse_string(key)) return false;
      out.keys.push_back(std::move(key));
      // The position of the key's closing quote, taken before whitespace and the colon move the
      // cursor on.
      out.key_ends.push_back(position());
      skip_whitespace();
      if (at_end()) return eof_error("an object");
      if (peek() != ':') return error("expected `:`", peek_position());
      advance();
      TextValue value;
      if (!parse_value(value, depth)) return false;
      out.elements.push_back(std::move(value));
      skip_whitespace();
      if (at_end()) return eof_error("an object");
      if (peek() == ',') {
        advance();
        skip_whitespace();
        if (!at_end() && peek() == '}') return error("trailing comma", peek_position());
        continue;
      }
      if (peek() == '}') {
        advance();
        out.end = position();
        return true;
      }
      return error("expected `,` or `}`", peek_position());
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  TextError error_;
};

}  // namespace

Json TextValue::to_json() const {
  switch (kind) {
    case Kind::Scalar: return scalar;
    case Kind::Array: {
      Json a = Json::array();
      for (const auto& e : elements) a.push_back(e.to_json());
      return a;
    }
    case Kind::Object: {
      Json o = Json::object();
      // Members are assigned in text order, so a repeated key is assigned once for each time it
      // appears.
      for (std::size_t k = 0; k < keys.size(); ++k) o[keys[k]] = elements[k].to_json();
      return o;
    }
  }
  return nullptr;
}

std::string TextError::to_string() const {
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

// Strings and keys are copied into the tree, so `text` needs to live only for the duration of the
// call.
Result<TextValue, TextError> parse_text(std::string_view text) { return Parser(text).parse_document(); }

}  // namespace vt::json
