// Reading and writing the stored time text. Hand-rolled rather than stream
// based: a year of hourly periods is written and read in one go.
#include "db_utils/time_text.h"

#include <charconv>

#include <date/date.h>
#include <fmt/format.h>

namespace vt::db {

namespace {

// The reasons a decimal integer does not parse, worded as the integer reader
// of the duration texts reports them.
Result<std::int64_t> parse_duration_number(std::string_view digits) {
  // Checked apart from a bare sign because the two give different reasons: an empty text is
  // "cannot parse integer from empty string", while "+" alone is "invalid digit found in string".
  if (digits.empty()) return fail("cannot parse integer from empty string");
  std::string_view body = digits;
  // std::from_chars takes a leading minus but no plus, so one plus is dropped here: "+5" is read
  // as "5". A second plus is refused on the next line.
  if (body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') return fail("invalid digit found in string");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // On overflow from_chars leaves value unchanged, so the direction has to be taken from the sign
  // in the text.
  if (ec == std::errc::result_out_of_range) {
    return fail(body.front() == '-' ? "number too small to fit in target type" : "number too large to fit in target type");
  }
  // from_chars stops quietly at the first character that is no digit: "1.5" gives 1 with end at
  // the point, so a number counts only when the whole body was consumed.
  if (ec != std::errc() || end != body.data() + body.size()) return fail("invalid digit found in string");
  return value;
}


// Walks forward through a text it does not own; the viewed characters must outlive it. Each read
// starts where the last one stopped and nothing steps back, so the caller has to ask for the
// fields in the order they stand in the text.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Reads between min and max digits.
  Result<int> digits(std::size_t min, std::size_t max) {
    // An int is wide enough because the caller asks for at most four digits; a larger max would
    // need an overflow check in the loop.
    int value = 0;
    std::size_t n = 0;
    while (n < max && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    // Too few digits has two reasons, told apart by where the reading stopped: for four digits,
    // "202" ran out of text, while "20x4" met a wrong character.
    if (n < min) return fail(pos_ == text_.size() ? "premature end of input" : "input contains invalid characters");
    return value;
  }

  Result<void> literal(char c) {
    if (pos_ == text_.size()) return fail("premature end of input");
    if (text_[pos_] != c) return fail("input contains invalid characters");
    ++pos_;
    return {};
  }

  bool done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The year needs exactly four digits but the other fields take one or two, so "2024-1-5 3:00:00"
// is read although append_db_time would write it zero-padded.
Result<DbTime> parse_db_time(std::string_view text) {
  Cursor in(text);
  int year = TRY(in.digits(4, 4));
  TRY(in.literal('-'));
  int month = TRY(in.digits(1, 2));
  TRY(in.literal('-'));
  int day = TRY(in.digits(1, 2));
  TRY(in.literal(' '));
  int hour = TRY(in.digits(1, 2));
  TRY(in.literal(':'));
  int minute = TRY(in.digits(1, 2));
  TRY(in.literal(':'));
  int second = TRY(in.digits(1, 2));
  // Whatever follows the seconds is refused, so "2024-01-05 03:00:00Z" or a fraction fails instead
  // of being dropped.
  if (!in.done()) return fail("trailing input");

  date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                           date::day{static_cast<unsigned>(day)}};
  // Has to come before the conversion to sys_days, which gives a meaningful day only for a month
  // in range. ok() knows the month lengths and leap years, so 30 February fails here; so does a
  // second of 60.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return fail("input is out of range");
  return DbTime{date::sys_days{ymd}} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
         std::chrono::seconds{second};
}

void append_db_time(std::string& out, DbTime time) {
  // Rounds down, not towards zero, so that the rest of the day is never negative: one second
  // before 1970 becomes 1969-12-31 and 23:59:59.
  auto day = date::floor<date::days>(time);
  date::year_month_day ymd{day};
  date::hh_mm_ss<std::chrono::seconds> hms{time - day};
  int year = static_cast<int>(ymd.year());
  // The digit arithmetic below holds for years of up to four digits only. Other years are still
  // written, but parse_db_time does not read them back: "10000-" has a digit where the dash is
  // due.
  if (year < 0 || year > 9999) {
    out += fmt::format("{:04}-", year);
  } else {
    char digits[5] = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                      static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10), '-'};
    out.append(digits, 5);
  }
  // Writes two digits and the separator; a zero for after means there is none, as behind the
  // seconds. v must stay below 100.
  auto two = [&out](unsigned v, char after) {
    char field[3] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), after};
    out.append(field, after != 0 ? 3 : 2);
  };
  two(static_cast<unsigned>(ymd.month()), '-');
  two(static_cast<unsigned>(ymd.day()), ' ');
  two(static_cast<unsigned>(hms.hours().count()), ':');
  two(static_cast<unsigned>(hms.minutes().count()), ':');
  two(static_cast<unsigned>(hms.seconds().count()), 0);
}

std::string format_db_time(DbTime time) {
  std::string out;
  append_db_time(out, time);
  return out;
}

Result<std::int64_t> parse_time_step(std::string_view interval) {
  struct Unit {
    std::string_view what;
    std::int64_t seconds;
  };
  std::string_view digits;
  Unit unit{};
  // Tested before the day form, since "PT" also starts with "P"; a text such as "PT1D" therefore
  // fails here as a time duration.
  if (interval.size() >= 2 && interval.starts_with("PT")) {
    if (interval.size() > 2 && interval.ends_with("H")) {
      unit = {"hours", 3600};
    } else if (interval.size() > 2 && interval.ends_with("M")) {
      unit = {"minutes", 60};
    } else {
      return fail(fmt::format("Unsupported time duration format: {}", interval));
    }
    // Cuts the two leading letters and the unit: "PT30M" has five characters, so two are taken
    // from position 2, "30". In "PT1H30M" this leaves "1H30", which the number reader refuses, so
    // combined durations fail.
    digits = interval.substr(2, interval.size() - 3);
  } else if (interval.starts_with("P") && interval.ends_with("D") && interval.size() >= 2) {
    // "PD" passes this test with no digits and fails in the number reader as an empty integer.
    unit = {"days", 86400};
    digits = interval.substr(1, interval.size() - 2);
  } else {
    return fail(fmt::format("Unsupported duration format: {}", interval));
  }
  auto count = parse_duration_number(digits);
  if (!count) return fail(fmt::format("Invalid {} in duration: {}", unit.what, count.error()));
  std::int64_t seconds = 0;
  // The count can fit 64 bits while its seconds do not, so the product is checked too; signed
  // overflow would be undefined.
  if (__builtin_mul_overflow(*count, unit.seconds, &seconds)) {
    return fail(fmt::format("Invalid {} in duration: number too large to fit in target type", unit.what));
  }
  // Not written by this system (the resolution is checked first), but a file
  // from elsewhere could hold it; stepping by it would never end.
  if (seconds <= 0) return fail(fmt::format("Time step must be positive: {}", interval));
  return seconds;
}

}  // namespace vt::db
