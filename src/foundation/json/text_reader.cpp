/*
 * Turns JSON text into values with a recursive descent parser that stops at the first error and
 * reports its line and column. One templated grammar fills three node types: a tree with
 * positions, a plain Json, or a node that keeps nothing and only checks. parse_value picks a
 * branch by the next character, arrays and objects call it again, and a false return travels up to
 * parse_document, which hands out the stored error. Long arrays at a chosen depth can stay as raw
 * text inside a binary Json, which materialize parses later.
 */
#include "foundation/json/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "foundation/text/utf8.h"

namespace vt::json {

namespace {

// Bounds the recursion, and so the stack: 128 nested arrays or objects are read, the 129th is
// refused.
constexpr int kMaxDepth = 128;
// Marks a binary value as deferred array text. The grammar builds no other binary values, so the
// mark cannot be confused with parsed data.
constexpr std::uint64_t kDeferredSubtype = 0x76;  // 'v'

// A node that keeps nothing: the grammar is checked, no value is built.
struct SkipNode {};

// Good for one parse: the cursor and the stored error are not reset, so the functions below make a
// new Parser each time. It holds only a view, so the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text, DeferOptions defer = {}) : text_(text), defer_(defer) {}

  // Node is TextValue (keys in order, with positions) or Json (the argument
  // object's form); both are built by the same grammar.
  template <class Node>
  Result<Node, TextError> parse_document() {
    Node v;
    // The root value starts at depth 0 and its container counts as 1, so in {"a":[1]} the array is
    // at depth 2. DeferOptions::array_depth is compared with this count.
    if (!parse_value(v, 0)) return fail(std::move(error_));
    skip_whitespace();
    if (i_ < text_.size()) return fail(TextError{"trailing characters", peek_position()});
    return v;
  }

 private:
  bool at_end() const { return i_ >= text_.size(); }
  char peek() const { return text_[i_]; }
  // Needs a character to be left. Columns count bytes, not characters, and a line feed starts the
  // next line at column 0.
  void advance() {
    if (text_[i_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++i_;
  }
  // The place of the last consumed byte, while peek_position is the place of the next one. At the
  // start of the text they are column 0 and column 1.
  TextPosition position() const { return {line_, column_}; }
  TextPosition peek_position() const { return {line_, column_ + 1}; }

  // Returns false so that a caller can record the error and leave in one statement.
  bool error(std::string message, TextPosition p) {
    error_ = TextError{std::move(message), p};
    return false;
  }
  bool eof_error(const char* what) { return error(std::string("EOF while parsing ") + what, position()); }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  // These overloads let the grammar store a scalar without knowing the node type. For SkipNode it
  // lands in a scratch member that is overwritten and not read.
  static Json& scalar_of(TextValue& node) { return node.scalar; }
  static Json& scalar_of(Json& node) { return node; }
  Json& scalar_of(SkipNode&) { return skipped_scalar_; }
  void set_end(TextValue& node) { node.end = position(); }
  void set_end(Json&) {}
  void set_end(SkipNode&) {}

  template <class Node>
  bool parse_value(Node& out, int depth) {
    skip_whitespace();
    if (at_end()) return eof_error("a value");
    char c = peek();
    switch (c) {
      // The depth grows here and nowhere else; the container passes its own depth on to its
      // members.
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        scalar_of(out) = std::move(s);
        set_end(out);
        return true;
      }
      case 't': return parse_literal(out, "true", Json(true));
      case 'f': return parse_literal(out, "false", Json(false));
      case 'n': return parse_literal(out, "null", Json(nullptr));
      default:
        // A plus sign or a leading dot does not start a number, so +1 and .5 end as "expected
        // value".
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return error("expected value", peek_position());
    }
  }

  // What follows the word is left to the caller: in "truex" the literal succeeds, then x is
  // refused as trailing characters. "nulx" fails here, at column 4.
  template <class Node>
  bool parse_literal(Node& out, std::string_view word, Json value) {
    for (char expected : word) {
      if (at_end()) return eof_error("a value");
      if (peek() != expected) return error("expected ident", peek_position());
      advance();
    }
    scalar_of(out) = std::move(value);
    set_end(out);
    return true;
  }

  template <class Node>
  bool parse_number(Node& out) {
    std::size_t start = i_;
    if (peek() == '-') advance();
    if (at_end()) return eof_error("a value");
    if (peek() == '0') {
      // Nothing more is taken after a leading zero, so in 01 the number is 0 and the caller
      // refuses the 1.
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
    set_end(out);
    // The grammar has already been checked, so an empty answer can only mean a number beyond the
    // range of a double, such as 1e400.
    auto number = read_number(text_.substr(start, i_ - start), is_float);
    if (!number) return error("number out of range", position());
    switch (number->kind) {
      case NumberValue::Kind::Signed: scalar_of(out) = number->i; break;
      case NumberValue::Kind::Unsigned: scalar_of(out) = number->u; break;
      case NumberValue::Kind::Float: scalar_of(out) = number->d; break;
    }
    return true;
  }

  // Reads exactly four digits of either case, high digit first: 00e9 goes 0, 0, 14, then 14 * 16 +
  // 9 = 233.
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

  // Expects the cursor on the opening quote and leaves it after the closing one. Escapes are
  // decoded into out, so the result can be shorter than its source.
  bool parse_string(std::string& out) {
    advance();  // opening quote
    for (;;) {
      if (at_end()) return eof_error("a string");
      char c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20)
        return error("control character (\\u0000-\\u001F) found while parsing a string", peek_position());
      if (c != '\\') {
        // A run of plain characters (no quote, escape, control or line feed)
        // is copied at once. Text must be well-formed UTF-8, as the JSON
        // library requires: names and values are stored as they arrive.
        std::size_t run = i_;
        while (run < text_.size()) {
          auto u = static_cast<unsigned char>(text_[run]);
          if (u == '"' || u == '\\' || u < 0x20) break;
          if (u < 0x80) {
            ++run;
            continue;
          }
          const std::size_t n = utf8::sequence_length(text_, run);
          // An ill-formed sequence ends the run. The bytes before it are still copied and counted,
          // so the error below points at the bad byte.
          if (n == 0) break;
          run += n;
        }
        out.append(text_, i_, run - i_);
        // A run holds no line feed, so the column can jump by its length without calling advance.
        column_ += run - i_;
        i_ = run;
        if (run < text_.size() && static_cast<unsigned char>(text_[run]) >= 0x80)
          return error("invalid unicode code point", peek_position());
        continue;
      }
      advance();
      if (at_end()) return eof_error("a string");
      char e = peek();
      // The escape letter is consumed before it is judged, which is why errors from here on use
      // position() and not peek_position().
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
          utf8::append(out, cp);
          break;
        }
        default: return error("invalid escape", position());
      }
    }
  }

  // begin_array and begin_object must run before the first element is stored: they give a Json
  // node its type, and get_ref throws on a node of another type.
  static void begin_array(TextValue& node) { node.kind = TextValue::Kind::Array; }
  static void begin_array(Json& node) { node = Json::array(); }
  static void begin_object(TextValue& node) { node.kind = TextValue::Kind::Object; }
  static void begin_object(Json& node) { node = Json::object(); }
  static void append(TextValue& node, TextValue&& element) { node.elements.push_back(std::move(element)); }
  static void append(Json& node, Json&& element) { node.get_ref<Json::array_t&>().push_back(std::move(element)); }
  static void begin_array(SkipNode&) {}
  static void begin_object(SkipNode&) {}
  static void append(SkipNode&, SkipNode&&) {}

  // A long array at the deferred depth is checked without being built and
  // kept as its text (see DeferOptions). One that turns out short is read
  // again as usual.
  bool defer_array(Json& out, int depth, bool& deferred) {
    deferred = false;
    // If fewer bytes remain than the minimum, the array cannot reach it, so the checking pass is
    // skipped.
    if (defer_.array_depth != depth || text_.size() - i_ < defer_.min_bytes) return true;
    std::size_t start = i_, line = line_, column = column_;
    SkipNode skipped;
    // Deferral is tried for Json nodes only, so this call does not come back here. A false return
    // means bad JSON, with its error already stored.
    if (!parse_array(skipped, depth)) return false;
    if (i_ - start >= defer_.min_bytes) {
      auto first = reinterpret_cast<const std::uint8_t*>(text_.data() + start);
      // The bytes are copied, both brackets included, so the deferred value does not depend on the
      // input text staying alive.
      out = Json::binary(std::vector<std::uint8_t>(first, first + (i_ - start)), kDeferredSubtype);
      deferred = true;
      return true;
    }
    // All three cursor fields go back together; otherwise the second reading would report wrong
    // positions.
    i_ = start;
    line_ = line;
    column_ = column;
    return true;
  }

  template <class Node>
  bool parse_array(Node& out, int depth) {
    if (depth > kMaxDepth) return error("recursion limit exceeded", peek_position());
    if constexpr (std::is_same_v<Node, Json>) {
      bool deferred = false;
      if (!defer_array(out, depth, deferred)) return false;
      if (deferred) return true;
    }
    advance();
    begin_array(out);
    skip_whitespace();
    if (!at_end() && peek() == ']') {
      advance();
      set_end(out);
      return true;
    }
    for (;;) {
      Node element;
      if (!parse_value(element, depth)) return false;
      append(out, std::move(element));
      skip_whitespace();
      if (at_end()) return eof_error("a list");
      if (peek() == ',') {
        advance();
        skip_whitespace();
        // Without this check the bracket would reach parse_value and be reported as "expected
        // value".
        if (!at_end() && peek() == ']') return error("trailing comma", peek_position());
        continue;
      }
      if (peek() == ']') {
        advance();
        set_end(out);
        return true;
      }
      return error("expected `,` or `]`", peek_position());
    }
  }

  template <class Node>
  bool parse_object(Node& out, int depth) {
    if (depth > kMaxDepth) return error("recursion limit exceeded", peek_position());
    advance();
    begin_object(out);
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      advance();
      set_end(out);
      return true;
    }
    for (;;) {
      skip_whitespace();
      if (at_end()) return eof_error("an object");
      if (peek() != '"') return error("key must be a string", peek_position());
      std::string key;
      if (!parse_string(key)) return false;
      // Taken before whitespace is skipped, so it marks the closing quote of the key and not the
      // colon.
      TextPosition key_end = position();
      skip_whitespace();
      if (at_end()) return eof_error("an object");
      if (peek() != ':') return error("expected `:`", peek_position());
      advance();
      Node value;
      if (!parse_value(value, depth)) return false;
      if constexpr (std::is_same_v<Node, TextValue>) {
        // The three lists grow together, so one index finds a key, its position and its value.
        // Repeated keys are all kept here.
        out.keys.push_back(std::move(key));
        out.key_ends.push_back(key_end);
        out.elements.push_back(std::move(value));
      } else if constexpr (std::is_same_v<Node, Json>) {
        // A key written twice keeps its last value.
        out.template get_ref<Json::object_t&>().insert_or_assign(std::move(key), std::move(value));
      }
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
        set_end(out);
        return true;
      }
      return error("expected `,` or `}`", peek_position());
    }
  }

  std::string_view text_;
  DeferOptions defer_;
  Json skipped_scalar_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  TextError error_;
};

}  // namespace

// Assignment by key lets the last of repeated keys win, the same result as parsing straight to
// Json.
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
      for (std::size_t k = 0; k < keys.size(); ++k) o[keys[k]] = elements[k].to_json();
      return o;
    }
  }
  return nullptr;
}

std::string TextError::to_string() const {
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

std::optional<NumberValue> read_number(std::string_view text, bool has_fraction_or_exponent) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  NumberValue v;
  // An integer that does not fit falls through to the double below: 18446744073709551615 stays
  // unsigned, while one more becomes a double. "-0" has a minus sign, so it becomes the signed
  // integer 0.
  if (!has_fraction_or_exponent) {
    if (!text.empty() && text[0] == '-') {
      if (std::from_chars(first, last, v.i).ec == std::errc()) {
        v.kind = NumberValue::Kind::Signed;
        return v;
      }
    } else if (std::from_chars(first, last, v.u).ec == std::errc()) {
      v.kind = NumberValue::Kind::Unsigned;
      return v;
    }
  }
  auto r = std::from_chars(first, last, v.d);
  // from_chars reports overflow and underflow alike and leaves v.d unset, so strtod decides:
  // 1e-400 gives 0, 1e400 gives infinity. It needs a terminated string, hence the copy.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as (signed) zero; overflow is refused below.
    v.d = std::strtod(std::string(first, last).c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != last) {
    return std::nullopt;
  }
  if (!std::isfinite(v.d)) return std::nullopt;
  v.kind = NumberValue::Kind::Float;
  return v;
}

Result<TextValue, TextError> parse_text(std::string_view text) {
  return Parser(text).parse_document<TextValue>();
}

Result<Json, TextError> parse_json(std::string_view text) {
  return Parser(text).parse_document<Json>();
}

// The result may hold deferred arrays, so its reader must test for them with is_deferred before
// treating a value as an array.
Result<Json, TextError> parse_json(std::string_view text, DeferOptions defer) {
  return Parser(text, defer).parse_document<Json>();
}

bool is_deferred(const Json& value) {
  // The order matters: get_binary throws on a value that is not binary.
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kDeferredSubtype;
}

// The view points into the value's own bytes, so it lasts only as long as the value stays alive
// and unchanged. Call it only when is_deferred holds.
std::string_view deferred_text(const Json& value) {
  const auto& bytes = value.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Looks at this value alone: a deferred array inside an object is copied as it is, still deferred.
Json materialize(const Json& value) {
  if (!is_deferred(value)) return value;
  // The text was checked when it was deferred.
  return parse_json(deferred_text(value)).value();
}

}  // namespace vt::json
