/*
 * Checks which user a run acts for and where that user's log, cache, config, desktop and resource
 * folders lie. The table tests hand the resolving functions a made-up environment and a home as
 * plain arguments, so they can play root or an ordinary user without being either. The
 * StandardPaths tests call the functions that read the real environment, changed through
 * ScopedEnvironment and put back afterwards. The last fixture really acts as root for the user
 * nobody, mostly judging by the owner of the files, and skips itself without root rights.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "PathRules.h"
#include "ScopedEnvironment.h"
#include "StandardPaths.h"
#include "TemporaryFolder.h"

using namespace foundation;

namespace {

// The map is moved into the returned lookup, which therefore stays usable after this call ends. A
// variable listed with an empty value answers an empty string and one not listed answers nullopt,
// so a case can tell empty from unset.
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// In each case the process's own user id is 0 when root is true and 1000 otherwise, so an expected
// 0 for root means that no variable was accepted.
struct DesktopUserCase {
  const char* name;
  bool root;
  std::map<std::string, std::string> env;
  uid_t expected;
};

class DesktopUserIdTest : public testing::TestWithParam<DesktopUserCase> {};

TEST_P(DesktopUserIdTest, PicksTheUserAtTheDesktop) {
  const auto& c = GetParam();
  EXPECT_EQ(ResolveDesktopUserId(c.root, c.root ? 0 : 1000, FakeEnvironment(c.env)), c.expected);
}

// A value counts only when the whole of it is a user id: "12x" is not read as 12, and SUDO_UID's
// 1001 is taken instead. 4294967295 is -1 as a uid_t, which stands for no user. The names may hold
// only letters, digits and underscores, because they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopUserIdTest,
    testing::Values(DesktopUserCase{"UserIgnoresVariables", false, {{"PKEXEC_UID", "5"}, {"SUDO_UID", "6"}}, 1000},
                    DesktopUserCase{"RootThroughPkexec", true, {{"PKEXEC_UID", "1000"}}, 1000},
                    DesktopUserCase{"RootThroughSudo", true, {{"SUDO_UID", "1001"}}, 1001},
                    DesktopUserCase{"PkexecWinsOverSudo", true, {{"PKEXEC_UID", "1002"}, {"SUDO_UID", "1001"}}, 1002},
                    DesktopUserCase{"MalformedPkexecFallsToSudo", true, {{"PKEXEC_UID", "12x"}, {"SUDO_UID", "1001"}}, 1001},
                    DesktopUserCase{"NegativeIsRefused", true, {{"SUDO_UID", "-1"}}, 0},
                    DesktopUserCase{"NoUserIdIsRefused", true, {{"PKEXEC_UID", "4294967295"}}, 0},
                    DesktopUserCase{"EmptyIsRefused", true, {{"PKEXEC_UID", ""}}, 0},
                    DesktopUserCase{"PlainRoot", true, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A root run acts for the user PKEXEC_UID or SUDO_UID name only when the kernel names that user
// too: the real user of the process that started the run, else the login session's user.
TEST(KernelNamedCaller, ConfirmsOnlyTheUserTheKernelNames) {
  const std::string pkexecShell = "Name:\tsh\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\n";
  const std::string sudo = "Name:\tsudo\nUid:\t0\t0\t0\t0\n";
  // The numbers on a Uid line are the real, effective, saved and file system user. Here the real
  // user is 1000 and the program runs as 1001; the cases below confirm a claim of 1000 and refuse
  // 1001, so only the first number may count.
  const std::string setuidOfAnother = "Uid:\t1000\t1001\t1001\t1001\n";
  // The kernel gives 4294967295 as the login user of a process outside any login session. It must
  // come back as nullopt, or it would pass for a real user.
  const std::optional<uid_t> noLogin = RealUidFromStatus("Uid:\t4294967295\n");
  EXPECT_EQ(noLogin, std::nullopt) << "an unset login user names nobody";
  const struct {
    const char* label;
    std::string starterStatus;
    std::optional<uid_t> loginUid;
    std::map<std::string, std::string> env;
    bool confirmed;
  } cases[] = {
      {"pkexec from the caller's shell", pkexecShell, std::nullopt, {{"PKEXEC_UID", "1000"}}, true},
      {"pkexec naming another user", pkexecShell, std::nullopt, {{"PKEXEC_UID", "1001"}}, false},
      {"pkexec naming another user in the caller's login", pkexecShell, 1000, {{"PKEXEC_UID", "1001"}}, false},
      {"a starter running another user's program", setuidOfAnother, std::nullopt, {{"PKEXEC_UID", "1000"}}, true},
      {"a starter running another user's program, named",
       setuidOfAnother,
       std::nullopt,
       {{"PKEXEC_UID", "1001"}},
       false},
      {"sudo in the caller's login", sudo, 1000, {{"SUDO_UID", "1000"}}, true},
      {"sudo naming another user", sudo, 1000, {{"SUDO_UID", "1001"}}, false},
      {"sudo with no login user", sudo, std::nullopt, {{"SUDO_UID", "1000"}}, false},
      {"a starter whose status names nobody", "Name:\tx\n", std::nullopt, {{"PKEXEC_UID", "1000"}}, false},
      {"the caller's claim beside a forged one that wins",
       pkexecShell,
       1000,
       {{"PKEXEC_UID", "1001"}, {"SUDO_UID", "1000"}},
       false},
      {"a claim of root", sudo, 0, {{"SUDO_UID", "0"}}, false},
      {"no claim", pkexecShell, 1000, {}, false},
  };
  for (const auto& c : cases) {
    // For the sudo status the real user is 0, so the login user decides: with login 1000 a
    // SUDO_UID of 1000 is confirmed and 1001 is not. With PKEXEC_UID 1001 beside SUDO_UID 1000 the
    // first one wins, and 1001 does not match the caller 1000, so the true claim beside it does
    // not help.
    const auto caller = KernelNamedCaller(RealUidFromStatus(c.starterStatus), c.loginUid);
    EXPECT_EQ(ClaimConfirmed(FakeEnvironment(c.env), caller), c.confirmed) << c.label;
  }
}

// One row checks three folders against the same environment. The root flag reaches only the log
// folder; the cache and config folders follow the home and the variables alone.
struct FolderCase {
  const char* name;
  bool root;
  std::map<std::string, std::string> env;
  std::string log;
  std::string cache;
  std::string config;
};

class FolderRulesTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderRulesTest, ResolvesLogCacheAndConfigFolders) {
  const auto& c = GetParam();
  const auto env = FakeEnvironment(c.env);
  EXPECT_EQ(ResolveLogFolder(c.root, "/home/ann", env), c.log);
  EXPECT_EQ(ResolveCacheFolder("/home/ann", env), c.cache);
  EXPECT_EQ(ResolveConfigFolder("/home/ann", env), c.config);
}

// An XDG folder counts only when it is absolute: "s", "k/" and the empty value all give the
// default below the home. MIRENDALE_LOG_DIR is taken as it stands, with nothing appended, and wins
// over root's /var/log, while XDG_STATE_HOME does not move root's log.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderRulesTest,
    testing::Values(
        FolderCase{"UserDefaults", false, {}, "/home/ann/.local/state/Mirendale/Logs", "/home/ann/.cache/Mirendale",
                   "/home/ann/.config/Mirendale"},
        FolderCase{"UserXdg",
                   false,
                   {{"XDG_STATE_HOME", "/s"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_CONFIG_HOME", "/k"}},
                   "/s/Mirendale/Logs",
                   "/c/Mirendale",
                   "/k/Mirendale"},
        FolderCase{"RelativeXdgIgnored",
                   false,
                   {{"XDG_STATE_HOME", "s"}, {"XDG_CACHE_HOME", ""}, {"XDG_CONFIG_HOME", "k/"}},
                   "/home/ann/.local/state/Mirendale/Logs",
                   "/home/ann/.cache/Mirendale",
                   "/home/ann/.config/Mirendale"},
        FolderCase{"RootLogsInVarLog", true, {{"XDG_STATE_HOME", "/s"}}, "/var/log/Mirendale", "/home/ann/.cache/Mirendale",
                   "/home/ann/.config/Mirendale"},
        FolderCase{"LogOverride", true, {{"MIRENDALE_LOG_DIR", "/tmp/logs"}}, "/tmp/logs", "/home/ann/.cache/Mirendale",
                   "/home/ann/.config/Mirendale"}),
    [](const auto& info) { return std::string(info.param.name); });

// An expected nullopt means that the text names no usable desktop folder, which is different from
// naming the home itself.
struct UserDirsCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

class UserDirsTest : public testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsTest, ReadsTheDesktopEntry) {
  EXPECT_EQ(DesktopFromUserDirs(GetParam().text, "/home/ann"), GetParam().expected);
}

// The value must be quoted and either absolute or start with $HOME as a whole word, so "$HOMEX/x"
// is refused instead of being read as the home followed by "X/x". "$HOME/" loses its closing
// slash, an escaped quote becomes a plain one, and a last line without a line break still counts.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDirsTest,
    testing::Values(UserDirsCase{"UnderHome", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/ann/Schreibtisch"},
                    UserDirsCase{"Absolute", "XDG_DESKTOP_DIR=\"/data/desk\"", "/data/desk"},
                    UserDirsCase{"HomeItself", "XDG_DESKTOP_DIR=\"$HOME/\"", "/home/ann"},
                    UserDirsCase{"EscapedQuote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"", "/home/ann/a\"b"},
                    UserDirsCase{"CommentedOut", "#XDG_DESKTOP_DIR=\"$HOME/x\"\nXDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
                    UserDirsCase{"Unquoted", "XDG_DESKTOP_DIR=$HOME/x", std::nullopt},
                    UserDirsCase{"OtherVariable", "XDG_DESKTOP_DIR=\"$HOMEX/x\"", std::nullopt},
                    UserDirsCase{"Relative", "XDG_DESKTOP_DIR=\"x\"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardPaths, ExecutableAndResourceFolders) {
  // Both sides are made canonical so that a build folder reached through a symbolic link still
  // compares equal.
  EXPECT_EQ(std::filesystem::canonical(ExecutableDir()), std::filesystem::canonical(std::string(MIRENDALE_BUILD_DIR) + "/tests"));
  ScopedEnvironment env;
  // Cleared first, because a value set outside the test would otherwise decide the answer.
  env.set("MIRENDALE_RESOURCE_DIR", std::nullopt);
  EXPECT_EQ(std::filesystem::canonical(ResourceDir()),
            std::filesystem::canonical(ExecutableDir() + "/../share/mirendale"));
  // The comparison above resolves ".." on both sides and would not notice one, so the answer
  // itself is searched for it.
  EXPECT_EQ(ResourceDir().find(".."), std::string::npos) << ResourceDir();
  env.set("MIRENDALE_RESOURCE_DIR", "/opt/res");
  EXPECT_EQ(ResourceDir(), "/opt/res");
}

// The resources beside the program are named without a step out of a folder: files read with a
// user's rights refuse such a path, and a build in that user's home run as root would lose them.
TEST(StandardPaths, ResourceFolderTakesNoStepOut) {
  // A lookup that finds nothing, so no override takes part and the answer comes from the program's
  // folder alone.
  const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // The last part of the program's folder gives way to share/mirendale. For "/bin" the parent is
  // "/", and the answer must not begin with two slashes. The expected paths are the same whether
  // or not the folders exist on the machine.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ann/mirendale/build/release/bin", "/home/ann/mirendale/build/release/share/mirendale"},
      {"/opt/mirendale/bin", "/opt/mirendale/share/mirendale"},
      {"/bin", "/share/mirendale"},
  };
  for (const auto& [program, resources] : cases) EXPECT_EQ(ResolveResourceDir(program, none), resources) << program;
}

// A process acting for itself (root of root's own included) takes the home it was given, so the
// desktop folder and everything under the home follow it; only an unusable HOME falls back on the
// password database.
TEST(StandardPaths, ProcessForItselfTakesItsHome) {
  ScopedEnvironment env;
  // Both claims are cleared so that a test run started through sudo or pkexec still counts as
  // acting for itself.
  env.set("PKEXEC_UID", std::nullopt);
  env.set("SUDO_UID", std::nullopt);
  env.set("XDG_CACHE_HOME", std::nullopt);
  const passwd* own = getpwuid(getuid());
  ASSERT_NE(own, nullptr);
  // Copied at once, because getpwuid answers a pointer into storage that a later password lookup
  // may overwrite.
  const std::string databaseHome = own->pw_dir;
  const struct {
    const char* label;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {"absolute", "/srv/mirendale-home", "/srv/mirendale-home"},
      {"relative", "home", databaseHome},
      {"empty", "", databaseHome},
      {"unset", std::nullopt, databaseHome},
  };
  // HOME changes four times, but ScopedEnvironment keeps only the value from before the first
  // change, and that is the one put back.
  for (const auto& c : cases) {
    env.set("HOME", c.home);
    EXPECT_EQ(DesktopUserHome(), c.expected) << c.label;
    EXPECT_EQ(CacheFolder(), c.expected + "/.cache/Mirendale") << c.label;
  }
}

TEST(StandardPaths, DesktopFolderFollowsUserDirsFile) {
  TemporaryFolder config;
  ScopedEnvironment env;
  env.set("PKEXEC_UID", std::nullopt);
  env.set("SUDO_UID", std::nullopt);
  env.set("HOME", config.file("home"));
  env.set("XDG_CONFIG_HOME", config.path());
  // No user-dirs.dirs exists yet, so the answer is Desktop below the home. The home folder itself
  // is not made here; only its name matters.
  EXPECT_EQ(DesktopFolder(), config.file("home") + "/Desktop");
  // The unnamed stream closes at the end of this statement, so the text is in the file before the
  // next call reads it. That call must see the new file, so an answer kept from the first call
  // would fail here.
  std::ofstream(config.file("user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
  EXPECT_EQ(DesktopFolder(), config.file("home") + "/Bureau");
}

TEST(StandardPaths, CreateFolder) {
  TemporaryFolder root;
  // None of a, a/b and a/b/c exists. The second argument of CreateFolder says whether missing
  // parents are made too: with false the call fails, with true all three appear.
  const std::string nested = root.file("a/b/c");
  EXPECT_FALSE(CreateFolder(nested, false));
  EXPECT_TRUE(CreateFolder(nested, true));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(CreateFolder(nested, false)) << "an existing folder is success";
  std::ofstream(root.file("file")) << "x";
  // A plain file at the path is not an existing folder, so this is a failure, and so is a path
  // that leads through the file.
  EXPECT_FALSE(CreateFolder(root.file("file"), true));
  EXPECT_FALSE(CreateFolder(root.file("file/sub"), true));
}

// The cases below act as root for another user; they need root rights to observe.
class AsRootForAnotherUser : public testing::Test {
 protected:
  // A skip here also keeps the test body from running. The password entry is copied into the
  // members because its storage is shared with later lookups. HOME is set to /root so that a home
  // wrongly taken from the environment differs from that of nobody.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    m_Uid = nobody->pw_uid;
    m_Gid = nobody->pw_gid;
    m_Name = nobody->pw_name;
    m_Home = nobody->pw_dir;
    m_Env.set("SUDO_UID", std::nullopt);
    m_Env.set("PKEXEC_UID", std::to_string(m_Uid));
    m_Env.set("HOME", "/root");
    m_Env.set("XDG_CACHE_HOME", std::nullopt);
  }

  // Uses lstat, so a link answers its own owner and not that of its target. A path that cannot be
  // looked at gives -1, which equals neither root nor the user and so fails the comparisons.
  static uid_t OwnerOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
  }

  // Each test gets a fixture object of its own, so the variables go back to their old values when
  // that test ends.
  ScopedEnvironment m_Env;
  uid_t m_Uid = 0;
  gid_t m_Gid = 0;
  std::string m_Name;
  std::string m_Home;
};

TEST_F(AsRootForAnotherUser, DesktopUserComesFromPasswordDatabase) {
  EXPECT_EQ(DesktopUserId(), m_Uid);
  EXPECT_EQ(DesktopUserName(), m_Name);
  EXPECT_EQ(DesktopUserHome(), m_Home) << "never $HOME when acting for another user";
  EXPECT_EQ(CacheFolder(), m_Home + "/.cache/Mirendale");
  // The same user must be found through SUDO_UID once PKEXEC_UID is gone.
  m_Env.set("PKEXEC_UID", std::nullopt);
  m_Env.set("SUDO_UID", std::to_string(m_Uid));
  EXPECT_EQ(DesktopUserId(), m_Uid);
}

TEST_F(AsRootForAnotherUser, HandsFilesAndNewFoldersToTheUser) {
  TemporaryFolder root;
  const std::string file = root.file("made-by-root");
  std::ofstream(file) << "x";
  // The file starts out as root's, since the test runs as root, so the owner seen below can only
  // come from this call.
  HandToDesktopUser(file);
  EXPECT_EQ(OwnerOf(file), m_Uid);

  EXPECT_TRUE(CreateFolderForDesktopUser(root.file("x/y")));
  EXPECT_EQ(OwnerOf(root.file("x")), m_Uid);
  EXPECT_EQ(OwnerOf(root.file("x/y")), m_Uid);
  EXPECT_EQ(OwnerOf(root.path()), 0u) << "folders that already stood keep their owner";
}

TEST_F(AsRootForAnotherUser, SymbolicLinkDoesNotRedirectTheHandOver) {
  TemporaryFolder root;
  const std::string target = root.file("root-only");
  std::ofstream(target) << "secret";
  const std::string link = root.file("planted");
  // Asserted, because without the link the owner check below would pass without testing anything.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  HandToDesktopUser(link);
  // A hand-over that followed the link would have given the user root's file.
  EXPECT_EQ(OwnerOf(target), 0u);
}

TEST_F(AsRootForAnotherUser, NothingIsHandedWhenTheDesktopUserIsRoot) {
  // SetUp has already cleared SUDO_UID, so no claim is left and the desktop user is root itself.
  m_Env.set("PKEXEC_UID", std::nullopt);
  TemporaryFolder root;
  const std::string file = root.file("f");
  std::ofstream(file) << "x";
  HandToDesktopUser(file);
  EXPECT_EQ(OwnerOf(file), 0u);
}

TEST_F(AsRootForAnotherUser, RootLogsInVarLog) {
  // The override would win even for root, so it has to go. PKEXEC_UID still names nobody here: the
  // log folder goes by the rights of the process and not by the user it acts for.
  m_Env.set("MIRENDALE_LOG_DIR", std::nullopt);
  EXPECT_EQ(LogFolder(), "/var/log/Mirendale");
}

}  // namespace
