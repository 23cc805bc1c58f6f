// The credential store against a real Secret Service: GNOME Keyring on a
// D-Bus session bus of the test's own, with its keyring files in a
// temporary folder. Values are compared, never printed.
#include "secret_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tovanel::shell {
namespace {

namespace fs = std::filesystem;

// The store adds ".Secret" to this, so the tests' secrets lie under the schema
// com.tovanel.reader.test.Secret.
constexpr std::string_view kApp = "com.tovanel.reader.test";

// A session bus that activates nothing: a service is there only when the
// test started it.
constexpr std::string_view kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A child process with its standard input and output as pipes.
struct Child {
  // These defaults mean "not there": a child that could not be started keeps them, and callers
  // test the pipes for -1.
  GPid pid = 0;
  int in = -1;
  int out = -1;
};

// `env` is the child's whole environment, not an addition to the test's own. On failure the test
// is marked failed and a child with the default fields is returned.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args, envp;
  // The pointers lead into the caller's strings, which live until the call is over. Both arrays
  // must end with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  Child child;
  GError* error = nullptr;
  // The program is looked up in the PATH of `env`, which is why callers pass PATH along.
  if (!g_spawn_async_with_pipes(nullptr, args.data(), envp.data(), G_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr, nullptr,
                                &child.pid, &child.in, &child.out, nullptr, &error)) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
    g_error_free(error);
  }
  return child;
}

void Stop(Child& child) {
  if (child.in >= 0) close(child.in);
  if (child.out >= 0) close(child.out);
  // The check matters: kill with pid 0 would signal the test's own process group.
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
  }
  child = {};
}

// The first line a child writes.
std::string FirstLine(int fd) {
  // Reads byte by byte so that nothing after the newline is consumed. End of file or an error ends
  // the line as well, so a child that dies silently gives "".
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string Env(const char* name) {
  // Null for an unset variable, from which a string must not be made.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A private bus in `dir`; answers its address, or "" when it did not start.
std::string StartBus(const fs::path& dir, Child& bus) {
  std::string config(kBusConfig);
  config.replace(config.find("@DIR@"), 5, dir.string());
  // The temporary stream is closed at the end of the statement, so the configuration is on disk
  // before the daemon starts.
  std::ofstream(dir / "bus.conf") << config;
  // With --nofork the daemon remains the process whose id Stop signals, and --print-address=1
  // sends the address to standard output, the pipe read below.
  bus = Spawn({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + (dir / "bus.conf").string()},
              {"PATH=" + Env("PATH")});
  return bus.out >= 0 ? FirstLine(bus.out) : "";
}

// Answers a bool so that a failed expectation prints true or false and not the secret.
bool Holds(const SecretRead& read, std::string_view value) {
  return read.fault == SecretFault::kNone && read.value.has_value() && *read.value == value;
}

bool Empty(const SecretRead& read) { return read.fault == SecretFault::kNone && !read.value.has_value(); }

class SecretStoreTest : public testing::Test {
 protected:
  // One bus and one keyring serve the whole suite, because libsecret holds on to its connection
  // for as long as the process lives.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tovanel-keyring-XXXXXX";
    home_ = mkdtemp(pattern);
    fs::create_directories(home_ / "run");
    // The XDG base directory rules want the runtime folder open to its owner alone.
    fs::permissions(home_ / "run", fs::perms::owner_all);
    const std::string address = StartBus(home_, bus_);
    ASSERT_FALSE(address.empty()) << "no session bus (is dbus-daemon installed?)";
    // Has to be set before the first use of the session bus below, which looks the address up
    // here.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The keyring is made and unlocked with the password on its input.
    keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     {"PATH=" + Env("PATH"), "HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                      "XDG_RUNTIME_DIR=" + (home_ / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address});
    ASSERT_GE(keyring_.in, 0) << "no gnome-keyring-daemon";
    ASSERT_EQ(write(keyring_.in, "test", 4), 4);
    // The password went in without a newline; closing the pipe marks its end.
    close(keyring_.in);
    // Keeps Stop from closing the same number again, which may belong to another file by then.
    keyring_.in = -1;
    // Ready once the service owns its name on the bus.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    bool owned = false;
    // At most 200 tries with pauses of 50,000 microseconds, so about ten seconds of waiting. A
    // failed call counts as "not yet".
    for (int i = 0; i < 200 && !owned; ++i) {
      // The call takes over the floating argument variant, but the answer belongs to the test and
      // is released below.
      GVariant* answer = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
          g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr);
      if (answer != nullptr) {
        gboolean has = FALSE;
        g_variant_get(answer, "(b)", &has);
        g_variant_unref(answer);
        owned = has;
      }
      if (!owned) g_usleep(50000);
    }
    g_object_unref(connection);
    ASSERT_TRUE(owned) << "the keyring did not come up";
  }

  static void TearDownTestSuite() {
    // The keyring goes first, while the bus it is connected to is still up.
    Stop(keyring_);
    Stop(bus_);
    std::error_code ignored;
    // With an error code the removal does not throw, so a leftover file fails no test.
    fs::remove_all(home_, ignored);
  }

  static inline fs::path home_;
  static inline Child bus_;
  static inline Child keyring_;
};

TEST_F(SecretStoreTest, StoresReadsReplacesAndRemoves) {
  auto store = MakeSecretStore(kApp);
  const std::string longest(kMaxSecretBytes, 'k');
  // These cover the size limit, UTF-8 sequences of two, three and four bytes, and spaces at both
  // ends. All go under one name, so each value after the first replaces another.
  const std::string_view values[] = {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "pässwörd ✓ 𝔸", longest, " spaced "};
  for (std::string_view value : values) {
    ASSERT_EQ(store->Store("secretAccessKey.one", value), SecretFault::kNone);
    EXPECT_TRUE(Holds(store->Read("secretAccessKey.one"), value)) << "value of " << value.size() << " bytes";
  }
  ASSERT_EQ(store->Store("passphrase.one", "other"), SecretFault::kNone);
  EXPECT_TRUE(Holds(store->Read("secretAccessKey.one"), " spaced ")) << "one name's secret kept apart from another's";

  EXPECT_EQ(store->Remove("secretAccessKey.one"), SecretFault::kNone);
  EXPECT_TRUE(Empty(store->Read("secretAccessKey.one")));
  EXPECT_EQ(store->Remove("secretAccessKey.one"), SecretFault::kNone) << "removing what is gone";
  EXPECT_TRUE(Holds(store->Read("passphrase.one"), "other"));
  EXPECT_TRUE(Empty(store->Read("never-stored")));
  EXPECT_EQ(store->Remove("passphrase.one"), SecretFault::kNone);
}

TEST_F(SecretStoreTest, AnotherApplicationSeesNothing) {
  auto ours = MakeSecretStore(kApp);
  // Both stores use the same default collection; only the schema name, made from the application
  // id, keeps them apart.
  auto theirs = MakeSecretStore("org.example.other");
  ASSERT_EQ(ours->Store("token.shared", "ours"), SecretFault::kNone);
  EXPECT_TRUE(Empty(theirs->Read("token.shared")));
  // Reports success since the name held nothing for this application; the next line shows that the
  // other's secret survived.
  EXPECT_EQ(theirs->Remove("token.shared"), SecretFault::kNone);
  EXPECT_TRUE(Holds(ours->Read("token.shared"), "ours"));
  EXPECT_EQ(ours->Remove("token.shared"), SecretFault::kNone);
}

TEST_F(SecretStoreTest, RefusesBadNamesAndValuesWithoutTouchingTheStore) {
  auto store = MakeSecretStore(kApp);
  // A witness: each refused Store below aims at this name or a bad one, and "before" must still be
  // there at the end.
  ASSERT_EQ(store->Store("kept", "before"), SecretFault::kNone);
  const std::string too_long_name(kMaxSecretName + 1, 'n');
  const std::string longest_name(kMaxSecretName, 'n');
  const std::string_view bad_names[] = {"", too_long_name, "has space", "a/b", "a:b", "ünï", "new\nline", "*"};
  for (std::string_view name : bad_names) {
    EXPECT_EQ(store->Store(name, "value"), SecretFault::kRefused) << name;
    EXPECT_EQ(store->Read(name).fault, SecretFault::kRefused) << name;
    EXPECT_EQ(store->Remove(name), SecretFault::kRefused) << name;
  }
  const std::string too_big(kMaxSecretBytes + 1, 'v');
  // The explicit length 3 keeps the NUL inside the value. The others are not valid UTF-8: a byte
  // that never occurs, a cut sequence, an overlong form, a surrogate and a value past U+10FFFF.
  const std::string_view bad_values[] = {too_big, std::string_view("a\0b", 3), "\xff", "\xc3", "\xc0\xaf",
                                         "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  for (std::string_view value : bad_values) {
    EXPECT_EQ(store->Store("kept", value), SecretFault::kRefused) << "value of " << value.size() << " bytes";
  }
  EXPECT_TRUE(Holds(store->Read("kept"), "before"));
  // A name of exactly kMaxSecretName bytes is accepted, where one byte more was refused above.
  EXPECT_EQ(store->Store(longest_name, "edge"), SecretFault::kNone);
  EXPECT_TRUE(Holds(store->Read(longest_name), "edge"));
  EXPECT_EQ(store->Remove(longest_name), SecretFault::kNone);
  EXPECT_EQ(store->Remove("kept"), SecretFault::kNone);
}

// The keyring's files never hold a secret as it was given.
TEST_F(SecretStoreTest, NoFileHoldsTheSecretInTheClear) {
  auto store = MakeSecretStore(kApp);
  const std::string secret = "ZmjlKP0nKX3hym93uYZwh1D7jgdaTs7azTpckz";
  ASSERT_EQ(store->Store("secretAccessKey.file", secret), SecretFault::kNone);
  bool found = false;
  // This is the folder given to the daemon as XDG_DATA_HOME. If it did not exist, the iterator
  // would throw and fail the test.
  for (const auto& entry : fs::recursive_directory_iterator(home_ / "data")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    found = found || bytes.find(secret) != std::string::npos;
  }
  EXPECT_FALSE(found);
  EXPECT_EQ(store->Remove("secretAccessKey.file"), SecretFault::kNone);
}

// Every call answers unavailable, with no bus at all or with a bus that
// has no Secret Service on it. Runs in a process of its own (libsecret keeps
// its connection for the process's life) and exits 0 when all did.
void ExpectUnreachable(bool with_bus) {
  char pattern[] = "/tmp/tovanel-nobus-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  Child bus;
  // Without a bus the address names a socket in a fresh, empty folder, so connecting must fail.
  const std::string address = with_bus ? StartBus(dir, bus) : "unix:path=" + (dir / "nothing-listens").string();
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  auto store = MakeSecretStore(kApp);
  // The empty address is ruled out first, so a bus that failed to start is not mistaken for a bus
  // without the service.
  const bool all = !address.empty() && store->Store("name", "value") == SecretFault::kUnavailable &&
                   store->Read("name").fault == SecretFault::kUnavailable &&
                   store->Remove("name") == SecretFault::kUnavailable;
  // Cleaning up comes before _Exit, which runs no destructors or exit handlers.
  Stop(bus);
  fs::remove_all(dir);
  std::_Exit(all ? 0 : 1);
}

TEST(SecretStoreUnreachableTest, NoBusOrNoServiceAnswersUnavailable) {
  // In this style the child runs the test program anew, so it does not inherit a bus connection
  // that earlier tests opened.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExpectUnreachable(false), testing::ExitedWithCode(0), "") << "no bus";
  EXPECT_EXIT(ExpectUnreachable(true), testing::ExitedWithCode(0), "") << "a bus without the service";
}

}  // namespace
}  // namespace tovanel::shell
