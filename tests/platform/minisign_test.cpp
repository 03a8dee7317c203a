// minisign signatures made by Debian's own minisign tool are checked the way
// the updater checks a download: good ones pass, and a changed file, another
// key or a changed trusted comment are each refused.
#include "platform/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sodium.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::platform {
namespace {

// Runs the minisign tool to make two key pairs and real signatures in a temp folder, then passes
// their text to MinisignPublicKey::parse and verify_minisign. SetUp has to create the keys and
// update.zip first, as sign and key read them from that folder. Files are read in binary mode, so
// the bytes checked are exactly the bytes that were signed.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The length from sodium_base64_ENCODED_LEN includes the NUL that sodium_bin2base64 writes, so the
// buffer needs room for it. Three bytes give a length of 5, of which 4 characters are kept.
std::string base64(std::string_view s) {
  std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. SetUp
    // runs once per test in the same process, so 1 has to pass too.
    ASSERT_EQ(sodium_init() >= 0, true);
    make_key("a");
    make_key("b");
    std::ofstream(dir.path() / "update.zip", std::ios::binary) << "the update's bytes\n";
  }
  // -W makes a key without a password, so the tool does not stop to ask for one.
  void make_key(const std::string& name) {
    auto r = test::run_process({"/usr/bin/minisign", "-G", "-W", "-p", (dir.path() / (name + ".pub")).string(), "-s",
                                (dir.path() / (name + ".key")).string()});
    ASSERT_EQ(r.exit_code, 0) << "minisign (installed by scripts/setup.sh) is needed: " << r.err;
  }
  // The tool writes the signature beside the file as update.zip.minisig, a name shared by all
  // calls. The text is returned so that a caller keeps its signature when a later call writes that
  // file again.
  std::string sign(const std::string& key, bool legacy, const std::string& trusted = "release 0.3.0") {
    std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-s", (dir.path() / (key + ".key")).string(), "-t", trusted,
                                     "-m", (dir.path() / "update.zip").string()};
    // Index 2 is just after "-S". The option selects the legacy form, which signs the file's bytes
    // directly instead of their hash.
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    auto r = test::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_text(dir.path() / "update.zip.minisig");
  }
  MinisignPublicKey key(const std::string& name) { return MinisignPublicKey::parse(read_text(dir.path() / (name + ".pub"))).value(); }

  test::TempDir dir;
};

TEST_F(Minisign, GoodSignaturesOfBothFormsVerify) {
  const auto data = bytes_of(read_text(dir.path() / "update.zip"));
  for (bool legacy : {false, true}) {
    const std::string signature = sign("a", legacy);
    EXPECT_TRUE(verify_minisign(key("a"), data, signature)) << (legacy ? "legacy" : "pre-hashed");
    // The whole signature text is encoded once more, comments included, although its signature
    // lines are base64 already.
    EXPECT_TRUE(verify_minisign(key("a"), data, base64(signature)));  // as an update manifest carries it
  }
}

TEST_F(Minisign, AnythingChangedIsRefused) {
  const auto data = bytes_of(read_text(dir.path() / "update.zip"));
  const std::string signature = sign("a", false);
  auto tampered = data;
  // Flips one bit and keeps the length: the fourth byte, a space (0x20), becomes 0x21.
  tampered[3] ^= 0x01;
  std::string comment_changed = signature;
  // 13 is the length of "release 0.3.0". The file's own signature still matches after this edit,
  // so only the separate signature over the trusted comment can expose it.
  comment_changed.replace(comment_changed.find("release 0.3.0"), 13, "release 9.9.9");
  struct Case {
    const char* what;
    Result<void> result;
    const char* error;
  };
  // Each cause has its own text. A signature carries the id of its key, which is how a wrong key
  // can be told apart from a changed file.
  const Case cases[] = {
      {"a changed file", verify_minisign(key("a"), tampered, signature), "the signature does not match the file"},
      {"another key", verify_minisign(key("b"), data, signature), "the signature was made with another key"},
      {"a changed trusted comment", verify_minisign(key("a"), data, comment_changed),
       "the signature's trusted comment does not match"},
      {"not a signature", verify_minisign(key("a"), data, "hello"), "the signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error(), c.error) << c.what;
  }
}

TEST_F(Minisign, PublicKeyForms) {
  const std::string file = read_text(dir.path() / "a.pub");
  // The file's first line is a comment, so what follows the first line break is the bare key. The
  // loop accepts the whole file, that line alone and the whole file in base64, and each must yield
  // the same key bytes.
  const std::string key_line = file.substr(file.find('\n') + 1);
  for (const std::string& form : {file, key_line, base64(file)}) {
    auto parsed = MinisignPublicKey::parse(form);
    ASSERT_TRUE(parsed) << form;
    EXPECT_EQ(parsed->key, key("a").key);
  }
  EXPECT_EQ(MinisignPublicKey::parse("not a key").error(), "the public key is not a minisign public key");
}

}  // namespace
}  // namespace vt::platform
