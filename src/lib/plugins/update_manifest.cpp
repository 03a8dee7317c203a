/*
 * Decides whether a release manifest offers something newer than the running version.
 * read_release_manifest turns the JSON into a record, parses the offered and the running version,
 * compares them, and looks up the target's download only when the offer is newer. Parsing is
 * strict and yields three numbers plus a list of pre-release identifiers, and the comparison uses
 * nothing else. No state is kept between calls, and failures come back as text in the Result.
 */
#include "lib/plugins/update_manifest.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "foundation/json/record.h"
#include "foundation/json/text_reader.h"

namespace vt {

namespace {

struct ReleasePlatform {
  std::string url;
  std::string signature;
};
VT_RECORD(ReleasePlatform, url, signature)

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, ReleasePlatform> platforms;
};
VT_RECORD(ReleaseManifest, version, notes, pub_date, platforms)

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric part: digits only, no leading zero unless it is "0".
std::optional<unsigned long long> number_part(std::string_view s) {
  // "0" and "10" pass; "", "01" and "+1" do not.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for the type sets ec, so 18446744073709551616 is refused instead of
  // wrapping to 0.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "1..3" gives "1", "" and "3", and empty text gives one empty part. parse
// relies on this to refuse such input. The parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Pre-release identifiers: numbers below words, numbers by value, words by
// their bytes; a longer list wins when one is the other's beginning.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_number = all_digits(a[i]), b_number = all_digits(b[i]);
    if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    // Of two numbers with different lengths the longer ranks higher, so 9 comes before 10 although
    // "9" sorts after "10" as text. Nothing is converted, so a long number cannot overflow.
    if (a_number && a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
    if (auto order = a[i].compare(b[i]) <=> 0; order != 0) return order;
  }
  // All shared identifiers are equal here, so "alpha" comes before "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<ReleaseVersion> ReleaseVersion::parse(std::string_view text) {
  const auto invalid = [&] { return fail(fmt::format("\"{}\" is not a version of the form 1.2.3", text)); };
  // The build part is cut off first because it may hold a dash itself: "1.2.3+a-b" has no
  // pre-release.
  std::string_view rest = text.substr(0, text.find('+'));
  std::string_view pre;
  // Only the first dash separates; later ones belong to the pre-release, so "1.2.3-rc-1" has the
  // identifier "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    // "1.2.3-" must fail here, since an empty pre means "no pre-release" further down.
    if (pre.empty()) return invalid();
  }
  const auto numbers = split(rest, '.');
  if (numbers.size() != 3) return invalid();
  ReleaseVersion v;
  unsigned long long* fields[] = {&v.major_, &v.minor_, &v.patch_};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number_part(numbers[i]);
    if (!n) return invalid();
    *fields[i] = *n;
  }
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) {
      if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                            std::string_view::npos)
        return invalid();
      // Stored as a copy, because id points into text, which the version may outlive.
      v.pre_release_.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
  // The tuples compare from left to right by value, so 1.10.0 is newer than 1.9.5.
  if (auto c = std::tie(major_, minor_, patch_) <=> std::tie(other.major_, other.minor_, other.patch_); c != 0) return c;
  // Exactly one side is a pre-release: 1.2.3 ranks above 1.2.3-rc.1. An empty list would otherwise
  // count as the shorter one and rank lower.
  if (pre_release_.empty() != other.pre_release_.empty())
    return pre_release_.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compare_identifiers(pre_release_, other.pre_release_);
}

std::string_view release_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<ReleaseOffer>> read_release_manifest(std::string_view manifest_json, std::string_view current,
                                                          std::string_view target) {
  auto manifest = json::read_record_from_text<ReleaseManifest>(manifest_json);
  if (!manifest) return fail("The release manifest is not valid: " + manifest.error());
  auto offered = ReleaseVersion::parse(manifest->version);
  if (!offered) return fail("The release manifest is not valid: " + offered.error());
  const ReleaseVersion running = TRY(ReleaseVersion::parse(current));
  // An equal or older release is a normal answer, not an error. This comes before the platform
  // lookup, so a manifest without this target fails only when it has something newer.
  if (*offered <= running) return std::optional<ReleaseOffer>{};
  auto entry = manifest->platforms.find(std::string(target));
  if (entry == manifest->platforms.end())
    return fail(fmt::format("The release manifest offers version {} but no download for {}", manifest->version, target));
  return std::optional<ReleaseOffer>(ReleaseOffer{std::move(manifest->version), std::move(manifest->notes),
                                                  std::move(manifest->pub_date), std::move(entry->second.url),
                                                  std::move(entry->second.signature)});
}

}  // namespace vt
