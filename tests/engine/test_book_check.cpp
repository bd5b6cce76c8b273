// The whole-book check over a small book that carries one of each fault.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TBookCheck.h"
#include "TTempDir.h"

namespace {

const std::filesystem::path CheckBook = std::filesystem::path(TOMERIA_SOURCE_DIR) / "tests/data/check-book";

struct TExpected {
    TCheckProblemKind Kind;
    std::string File;  // below the fixture's folder
    long Line;
    std::string PartId;
    std::string InMessage;
};

// Each expected finding is found exactly once, among the problems or the notes as its kind
// says, and nothing else is; files below root.
void ExpectProblems(const TBookCheckReport& report, const std::vector<TExpected>& expected,
                    const std::filesystem::path& root = CheckBook) {
    std::size_t notes = 0;
    for (const TExpected& e : expected) {
        const std::string file = (root / e.File).lexically_normal().string();
        const std::vector<TCheckProblem>& found = IsNote(e.Kind) ? report.Notes : report.Problems;
        notes += IsNote(e.Kind);
        const auto count = std::count_if(found.begin(), found.end(), [&](const auto& p) {
            return p.Kind == e.Kind && p.File == file && p.Line == e.Line && p.PartId == e.PartId &&
                   p.Message.find(e.InMessage) != std::string::npos;
        });
        EXPECT_EQ(count, 1) << e.File << ":" << e.Line << " " << e.InMessage;
    }
    std::string all;
    for (const TCheckProblem& p : report.Problems) all += p.Printable() + "\n";
    for (const TCheckProblem& p : report.Notes) all += NotePrintable(p) + "\n";
    EXPECT_EQ(report.Problems.size(), expected.size() - notes) << all;
    EXPECT_EQ(report.Notes.size(), notes) << all;
}

class BookCheckTest : public ::testing::Test {
protected:
    void SetUp() override { InitDefaultSettings(Settings, Dir.Os("prog")); }

    TBookCheckReport Check(const std::string& descriptor, const TStopToken& stop = {},
                           const TCheckProgress& progress = {}) {
        return TBookCheck((CheckBook / descriptor).string(), Settings).Run(stop, progress);
    }

    TTempDir Dir;
    TSettings Settings;
};

// The book under check-book holds one fault of each kind, so every finding below must match
// exactly one reported problem or note.
TEST_F(BookCheckTest, findsEachFaultOfABookWithItsPlace) {
    using K = TCheckProblemKind;
    // Collects the total passed to each progress call, so the last one can be compared with the
    // number of parts built.
    std::vector<std::size_t> totals;
    const TBookCheckReport report =
        Check("data/book.ini", {}, [&](std::size_t, std::size_t total) { totals.push_back(total); });
    // ASSERT rather than EXPECT, so a book that could not be checked at all stops the test before
    // the lists are compared.
    ASSERT_TRUE(report.Checked);
    ExpectProblems(report, {
                               {K::DuplicateId, "data/book.xml", 14, "", "«twice»"},
                               {K::DuplicateId, "data/book.xml", 15, "", "«links»"},  // an xml:id
                               {K::NoCaption, "data/book.xml", 17, "untitled", "«untitled»"},
                               {K::BrokenLink, "data/book.xml", 4, "links", "«ghost»"},
                               {K::MissingResource, "data/book.xml", 8, "files", "pictures/absent.png"},
                               {K::OutsideBook, "data/book.xml", 9, "files", "outside.png"},
                               {K::MissingResource, "data/book.xml", 10, "files", "pictures/gone.png"},
                               {K::MissingResource, "data/book.xml", 11, "files", "pictures/also-gone.png"},
                               {K::PartWarning, "shemes/module.xsl", 7, "warns", "Раздел ещё не дописан"},
                               {K::PartFailed, "shemes/module.xsl", 11, "fails", "Раздел нельзя построить"},
                           });
    EXPECT_EQ(report.PartCount, 6u);
    EXPECT_TRUE(report.OneParse);
    // Slowest holds five entries here, ordered longest first, so the first time is at least the
    // last.
    ASSERT_EQ(report.Slowest.size(), 5u);
    EXPECT_GE(report.Slowest[0].Time, report.Slowest[4].Time);
    ASSERT_FALSE(totals.empty());
    // The last progress report carries the full total, which equals PartCount: 6.
    EXPECT_EQ(totals.back(), 6u);
}

TEST_F(BookCheckTest, findsFilesThatAreMissingOrDoNotParse) {
    using K = TCheckProblemKind;
    const TBookCheckReport report = Check("data/broken.ini");
    ASSERT_TRUE(report.Checked);
    // The absent service stylesheet is looked for under the program folder given to the settings
    // in SetUp. Its path is made relative to CheckBook because ExpectProblems joins every File
    // back onto that root.
    const std::string service = Dir.Os("prog/data/absent.xslt");
    // The first error of each file, with its line and column.
    ExpectProblems(report, {
                               {K::Descriptor, "data/broken.ini", 5, "", "ServiceXSLTFile"},
                               {K::NotParsed, "shemes/broken.xsltt", 4, "", "html line 4 and body"},
                               {K::NotParsed, "data/broken.xml", 4, "", "p line 4 and part"},
                               {K::Contents, std::filesystem::relative(service, CheckBook).string(), 1, "", ""},
                           });
    // Only parse errors are required to carry a column; the printable cases below show that other
    // kinds may leave it at 0.
    for (const TCheckProblem& p : report.Problems)
        if (p.Kind == K::NotParsed) {
            EXPECT_GT(p.Column, 0) << p.Printable();
        }
}

TEST_F(BookCheckTest, aMissingDescriptorCannotBeCheckedAndAStopEndsTheRun) {
    // A descriptor that does not exist gives one problem and Checked false, and no parts are
    // tried.
    const TBookCheckReport missing = Check("data/none.ini");
    EXPECT_FALSE(missing.Checked);
    ASSERT_EQ(missing.Problems.size(), 1u);

    // The token is tripped before Run starts, so no part is built and the stop itself is not
    // reported as a problem.
    TStopToken stop;
    stop.Trip();
    const TBookCheckReport stopped = Check("data/book.ini", stop);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.PartCount, 0u);
    // gtest evaluates the streamed message only on failure, so front() is called only when
    // Problems is not empty.
    EXPECT_TRUE(stopped.Problems.empty()) << stopped.Problems.front().Printable();
}

// Every part of this book runs for ever: only a stop that reaches the runs under way ends it.
TEST_F(BookCheckTest, aStopHaltsThePartsUnderWay) {
    const std::string sheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    std::string menu, xml = "<book>";
    // Forty contents entries and a hundred empty p elements. The five nested for-each loops over
    // //node() make about 101^5, roughly 10^10, steps per part, so no part ends by itself.
    for (int i = 0; i < 40; ++i) menu += "<listitem id=\"p" + std::to_string(i) + "\">P</listitem>";
    for (int i = 0; i < 100; ++i) xml += "<p/>";
    Dir.Write("book/intro.ini", "[BasicParams]\r\nRootPath=.\\\r\n");
    Dir.Write("book/data/book.xml", xml + "</book>");
    Dir.Write("book/service.xslt", sheet + "<xsl:template match=\"/\"><menu>" + menu + "</menu></xsl:template></xsl:stylesheet>");
    Dir.Write("book/shemes/book.xsltt",
              sheet + "<xsl:template match=\"/\"><xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">"
                      "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\"/>"
                      "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each>[<%DivID%>]</xsl:template></xsl:stylesheet>");
    TStopToken stop;
    // Declared before the report, so the thread outlives the progress callback and is joined only
    // when the test body ends.
    std::jthread tripper;
    const TBookCheckReport report =
        TBookCheck(Dir.Os("book/intro.ini"), Settings).Run(stop, [&](std::size_t done, std::size_t total) {
            // Every progress call reports 40, the number of contents entries.
            EXPECT_EQ(total, 40u);
            // Only the first callback, with done 0, starts the thread, which trips the stop 100 ms
            // later while parts are running. The token is captured by copy, so the test relies on
            // a copied TStopToken sharing its state with the one Run holds.
            if (done == 0) tripper = std::jthread([stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                stop.Trip();
            });
        });
    EXPECT_TRUE(report.Stopped);
    // No part finished before the stop, so none is counted.
    EXPECT_EQ(report.PartCount, 0u);
}

TEST(CheckProblem, printableFormLeavesOutWhatIsUnknown) {
    const std::pair<TCheckProblem, std::string> cases[] = {
        {{TCheckProblemKind::NotParsed, "/b/book.xml", 4, 24, "", "текст"}, "/b/book.xml:4:24: текст"},
        {{TCheckProblemKind::BrokenLink, "/b/book.xml", 4, 0, "p", "текст"}, "/b/book.xml:4: текст"},
        {{TCheckProblemKind::Contents, "/b/s.xslt", 0, 7, "", "текст"}, "/b/s.xslt: текст"},
        {{TCheckProblemKind::Descriptor, "", 0, 0, "", "текст"}, "текст"},
    };
    for (const auto& [problem, printable] : cases) EXPECT_EQ(problem.Printable(), printable);
}

const std::string Sheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";

// A book of a few parts: the contents list the elements given, each page is what body makes
// of the part's id ($d).
class SmallBookCheckTest : public ::testing::Test {
protected:
    void SetUp() override { InitDefaultSettings(Settings, Dir.Os("prog")); }
    // Writes a whole book. The service stylesheet wraps the entries in a menu, and the template
    // sets variable d to the part id through the <%DivID%> placeholder, so body can branch on $d.
    void Write(const std::string& bookXml, const std::string& entries, const std::string& body) {
        Dir.Write("book/intro.ini", "[BasicParams]\nRootPath=.\\\n");
        Dir.Write("book/data/book.xml", bookXml);
        Dir.Write("book/service.xslt", Sheet + "<xsl:template match=\"/\"><menu>" + entries +
                                           "</menu></xsl:template></xsl:stylesheet>");
        Dir.Write("book/shemes/book.xsltt", Sheet + "<xsl:variable name=\"d\"><%DivID%></xsl:variable>\n"
                                                    "<xsl:template match=\"/\"><html><body>" +
                                                body + "</body></html></xsl:template></xsl:stylesheet>");
    }
    // The time limit is passed to TBookCheck as its fourth argument. The default is zero seconds,
    // and the timeout test passes 2.
    TBookCheckReport Check(std::chrono::seconds limit = {}) {
        return TBookCheck(Dir.Os("book/intro.ini"), Settings, nullptr, limit).Run({});
    }
    TTempDir Dir;
    TSettings Settings;
};

// A breadcrumb's first link leads to the book's root, which has an id but no contents entry: the
// viewer shows it, so the check notes it without failing; a link to no element at all fails.
TEST_F(SmallBookCheckTest, linksTheViewerShowsAreNotesNotProblems) {
    using K = TCheckProblemKind;
    Write("<book id=\"root\">\n<chapter id=\"c1\"><title>Один</title></chapter>\n"
          "<refentry id=\"r1\"><refname>CREATE INDEX</refname></refentry>\n</book>\n",
          "<listitem id=\"c1\">Один</listitem><listitem id=\"r1\"><xsl:value-of select=\"//refentry/title\"/></listitem>",
          "<a href=\"tomeri://showdoc/?DivID=root\">Книга</a>"
          "<xsl:if test=\"$d = 'c1'\"><a href=\"tomeri://showdoc/?DivID=ghost\">?</a></xsl:if>");
    const TBookCheckReport report = Check();
    ASSERT_TRUE(report.Checked);
    const std::filesystem::path root = Dir.Os("book");
    ExpectProblems(report,
                   {
                       {K::BrokenLink, "shemes/book.xsltt", 0, "c1", "«ghost»"},
                       {K::LinkNotInContents, "shemes/book.xsltt", 0, "c1", "«root»"},
                       {K::NoCaption, "data/book.xml", 3, "r1", "«r1»"},
                   },
                   root);
    for (const TCheckProblem& note : report.Notes)
        if (note.Kind == K::LinkNotInContents) {
            // The link to root is in both pages but is noted once, for c1, and the message counts
            // the one other part that has it.
            EXPECT_NE(note.Message.find("(то же ещё в разделах: 1)"), std::string::npos) << note.Message;
        }
    // Both contents entries, c1 and r1, were built.
    EXPECT_EQ(report.PartCount, 2u);
}

// The parser counts lines in 16 bits unless asked to count them all.
TEST_F(SmallBookCheckTest, placesPastLine65535AreTheFilesOwn) {
    std::string xml = "<book>\n<p id=\"twice\"/>\n";
    for (int line = 3; line < 70000; ++line) xml += "<p/>\n";
    Write(xml + "<p id=\"twice\">\nтекст</p>\n<p id=\"one\"/>\n</book>\n", "<listitem id=\"one\">Один</listitem>", "");
    const TBookCheckReport report = Check();
    // The duplicate id is the only problem, since the single contents entry "one" exists and the
    // body is empty.
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_EQ(report.Problems[0].Line, 70000);
    EXPECT_NE(report.Problems[0].Message.find("строке 2."), std::string::npos) << report.Problems[0].Message;
}

// One part runs for ever, another grows without end: each is a problem of its own, and the check
// goes on with the other parts.
TEST_F(SmallBookCheckTest, aRunOverItsTimeOrMemoryFailsItsPartAndTheCheckGoesOn) {
    // With 100 p elements, the four nested loops run about 101^4, roughly 10^8, times. For "slow"
    // each iteration does nothing visible, while for "big" each iteration adds an element to
    // variable v, so its memory keeps growing.
    std::string xml = "<book>";
    for (int i = 0; i < 100; ++i) xml += "<p/>";
    const std::string nest = "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">"
                             "<xsl:for-each select=\"//node()\"><xsl:for-each select=\"//node()\">";
    const std::string unnest = "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each>";
    Write(xml + "</book>",
          "<listitem id=\"a\">A</listitem><listitem id=\"slow\">S</listitem><listitem id=\"big\">B</listitem>"
          "<listitem id=\"z\">Z</listitem>",
          "<xsl:if test=\"$d = 'slow'\">" + nest + "<xsl:if test=\"false()\">.</xsl:if>" + unnest +
              "</xsl:if><xsl:if test=\"$d = 'big'\"><xsl:variable name=\"v\">" + nest +
              "<x>растёт без конца</x>" + unnest + "</xsl:variable><xsl:value-of select=\"count($v)\"/></xsl:if>");
    // The memory limit of 64 MB applies to each transformation, and the 2 s limit to each part
    // run.
    Settings.TransformMemoryLimitMB = 64;
    const TBookCheckReport report = Check(std::chrono::seconds(2));
    ASSERT_TRUE(report.Checked);
    EXPECT_FALSE(report.Stopped);
    EXPECT_EQ(report.PartCount, 3u);  // a, big (failed) and z
    std::string all;
    for (const TCheckProblem& p : report.Problems) all += p.Printable() + "\n";
    // Exactly two problems: one for slow and one for big. Parts a and z build cleanly.
    ASSERT_EQ(report.Problems.size(), 2u) << all;
    // slow precedes big in the contents, and the problems keep that order here.
    EXPECT_EQ(report.Problems[0].Kind, TCheckProblemKind::TimedOut);
    EXPECT_EQ(report.Problems[0].Printable(),
              Dir.Os("book/shemes/book.xsltt") + ": превышено время (2 с): страница раздела «slow» не построена");
    EXPECT_EQ(report.Problems[1].Kind, TCheckProblemKind::PartFailed);
    EXPECT_NE(report.Problems[1].Message.find("«big»"), std::string::npos) << all;
    EXPECT_NE(report.Problems[1].Message.find("Преобразование превысило предел памяти"), std::string::npos) << all;
}

}  // namespace
