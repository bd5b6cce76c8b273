#include <gtest/gtest.h>

#include <xapian.h>

#include <QString>
#include <array>
#include <filesystem>
#include <future>
#include <random>
#include <set>
#include <sys/stat.h>

#include "TTempDir.h"
#include "search_test_util.h"
#include "SearchIndexCache.h"
#include "TTransformationPool.h"
#include "TSearchStemmer.h"

namespace {

// A small book: a chapter with two sections of its own, Russian and English text, and a part
// whose caption names what others only mention.
const char* const BookXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<book id="home"><title>Справочник</title>
<chapter id="ch1"><title>Книги и полки</title>
<para>Здесь говорится о книгах вообще. Ёлка стоит в углу.</para>
<section id="s1"><title>Indexes</title><para>How to create an index of a book. Building indexes takes time.</para></section>
<section id="s2"><title>Поиск</title><para>Указатель помогает найти слово; create a new index here.</para></section>
</chapter>
<chapter id="ch2"><title>Прочее</title><para>Разное: index mentioned once.<emphasis>Акцент</emphasis>слитно</para></chapter>
</book>)";

const std::vector<TSearchEntry> Entries = {
    {"home", "Справочник", {}},
    {"ch1", "1. Книги и полки", {}},
    {"s1", "1.1. Indexes", {"1. Книги и полки"}},
    {"s2", "1.2. Поиск", {"1. Книги и полки"}},
    {"ch2", "2. Прочее", {}},
};

std::vector<std::string> Ids(const TSearchResult& result) {
    std::vector<std::string> ids;
    for (const TSearchHit& hit : result.Hits)
        ids.push_back(hit.Id);
    return ids;
}

class SearchIndexTest : public ::testing::Test {
protected:
    TSearchIndexRequest Request(const std::string& cache = "") const {
        return RequestOf(Dir.Win("intro.ini"), Dir.Os("book.xml"), Entries, cache);
    }
    TSearchIndexBuild Build(const TSearchIndexRequest& request) const {
        std::atomic<bool> cancel{false};
        return BuildSearchIndex(request, cancel);
    }
    void SetUp() override { Dir.Write("book.xml", BookXml); }
    TTempDir Dir;
};

TEST_F(SearchIndexTest, wordFormsCaseAndYoFindTheirParts) {
    const TSearchIndexBuild build = Build(Request());
    ASSERT_TRUE(build.Index) << build.Error;
    EXPECT_TRUE(build.InMemory);
    EXPECT_EQ(build.MissingParts, 0u);
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"книга", {"ch1", "s1", "s2"}},     // «книгах», «Книги» in the caption and the sections' path
        {"КНИГОЙ", {"ch1", "s1", "s2"}},    // case and another form
        {"елка", {"ch1"}},                  // «Ёлка» in the text
        {"ёлки", {"ch1"}},                  // ё in the query
        {"indexing", {"s1", "s2", "ch2"}},  // index, indexes
        {"указатели", {"s2"}},
        {"акцент", {"ch2"}},  // element boundaries separate words
        {"слитно", {"ch2"}},
    };
    for (const Case& c : cases) {
        const TSearchResult result = build.Index->Search(c.query, 10);
        EXPECT_EQ(result.Error, "") << c.query;
        auto ids = Ids(result);
        auto expected = c.ids;
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.query;
    }
}

TEST_F(SearchIndexTest, captionMatchRanksAboveTextMatches) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    const auto ids = Ids(build.Index->Search("index", 10));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "s1");
    const auto poisk = Ids(build.Index->Search("поиск", 10));
    EXPECT_EQ(poisk, std::vector<std::string>{"s2"});  // only the caption holds it
}

TEST_F(SearchIndexTest, nestedPartsAreNotTextOfTheirParent) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    EXPECT_EQ(Ids(build.Index->Search("помогает", 10)), std::vector<std::string>{"s2"});
    EXPECT_EQ(Ids(build.Index->Search("справочник", 10)), std::vector<std::string>{"home"});
}

TEST_F(SearchIndexTest, phrasesAndExclusion) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    EXPECT_EQ(Ids(build.Index->Search("\"create an index\"", 10)), std::vector<std::string>{"s1"});
    EXPECT_EQ(Ids(build.Index->Search("\"new index\"", 10)), std::vector<std::string>{"s2"});
    auto ids = Ids(build.Index->Search("index -create", 10));
    EXPECT_EQ(ids, std::vector<std::string>{"ch2"});
    ids = Ids(build.Index->Search("create index", 10));  // all words must occur
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(SearchIndexTest, snippetMarksTheMatchedWords) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    const auto result = build.Index->Search("указатель", 10, "[", "]");
    ASSERT_EQ(result.Hits.size(), 1u);
    EXPECT_EQ(result.Hits[0].Caption, "1.2. Поиск");
    EXPECT_NE(result.Hits[0].Snippet.find("[Указатель]"), std::string::npos) << result.Hits[0].Snippet;
}

TEST_F(SearchIndexTest, badQueriesGiveAMessageNotACrash) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    struct Case {
        std::string query;
        bool message;  // an error text rather than a (possibly empty) list
    };
    const std::vector<Case> cases = {
        {"", true},
        {"   \t", true},
        {"!!! ... ,,, ---", true},
        {std::string(10000, 'x'), true},
        {std::string(5000, 'a') + " " + std::string(4999, 'b'), true},
        {"\"unclosed phrase", false},
        {"-", false},
        {"((( AND OR NOT )))", false},
        {"index AND -", false},
        {"\xff\xfe\xd0", false},  // not UTF-8
        {"index \xd0", false},
        {"и в на the of", true},  // stop words only
        {"- + -- \"\"", true},
        {"+the", false},  // a stop word asked for
        {"-и", false},
    };
    for (const Case& c : cases) {
        const TSearchResult result = build.Index->Search(c.query, 10);
        if (c.message) {
            EXPECT_NE(result.Error, "") << c.query.substr(0, 40);
            EXPECT_TRUE(result.Hits.empty());
        }
    }
    // Queries pieced together from the query syntax's characters, word pieces and broken
    // UTF-8: a result or a message, every time.
    const std::vector<std::string> pieces = {"\"",
                                             "-",
                                             "+",
                                             "«",
                                             "»",
                                             "−",
                                             " ",
                                             "index",
                                             "книг",
                                             "\xd0",
                                             "\xff",
                                             "\xe2\x80",
                                             "\xf0\x9f\x98\x80",
                                             "и",
                                             "the",
                                             "\t",
                                             "_",
                                             "ё",
                                             std::string(1, '\0')};
    std::mt19937 random(26);
    for (int i = 0; i < 500; ++i) {
        std::string query;
        for (int n = static_cast<int>(random() % 8); n >= 0; --n)
            query += pieces[random() % pieces.size()];
        const TSearchResult result = build.Index->Search(query, 10);
        EXPECT_TRUE(result.Error.empty() || result.Hits.empty()) << query;
        EXPECT_EQ(result.Error.find("Ошибка поиска"), std::string::npos) << query << ": " << result.Error;
        build.Index->MatchedWords(query, "s1");
    }
}

TEST_F(SearchIndexTest, matchedWordsAreTheSpellingsInThePart) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    auto words = build.Index->MatchedWords("книга", "ch1");
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"Книги", "книгах"}));
    EXPECT_TRUE(build.Index->MatchedWords("книга", "nothing-here").empty());
    EXPECT_TRUE(build.Index->MatchedWords("", "ch1").empty());
}

TEST_F(SearchIndexTest, partsMissingFromBookXmlAreFoundByCaption) {
    auto request = Request();
    request.Entries.push_back({"gone", "Удалённая глава", {}});
    const auto build = Build(request);
    ASSERT_TRUE(build.Index);
    EXPECT_EQ(build.MissingParts, 1u);
    ASSERT_EQ(build.Warnings.size(), 1u);
    EXPECT_EQ(Ids(build.Index->Search("удаленная", 10)), std::vector<std::string>{"gone"});
}

// The book's request reads book.xml where the transformations read it: an escaped file URI
// names the decoded path, so the parts' texts are found, not only their captions.
TEST_F(SearchIndexTest, anEscapedBookXmlUriIsReadWhereThePagesReadIt) {
    Dir.Write("мои книги/book.xml", BookXml);
    TBookInfo book;
    book.DescriptorFile = Dir.Win("intro.ini");
    book.BookXMLFName = Dir.Uri("%D0%BC%D0%BE%D0%B8%20%D0%BA%D0%BD%D0%B8%D0%B3%D0%B8/book.xml");
    const TSearchIndexRequest request = SearchIndexRequestOf(book, Entries);
    EXPECT_EQ(request.BookXmlPath, Dir.Os("мои книги/book.xml"));
    const auto build = Build(request);
    ASSERT_TRUE(build.Index);
    EXPECT_EQ(build.MissingParts, 0u);
    EXPECT_TRUE(build.Warnings.empty());
}

TEST_F(SearchIndexTest, unreadableBookXmlLeavesTheCaptions) {
    for (const char* bytes : {"<book><chapter id='ch1'>unclosed", ""}) {
        Dir.Write("book.xml", bytes);
        const auto build = Build(Request());
        ASSERT_TRUE(build.Index);
        ASSERT_FALSE(build.Warnings.empty());
        EXPECT_EQ(Ids(build.Index->Search("полки", 10)), (std::vector<std::string>{"ch1", "s1", "s2"}));
    }
    std::filesystem::remove(Dir.Os("book.xml"));
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    EXPECT_FALSE(build.Warnings.empty());
}

TEST_F(SearchIndexTest, cachedIndexIsReusedAndRebuiltWhenBookXmlChanges) {
    const auto request = Request(Dir.Os("cache"));
    const auto first = Build(request);
    ASSERT_TRUE(first.Index) << first.Error;
    EXPECT_FALSE(first.Reused);
    EXPECT_FALSE(first.InMemory);
    const std::string folder = SearchIndexFolder(request);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const auto second = Build(request);
    ASSERT_TRUE(second.Index);
    EXPECT_TRUE(second.Reused);
    EXPECT_EQ(Ids(second.Index->Search("помогает", 10)), std::vector<std::string>{"s2"});

    std::string changed = BookXml;
    changed.replace(changed.find("помогает"), std::string("помогает").size(), "выручает");
    Dir.Write("book.xml", changed);
    const auto third = Build(request);
    ASSERT_TRUE(third.Index);
    EXPECT_FALSE(third.Reused);
    EXPECT_TRUE(third.Index->Search("помогает", 10).Hits.empty());
    EXPECT_EQ(Ids(third.Index->Search("выручает", 10)), std::vector<std::string>{"s2"});
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the outdated index is removed";
    // Only the new index is left in the book's folder.
    const auto bookFolder = std::filesystem::path(SearchIndexFolder(request)).parent_path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bookFolder), {}), 1);
}

TEST_F(SearchIndexTest, cancelledBuildLeavesNoIndex) {
    const auto request = Request(Dir.Os("cache"));
    std::atomic<bool> cancel{true};
    const auto build = BuildSearchIndex(request, cancel);
    EXPECT_TRUE(build.Cancelled);
    EXPECT_FALSE(build.Index);
    EXPECT_FALSE(std::filesystem::exists(SearchIndexFolder(request)));
    const auto again = Build(request);
    EXPECT_FALSE(again.Reused);
}

TEST_F(SearchIndexTest, unwritableCacheBuildsInMemory) {
    Dir.Write("cache", "a file where the cache folder should be");
    const auto build = Build(Request(Dir.Os("cache")));
    ASSERT_TRUE(build.Index);
    EXPECT_TRUE(build.InMemory);
    ASSERT_FALSE(build.Warnings.empty());
    EXPECT_NE(build.Warnings.back().find("в памяти"), std::string::npos);
    EXPECT_EQ(Ids(build.Index->Search("помогает", 10)), std::vector<std::string>{"s2"});
}

// A build on the pool spreads its shards over the pool's workers; a pool that goes away at
// once stops the build it was given, which leaves a complete index or none.
TEST_F(SearchIndexTest, aBuildOnThePoolReportsItsProgressAndAStoppedOneLeavesNothingHalfBuilt) {
    {
        TTransformationPool pool;
        auto request = Request(Dir.Os("cache"));
        request.Pool = &pool;
        int lastPercent = -1;
        const auto build =
            BuildSearchIndex(request, std::atomic<bool>{false}, [&](int percent) { lastPercent = percent; });
        ASSERT_TRUE(build.Index);
        EXPECT_EQ(lastPercent, 100);
        EXPECT_EQ(Ids(build.Index->Search("помогает", 10)), std::vector<std::string>{"s2"});
    }
    {
        TTransformationPool pool;
        pool.Submit(TTransformationPool::TPriority::Background, [&](const TStopToken& stop) {
            auto request = Request(Dir.Os("cache2"));
            request.Pool = &pool;
            BuildSearchIndex(request, stop.Flag());
        });
    }
    const auto request = Request(Dir.Os("cache2"));
    const auto folder = std::filesystem::path(SearchIndexFolder(request));
    if (std::filesystem::exists(folder)) {
        EXPECT_TRUE(Build(request).Reused);
    }
    std::error_code absent;  // the build may have stopped before it made the book's folder
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path(), absent))
        EXPECT_EQ(entry.path().filename().string().rfind("tmp-", 0), std::string::npos);
}

}  // namespace

namespace {

// A book of the given parts (id, caption, text), each a section of its own at the top level.
std::string BookOf(const std::vector<std::array<std::string, 3>>& parts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book id=\"book\"><title>Книга</title>\n";
    for (const auto& [id, caption, text] : parts)
        xml += "<section id=\"" + id + "\"><title>" + caption + "</title><para>" + text + "</para></section>\n";
    return xml + "</book>";
}

std::vector<std::string> SortedIds(const TSearchResult& result) {
    auto ids = Ids(result);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TSearchIndexBuild BuildBook(const TTempDir& dir, const std::string& xml, std::vector<TSearchEntry> entries,
                            const std::string& cache = "") {
    dir.Write("book.xml", xml);
    std::atomic<bool> cancel{false};
    return BuildSearchIndex(RequestOf(dir.Win("intro.ini"), dir.Os("book.xml"), std::move(entries), cache), cancel);
}

// A manual where the words of a section's chapter and caption are repeated in the text of
// other parts: the section named by chapter and caption must still come first.
const char* const ManualXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<book id="top"><title>Server Manual</title>
<chapter id="manage"><title>Managing Databases</title><para>Every database lives in a cluster.</para>
<section id="ts"><title>Tablespaces</title><para>A location on disk where the files of objects are kept.</para></section>
<section id="create"><title>Creating a Database</title><para>Run the create command.</para></section>
</chapter>
<chapter id="admin"><title>Server Administration</title><para>Management of tablespaces: tablespaces management,
management of tablespaces, tablespaces and their management, tablespaces again.</para>
<section id="disk"><title>Disk Usage</title><para>Tablespaces management: tablespaces, tablespaces, management.</para></section>
<section id="tpl"><title>Template Databases</title><para>Databases made from a template.</para></section>
</chapter>
</book>)";

const std::vector<TSearchEntry> ManualEntries = {
    {"manage", "Managing Databases", {}},
    {"ts", "Tablespaces", {"Managing Databases"}},
    {"create", "Creating a Database", {"Managing Databases"}},
    {"admin", "Server Administration", {}},
    {"disk", "Disk Usage", {"Server Administration"}},
    {"tpl", "Template Databases", {"Server Administration"}},
};

TEST(SearchRanking, chapterAndCaptionFindTheSectionFirst) {
    TTempDir dir;
    const auto build = BuildBook(dir, ManualXml, ManualEntries);
    ASSERT_TRUE(build.Index) << build.Error;
    struct Case {
        const char* query;
        const char* first;
    };
    const std::vector<Case> cases = {
        {"tablespaces management", "ts"},  // chapter (another form) and caption beat repeated text
        {"managing tablespaces", "ts"},
        {"tablespaces", "ts"},             // the part named after the word, not the parts repeating it
        {"managing databases", "manage"},  // the chapter itself, then its sections
        {"management", "manage"},          // caption word (another form) above text repeats
    };
    for (const Case& c : cases) {
        const TSearchResult result = build.Index->Search(c.query, 10);
        ASSERT_FALSE(result.Hits.empty()) << c.query;
        EXPECT_EQ(result.Hits.front().Id, c.first) << c.query;
    }
    const auto hits = build.Index->Search("tablespaces management", 10).Hits;
    EXPECT_EQ(hits.front().Path, "Managing Databases");
    EXPECT_EQ(hits.front().Caption, "Tablespaces");
    // Context only: a part is not found by a word of its path that neither it nor the query's
    // other words hold, unless nothing else matches.
    EXPECT_EQ(SortedIds(build.Index->Search("cluster", 10)), std::vector<std::string>{"manage"});
}

TEST(SearchRanking, entriesCarryThePathOfCaptionsAbove) {
    TContents contents;
    contents.Parsed = true;
    contents.Items = {
        {"top", "Book", {{"ch", "Chapter", {{"s", "Section", {{"ss", "Subsection", {}}}}}}, {"ch2", "Other", {}}}}};
    const std::vector<TSearchEntry> expected = {
        {"top", "Book", {}},           {"ch", "Chapter", {}},  // the sole root is the context of every part: left out
        {"s", "Section", {"Chapter"}}, {"ss", "Subsection", {"Chapter", "Section"}},
        {"ch2", "Other", {}},
    };
    EXPECT_EQ(SearchEntriesOf(contents), expected);
    contents.Items.push_back({"appendix", "Appendix", {{"a1", "First", {}}}});
    const auto entries = SearchEntriesOf(contents);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[1].Path, std::vector<std::string>{"Book"});
    EXPECT_EQ(entries[6].Path, std::vector<std::string>{"Appendix"});
}

// Nouns whose case forms the Russian Snowball stemmer gives two stems: each form, searched
// for, finds the parts of every form.
TEST(SearchRussianForms, everyCaseFormFindsThePartsOfAllForms) {
    const std::vector<std::vector<std::string>> groups = {
        {"ссылка", "ссылок", "ссылками"},
        {"закладка", "закладок"},
        {"ошибка", "ошибок", "ошибками"},
        {"список", "списка", "списком"},
        {"окно", "окон", "окнами"},
        {"уровень", "уровня", "уровнем"},
        {"день", "дня", "дней", "днём", "днями"},
        {"палец", "пальца"},
        {"лёд", "льда", "льдом"},
        {"имя", "имени", "имена", "имён"},
        {"время", "времени", "временем"},
        {"ребёнок", "ребенка", "ребёнком"},
        {"значок", "значка"},
    };
    std::vector<std::array<std::string, 3>> parts;
    std::vector<TSearchEntry> entries;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t f = 0; f < groups[g].size(); ++f) {
            const std::string id = "g" + std::to_string(g) + "f" + std::to_string(f);
            parts.push_back({id, "Часть", "Здесь стоит слово " + groups[g][f] + "."});
            entries.push_back({id, "Часть", {}});
        }
    TTempDir dir;
    const auto build = BuildBook(dir, BookOf(parts), entries);
    ASSERT_TRUE(build.Index);
    Xapian::Stem snowball("russian");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::set<std::string> stems;
        std::vector<std::string> expected;
        for (std::size_t f = 0; f < groups[g].size(); ++f) {
            stems.insert(snowball(FoldYo(groups[g][f])));
            expected.push_back("g" + std::to_string(g) + "f" + std::to_string(f));
        }
        EXPECT_GT(stems.size(), 1u) << groups[g][0] << ": the stemmer alone already agrees";
        std::sort(expected.begin(), expected.end());
        for (const std::string& form : groups[g]) {
            const std::string upper = QString::fromStdString(form).toUpper().toStdString();
            for (const std::string& query : {form, upper, "\"слово " + form + "\""})
                EXPECT_EQ(SortedIds(build.Index->Search(query, 100)), expected) << query;
        }
    }
}

TEST_F(SearchIndexTest, phrasesMatchOtherFormsOfTheirWords) {
    const auto build = BuildBook(
        Dir,
        BookOf({{"p1", "Вид", "Таблица стилей задаёт вид."},
                {"p2", "Книга", "Книге нужны таблицы стилей."},
                {"p3", "Набор", "Таблица и набор стилей."},
                {"p4", "Стили таблиц", "Пусто."}}),
        {{"p1", "Вид", {}}, {"p2", "Книга", {}}, {"p3", "Набор", {}}, {"p4", "Стили таблиц", {"Общая глава"}}});
    ASSERT_TRUE(build.Index);
    for (const char* query : {"\"таблица стилей\"", "«таблицы стилей»", "\"ТАБЛИЦАМИ СТИЛЯ\""})
        EXPECT_EQ(SortedIds(build.Index->Search(query, 10)), (std::vector<std::string>{"p1", "p2"})) << query;
    EXPECT_EQ(SortedIds(build.Index->Search("таблица стилей", 10)), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(SortedIds(build.Index->Search("\"стили таблиц\"", 10)), std::vector<std::string>{"p4"});  // caption
    EXPECT_EQ(SortedIds(build.Index->Search("\"общая глава\"", 10)), std::vector<std::string>{"p4"});   // path
    EXPECT_TRUE(build.Index->Search("\"глава стили\"", 10).Hits.empty());  // no phrase from path into caption
    EXPECT_EQ(SortedIds(build.Index->Search("таблица -\"таблицы стилей\"", 10)),
              (std::vector<std::string>{"p3", "p4"}));
}

TEST_F(SearchIndexTest, exclusionsAloneGiveThePartsWithoutTheWords) {
    const auto build = Build(Request());
    ASSERT_TRUE(build.Index);
    EXPECT_EQ(SortedIds(build.Index->Search("-index", 10)), (std::vector<std::string>{"ch1", "home"}));
    EXPECT_EQ(SortedIds(build.Index->Search("-indexes -КНИГАХ", 10)), std::vector<std::string>{"home"});
    EXPECT_EQ(SortedIds(build.Index->Search("−поиск", 10)), (std::vector<std::string>{"ch1", "ch2", "home", "s1"}));
    EXPECT_EQ(build.Index->Search("-несуществующее", 10).Total, 5u);
}

// What cannot be written is a Xapian error, which the cache answers by building in memory.
TEST_F(SearchIndexTest, fillFolderFailsWithAXapianError) {
    std::atomic<bool> cancel{false};
    for (const std::string& folder : {Dir.Os("book.xml") + "/index", Dir.Os()})  // under a file; existing
        EXPECT_THROW(TSearchIndex::FillFolder(folder, Entries, {}, cancel), Xapian::DatabaseCreateError) << folder;
}

TEST_F(SearchIndexTest, indexOfAnotherFormatVersionIsNotOpened) {
    const auto request = Request(Dir.Os("cache"));
    ASSERT_TRUE(Build(request).Index);
    const std::string folder = SearchIndexFolder(request);
    EXPECT_NO_THROW(TSearchIndex::OpenFolder(folder));
    try {
        Xapian::WritableDatabase shard(folder + "/shard0", Xapian::DB_OPEN | Xapian::DB_NO_TERMLIST);
        shard.set_metadata("tomeria-search-format", "1");
        shard.commit();
    } catch (const Xapian::Error& e) {
        FAIL() << e.get_description();
    }
    EXPECT_THROW(TSearchIndex::OpenFolder(folder), Xapian::DatabaseVersionError);
    EXPECT_THROW(TSearchIndex::OpenFolder(Dir.Os()), Xapian::Error);  // not an index at all
}

// A book large enough to be built on several threads: every part is found, by its words and
// its id, whichever part of the index holds it, and the books of a search over two indexes
// are told apart.
TEST_F(SearchIndexTest, indexBuiltOnSeveralThreadsFindsEveryPart) {
    std::vector<std::array<std::string, 3>> parts;
    std::vector<TSearchEntry> entries;
    for (int i = 0; i < 700; ++i) {
        const std::string id = "p" + std::to_string(i);
        parts.push_back({id, "Часть " + std::to_string(i), "Общий текст и слово w" + std::to_string(i) + "x."});
        entries.push_back({id, "Часть " + std::to_string(i), {"Глава " + std::to_string(i / 10)}});
    }
    TTempDir other;
    const auto big = BuildBook(other, BookOf(parts), entries, other.Os("cache"));
    ASSERT_TRUE(big.Index) << big.Error;
    EXPECT_FALSE(big.InMemory);
    EXPECT_EQ(big.Index->PartCount(), 700u);
    for (int i : {0, 1, 2, 3, 255, 256, 257, 511, 698, 699}) {
        const std::string word = "w" + std::to_string(i) + "x";
        EXPECT_EQ(Ids(big.Index->Search(word, 10)), std::vector<std::string>{"p" + std::to_string(i)}) << word;
        EXPECT_EQ(big.Index->MatchedWords(word, "p" + std::to_string(i)), std::vector<std::string>{word});
    }
    for (const char* word : {"w4x", "w5x"}) {  // a part of each shard, its text read from the shard's file
        const auto hits = big.Index->Search(word, 10, "[", "]").Hits;
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].Snippet, std::string("Часть ") + (word + 1)[0] + " Общий текст и слово [" + word + "].");
    }
    const auto common = big.Index->Search("общий", 1000, "", "", false);
    EXPECT_EQ(common.Hits.size(), 700u);
    EXPECT_TRUE(common.Hits.front().Snippet.empty());
    std::atomic<bool> cancel{false};
    const auto reopened =
        BuildSearchIndex(RequestOf(other.Win("intro.ini"), other.Os("book.xml"), entries, other.Os("cache")), cancel);
    ASSERT_TRUE(reopened.Reused);
    EXPECT_EQ(Ids(reopened.Index->Search("w5x", 10)), std::vector<std::string>{"p5"});
    // A text file cut short costs an open index the snippets, not the search; it is not opened again.
    const auto folder = SearchIndexFolder(RequestOf(other.Win("intro.ini"), other.Os("book.xml"), entries, other.Os("cache")));
    std::filesystem::resize_file(folder + "/shard0.texts", 10);
    const auto cut = reopened.Index->Search("общий", 1000);
    EXPECT_EQ(cut.Error, "");
    EXPECT_EQ(cut.Hits.size(), 700u);
    EXPECT_THROW(TSearchIndex::OpenFolder(folder), Xapian::DatabaseCorruptError);

    const auto small = Build(Request());
    ASSERT_TRUE(small.Index);
    // All words in one part: a word of each book finds nothing.
    EXPECT_TRUE(TSearchIndex::SearchBooks({small.Index.get(), big.Index.get()}, "справочник w7x", 10).Hits.empty());
    const auto either = TSearchIndex::SearchBooks({small.Index.get(), big.Index.get()}, "часть 7", 10);
    ASSERT_FALSE(either.Hits.empty());
    EXPECT_EQ(either.Hits.front().Id, "p7");
    EXPECT_EQ(either.Hits.front().Book, 1u);
    EXPECT_EQ(either.Hits.front().Path, "Глава 0");
    EXPECT_TRUE(TSearchIndex::SearchBooks({}, "текст", 10).Hits.empty());
    EXPECT_NE(TSearchIndex::SearchBooks({}, "", 10).Error, "");
    // Searches of one index from several threads at once take turns.
    const auto searchMany = [&](const std::string& word) {
        for (int i = 0; i < 30; ++i)
            if (Ids(big.Index->Search(word, 10)) != std::vector<std::string>{"p" + word.substr(1, word.size() - 2)})
                return false;
        return TSearchIndex::SearchBooks({big.Index.get(), small.Index.get()}, word, 10).Hits.size() == 1;
    };
    auto first = std::async(std::launch::async, searchMany, "w11x");
    auto second = std::async(std::launch::async, searchMany, "w22x");
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    const auto home = TSearchIndex::SearchBooks({small.Index.get(), big.Index.get()}, "справочник", 10);
    ASSERT_EQ(home.Hits.size(), 1u);
    EXPECT_EQ(home.Hits.front().Id, "home");
    EXPECT_EQ(home.Hits.front().Book, 0u);
}

}  // namespace

namespace {

// A manual as its readers search it: a chapter named "Chapter 11. Indexes" among forty sections
// whose captions and texts say "index" all the time, reference pages whose contents entries have
// no caption (their name stands in the text), a chapter "Журнал" among parts that mention the
// word in another case, and a section that only its chapter's caption ties to a word.
TEST(SearchAudit, captionsAndExclusionsRankAsAReaderExpects) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book id=\"top\">\n";
    std::vector<TSearchEntry> entries;
    const auto part = [&](const std::string& id, const std::string& caption, std::vector<std::string> path,
                          const std::string& text) {
        xml += "<section id=\"" + id + "\"><para>" + text + "</para></section>\n";
        entries.push_back({id, caption, std::move(path)});
    };
    part("linux", "3. Linux", {}, "Notes for one system.");
    part("inst", "3.1. Installing", {"3. Linux"}, "Run the installer.");
    part("inst-win", "4.1. Installing", {"4. Windows"}, "Run the installer.");
    part("idx", "Chapter 11. Indexes", {}, "An introduction.");
    for (int i = 0; i < 40; ++i)
        part("idx" + std::to_string(i), "11." + std::to_string(i) + ". Index Type " + std::to_string(i),
             {"Chapter 11. Indexes"},
             "An index of this type: create an index, use the index, an index again and a table to create.");
    part("sql-createtable", "", {"Reference"}, "CREATE TABLE — define a new table. A table may have an index; create it.");
    part("sql-createindex", "", {"Reference"}, "CREATE INDEX — define a new index. CREATE INDEX builds an index on a table.");
    part("sql-dropindex", "", {"Reference"}, "DROP INDEX — remove an index.");
    part("log", "8. Журнал", {}, "Программа пишет журнал.");
    for (int i = 0; i < 20; ++i)
        part("r" + std::to_string(i), "Раздел " + std::to_string(i), {},
             "Что искать в журнале: в журнале, а не в окне, в журнале всё.");
    TTempDir dir;
    const auto build = BuildBook(dir, xml + "</book>", entries);
    ASSERT_TRUE(build.Index) << build.Error;

    const auto rankOf = [&](const std::string& query, const std::string& id) {
        const std::vector<std::string> ids = Ids(build.Index->Search(query, 100));
        return std::find(ids.begin(), ids.end(), id) - ids.begin();  // ids.size() when absent
    };
    EXPECT_LT(rankOf("index", "idx"), 3);               // the chapter named by the word, its label aside
    EXPECT_LT(rankOf("indexes", "idx"), 3);
    EXPECT_LT(rankOf("create index", "sql-createindex"), 5);  // named in its text's first words
    EXPECT_LT(rankOf("журнале", "log"), 5);             // another case of the caption's word
    EXPECT_LT(rankOf("журнала", "r0"), 100);            // and the parts that mention it
    const std::vector<std::string> installing = Ids(build.Index->Search("installing -linux", 100));
    EXPECT_EQ(installing, std::vector<std::string>{"inst-win"});  // the chapter's caption excludes too
    const TSearchResult nonsense = build.Index->Search("аиее", 100);  // its stem is «а»
    EXPECT_TRUE(nonsense.Hits.empty()) << nonsense.Hits.size();
    EXPECT_TRUE(nonsense.Error.empty()) << nonsense.Error;
    // A caption the contents lack is shown as the part's first words.
    const TSearchResult create = build.Index->Search("create index", 5);
    for (const TSearchHit& hit : create.Hits)
        if (hit.Id == "sql-createindex") {
            EXPECT_EQ(hit.Caption, "CREATE INDEX — define a new index. CREATE INDEX builds an index on a table.");
        }
}

}  // namespace
