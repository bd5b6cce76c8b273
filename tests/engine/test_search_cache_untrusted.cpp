// The search's cache and book.xml are read as untrusted: a pipe, a device or a huge file in the
// place of the index's stamp, of book.xml or of a text file ends the read at once, and a book's
// cache folder replaced by a link never makes a build remove what the link leads to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "SearchIndexCache.h"
#include "TTempDir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<TSearchEntry> Entries = {{"ch1", "Полки", {}}, {"ch2", "Прочее", {}}};

// Runs read on a thread of its own; false when it has not ended within a few seconds. A read
// blocked on a pipe is then let go by opening the pipe's other end, so the test still ends.
bool EndsPromptly(const std::function<void()>& read, const std::string& fifo) {
    std::promise<void> ended;
    std::future<void> future = ended.get_future();
    std::thread reader([&] {
        read();
        ended.set_value();
    });
    const bool prompt = future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) ::close(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
    reader.join();
    return prompt;
}

class UntrustedCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("book.xml", "<book><chapter id=\"ch1\">Книги на полках.</chapter><chapter id=\"ch2\">Разное."
                              "</chapter></book>");
        Dir.Write("intro.ini", "[BasicParams]\n");
    }
    TSearchIndexRequest Request(std::vector<TSearchEntry> entries = Entries) const {
        TSearchIndexRequest request;
        request.BookKey = Dir.Win("intro.ini");
        request.BookXmlPath = Dir.Os("book.xml");
        request.Entries = std::move(entries);
        request.CacheFolder = Dir.Os("cache");
        request.Title = "Книги";
        request.Sources.push_back({Dir.Os("intro.ini"), IdentityOfFile(Dir.Os("intro.ini"))});
        return request;
    }
    TSearchIndexBuild Build(const TSearchIndexRequest& request) const {
        std::atomic<bool> cancel{false};
        return BuildSearchIndex(request, cancel);
    }
    TTempDir Dir;
};

TEST_F(UntrustedCacheTest, aStampThatIsAPipeADeviceOrHugeIsNoStamp) {
    const fs::path index = SearchIndexFolder(Request());
    ASSERT_TRUE(Build(Request()).Index);
    const fs::path stamp = index / "stamp";
    const struct {
        const char* Name;
        std::function<void()> Put;
    } cases[] = {
        {"a pipe", [&] { ::mkfifo(stamp.c_str(), 0600); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", stamp); }},
        {"a title of 4 MB", [&] { std::ofstream(stamp) << "x\ntitle\t" << std::string(4 << 20, 'T') << "\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(stamp);
        c.Put();
        TSearchIndexBuild kept;
        EXPECT_TRUE(EndsPromptly([&] { kept = OpenKeptSearchIndex(Request()); }, stamp.string()));
        EXPECT_FALSE(kept.Index);
    }
}

// A pipe in the place of book.xml: the index build says so at once instead of waiting for good.
TEST_F(UntrustedCacheTest, aBookXmlThatIsAPipeEndsTheBuildAtOnce) {
    fs::remove(Dir.Os("book.xml"));
    ASSERT_EQ(::mkfifo(Dir.Os("book.xml").c_str(), 0600), 0);
    TSearchIndexBuild build;
    EXPECT_TRUE(EndsPromptly([&] { build = Build(Request()); }, Dir.Os("book.xml")));
    ASSERT_FALSE(build.Warnings.empty());
    EXPECT_NE(build.Warnings[0].find("book.xml"), std::string::npos) << build.Warnings[0];
}

// The book's folder of the cache replaced by a link to a folder of the user's: the next build
// (of changed contents, which removes the older index) removes nothing there.
TEST_F(UntrustedCacheTest, aBooksCacheFolderReplacedByALinkRemovesNothingItLeadsTo) {
    ASSERT_TRUE(Build(Request()).Index);
    const fs::path bookFolder = fs::path(SearchIndexFolder(Request())).parent_path();
    Dir.Write("precious/letter.txt", "mine");
    Dir.Write("precious/tmp-1-1/draft.txt", "mine too");  // named like a killed build's folder
    fs::rename(bookFolder, Dir.Os("moved"));
    fs::create_symlink(Dir.Os("precious"), bookFolder);

    const TSearchIndexBuild rebuilt = Build(Request({{"ch1", "Полки", {}}}));
    EXPECT_TRUE(rebuilt.Index);
    EXPECT_TRUE(fs::exists(Dir.Os("precious/letter.txt")));
    EXPECT_TRUE(fs::exists(Dir.Os("precious/tmp-1-1/draft.txt")));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Os("precious")), fs::directory_iterator()), 2);
}

}  // namespace
