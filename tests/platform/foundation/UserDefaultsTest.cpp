/*
 * Exercises a store of preferences kept in a property-list file. Values are set through one
 * NSUserDefaults and read back both from it and from a second one opened on the same path, which
 * shows what reached the file. Other cases start from unreadable contents, put a plain file where
 * the folder should be, or compare inodes to see whether a write took place. Each test declares
 * its TemporaryFolder before any store, so the folder is destroyed last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "PropertyList.h"
#include "TemporaryFolder.h"
#include "UserDefaults.h"

using namespace foundation;

namespace {

// Run on the object that made the changes and again on a reopened one, so both must give the same
// answers.
void ExpectEveryType(const NSUserDefaults& defaults) {
  EXPECT_TRUE(defaults.boolForKey("Bool"));
  // Far below the 32-bit minimum of -2147483648, so a value narrowed to 32 bits on the way would
  // not compare equal.
  EXPECT_EQ(defaults.integerForKey("Integer"), -9000000000LL);
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("Double"), 0.1);
  // Ampersand and angle brackets are markup in XML and the first characters take several bytes in
  // UTF-8, so this fails if escaping or encoding is lost.
  EXPECT_EQ(defaults.stringForKey("String"), "中文 & <xml> \"quoted\"");
  // The empty text in the middle must survive: the list keeps three elements and their order.
  EXPECT_EQ(defaults.stringArrayForKey("Array"), (std::vector<std::string>{"en", "", "zh-Hans"}));
  // Zeros at both ends and a byte that is never valid in UTF-8 show that data is not handled as
  // text, which would stop at the first zero.
  EXPECT_EQ(defaults.dataForKey("Data"), (std::vector<uint8_t>{0, 1, 0xff, 0}));
  EXPECT_FALSE(defaults.objectExists("Removed"));
}

TEST(UserDefaults, EveryTypeRoundTripsInMemoryAndOnDisk) {
  TemporaryFolder folder;
  const std::string path = folder.file("config/Mirendale/App.plist");
  {
    // The inner scope destroys this object before the path is opened again.
    NSUserDefaults defaults(path);
    defaults.setBool("Bool", true);
    defaults.setInteger("Integer", -9000000000LL);
    defaults.setDouble("Double", 0.1);
    defaults.setString("String", "中文 & <xml> \"quoted\"");
    defaults.setStringArray("Array", {"en", "", "zh-Hans"});
    defaults.setData("Data", {0, 1, 0xff, 0});
    // Set and then removed before synchronizing: the key must be missing from memory and, by the
    // count of entries below, from the file.
    defaults.setString("Removed", "soon gone");
    defaults.removeObjectForKey("Removed");
    ExpectEveryType(defaults);
    EXPECT_TRUE(defaults.synchronize());
  }
  NSUserDefaults reopened(path);
  ExpectEveryType(reopened);
  // Parsed without NSUserDefaults, so an entry the typed getters do not ask for would show up too.
  const auto onDisk = ReadPropertyListFile(path);
  ASSERT_TRUE(onDisk);
  // Bool, Integer, Double, String, Array and Data; a seventh would mean that the removed key was
  // written.
  EXPECT_EQ(onDisk->asDictionary()->size(), 6u);
}

// Numbers and booleans answer 0 or false for a missing key, which a stored 0 would answer as well;
// only objectExists tells the two apart. Texts, lists and data answer with an empty result.
TEST(UserDefaults, MissingKeysAnswerTheDefaults) {
  TemporaryFolder folder;
  NSUserDefaults defaults(folder.file("none.plist"));
  EXPECT_FALSE(defaults.objectExists("AppLanguage"));
  EXPECT_FALSE(defaults.boolForKey("AppLanguage"));
  EXPECT_EQ(defaults.integerForKey("AppLanguage"), 0);
  EXPECT_EQ(defaults.doubleForKey("AppLanguage"), 0.0);
  EXPECT_FALSE(defaults.stringForKey("AppLanguage"));
  EXPECT_FALSE(defaults.stringArrayForKey("AppLanguage"));
  EXPECT_FALSE(defaults.dataForKey("AppLanguage"));
  EXPECT_FALSE(std::filesystem::exists(folder.file("none.plist"))) << "reading makes no file";
}

// Some types convert on reading and others do not: a text can be read as a number or a boolean,
// but a number is not handed out as text, nor a text as data or as a list.
TEST(UserDefaults, TypedReadsOfOtherTypes) {
  TemporaryFolder folder;
  NSUserDefaults defaults(folder.file("d.plist"));
  defaults.setString("Yes", "YES");
  defaults.setString("Number", "42");
  defaults.setString("Text", "hello");
  defaults.setDouble("Real", 2.9);
  defaults.setStringArray("Strings", {"a"});
  defaults.setObject("Mixed", PlistValue::Array({PlistValue::String("a"), PlistValue::Integer(1)}));
  EXPECT_TRUE(defaults.boolForKey("Yes"));
  // The text "42" counts as true, as "YES" does, while "hello" is neither a number nor a yes and
  // gives false.
  EXPECT_TRUE(defaults.boolForKey("Number"));
  EXPECT_FALSE(defaults.boolForKey("Text"));
  EXPECT_EQ(defaults.integerForKey("Number"), 42);
  // 2.9 is cut to 2, not rounded to 3.
  EXPECT_EQ(defaults.integerForKey("Real"), 2);
  EXPECT_EQ(defaults.integerForKey("Text"), 0);
  EXPECT_FALSE(defaults.stringForKey("Real"));
  EXPECT_FALSE(defaults.dataForKey("Text"));
  EXPECT_FALSE(defaults.stringArrayForKey("Mixed")) << "only arrays of texts are string arrays";
  EXPECT_FALSE(defaults.stringArrayForKey("Text"));
}

// One row of the table below; the name becomes the ending of the test's name, where GoogleTest
// accepts only letters, digits and underscores.
struct DamagedCase {
  const char* name;
  // A std::string rather than a C string, so that contents may hold any byte, with the length kept
  // beside them.
  std::string contents;
};

class DamagedFileTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFileTest, ReadsAsEmptyAndIsReplacedOnlyByTheNextSet) {
  TemporaryFolder folder;
  const std::string path = folder.file("torn.plist");
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the store opens it.
  std::ofstream(path, std::ios::binary) << GetParam().contents;

  NSUserDefaults defaults(path);
  EXPECT_FALSE(defaults.objectExists("AppLanguage"));
  EXPECT_EQ(defaults.integerForKey("AppLanguage"), 0);
  EXPECT_EQ(FileContents(path), GetParam().contents) << "the damaged file stays until the next change";

  defaults.setString("AppLanguage", "en");
  // No synchronize comes before this: the set alone must have brought the value to the file.
  NSUserDefaults reopened(path);
  EXPECT_EQ(reopened.stringForKey("AppLanguage"), "en");
  // Exactly one entry: nothing of the damaged contents is carried into the new file, not even the
  // key that the torn XML names.
  EXPECT_EQ(ReadPropertyListFile(path)->asDictionary()->size(), 1u);
}

// The torn binary gives its length outright: 8 bytes of header and 3 after it make 11. The last
// row is well-formed XML, refused only because its top is an array where a dictionary is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFileTest,
    testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"Garbage", "\x01\x02 not a property list \xff"},
                    DamagedCase{"TornXml",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>AppLanguage</key>\n\t<string>e"},
                    DamagedCase{"TornBinary", std::string("bplist00\xd1\x01\x02", 11)},
                    DamagedCase{"ArrayAtTop",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaults, ConcurrentSetsAllLandAndLeaveNoTemporaryFiles) {
  TemporaryFolder folder;
  const std::string path = folder.file("threads.plist");
  NSUserDefaults defaults(path);
  constexpr int kThreads = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's number is captured by value, since the loop goes on changing t while the thread
    // runs.
    threads.emplace_back([&defaults, t] {
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "k" + std::to_string(t) + "-" + std::to_string(k);
        // With k below 25 no two keys share a value: thread 3 stores 3024 under "k3-24", so a
        // value landing under another key would be noticed.
        defaults.setInteger(key, t * 1000 + k);
        EXPECT_EQ(defaults.integerForKey(key), t * 1000 + k);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  NSUserDefaults reopened(path);
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeysEach; ++k) {
      EXPECT_EQ(reopened.integerForKey("k" + std::to_string(t) + "-" + std::to_string(k)), t * 1000 + k);
    }
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  // Only threads.plist may remain; a temporary file left by one of the 100 sets would raise the
  // count.
  EXPECT_EQ(entries, 1u);
}

TEST(UserDefaults, FailedWriteKeepsTheValueAndSynchronizeRetries) {
  TemporaryFolder folder;
  const std::string blocker = folder.file("blocker");
  std::ofstream(blocker) << "a file where the folder should be";
  // The parent of this path is a regular file, so neither the folder nor the file in it can be
  // made.
  NSUserDefaults defaults(blocker + "/App.plist");
  defaults.setString("AppLanguage", "de");
  EXPECT_EQ(defaults.stringForKey("AppLanguage"), "de");
  EXPECT_FALSE(defaults.synchronize());
  // With the blocker gone, the retry has to make a folder of that name and write the value still
  // held in memory.
  std::filesystem::remove(blocker);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(NSUserDefaults(blocker + "/App.plist").stringForKey("AppLanguage"), "de");
}

}  // namespace

TEST(UserDefaults, OnlyARealChangeWritesAndItCarriesTheDefaultsHeldForIt) {
  TemporaryFolder folder;
  const std::string path = folder.file("config/App.plist");
  NSUserDefaults defaults(path);
  // Held in memory only: it can be read at once, yet the synchronize below succeeds without making
  // even the config folder.
  defaults.setBoolWithNextChange("KextScan", true);
  EXPECT_TRUE(defaults.boolForKey("KextScan"));
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(std::filesystem::exists(folder.file("config")));

  // The first real change writes the file and takes the held KextScan along with it.
  defaults.setString("AppLanguage", "de");
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  EXPECT_TRUE(NSUserDefaults(path).boolForKey("KextScan"));

  // The same value again, removing what is not there and a value held for the next change leave
  // the file as it is.
  defaults.setString("AppLanguage", "de");
  defaults.removeObjectForKey("Missing");
  // From here memory and file differ: this object answers false, while a newly opened one still
  // reads the true written earlier.
  defaults.setBoolWithNextChange("KextScan", false);
  EXPECT_FALSE(defaults.boolForKey("KextScan"));
  struct stat again {};
  ASSERT_EQ(::stat(path.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);  // every write renames a new file over the old
  EXPECT_TRUE(NSUserDefaults(path).boolForKey("KextScan"));
}
