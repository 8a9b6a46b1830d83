/*
 * Runs the setup script's `--list` in a shell and judges the package names it prints. The tests
 * name roles to List, which returns the exit status with the printed lines in order, repeats kept;
 * Names makes a set of them for lookups. Keeping both forms matters, since a repeat shows only as
 * a difference between their sizes.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// scripts/setup --list: what running the product installs holds none of the tools only the tests
// and the sample makers use, and every package serves one side only.
namespace {

struct Listing {
  // Stays -1 when the shell could not be started, so it matches neither 0 nor 2, the statuses the
  // tests expect.
  int status = -1;
  std::vector<std::string> packages;
};

Listing List(const std::string& arguments) {
  Listing result;
  // The arguments stand outside the quotes so that the shell splits "build run" into two roles and
  // "" adds none.
  const std::string command = std::string("'") + MIRENDALE_SETUP_SCRIPT + "' --list " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // A blank line is kept as an empty name and counts as a listed package.
    result.packages.push_back(name);
  }
  // pclose gives a wait status, not the exit code; a shell ended by a signal has no exit code and
  // becomes -1.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::set<std::string> Names(const Listing& listing) { return {listing.packages.begin(), listing.packages.end()}; }

}  // namespace

TEST(SetupRoles, ProductRolesHoldNoTestOrMakerTool) {
  const Listing product = List("build run");
  ASSERT_EQ(product.status, 0);
  const std::set<std::string> names = Names(product);
  for (const char* tool : {"openjdk-17-jre-headless",
                           "ffmpeg",
                           "qemu-utils",
                           "wimtools",
                           "ewf-tools",
                           "rpm",
                           "arj",
                           "gpg",
                           "par2",
                           "db-util",
                           "python3-ezdxf",
                           "imagemagick",
                           "libimage-exiftool-perl",
                           "sox",
                           "xorriso",
                           "gcab",
                           "clang",
                           "libclang-rt-14-dev",
                           "libgtest-dev",
                           "libgmock-dev",
                           "libbenchmark-dev",
                           "dosfstools",
                           "mtools"}) {
    // Whole names are compared: "clang" would not catch "clang-14".
    EXPECT_EQ(names.count(tool), 0u) << tool;
  }
  // The product's own needs stay in.
  for (const char* need : {"g++", "cmake", "qt6-base-dev", "libavcodec59", "pkexec"}) {
    EXPECT_EQ(names.count(need), 1u) << need;
  }
}

TEST(SetupRoles, EveryPackageIsListedOnceAndOnOneSide) {
  const Listing all = List("build run test makers");
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(Names(all).size(), all.packages.size()) << "a package is listed twice";

  const std::set<std::string> product = Names(List("build run"));
  const std::set<std::string> tools = Names(List("test makers"));
  // Without these two checks an empty side would pass the loop below unnoticed.
  EXPECT_FALSE(product.empty());
  EXPECT_FALSE(tools.empty());
  // A package on both sides is counted twice here: {a, b} and {b, c} give 4 against 3 names in
  // all.
  EXPECT_EQ(product.size() + tools.size(), Names(all).size());
  for (const std::string& name : tools) EXPECT_EQ(product.count(name), 0u) << name;
}

TEST(SetupRoles, EachRoleListsSomethingAndUnknownRolesAreRefused) {
  struct Case {
    const char* arguments;
    int status;
    bool listsSomething;
  };
  // One unknown role refuses the whole request, even beside the valid "build", and nothing is
  // listed.
  for (const Case& c : {Case{"build", 0, true}, Case{"run", 0, true}, Case{"test", 0, true}, Case{"makers", 0, true},
                        Case{"build tests", 2, false}, Case{"", 2, false}}) {
    const Listing listing = List(c.arguments);
    EXPECT_EQ(listing.status, c.status) << "--list " << c.arguments;
    EXPECT_EQ(!listing.packages.empty(), c.listsSomething) << "--list " << c.arguments;
  }
}
