// The search over all books: each book's index opened or built in the background, one ranked
// list labelled with the books, broken and gone books skipped with their reason, a cache
// that cannot be written said once; the session's scope of all books.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/resource.h>

#include "BookCatalog.h"
#include "RecentDocs.h"
#include "TBookSession.h"
#include "TLibrarySearch.h"
#include "TTempDir.h"
#include "event_loop_test_util.h"

namespace {

const std::string ShippedData = std::string(TOMERIA_BINARY_DIR) + "/data";

// A book of the shipped kind in a folder of the data folder: its chapters' titles and texts.
std::string BookXml(const std::vector<std::pair<std::string, std::string>>& chapters) {
    std::string xml = "<book>";
    int n = 0;
    for (const auto& [title, text] : chapters)
        xml += "<chapter id=\"c" + std::to_string(++n) + "\"><title>" + title + "</title><para>" + text +
               "</para></chapter>";
    return xml + "</book>";
}

class LibrarySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        std::filesystem::create_directories(Dir.Os("prog"));
        std::filesystem::copy(ShippedData, Dir.Os("prog/data"), std::filesystem::copy_options::recursive);
        InitDefaultSettings(Settings, Dir.Os("prog"));
        Settings.UseSettings = 0;
        AddBook("atlas", {{"Атлас мира", "Карта морей и гор."}, {"Реки", "Карта рек; лоция."}});
        AddBook("flora", {{"Травы", "Карта лугов, где растёт клевер."}});
        // A service stylesheet that is no XSLT, and a recent book that is gone.
        Dir.Write("prog/data/broken/intro.tmr", Descriptor + "ServiceXSLTFile=service.xslt\n");
        Dir.Write("prog/data/broken/service.xslt", "this is not a stylesheet");
        Dir.Write("prog/data/broken/book.xml", "<book/>");
        *Settings.LastDocs = {Dir.Os("gone/intro.ini")};
    }
    void AddBook(const std::string& name, const std::vector<std::pair<std::string, std::string>>& chapters) {
        Dir.Write("prog/data/" + name + "/" + name + ".tmr", Descriptor);
        Dir.Write("prog/data/" + name + "/book.xml", BookXml(chapters));
    }
    std::string Path(const std::string& relative) const { return RecentDocKey(Dir.Os(relative)); }
    const TLibraryBook* Find(const TLibrarySearch& library, const std::string& path) const {
        const auto& books = library.Books();
        const auto it = std::find_if(books.begin(), books.end(),
                                     [&](const TLibraryBook& book) { return RecentDocKey(book.Descriptor) == path; });
        return it == books.end() ? nullptr : &*it;
    }
    // The hits as "descriptor|title|id".
    static std::set<std::string> Labels(const TLibraryResult& result) {
        std::set<std::string> labels;
        for (const TLibraryHit& hit : result.Hits)
            labels.insert(RecentDocKey(hit.Book) + "|" + hit.BookTitle + "|" + hit.Part.Id);
        return labels;
    }

    const std::string Descriptor = "[BasicParams]\nRootPath=.\\\nDataPath=.\\\nShemesPath=..\\shemes\\\n";
    TTempDir Dir;
    TSettings Settings;
};

// Every book of the list is indexed one at a time; a query ranks the parts of all of them in
// one list, each with its own book's descriptor and title; broken and gone books are skipped
// with their reason.
TEST_F(LibrarySearchTest, allBooksResultsCarryTheirBooksAndBrokenOnesAreSkipped) {
    TTransformationPool pool;
    TLibrarySearch library(pool, Settings);
    library.CacheFolder = Dir.Os("cache");
    std::vector<TLibraryBook> indexed;
    int ended = 0;
    QObject::connect(&library, &TLibrarySearch::BookIndexed, [&](const TLibraryBook& b) { indexed.push_back(b); });
    QObject::connect(&library, &TLibrarySearch::IndexEnded, [&] { ++ended; });
    const TLibraryResult early = library.Search("карта");
    EXPECT_EQ(early.Error, "Нет книг для поиска.");

    library.Start(ListBookPaths(Settings));
    EXPECT_TRUE(library.Building());
    ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
    EXPECT_FALSE(library.Building());
    ASSERT_EQ(indexed.size(), 5u);  // atlas, broken, flora, the guide, the gone recent one

    const std::string atlas = Path("prog/data/atlas/atlas.tmr"), flora = Path("prog/data/flora/flora.tmr");
    ASSERT_NE(Find(library, atlas), nullptr);
    EXPECT_EQ(Find(library, atlas)->State, TLibraryBookState::Ready) << Find(library, atlas)->Problem;
    EXPECT_EQ(Find(library, atlas)->Title, "1. Атлас мира");
    const TLibraryBook* broken = Find(library, Path("prog/data/broken/intro.tmr"));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->State, TLibraryBookState::Skipped);
    EXPECT_FALSE(broken->Problem.empty());
    const TLibraryBook* gone = Find(library, Path("gone/intro.ini"));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->State, TLibraryBookState::Skipped);
    EXPECT_EQ(gone->Problem, "файл не найден");
    EXPECT_EQ(Find(library, Path("prog/data/data/intro.ini"))->State, TLibraryBookState::Ready);

    const TLibraryResult maps = library.Search("карта", 100, "[", "]");
    EXPECT_EQ(maps.Error, "");
    EXPECT_EQ(maps.BooksSearched, 3u);
    EXPECT_EQ(Labels(maps), (std::set<std::string>{atlas + "|1. Атлас мира|c1", atlas + "|1. Атлас мира|c2",
                                                   flora + "|1. Травы|c1"}));
    for (const TLibraryHit& hit : maps.Hits)
        EXPECT_NE(hit.Part.Snippet.find("[Карта]"), std::string::npos) << hit.Part.Snippet;
    EXPECT_EQ(Labels(library.Search("клевер")), std::set<std::string>{flora + "|1. Травы|c1"});
    // The part named after the word comes first, whichever book holds it.
    const TLibraryResult rivers = library.Search("реки");
    ASSERT_FALSE(rivers.Hits.empty());
    EXPECT_EQ(rivers.Hits.front().Part.Id, "c2");
    EXPECT_EQ(library.Search("\xff\xfe").Hits.size(), 0u);  // a bad query: no hits, no crash

    // Again with one book: a book no longer listed no longer answers.
    indexed.clear();
    library.Start({flora});
    ASSERT_TRUE(WaitFor([&] { return ended == 2; }));
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(Labels(library.Search("карта")), std::set<std::string>{flora + "|1. Травы|c1"});
}

// A cache that cannot be written: every book is indexed in memory and searched all the same,
// and the reader is told so once, not once per book.
TEST_F(LibrarySearchTest, unwritableCacheIsSaidOnce) {
    Dir.Write("cache", "a file where the cache folder should be");
    TTransformationPool pool;
    TLibrarySearch library(pool, Settings);
    library.CacheFolder = Dir.Os("cache");
    std::vector<std::string> warnings;
    bool ended = false;
    QObject::connect(&library, &TLibrarySearch::Warning, [&](const std::string& w) { warnings.push_back(w); });
    QObject::connect(&library, &TLibrarySearch::IndexEnded, [&] { ended = true; });
    library.Start({Path("prog/data/atlas/atlas.tmr"), Path("prog/data/flora/flora.tmr")});
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("в памяти"), std::string::npos) << warnings[0];
    EXPECT_EQ(library.Search("карта").Hits.size(), 3u);
}

// While held (the reader waits for a page) no book's build is started; let go, it goes on.
TEST_F(LibrarySearchTest, aHeldLibraryStartsNoBook) {
    TTransformationPool pool(1);  // one worker: background jobs run in the order queued
    TLibrarySearch library(pool, Settings);
    library.CacheFolder = Dir.Os("cache");
    int indexed = 0;
    bool ended = false;
    QObject::connect(&library, &TLibrarySearch::BookIndexed, [&](const TLibraryBook&) { ++indexed; });
    QObject::connect(&library, &TLibrarySearch::IndexEnded, [&] { ended = true; });
    library.Hold(true);
    library.Start({Path("prog/data/atlas/atlas.tmr")});
    // A job queued after the start reports after any the library queued before it.
    bool marker = false;
    pool.Submit(TTransformationPool::TPriority::Background, [&](const TStopToken&) {
        QMetaObject::invokeMethod(&library, [&] { marker = true; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(WaitFor([&] { return marker; }));
    EXPECT_EQ(indexed, 0);
    EXPECT_TRUE(library.Building());
    library.Hold(false);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_EQ(indexed, 1);
}

// The session's scope of all books lists the book list's books and indexes them; no book is
// started while the reader waits for a page.
TEST_F(LibrarySearchTest, sessionScopeOfAllBooksIndexesTheBookList) {
    setenv("XDG_CACHE_HOME", Dir.Os("xdg").c_str(), 1);
    TBookInfo book;
    TBookSession session(book, Settings);
    session.SetWatchesFiles(false);
    std::vector<TSearchScope> scopes;
    bool ended = false;
    QObject::connect(&session, &TBookSession::SearchScopeChanged, [&](TSearchScope s) { scopes.push_back(s); });
    QObject::connect(&session.Library(), &TLibrarySearch::IndexEnded, [&] { ended = true; });
    session.SetSearchScope(TSearchScope::AllBooks);
    session.SetSearchScope(TSearchScope::AllBooks);  // no change, no second listing
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(scopes, std::vector<TSearchScope>{TSearchScope::AllBooks});
    EXPECT_EQ(session.Library().Books().size(), 5u);
    EXPECT_EQ(session.Library().Search("клевер").Hits.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Os("xdg/tomeria/search")));
    session.SetSearchScope(TSearchScope::Book);
    EXPECT_FALSE(session.Library().Building());
}

}  // namespace

namespace {

// The soft limit of open files, lowered for a while.
class TLowFileLimit {
public:
    explicit TLowFileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit low = Saved;
        low.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~TLowFileLimit() { setrlimit(RLIMIT_NOFILE, &Saved); }

private:
    rlimit Saved{};
};

std::size_t OpenFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

std::set<std::string> IndexFolders(const std::string& cache) {
    std::set<std::string> folders;
    for (const auto& book : std::filesystem::directory_iterator(cache + "/search"))
        if (book.is_directory())
            for (const auto& index : std::filesystem::directory_iterator(book.path()))
                folders.insert(index.path().string());
    return folders;
}

// With few files allowed, a search across many books opens their kept indexes a few at a time:
// every book is searched, and no index is taken for damaged and deleted for want of files.
TEST_F(LibrarySearchTest, aLowLimitOfOpenFilesLeavesEveryIndexInPlace) {
    std::vector<std::string> books;
    for (int i = 0; i < 40; ++i) {
        AddBook("many" + std::to_string(i), {{"Глава", "Карта номер " + std::to_string(i) + "."}});
        books.push_back(Path("prog/data/many" + std::to_string(i) + "/many" + std::to_string(i) + ".tmr"));
    }
    TTransformationPool pool;
    {
        TLibrarySearch built(pool, Settings);
        built.CacheFolder = Dir.Os("cache");
        bool ended = false;
        QObject::connect(&built, &TLibrarySearch::IndexEnded, [&] { ended = true; });
        built.Start(books);
        ASSERT_TRUE(WaitFor([&] { return ended; }, 120000));
    }
    const std::set<std::string> kept = IndexFolders(Dir.Os("cache"));
    ASSERT_EQ(kept.size(), books.size());

    TLibrarySearch library(pool, Settings);
    library.CacheFolder = Dir.Os("cache");
    library.MaxOpenIndexes = 3;
    bool ended = false;
    QObject::connect(&library, &TLibrarySearch::IndexEnded, [&] { ended = true; });
    TLibraryResult maps;
    {
        const TLowFileLimit limit(OpenFiles() + 40);
        library.Start(books);
        ASSERT_TRUE(WaitFor([&] { return ended; }, 120000));
        maps = library.Search("карта", 100);
    }
    for (const std::string& book : books) {
        const TLibraryBook* entry = Find(library, book);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->State, TLibraryBookState::Ready) << book << ": " << entry->Problem;
    }
    EXPECT_EQ(maps.BooksSearched, books.size()) << maps.Error;
    EXPECT_EQ(maps.Hits.size(), books.size());
    EXPECT_EQ(IndexFolders(Dir.Os("cache")), kept);
}

}  // namespace
