/*
 * Runs the tomeria-render program end to end and checks its exit code, standard output and
 * standard error. Each test either writes a small book into a TTempDir (a descriptor,
 * data/book.xml and stylesheets) or uses the shipped guide, then calls RunRender with an argument
 * list. RunRender can also take a working folder and a program path. Matches turns the output into
 * lists: contents ids, chapter ids and result lines. The tests cover contents and page rendering,
 * descriptor lookup, settings beside the program, exit codes, the --check report, folder limits
 * with --allow-folder, search with its index in XDG_CACHE_HOME, and the time limit.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "TTempDir.h"
#include "OsFiles.h"
#include "render_test_util.h"

namespace {

// Returns capture group 1 of each non-overlapping match, in order of appearance, so every pattern
// passed here carries exactly one group. With "([^\n]*)\n" it yields each newline-terminated line,
// and a last line without a newline is not returned.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The check runs one way only. Every chapter id in book.xml must appear as a contents entry, but
// extra entries are allowed. Then every listed entry must render as a page.
TEST(TomeriaRender, shippedBookContentsListEveryChapterAndEveryEntryRenders) {
    const TResult toc = RunRender({ShippedDescriptor, "--toc"});
    ASSERT_EQ(toc.Exit, 0) << toc.Err;
    const std::vector<std::string> entries = Matches(toc.Out, "<listitem id=\"([^\"]*)\"");
    const std::set<std::string> listed(entries.begin(), entries.end());

    // value_or("") turns an unreadable book.xml into empty text, which then fails the ASSERT on
    // chapters instead of giving an empty loop that would pass.
    const std::string bookXml = ReadWholeFile(std::string(TOMERIA_BINARY_DIR) + "/data/data/book.xml").value_or("");
    // The \s before id makes "id" match only as a whole attribute name, so an attribute such as
    // xid="..." is not taken as the chapter id.
    const std::vector<std::string> chapters = Matches(bookXml, "<chapter[^>]*\\sid=\"([^\"]*)\"");
    ASSERT_FALSE(chapters.empty());
    for (const std::string& chapter : chapters)
        EXPECT_TRUE(listed.count(chapter)) << "chapter missing from the contents: " << chapter;

    // A page counts as rendered when the run exits 0 and "<html" appears anywhere in its output.
    // The page content itself is not compared.
    for (const std::string& id : entries) {
        const TResult page = RunRender({ShippedDescriptor, id});
        EXPECT_EQ(page.Exit, 0) << id << ": " << page.Err;
        EXPECT_NE(page.Out.find("<html"), std::string::npos) << id;
    }
}

TEST(TomeriaRender, relativeDescriptorFallsBackToTheProgramDataFolder) {
    // "data/intro.ini" does not exist below "/", so the viewer's rule finds the shipped book.
    const TResult toc = RunRender({"data/intro.ini", "--toc", "-v"}, "/");
    // With -v the transformation log must land on stderr only, leaving stdout as pure contents
    // markup.
    EXPECT_EQ(toc.Exit, 0) << toc.Err;
    EXPECT_NE(toc.Out.find("<menu>"), std::string::npos);
    EXPECT_NE(toc.Err.find("Начало трансформации."), std::string::npos);  // -v: the log on stderr
    EXPECT_EQ(toc.Out.find("Начало трансформации."), std::string::npos);
}

// The program is copied into its own folder so that tomeria.ini sits beside it. The book's
// descriptor names no service stylesheet, so --toc can only pick up the one named in that settings
// file. The settings file names it by a Windows-style path.
TEST(TomeriaRender, settingsFileBesideTheProgramNamesTheServiceStylesheet) {
    TTempDir dir;
    const std::string program = dir.Os("program/tomeria-render");
    std::filesystem::create_directories(dir.Os("program"));
    std::filesystem::copy_file(Render, program);
    dir.Write("other.xslt",
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:output method=\"text\"/><xsl:template match=\"/\">FROM-SETTINGS</xsl:template>"
              "</xsl:stylesheet>");
    dir.Write("program/tomeria.ini", "[ControlState]\nServiceXSLTFile=" + dir.Win("other.xslt") + "\n");
    dir.Write("book/data/intro.ini", "[BasicParams]\nRootPath=..\\\n");
    dir.Write("book/data/book.xml", "<book/>");

    // The third argument runs the copied program, not the built one, so its neighbouring
    // tomeria.ini is the one read.
    const TResult toc = RunRender({dir.Os("book/data/intro.ini"), "--toc"}, ".", program);
    EXPECT_EQ(toc.Exit, 0) << toc.Err;
    // The stylesheet uses text output, so the whole stdout is exactly its one literal.
    EXPECT_EQ(toc.Out, "FROM-SETTINGS");
}

// Exit codes: 0 for success and for --help, 1 when a transformation fails, 2 for bad arguments or
// a missing descriptor. The service sheet prints the <%ActionID%> placeholder, so output names the
// action run: --action 3 gives DoNothing and --toc gives MakeTOC.
TEST(TomeriaRender, exitCodes) {
    TTempDir dir;
    const std::string sheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"text\"/><xsl:template match=\"/\"><%ActionID%></xsl:template>"
        "</xsl:stylesheet>";
    dir.Write("data/intro.ini", "[BasicParams]\nRootPath=..\\\nServiceXSLTFile=service.xslt\n");
    dir.Write("data/book.xml", "<book/>");
    dir.Write("service.xslt", sheet);
    // The part template is cut off after its opening tag, so rendering any part fails with exit 1.
    // This differs from the argument errors, which exit 2.
    dir.Write("shemes/book.xsltt", "<xsl:stylesheet");
    const std::string descriptor = dir.Os("data/intro.ini");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string out;
    };
    // The action number is range-checked: 3 is accepted and 256 is refused with exit 2, as is a
    // non-number. Giving a part id together with --toc is "two modes" and is refused.
    const std::vector<Case> cases = {
        {"service action", {descriptor, "--action", "3"}, 0, "DoNothing"},
        {"contents", {descriptor, "--toc"}, 0, "MakeTOC"},
        {"template does not parse", {descriptor, "part"}, 1, ""},
        {"help", {"--help"}, 0, ""},
        {"no arguments", {}, 2, ""},
        {"missing descriptor", {dir.Os("nowhere.ini"), "--toc"}, 2, ""},
        {"no mode", {descriptor}, 2, ""},
        {"two modes", {descriptor, "--toc", "part"}, 2, ""},
        {"action out of range", {descriptor, "--action", "256"}, 2, ""},
        {"action not a number", {descriptor, "--action", "x"}, 2, ""},
        {"unknown option", {descriptor, "--tock"}, 2, ""},
    };
    for (const Case& c : cases) {
        const TResult result = RunRender(c.args);
        EXPECT_EQ(result.Exit, c.exit) << c.name << ": " << result.Err;
        // An empty expected output means the output is not compared at all. For --help and the
        // failing cases, only the exit code and the stream rules below apply.
        if (!c.out.empty()) {
            EXPECT_EQ(result.Out, c.out) << c.name;
        }
        // Every failing run must write nothing to stdout and say something on stderr, so a caller
        // reading stdout never gets a half page.
        if (c.exit != 0) {
            EXPECT_TRUE(result.Out.empty()) << c.name;
            EXPECT_FALSE(result.Err.empty()) << c.name;
        }
    }
}

// The renderer is held to the same folders as the viewer: an outside file never reaches its
// output, and a root that opens the disk is refused.
TEST(TomeriaRender, checkExitsByWhatItFound) {
    TTempDir dir;
    // This book lives in the source tree, and its faults are counted exactly at the end of the
    // test.
    const std::string checkBook = std::string(TOMERIA_SOURCE_DIR) + "/tests/data/check-book/data/book.ini";
    // Write returns the written file's path. The file is an ini without a book section, which
    // --check must refuse with exit 2.
    const std::string notDescriptor = dir.Write("plain.ini", "[Other]\nKey=1\n");
    // Its pages link to its root, which has no contents entry: a note, not a problem.
    const std::string sheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    dir.Write("crumbs/intro.ini", "[BasicParams]\nRootPath=.\\\n");
    dir.Write("crumbs/data/book.xml", "<book id=\"top\"><chapter id=\"c1\"/></book>");
    dir.Write("crumbs/service.xslt", sheet + "<xsl:template match=\"/\"><menu><listitem id=\"c1\">Один</listitem>"
                                             "</menu></xsl:template></xsl:stylesheet>");
    dir.Write("crumbs/shemes/book.xsltt", sheet + "<xsl:template match=\"/\"><html><body>"
                                                  "<a href=\"tomeri://showdoc/?DivID=top\">Книга</a></body></html>"
                                                  "</xsl:template></xsl:stylesheet>");
    struct Case {
        const char* name;
        std::string descriptor;
        int exit;
    };
    const Case cases[] = {
        {"the guide is clean", ShippedDescriptor, 0},
        {"a book with faults", checkBook, 1},
        {"a book with notes alone", dir.Os("crumbs/intro.ini"), 0},
        {"no descriptor", dir.Os("nowhere.ini"), 2},
        {"no book descriptor", notDescriptor, 2},
    };
    for (const Case& c : cases) {
        const TResult result = RunRender({"--check", c.descriptor});
        EXPECT_EQ(result.Exit, c.exit) << c.name << ": " << result.Out << result.Err;
        // For exits 0 and 1 the check finished, so the summary with the count of checked parts
        // must be on stdout. Exit 2 checks only the code.
        if (c.exit < 2) {
            EXPECT_NE(result.Out.find("разделов проверено"), std::string::npos) << c.name;
        }
    }
    // One problem a line, the summary last.
    const TResult faults = RunRender({"--check", checkBook});
    EXPECT_NE(faults.Out.find("/book.xml:4: "), std::string::npos) << faults.Out;
    EXPECT_NE(faults.Out.find("Замечаний: 9, заметок: 1,"), std::string::npos) << faults.Out;
}

TEST(TomeriaRender, hostileBookReadsNothingOutsideItsFolders) {
    TTempDir dir;
    dir.Write("secret.xml", "<s>SECRET</s>");
    dir.Write("book/data/book.xml", "<book/>");
    // The service stylesheet pulls a file from outside the book folder through document() with an
    // absolute URI. The run must fail rather than print it.
    dir.Write("book/service.xslt",
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"document('" +
                  dir.Uri("secret.xml") + "')\"/>]</xsl:template></xsl:stylesheet>");
    dir.Write("book/intro.ini", "[BasicParams]\nServiceXSLTFile=service.xslt\nRootPath=.\\\n");
    dir.Write("disk/intro.ini", "[BasicParams]\nRootPath=\\\n");

    // -v puts the log on stderr, where the refusal is reported. SECRET must appear in neither
    // stream.
    const TResult hostile = RunRender({dir.Os("book/intro.ini"), "--toc", "-v"});  // the log to stderr
    EXPECT_EQ(hostile.Exit, 1);
    EXPECT_EQ(hostile.Out.find("SECRET"), std::string::npos) << hostile.Out;
    EXPECT_EQ(hostile.Err.find("SECRET"), std::string::npos) << hostile.Err;
    EXPECT_NE(hostile.Err.find("refused"), std::string::npos) << hostile.Err;

    const TResult disk = RunRender({dir.Os("disk/intro.ini"), "--toc"});
    EXPECT_EQ(disk.Exit, 1);
    EXPECT_NE(disk.Err.find("RootPath"), std::string::npos) << disk.Err;
}

// A descriptor cannot widen what its book reads: a stylesheet it names in the program's settings
// folder opens nothing of that folder, a root above the folder over the descriptor reads no
// neighbour. Such a folder comes only from --allow-folder, which a refused read names; a shared
// template's modules are read once its folder is given.
TEST(TomeriaRender, foldersBeyondTheBooksOwnComeOnlyFromAllowFolder) {
    TTempDir dir;
    const std::string head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                             "<xsl:output method=\"text\"/>";
    // Builds a text stylesheet that prints document(uri) inside brackets. A successful read
    // therefore shows as "[content]", and a refused one never shows the content.
    const auto reading = [&](const std::string& uri) {
        return head + "<xsl:template match=\"/\">[<xsl:value-of select=\"document('" + uri +
               "')\"/>]</xsl:template></xsl:stylesheet>";
    };
    // A refusal must name the full path of the file it would not read and point at the
    // --allow-folder option that would permit it.
    const auto refusedWithTheOption = [](const TResult& result, const std::string& file) {
        EXPECT_NE(result.Err.find("читать файл " + file), std::string::npos) << result.Err;
        EXPECT_NE(result.Err.find("--allow-folder"), std::string::npos) << result.Err;
    };

    dir.Write("config/tomeria/secret.xml", "<s>SETTINGS-SECRET</s>");
    // The descriptor names a template file under config/tomeria, and none.xsltt is never written.
    // That alone must not make the folder readable to the service stylesheet.
    dir.Write("settings-book/intro.ini", "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=service.xslt\nBookXSLTTFName=" +
                                             dir.Win("config\\tomeria\\none.xsltt") + "\n");
    dir.Write("settings-book/data/book.xml", "<book/>");
    dir.Write("settings-book/service.xslt", reading(dir.Uri("config/tomeria/secret.xml")));
    const TResult settings = RunRender({dir.Os("settings-book/intro.ini"), "--toc"});
    EXPECT_EQ(settings.Out.find("SETTINGS-SECRET"), std::string::npos) << settings.Out;
    refusedWithTheOption(settings, dir.Os("config/tomeria/secret.xml"));

    dir.Write("downloads/other/data/secret.xml", "<s>NEIGHBOUR-SECRET</s>");
    dir.Write("downloads/evil/data/intro.tmr",
              "[BasicParams]\nRootPath=..\\..\\\nDataPath=evil\\data\\\nServiceXSLTFile=evil\\service.xslt\n");
    dir.Write("downloads/evil/data/book.xml", "<book/>");
    // A relative document() URI resolves against the root (downloads), so this reaches the
    // neighbour book's data. The refusal at 211 names that resolved path.
    dir.Write("downloads/evil/service.xslt", reading("other/data/secret.xml"));
    const std::string evil = dir.Os("downloads/evil/data/intro.tmr");
    const TResult neighbour = RunRender({evil, "--toc"});
    EXPECT_EQ(neighbour.Out.find("NEIGHBOUR-SECRET"), std::string::npos) << neighbour.Out;
    refusedWithTheOption(neighbour, dir.Os("downloads/other/data/secret.xml"));
    // Giving downloads with --allow-folder lifts the refusal, and the output is then exactly the
    // neighbour's text in brackets.
    const TResult allowed = RunRender({evil, "--toc", "--allow-folder", dir.Os("downloads")});
    EXPECT_EQ(allowed.Exit, 0) << allowed.Err;
    EXPECT_EQ(allowed.Out, "[NEIGHBOUR-SECRET]");

    // The shared template sits outside the book and pulls in a module by absolute URI. The
    // template itself is read because the descriptor names it, but the module is refused until
    // shared/templates is allowed. The output "[a:COMMON]" shows DivID set to the part id "a" and
    // the module's template called.
    dir.Write("shared/templates/book.xsltt", head + "<xsl:include href=\"" + dir.Uri("shared/templates/modules/common.xsl") +
                                                 "\"/><xsl:template match=\"/\">[<%DivID%>:<xsl:call-template "
                                                 "name=\"common\"/>]</xsl:template></xsl:stylesheet>");
    dir.Write("shared/templates/modules/common.xsl",
              head + "<xsl:template name=\"common\">COMMON</xsl:template></xsl:stylesheet>");
    dir.Write("shared-book/intro.ini", "[BasicParams]\nRootPath=.\\\nBookXSLTTFName=" +
                                           dir.Win("shared\\templates\\book.xsltt") + "\n");
    dir.Write("shared-book/data/book.xml", "<book/>");
    const std::string shared = dir.Os("shared-book/intro.ini");
    const TResult without = RunRender({shared, "a"});
    EXPECT_EQ(without.Exit, 1);
    refusedWithTheOption(without, dir.Os("shared/templates/modules/common.xsl"));
    const TResult with = RunRender({shared, "a", "--allow-folder", dir.Os("shared/templates")});
    EXPECT_EQ(with.Exit, 0) << with.Err;
    EXPECT_EQ(with.Out, "[a:COMMON]");
    // An --allow-folder that does not exist is an argument error, exit 2, not a failed run.
    EXPECT_EQ(RunRender({shared, "a", "--allow-folder", dir.Os("nowhere")}).Exit, 2);
}

}  // namespace

namespace {

// Searches run with a cache folder of their own, never the user's.
class TomeriaRenderSearch : public ::testing::Test {
protected:
    // Cache is built with the fixture, so its folder exists before SetUp points XDG_CACHE_HOME at
    // it, overwriting any value already set. TearDown removes the variable again.
    void SetUp() override { setenv("XDG_CACHE_HOME", Cache.Os("").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    TTempDir Cache;
};

TEST_F(TomeriaRenderSearch, printsRankedPartsAndExitsByWhatItFound) {
    // Each result line has two tab-separated fields. At least four lines are expected for this
    // word in the shipped guide.
    const TResult found = RunRender({ShippedDescriptor, "--search", "книгами"});
    ASSERT_EQ(found.Exit, 0) << found.Err;
    const std::vector<std::string> lines = Matches(found.Out, "([^\n]*)\n");
    ASSERT_GT(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex("[^\t]+\t[^\t]+"))) << line;
    // A part named after the word comes before those that only mention it.
    EXPECT_NE(lines.front().find("книг"), std::string::npos) << lines.front();

    // The second run opens the index the first one left.
    const TResult again = RunRender({ShippedDescriptor, "--search", "книгами", "-v"});
    EXPECT_EQ(again.Out, found.Out);
    EXPECT_NE(again.Err.find("индекс открыт"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // The quoted phrase finds hits and exits 0. No hits, punctuation only, or a 10000-character
    // word exit 1. A blank query, a missing query, --search combined with --toc, and --all
    // combined with a descriptor or with --toc exit 2. A missing descriptor also exits 2.
    const std::vector<Case> cases = {
        {{ShippedDescriptor, "--search", "\"таблица стилей\""}, 0},
        {{ShippedDescriptor, "--search", "несуществующееслово"}, 1},
        {{ShippedDescriptor, "--search", "?!"}, 1},
        {{ShippedDescriptor, "--search", std::string(10000, 'x')}, 1},
        {{ShippedDescriptor, "--search", "  "}, 2},
        {{ShippedDescriptor, "--search"}, 2},
        {{ShippedDescriptor, "--search", "a", "--toc"}, 2},
        {{"--all", ShippedDescriptor, "--search", "книга"}, 2},
        {{"--all", "--toc"}, 2},
        {{"missing.ini", "--search", "книга"}, 2},
    };
    for (const Case& c : cases) {
        const TResult result = RunRender(c.args);
        // Only the first 30 characters of the last argument are printed, so the 10000-character
        // query does not flood the failure message.
        EXPECT_EQ(result.Exit, c.exit) << c.args.back().substr(0, 30) << ": " << result.Err;
        // Exit 1 means the search ran and found nothing, and stdout must then be empty.
        if (c.exit == 1) {
            EXPECT_EQ(result.Out, "");
        }
    }
}

// Several books at once: each line starts with its book's descriptor and a tab; a book that is
// gone or broken is skipped with its reason and the others are searched; --all searches the
// book list (here the shipped guide alone) in the same form.
TEST_F(TomeriaRenderSearch, severalBooksPrefixEachLineWithTheirDescriptor) {
    // The single-book result serves as the reference for each book in the multi-book and --all
    // runs.
    const TResult one = RunRender({ShippedDescriptor, "--search", "книгами"});
    ASSERT_EQ(one.Exit, 0) << one.Err;
    TTempDir books;
    std::filesystem::copy(std::string(TOMERIA_BINARY_DIR) + "/data", books.Os("copy"),
                          std::filesystem::copy_options::recursive);
    const std::string copy = books.Os("copy/data/intro.ini");
    std::string descriptor = ReadWholeFile(copy).value_or("");
    // The new line goes right after the descriptor's first line, and its .. makes the copy's root
    // the copy folder.
    descriptor.insert(descriptor.find('\n') + 1, "RootPath=..\\\n");  // the copy's own root
    books.Write("copy/data/intro.ini", descriptor);
    books.Write("broken/intro.ini", "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=service.xslt\n");
    books.Write("broken/service.xslt", "not a stylesheet");
    books.Write("broken/data/book.xml", "<book/>");
    // Four descriptors in one run: the shipped guide, a missing one, the copy and the broken one.
    // The run still exits 0 because two books were searched, and the other two are reported on
    // stderr.
    const TResult several = RunRender(
        {ShippedDescriptor, books.Os("gone.ini"), copy, books.Os("broken/intro.ini"), "--search", "книгами"});
    ASSERT_EQ(several.Exit, 0) << several.Err;
    EXPECT_NE(several.Err.find("описатель не найден: " + books.Os("gone.ini")), std::string::npos) << several.Err;
    EXPECT_NE(several.Err.find("книга пропущена: " + books.Os("broken/intro.ini")), std::string::npos) << several.Err;
    std::map<std::string, std::string> byBook;  // descriptor -> its lines without it
    // The shipped guide's lines are keyed by its canonical path, while the copy is looked up by
    // the path exactly as it was passed.
    const std::string shipped = std::filesystem::weakly_canonical(ShippedDescriptor).string();
    for (const std::string& line : Matches(several.Out, "([^\n]*)\n")) {
        // Three fields per line: the descriptor, then the two fields of a single-book line.
        EXPECT_TRUE(std::regex_match(line, std::regex("[^\t]+\t[^\t]+\t[^\t]+"))) << line;
        const std::size_t tab = line.find('\t');
        byBook[line.substr(0, tab)] += line.substr(tab + 1) + "\n";
    }
    // Only two keys are expected, because the missing and broken books add no lines.
    ASSERT_EQ(byBook.size(), 2u) << several.Out;
    // The same book twice: the same parts each (parts that rank alike may come in another order).
    const auto sorted = [](const std::string& lines) {
        std::vector<std::string> list = Matches(lines, "([^\n]*)\n");
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const std::string& book : {shipped, copy})
        EXPECT_EQ(sorted(byBook[book]), sorted(one.Out)) << book;

    // --all searches the book list in one order. The expected text keeps the single-book line
    // order with the canonical shipped path prefixed to each line.
    const TResult all = RunRender({"--all", "--search", "книгами"});
    ASSERT_EQ(all.Exit, 0) << all.Err;
    std::string expected;
    for (const std::string& line : Matches(one.Out, "([^\n]*)\n"))
        expected += shipped + "\t" + line + "\n";
    EXPECT_EQ(all.Out, expected);
    // When no descriptor exists there is nothing to search, which is exit 2 rather than 1.
    const TResult none = RunRender({books.Os("gone.ini"), books.Os("gone2.ini"), "--search", "книгами"});
    EXPECT_EQ(none.Exit, 2);

    // A cache that cannot be written: both books are searched in memory, and that is said once.
    setenv("XDG_CACHE_HOME", books.Write("cache-file", "no folder").c_str(), 1);
    const TResult memory = RunRender({ShippedDescriptor, copy, "--search", "книгами"});
    EXPECT_EQ(memory.Exit, 0) << memory.Err;
    EXPECT_EQ(memory.Out, several.Out);
    // "(в памяти)" must occur exactly once on stderr for the whole run, not once per book.
    EXPECT_EQ(Matches(memory.Err, "(в памяти)").size(), 1u) << memory.Err;
}

}  // namespace

namespace {

// A page that never ends is a failure of that part: the renderer ends and says so, and the check
// goes on with the next part.
TEST(TomeriaRender, aRunOverTheTimeLimitIsAFailureOfItsPart) {
    TTempDir dir;
    const std::string sheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    std::string xml = "<book>";
    // With 100 <p/> elements, //node() selects 101 nodes (book plus the paragraphs). The four
    // nested loops then run about 101^4 ≈ 10^8 inner steps for "slow", far beyond one second.
    for (int i = 0; i < 100; ++i) xml += "<p/>";
    dir.Write("book/intro.ini", "[BasicParams]\nRootPath=.\\\n");
    dir.Write("book/data/book.xml", xml + "</book>");
    dir.Write("book/service.xslt", sheet + "<xsl:template match=\"/\"><menu><listitem id=\"slow\">S</listitem>"
                                           "<listitem id=\"quick\">Q</listitem></menu></xsl:template></xsl:stylesheet>");
    // The <%DivID%> placeholder fills the variable d, so only the part "slow" enters the loops.
    // "quick" produces its empty page at once.
    dir.Write("book/shemes/book.xsltt",
              sheet + "<xsl:variable name=\"d\"><%DivID%></xsl:variable><xsl:template match=\"/\"><html><body>"
                      "<xsl:if test=\"$d = 'slow'\"><xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">"
                      "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\"><xsl:if test=\"false()\">.</xsl:if>"
                      "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each></xsl:if></body></html>"
                      "</xsl:template></xsl:stylesheet>");
    const std::string descriptor = dir.Os("book/intro.ini");
    const std::string template_ = dir.Os("book/shemes/book.xsltt");

    const TResult part = RunRender({descriptor, "slow", "--timeout", "1"});
    EXPECT_EQ(part.Exit, 1);
    // The time-limit message is the whole of stderr: program name, template path, the limit in
    // seconds and the part.
    EXPECT_EQ(part.Err, "tomeria-render: " + template_ + ": превышено время (1 с): страница раздела «slow» не построена\n");
    EXPECT_EQ(RunRender({descriptor, "quick", "--timeout", "1"}).Exit, 0);

    const TResult check = RunRender({"--check", descriptor, "--timeout", "1"});
    EXPECT_EQ(check.Exit, 1);
    // rfind(..., 0) == 0 checks that stdout begins with the timeout line followed directly by the
    // summary. The counts are one remark, no notes and one checked part.
    EXPECT_EQ(check.Out.rfind(template_ + ": превышено время (1 с): страница раздела «slow» не построена\n"
                              "Замечаний: 1, заметок: 0, разделов проверено: 1,", 0),
              0u)
        << check.Out;

    // --timeout takes a plain non-negative number of seconds. A word, a negative value or a unit
    // suffix is an argument error, exit 2.
    for (const char* bad : {"x", "-1", "1s"}) EXPECT_EQ(RunRender({descriptor, "quick", "--timeout", bad}).Exit, 2) << bad;
}

}  // namespace
