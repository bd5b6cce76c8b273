// What a book may read: opened once beneath its folder, a regular file or nothing, whatever a
// path, a link or a pipe tries; and what a cache cleaning removes stays inside its folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "OpenBeneath.h"
#include "TReadScope.h"
#include "TTempDir.h"

namespace fs = std::filesystem;

namespace {

// book/ is the folder a scope reads, outside/ holds a file named on its own and the secrets.
class ReadScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("book/data/a.xml", "A");
        Dir.Write("outside/named.xml", "NAMED");
        Dir.Write("outside/secret.xml", "SECRET");
        fs::create_symlink(Dir.Os("outside/secret.xml"), Dir.Os("book/data/link-out.xml"));
        fs::create_symlink("a.xml", Dir.Os("book/data/link-in.xml"));
        fs::create_symlink(Dir.Os("outside"), Dir.Os("book/linked-folder"));
        fs::create_symlink("/proc/self/root" + Dir.Os("outside/secret.xml"), Dir.Os("book/data/magic.xml"));
        ASSERT_EQ(::mkfifo(Dir.Os("book/data/fifo.xml").c_str(), 0600), 0);
        Scope.AddFolder(Dir.Os("book"));
        Scope.AddFile(Dir.Os("outside/named.xml"));
    }

    TTempDir Dir;
    TReadScope Scope;
};

TEST_F(ReadScopeTest, opensWhatLiesInsideAndNothingAPathOrLinkLeadsOutTo) {
    const struct {
        const char* Path;
        TReadFault Fault;
        const char* Bytes;
    } cases[] = {
        {"book/data/a.xml", TReadFault::None, "A"},
        {"book/data/../data/./a.xml", TReadFault::None, "A"},
        {"book/data/link-in.xml", TReadFault::None, "A"},
        {"outside/named.xml", TReadFault::None, "NAMED"},  // the one file, not its folder
        {"outside/secret.xml", TReadFault::Refused, ""},
        {"book/../outside/secret.xml", TReadFault::Refused, ""},
        {"book/data/link-out.xml", TReadFault::Refused, ""},
        {"book/linked-folder/secret.xml", TReadFault::Refused, ""},
        {"book/data/magic.xml", TReadFault::Refused, ""},
        {"book/data/missing.xml", TReadFault::Missing, ""},
        {"book/data", TReadFault::NotRegular, ""},
        {"book/data/fifo.xml", TReadFault::NotRegular, ""},  // and the open did not wait for a writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        TReadFault fault = TReadFault::None;
        const std::optional<std::string> bytes = Scope.Read(Dir.Os(c.Path), 1000, fault);
        EXPECT_EQ(fault, c.Fault);
        EXPECT_EQ(bytes.value_or(""), c.Bytes);
    }
    EXPECT_EQ(Scope.Open("book/data/a.xml").Fault, TReadFault::Refused);  // a relative path names nothing
    const std::vector<std::string> refused = Scope.RefusedPaths();
    EXPECT_NE(std::find(refused.begin(), refused.end(), Dir.Os("book/data/link-out.xml")), refused.end());
    EXPECT_NE(Scope.RefusalText(Dir.Os("outside/secret.xml")).find(Dir.Os("book")), std::string::npos);
}

TEST_F(ReadScopeTest, aNamedFileReplacedByALinkAndAFileOverTheBoundAreNotRead) {
    fs::remove(Dir.Os("outside/named.xml"));
    fs::create_symlink(Dir.Os("outside/secret.xml"), Dir.Os("outside/named.xml"));
    EXPECT_EQ(Scope.Open(Dir.Os("outside/named.xml")).Fault, TReadFault::Refused);

    TReadFault fault = TReadFault::None;
    EXPECT_EQ(Scope.Read(Dir.Os("book/data/a.xml"), 0, fault), std::nullopt);
    EXPECT_EQ(fault, TReadFault::TooLarge);
}

// Without openat2 the walk opens folder by folder without following any link: stricter, a link
// inside the book is refused too.
TEST_F(ReadScopeTest, theWalkWithoutOpenat2StaysInsideAlike) {
    const TFileDescriptor book(::open(Dir.Os("book").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const struct {
        const char* Relative;
        bool Opens;
    } cases[] = {
        {"data/a.xml", true},          {"data/../data/a.xml", true},       {"data/link-in.xml", false},
        {"data/link-out.xml", false},  {"linked-folder/secret.xml", false}, {"../outside/secret.xml", false},
        {"/etc/passwd", false},        {"data/magic.xml", false},
    };
    for (const auto& c : cases) {
        const TFileDescriptor fd(OpenBeneathByWalk(book.Get(), c.Relative, TBeneath::Confined));
        EXPECT_EQ(fd.IsValid(), c.Opens) << c.Relative;
    }
}

TEST(RemoveTreeAt, removesALinkNotWhatItLeadsTo) {
    const TTempDir dir;
    dir.Write("cache/book/index/file", "x");
    dir.Write("precious/keep.txt", "mine");
    fs::create_symlink(dir.Os("precious"), dir.Os("cache/book/link"));
    const TFileDescriptor cache(::open(dir.Os("cache").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(RemoveTreeAt(cache.Get(), "book"));
    EXPECT_FALSE(fs::exists(dir.Os("cache/book")));
    EXPECT_TRUE(fs::exists(dir.Os("precious/keep.txt")));
}

}  // namespace
