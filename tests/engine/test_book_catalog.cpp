// The books the program finds: descriptors one level below the data folder, the shipped
// guide and the recent documents, with their titles; broken and missing ones listed as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "BookCatalog.h"
#include "BookDescriptor.h"
#include "BookTitle.h"
#include "RecentDocs.h"
#include "SearchIndexCache.h"
#include "TTempDir.h"

namespace {

const std::string ShippedData = std::string(TOMERIA_BINARY_DIR) + "/data";

class BookCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir.Os("prog"));
        std::filesystem::copy(ShippedData, Dir.Os("prog/data"), std::filesystem::copy_options::recursive);
        InitDefaultSettings(Settings, Dir.Os("prog"));
    }
    const TBookEntry* Find(const std::vector<TBookEntry>& books, const std::string& path) const {
        const std::string key = RecentDocKey(path);
        const auto it = std::find_if(books.begin(), books.end(), [&](const TBookEntry& b) { return b.Path == key; });
        return it == books.end() ? nullptr : &*it;
    }

    TTempDir Dir;
    TSettings Settings;
};

TEST_F(BookCatalogTest, findsTheGuideABookInASubfolderAndTheRecentOnesEachOnce) {
    // A second book of the shipped kind in its own folder, with a descriptor of the "tmr" kind.
    Dir.Write("prog/data/atlas/book.xml",
              "<book id=\"atlas\"><title>Атлас мира</title><chapter id=\"c1\"><title>Европа</title></chapter></book>");
    Dir.Write("prog/data/atlas/atlas.tmr", "[BasicParams]\nRootPath=.\\\nDataPath=.\\\nShemesPath=..\\shemes\\\n");
    Dir.Write("prog/data/atlas/notes.ini", "[Other]\nx=1\n");         // an INI file that is no descriptor
    Dir.Write("prog/data/atlas/deeper/more.tmr", "[BasicParams]\n");  // two levels down: not searched
    const std::string gone = Dir.Os("gone/intro.ini");
    *Settings.LastDocs = {Dir.Os("prog/data/atlas/./atlas.tmr"), gone};

    const std::vector<TBookEntry> books = ListBooks(Settings);
    ASSERT_EQ(books.size(), 3u);
    const TBookEntry* guide = Find(books, Dir.Os("prog/data/data/intro.ini"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->State, TBookState::Ok) << guide->Problem;
    EXPECT_EQ(guide->Title, "Руководство tomeria");
    const TBookEntry* atlas = Find(books, Dir.Os("prog/data/atlas/atlas.tmr"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->State, TBookState::Ok) << atlas->Problem;
    EXPECT_EQ(atlas->Title, "Атлас мира");
    const TBookEntry* missing = Find(books, gone);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->State, TBookState::Missing);
    EXPECT_EQ(missing->Title, "gone");
}

TEST_F(BookCatalogTest, brokenDescriptorsAreListedWithTheirProblem) {
    // A service stylesheet that is not there, and a book without its book.xml.
    Dir.Write("prog/data/bad-xslt/intro.tmr",
              "[BasicParams]\nRootPath=.\\\nDataPath=.\\\nServiceXSLTFile=no-such-service.xslt\n");
    Dir.Write("prog/data/bad-xslt/book.xml", "<book/>");
    Dir.Write("prog/data/no-book/intro.tmr", "[BasicParams]\nRootPath=.\\\nDataPath=.\\\n");

    const std::vector<TBookEntry> books = ListBooks(Settings);
    for (const char* path : {"prog/data/bad-xslt/intro.tmr", "prog/data/no-book/intro.tmr"}) {
        const TBookEntry* book = Find(books, Dir.Os(path));
        ASSERT_NE(book, nullptr) << path;
        EXPECT_EQ(book->State, TBookState::Broken) << path;
        EXPECT_FALSE(book->Problem.empty()) << path;
    }
}

// A book is called by its title: the caption of the contents entry for its root element, else
// the title book.xml gives the root, else the first entry's caption, else its folder's name.
TEST(BookCatalog, aBookIsCalledByItsTitle) {
    const std::vector<TSearchEntry> manual = {{"m", "Руководство", {}}, {"p", "Preface", {"Руководство"}}};
    const std::vector<TSearchEntry> preface = {{"p", "Preface", {}}};
    const std::string manualXml =
        "<!DOCTYPE book SYSTEM \"docbook.dtd\"><book id=\"m\"><title>Manual</title>"
        "<subtitle>x</subtitle><preface id=\"p\"><title>Preface</title></preface></book>";
    const struct {
        const char* Name;
        std::string Xml;
        std::vector<TSearchEntry> Entries;
        std::string Title;
    } cases[] = {
        {"the root's entry", manualXml, manual, "Руководство"},
        {"the root's title", manualXml, preface, "Manual"},
        {"a title in the book's info", "<book><info><title>In\n  info</title></info><chapter id=\"p\"/></book>",
         preface, "In info"},
        {"a title with markup",
         "<book><bookinfo><title>Old <emphasis>style</emphasis></title></bookinfo></book>",
         {},
         "Old style"},
        {"no title before the text", "<book><chapter id=\"p\"><title>Deep</title></chapter><title>Late</title></book>",
         preface, "Preface"},
        {"nothing", "<book/>", {}, "atlas"},
        {"no XML", "garbage", {}, "atlas"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        dir.Write("atlas/book.xml", c.Xml);
        const TRootTitle root = ReadRootTitle(dir.Os("atlas/book.xml"));
        EXPECT_EQ(BookTitleOf(c.Entries, root, dir.Os("atlas/intro.ini")), c.Title) << c.Name;
    }
}

// The list names every book from what is kept of it, making no contents: books whose contents
// would take for ever are listed at once, by the title kept with their index or the one their
// book.xml gives; a stop ends the list.
TEST_F(BookCatalogTest, theListMakesNoContentsAndAStopEndsIt) {
    const std::string endless =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\">"
        "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">"
        "<xsl:for-each select=\"//node()\"/></xsl:for-each></xsl:for-each></xsl:for-each><menu/></xsl:template>"
        "</xsl:stylesheet>";
    std::string xml;
    for (int i = 0; i < 100; ++i)
        xml += "<p id=\"p" + std::to_string(i) + "\">x</p>";
    for (int i = 0; i < 20; ++i) {
        const std::string folder = "prog/data/book" + std::to_string(i) + "/";
        Dir.Write(folder + "intro.tmr", "[BasicParams]\nRootPath=.\\\nDataPath=.\\\nServiceXSLTFile=service.xslt\n");
        Dir.Write(folder + "service.xslt", endless);
        Dir.Write(folder + "book.xml", "<book><title>Книга " + std::to_string(i) + "</title>" + xml + "</book>");
    }
    // The first book's index was built once: its title is kept with it.
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    const std::string saved = savedCache ? savedCache : "";
    setenv("XDG_CACHE_HOME", Dir.Os("cache").c_str(), 1);
    TBookInfo first;
    SetBookDefaults(first, Settings);
    first.DescriptorFile = Dir.Os("prog/data/book0/intro.tmr");
    ReadBookDescriptor(first, Settings);
    TSearchIndexRequest request = SearchIndexRequestOf(first, {{"p0", "Первая", {}}});
    request.Title = "Из индекса";
    ASSERT_TRUE(BuildSearchIndex(request, std::atomic<bool>{false}).Index);

    const std::vector<TBookEntry> books = ListBooks(Settings);
    const TStopToken stopped;
    stopped.Trip();
    const std::vector<TBookEntry> none = ListBooks(Settings, stopped);
    savedCache ? setenv("XDG_CACHE_HOME", saved.c_str(), 1) : unsetenv("XDG_CACHE_HOME");

    for (int i = 0; i < 20; ++i) {
        const TBookEntry* book = Find(books, Dir.Os("prog/data/book" + std::to_string(i) + "/intro.tmr"));
        ASSERT_NE(book, nullptr) << i;
        EXPECT_EQ(book->State, TBookState::Ok) << book->Problem;
        EXPECT_EQ(book->Title, i == 0 ? "Из индекса" : "Книга " + std::to_string(i));
    }
    EXPECT_TRUE(none.empty());
}

TEST(BookCatalog, firstContentsCaptionIsTheFirstEntrysOwnText) {
    const struct {
        const char* Xml;
        const char* Caption;
    } cases[] = {
        {"<menu><listitem id=\"a\">One<listitem id=\"b\">Two</listitem></listitem></menu>", "One"},
        {"<menu><group><listitem id=\"a\"><b>Bold</b> </listitem></group></menu>", "Bold"},
        {"<menu><listitem id=\"a\"><listitem id=\"b\">Nested only</listitem></listitem></menu>", ""},
        {"<menu/>", ""},
        {"not xml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstContentsCaption(c.Xml), c.Caption) << c.Xml;
}

}  // namespace
