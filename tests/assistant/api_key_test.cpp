// Where the assistant's key is kept: in the keyring when one works, else in
// memory for this run only, and said so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "assistant/api_key.h"
#include "platform/secret_store.h"

namespace vt::test {
namespace {

using assistant::AssistantKeys;
using assistant::Keyring;

// A keyring of the test's own: working, or refusing every call.
struct TestKeyring {
  bool works = true;
  std::optional<std::string> held;
  Keyring keyring() {
    return Keyring{
        [this]() -> Result<std::optional<std::string>> {
          if (!works) return fail("no keyring");
          return held;
        },
        [this](const std::string& key) -> Result<void> {
          if (!works) return fail("no keyring");
          held = key;
          return {};
        },
        [this]() -> Result<void> {
          if (!works) return fail("no keyring");
          held.reset();
          return {};
        },
    };
  }
};

TEST(AssistantKey, KeptInTheKeyringWhenOneWorks) {
  TestKeyring ring;
  AssistantKeys keys(ring.keyring());
  EXPECT_FALSE(get_assistant_api_key(keys).api_key);
  EXPECT_TRUE(set_assistant_api_key(keys, "sk-1").remembered);
  EXPECT_EQ(ring.held, "sk-1");
  EXPECT_FALSE(keys.in_memory);
  const auto read = get_assistant_api_key(keys);
  EXPECT_EQ(read.api_key, "sk-1");
  EXPECT_TRUE(read.remembered);
  // An empty key forgets it.
  EXPECT_TRUE(set_assistant_api_key(keys, "").remembered);
  EXPECT_FALSE(ring.held);
  EXPECT_FALSE(get_assistant_api_key(keys).api_key);
}

TEST(AssistantKey, HeldForThisRunOnlyWithoutAKeyring) {
  TestKeyring ring;
  ring.works = false;
  AssistantKeys keys(ring.keyring());
  const auto first = get_assistant_api_key(keys);
  EXPECT_FALSE(first.api_key);
  EXPECT_FALSE(first.remembered);
  EXPECT_FALSE(set_assistant_api_key(keys, "sk-2").remembered);
  const auto read = get_assistant_api_key(keys);
  EXPECT_EQ(read.api_key, "sk-2");
  EXPECT_FALSE(read.remembered);
  EXPECT_FALSE(set_assistant_api_key(keys, "").remembered);
  EXPECT_FALSE(get_assistant_api_key(keys).api_key);
}

// Without a session bus there is no Secret Service: the platform calls fail
// at once with the keyring's message rather than hang or pretend.
TEST(SecretStore, FailsWithoutASessionBus) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string previous = saved ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltaryne-test-bus", 1);
  auto stored = platform::secret_store("test-account", "Voltaryne test", "secret-value");
  EXPECT_FALSE(stored.ok());
  if (!stored.ok()) {
    EXPECT_EQ(stored.error().rfind("Failed to store in the keyring: ", 0), 0u) << stored.error();
    EXPECT_EQ(stored.error().find("secret-value"), std::string::npos);
  }
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace vt::test
