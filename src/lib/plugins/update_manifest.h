// The release manifest that the updater reads at its endpoint, and release
// versions. The manifest is a small JSON document on a static web host:
//
//   {
//     "version": "0.2.3",
//     "notes": "What changed",
//     "pub_date": "2026-03-01T12:00:00Z",
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://host/voltaryne-updates/voltaryne-0.2.3-linux-x86_64.tar.gz",
//         "signature": "<the package's .minisig file, as text or in base64>"
//       }
//     }
//   }
//
// "notes" and "pub_date" may be left out; other keys are ignored. The package
// at "url" is described in update_package.h.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt {

// "MAJOR.MINOR.PATCH" with an optional "-pre.release" part and an optional
// "+build" part (ignored), ordered as semantic versions are: a pre-release
// comes before its release.
class ReleaseVersion {
 public:
  static Result<ReleaseVersion> parse(std::string_view text);
  std::strong_ordering operator<=>(const ReleaseVersion& other) const;
  bool operator==(const ReleaseVersion& other) const { return (*this <=> other) == 0; }

 private:
  unsigned long long major_ = 0, minor_ = 0, patch_ = 0;
  std::vector<std::string> pre_release_;
};

// The manifest's release for this machine, when it is newer than `current`.
struct ReleaseOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// The key of this build's entry under "platforms" ("linux-x86_64").
std::string_view release_target();

// The newer release the manifest offers for `target`, nothing when it offers
// none newer than `current`. The error says what is wrong with the manifest.
Result<std::optional<ReleaseOffer>> read_release_manifest(std::string_view manifest_json, std::string_view current,
                                                          std::string_view target);

}  // namespace vt
