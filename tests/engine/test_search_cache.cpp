// The kept search index's faults: a damaged or foreign index is rebuilt, a killed build's
// leftovers go, two first builds of one book build once, and a kept index is told current
// from the files its contents came from without the contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "SearchIndexCache.h"
#include "TTempDir.h"
#include "search_test_util.h"

namespace {

namespace fs = std::filesystem;

const char* const BookXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<book><chapter id="ch1"><title>Полки</title><para>Книги стоят на полках.</para>
<section id="s1"><title>Указатели</title><para>Указатель помогает найти слово.</para></section></chapter>
<chapter id="ch2"><title>Прочее</title><para>Разное.</para></chapter></book>)";

const std::vector<TSearchEntry> Entries = {{"ch1", "1. Полки", {}}, {"s1", "1.1. Указатели", {}}, {"ch2", "2. Прочее", {}}};

std::vector<std::string> Ids(const TSearchResult& result) {
    std::vector<std::string> ids;
    for (const TSearchHit& hit : result.Hits)
        ids.push_back(hit.Id);
    return ids;
}

class SearchCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("book.xml", BookXml);
        Dir.Write("intro.ini", "[BasicParams]\n");
        Dir.Write("service.xslt", "<xsl:stylesheet/>");
    }
    TSearchIndexRequest Request() const {
        TSearchIndexRequest request = RequestOf(Dir.Win("intro.ini"), Dir.Os("book.xml"), Entries, Dir.Os("cache"));
        request.Title = "Полки и книги";
        for (const char* source : {"intro.ini", "service.xslt"})
            request.Sources.push_back({Dir.Os(source), IdentityOfFile(Dir.Os(source))});
        return request;
    }
    TSearchIndexBuild Build(const TSearchIndexRequest& request) const {
        std::atomic<bool> cancel{false};
        return BuildSearchIndex(request, cancel);
    }
    // The request of a search that has not made the contents: no entries.
    TSearchIndexRequest Unmade() const {
        TSearchIndexRequest request = Request();
        request.Entries.clear();
        return request;
    }
    fs::path BookFolder() const { return fs::path(SearchIndexFolder(Request())).parent_path(); }
    TTempDir Dir;
};

// Whatever is wrong with a kept index, the next build deletes it and builds it anew on disk.
TEST_F(SearchCacheTest, damagedOrForeignIndexIsDeletedAndBuiltAnew) {
    const auto largest = [](const fs::path& folder) {
        fs::path found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".glass" && (found.empty() || entry.file_size() > fs::file_size(found)))
                found = entry.path();
        return found;
    };
    const struct {
        const char* Name;
        std::function<void(const fs::path& folder)> Damage;
    } cases[] = {
        {"truncated", [&](const fs::path& folder) { fs::resize_file(largest(folder), fs::file_size(largest(folder)) / 2); }},
        {"overwritten",
         [&](const fs::path& folder) {
             const fs::path file = largest(folder);
             const auto size = fs::file_size(file);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, '\x5a');
         }},
        {"file gone", [&](const fs::path& folder) { fs::remove(largest(folder)); }},
        {"no stamp", [](const fs::path& folder) { fs::remove(folder / "stamp"); }},
        {"another version",
         [](const fs::path& folder) {
             std::ifstream in(folder / "stamp");
             std::string first, rest;
             std::getline(in, first);
             std::getline(in, rest, '\0');
             std::ofstream(folder / "stamp", std::ios::trunc) << "tomeria-search-0\n" << rest;
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(Dir.Os("cache"));
        ASSERT_TRUE(Build(Request()).Index) << c.Name;
        const fs::path folder = SearchIndexFolder(Request());
        c.Damage(folder);
        const TSearchIndexBuild rebuilt = Build(Request());
        ASSERT_TRUE(rebuilt.Index) << c.Name << ": " << rebuilt.Error;
        EXPECT_FALSE(rebuilt.Reused) << c.Name;
        EXPECT_TRUE(rebuilt.Repaired) << c.Name;
        EXPECT_FALSE(rebuilt.InMemory) << c.Name;
        EXPECT_EQ(Ids(rebuilt.Index->Search("помогает", 10)), std::vector<std::string>{"s1"}) << c.Name;
        EXPECT_TRUE(Build(Request()).Reused) << c.Name << ": the new index is kept";
        EXPECT_TRUE(OpenKeptSearchIndex(Unmade()).Index) << c.Name;
    }
}

// A temporary folder whose build was killed goes with the next build of the book; the index
// built stays.
TEST_F(SearchCacheTest, killedBuildsLeftoversAreRemovedByTheNextBuild) {
    const fs::path stale = BookFolder() / "tmp-999999-7";
    fs::create_directories(stale);
    std::ofstream(stale / "postlist.glass") << "half written";
    ASSERT_TRUE(Build(Request()).Index);
    EXPECT_FALSE(fs::exists(stale));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(BookFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{fs::path(SearchIndexFolder(Request())).filename().string()});
}

// Two first searches of a book at once: one builds, the other waits for it and opens its index.
TEST_F(SearchCacheTest, concurrentFirstBuildsBuildOnce) {
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(Dir.Os("cache"));
        TSearchIndexBuild builds[3];
        std::vector<std::thread> threads;
        for (auto& build : builds)
            threads.emplace_back([&] { build = Build(Request()); });
        for (std::thread& thread : threads)
            thread.join();
        int built = 0;
        for (const auto& build : builds) {
            ASSERT_TRUE(build.Index) << build.Error;
            EXPECT_FALSE(build.InMemory) << (build.Warnings.empty() ? "" : build.Warnings.back());
            EXPECT_EQ(Ids(build.Index->Search("полках", 10)), std::vector<std::string>{"ch1"});
            built += build.Reused ? 0 : 1;
        }
        EXPECT_EQ(built, 1) << "round " << round;
    }
}

// Without its contents a kept index is opened while book.xml and every file its contents came
// from are as they were; a change to any, or a file the stamp does not name, makes it unknown.
TEST_F(SearchCacheTest, keptIndexIsFoundWithoutTheContentsWhileItsFilesAreUnchanged) {
    EXPECT_FALSE(OpenKeptSearchIndex(Unmade()).Index);  // nothing built yet
    ASSERT_TRUE(Build(Request()).Index);
    const TSearchIndexBuild kept = OpenKeptSearchIndex(Unmade());
    ASSERT_TRUE(kept.Index);
    EXPECT_TRUE(kept.Reused);
    EXPECT_EQ(kept.Title, "Полки и книги");
    EXPECT_EQ(Ids(kept.Index->Search("указатель", 10)).front(), "s1");

    TSearchIndexRequest other = Unmade();
    other.Sources.push_back({Dir.Os("other.xslt"), std::nullopt});
    EXPECT_FALSE(OpenKeptSearchIndex(other).Index) << "a service stylesheet the index was not made from";
    TSearchIndexRequest memory = Unmade();
    memory.CacheFolder.clear();
    EXPECT_FALSE(OpenKeptSearchIndex(memory).Index);

    for (const char* changed : {"service.xslt", "intro.ini", "book.xml"}) {
        ASSERT_TRUE(Build(Request()).Index);
        ASSERT_TRUE(OpenKeptSearchIndex(Unmade()).Index) << changed;
        const std::string bytes = std::string(changed) == "book.xml" ? std::string(BookXml) + " " : "changed";
        Dir.Write(changed, bytes);
        EXPECT_FALSE(OpenKeptSearchIndex(Unmade()).Index) << changed;
    }
}

}  // namespace
