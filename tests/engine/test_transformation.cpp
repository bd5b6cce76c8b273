#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "BookDescriptor.h"
#include "TTempDir.h"
#include "GlobalVars.h"
#include "Log.h"
#include "ServiceActions.h"
#include "Transformation.h"

namespace {

const std::string SheetHead = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
const std::string TextOutput = "<xsl:output method=\"text\" encoding=\"UTF-8\"/>";

// Wraps the body in one root template with text output, so a run's output is exactly the text the
// body produces.
std::string Sheet(const std::string& body) {
    return SheetHead + TextOutput + "<xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
}

// Holds the page fields these tests compare, copied out of TBookPage by Run.
struct TRun {
    std::string Text;
    std::string Encoding;
    bool Ok = false;
};

class TransformationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("data/book.xml", "<book><t>one</t><t>two</t></book>");
        Book.RootPath = Dir.Win() + "\\";
        Book.BookXMLFName = "file://" + Dir.Os("data/book.xml");
    }

    // An empty inputUri means the book's own XML. With the default styleUri the stylesheet comes
    // from styleText, and any other URI makes styleText unused.
    TRun Run(const std::string& styleText, const std::string& inputUri = "",
             const std::string& styleUri = "arg://input") {
        TRun run;
        TArgs args;
        args.StyleText = styleText;
        const TBookPage page = RunTransformation(inputUri.empty() ? Book.BookXMLFName : inputUri, styleUri, args, Book);
        run.Text = page.Html;
        run.Encoding = page.Encoding;
        run.Ok = page.Ok;
        return run;
    }

    TTempDir Dir;
    TBookInfo Book;
};

TEST_F(TransformationTest, outputOfASuccessfulRun) {
    // The book has two t elements, so the expected output is "2:two", reported as UTF-8 from the
    // sheet's declared output encoding.
    const TRun run = Run(Sheet("<xsl:value-of select=\"count(//t)\"/>:<xsl:value-of select=\"//t[2]\"/>"));
    EXPECT_TRUE(run.Ok);
    EXPECT_EQ(run.Text, "2:two");
    EXPECT_EQ(run.Encoding, "UTF-8");
}

TEST_F(TransformationTest, failuresGiveAnEscapedErrorText) {
    Dir.Write("data/broken.xml", "this is <not xml");
    Dir.Write("data/empty.xml", "");
    // Each text names its own cause and, where there is one, its file.
    struct Case {
        const char* name;
        std::string style;
        std::string input;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"stylesheet does not parse", "<xsl:stylesheet", "", "Namespace prefix xsl on stylesheet is not defined"},
        {"empty stylesheet", "", "", "arg:/input:1:1: XML parser : Document is empty"},
        {"bad XPath", Sheet("<xsl:value-of select=\"//t[\"/>"), "", "Invalid expression: //t["},
        {"message with markup", Sheet("<xsl:message terminate=\"yes\">&lt;b&gt;stop&lt;/b&gt;</xsl:message>"), "",
         "xsl:message : &lt;b&gt;stop&lt;/b&gt;"},
        {"book.xml is not XML", Sheet("x"), "file://" + Dir.Os("data/broken.xml"),
         Dir.Os("data/broken.xml") + ":1:1: XML parser : Start tag expected, '&lt;' not found"},
        {"book.xml is empty", Sheet("x"), "file://" + Dir.Os("data/empty.xml"),
         Dir.Os("data/empty.xml") + ":1:1: XML parser : Document is empty"},
        {"book.xml is missing", Sheet("x"), "file://" + Dir.Os("data/missing.xml"),
         Dir.Os("data/missing.xml") + ": Processor : Cannot read the resource"},
    };
    // Every failure must give Ok false and a non-empty text with no raw angle brackets, in UTF-8,
    // containing the case's cause. The failure text can then be shown as a page.
    for (const Case& c : cases) {
        const TRun run = Run(c.style, c.input);
        EXPECT_FALSE(run.Ok) << c.name;
        EXPECT_FALSE(run.Text.empty()) << c.name;
        EXPECT_EQ(run.Text.find_first_of("<>"), std::string::npos) << c.name << ": " << run.Text;
        EXPECT_EQ(run.Encoding, "UTF-8") << c.name;
        EXPECT_NE(run.Text.find(c.cause), std::string::npos) << c.name << ": " << run.Text;
    }
    // The message case again, alone. Its source &lt;b&gt; reaches the processor as "<b>stop</b>"
    // and comes back escaped exactly once, not as &amp;lt;.
    EXPECT_NE(Run(cases[3].style).Text.find("&lt;b&gt;stop&lt;/b&gt;"), std::string::npos);
}

TEST_F(TransformationTest, fileStylesheetUriIsUsedAsIs) {
    Dir.Write("s.xsl", Sheet("<xsl:value-of select=\"//t[1]\"/>"));
    const TRun run = Run("not used", "", "file://" + Dir.Os("s.xsl"));
    EXPECT_TRUE(run.Ok);
    EXPECT_EQ(run.Text, "one");
}

TEST_F(TransformationTest, relativeReferencesResolveAgainstTheBookRoot) {
    Dir.Write("data/other.xml", "<other>beside</other>");
    // The in-memory stylesheet has no folder of its own, so data/other.xml can only be found
    // relative to RootPath.
    const TRun run = Run(Sheet("<xsl:value-of select=\"document('data/other.xml')\"/>"));
    EXPECT_TRUE(run.Ok) << run.Text;
    EXPECT_EQ(run.Text, "beside");
}

TEST_F(TransformationTest, declaredOutputEncodingIsReported) {
    const TRun run = Run(SheetHead +
                         "<xsl:output method=\"text\" encoding=\"windows-1251\"/>"
                         "<xsl:template match=\"/\">\xD0\x96</xsl:template></xsl:stylesheet>");
    EXPECT_TRUE(run.Ok);
    EXPECT_EQ(run.Text, "\xC6");  // "Ж" in windows-1251
    // The Encoding field comes from the stylesheet's xsl:output, not from the input or a default.
    EXPECT_EQ(run.Encoding, "windows-1251");
}

// The processor's own messages reach the log as "file:line:column: ", the stylesheet handed over
// in memory named by its file: what the run recovers from as a warning, what fails it as an error
// (its place kept in the page), xsl:message as progress.
TEST_F(TransformationTest, processorMessagesAreLoggedByLevelWithTheirPlace) {
    // Settings is global. It is saved here and restored at the end, and DebugLevel 3 without time
    // stamps makes the log lines comparable as plain text.
    const TSettings saved = Settings;
    Settings.WriteLogToWindow = true;
    Settings.DebugLevel = 3;
    Settings.UseTimeStamp = false;
    ConfigureLog(Settings);
    std::vector<std::string> log;
    SetLogWindowSink([&](const std::string& line) { log.push_back(line); });

    Dir.Write("data/bad.xml", "<book>\n  <p></book>");
    Dir.Write("data/notes.txt", "not XML");
    const std::string sheet = Dir.Os("shemes/book.xsltt");
    struct Case {
        const char* name;
        std::string style;
        std::string input;
        std::string logged;    // the whole line, or its start when it ends in "..."
        std::string failedAt;  // the page's place of failure; "" for a run that went well
    };
    const std::vector<Case> cases = {
        {"malformed book.xml", Sheet("x"), "file://" + Dir.Os("data/bad.xml"),
         "{type: ERRR, code: 0} " + Dir.Os("data/bad.xml") +
             ":2:13: XML parser : Opening and ending tag mismatch: p line 2 and book",
         "file://" + Dir.Os("data/bad.xml") + ":2:13"},
        {"stylesheet that does not compile",
         SheetHead + "\n\n<xsl:template match=\"[\">x</xsl:template></xsl:stylesheet>", "",
         "{type: ERRR, code: 0} " + sheet + ":3: XSLT : xsltCompileLocationPathPattern : Name expected...",
         "file://" + sheet + ":3:0"},
        {"runtime error", Sheet("\n<xsl:value-of select=\"no-such-function()\"/>"), "",
         "{type: ERRR, code: 0} " + sheet + ":2: XPath : ...", "file://" + sheet + ":2:0"},
        {"warning", Sheet("\n\n<xsl:frobnicate/>"), "",
         "{type: WARN, code: 0} " + sheet +
             ":3: XSLT : xsltStylePreCompute: unknown xsl:frobnicate (element frobnicate)",
         ""},
        {"document() of a file that is no XML", Sheet("<xsl:value-of select=\"count(document('data/notes.txt'))\"/>"),
         "", "{type: WARN, code: 0} " + Dir.Os("data/notes.txt") + ":1:1: XML parser : Start tag expected...", ""},
        {"xsl:message", Sheet("\n<xsl:message>step one</xsl:message>"), "",
         "{type: INFO, code: 0} " + sheet + ":2: xsl:message : step one", ""},
    };
    for (const Case& c : cases) {
        log.clear();
        TArgs args;
        args.StyleText = c.style;
        args.StyleFile = "file://" + sheet;
        const TBookPage page =
            RunTransformation(c.input.empty() ? Book.BookXMLFName : c.input, "arg://input", args, Book);
        // A failure place is given only for errors. Warnings and xsl:message leave the run Ok,
        // like the document() of a non-XML file.
        EXPECT_EQ(page.Ok, c.failedAt.empty()) << c.name << ": " << page.Html;
        if (!page.Ok) {
            // A stylesheet error carries a line but no column, so it reports column 0 (for example
            // ":3:0"). Parser errors in book.xml give both, as in ":2:13".
            EXPECT_EQ(page.FailedUri + ":" + std::to_string(page.FailedLine) + ":" + std::to_string(page.FailedColumn),
                      c.failedAt)
                << c.name;
        }
        // A trailing "..." marks a prefix. It is cut off, and the line must then start with the
        // rest, since the processor's full wording may vary.
        const bool prefix = c.logged.size() > 3 && c.logged.compare(c.logged.size() - 3, 3, "...") == 0;
        const std::string expected = prefix ? c.logged.substr(0, c.logged.size() - 3) : c.logged;
        EXPECT_TRUE(std::any_of(
            log.begin(), log.end(),
            [&](const std::string& line) { return prefix ? line.rfind(expected, 0) == 0 : line == expected; }))
            << c.name << ": " << ::testing::PrintToString(log);
        // The run's own progress lines keep their places around the processor's.
        ASSERT_GE(log.size(), 3u) << c.name;
        EXPECT_EQ(log.front(), "{type: INFO, code: 0} Начало трансформации.") << c.name;
        // The last line must be the duration, so no processor message may come after it.
        EXPECT_EQ(log.back().rfind("{type: INFO, code: 0} Трансформация заняла: ", 0), 0u) << c.name;
    }

    // The sink captures the local log vector, so it is cleared before the vector goes out of
    // scope. Then the saved settings are re-applied to the log.
    SetLogWindowSink(nullptr);
    Settings = saved;
    ConfigureLog(Settings);
}

TEST(Stopwatch, formatsHoursMinutesSecondsAndMilliseconds) {
    using std::chrono::milliseconds;
    // Hours, minutes and seconds are not padded, while milliseconds always take three digits. For
    // example, 3723004 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 4 ms, giving
    // "1:2:3.004".
    const std::vector<std::pair<milliseconds, std::string>> cases = {
        {milliseconds(1500), "0:0:1.500"},
        {milliseconds(65), "0:0:0.065"},
        {milliseconds(0), "0:0:0.000"},
        {milliseconds(3723004), "1:2:3.004"},
        {milliseconds(86400000 + 61000), "0:1:1.000"},  // whole days are dropped
    };
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(FormatElapsed(elapsed), text) << elapsed.count();

    // Stopwatch(true) starts the shared StopwatchState, and Stopwatch(false) stops it and returns
    // the elapsed text. Almost no time passes in between, so the text starts with "0:0:".
    Stopwatch(true);
    EXPECT_TRUE(StopwatchState.Running);
    EXPECT_EQ(Stopwatch(false).substr(0, 4), "0:0:");
    EXPECT_FALSE(StopwatchState.Running);
}

// A whole book through the descriptor: service actions and parts.
class BookRunTest : public ::testing::Test {
protected:
    // The defaults take the program folder "prog" under the temp folder.
    void SetUp() override { InitDefaultSettings(Settings, Dir.Os("prog")); }

    // Defaults come first and the descriptor then overrides them, so Open must run after the test
    // has written its files.
    void Open() {
        SetBookDefaults(Book, Settings);
        Book.DescriptorFile = Dir.Win("book/data/intro.ini");
        ReadBookDescriptor(Book, Settings);
    }

    TTempDir Dir;
    TSettings Settings;
    TBookInfo Book;
};

TEST_F(BookRunTest, serviceActionSeesOnlyItsActionId) {
    // The descriptor defines ActionID as a template variable, yet each service run must print its
    // own action name. Code 0 gives MakeTOC and code 3 gives DoNothing.
    Dir.Write("book/data/intro.ini",
              "[BasicParams]\nRootPath=..\\\nServiceXSLTFile=service.xslt\n"
              "[TemplateVariables]\nActionID=from descriptor\n");
    Dir.Write("book/data/book.xml", "<book/>");
    Dir.Write("book/service.xslt", Sheet("<%ActionID%>"));
    Open();
    for (const auto& [code, id] : std::vector<std::pair<uint8_t, std::string>>{{0, "MakeTOC"}, {3, "DoNothing"}}) {
        const TBookPage page = RunServiceAction(code, Book);
        EXPECT_EQ(page.Html, id);
        EXPECT_TRUE(page.Ok);
    }
}

TEST_F(BookRunTest, partPageGetsDivIdLastAndLeavesTheVariablesAlone) {
    // The descriptor also sets DivID, but the part id is applied last and wins.
    // string-length('ch2') is 3. A 300-character id comes out as 255 characters.
    Dir.Write("book/data/intro.ini", "[BasicParams]\nRootPath=..\\\n[TemplateVariables]\nDivID=from descriptor\nv=V\n");
    Dir.Write("book/data/book.xml", "<book/>");
    Dir.Write("book/shemes/book.xsltt", Sheet("<xsl:value-of select=\"string-length('<%DivID%>')\"/>|<%v%>"));
    Open();
    const TXSLTParameters before = Book.TemplateParams;

    const TBookPage page = BuildBookPart("ch2", Book);
    EXPECT_TRUE(page.Ok);
    EXPECT_EQ(page.Html, "3|V");
    EXPECT_EQ(page.Encoding, "UTF-8");
    EXPECT_EQ(BuildBookPart(std::string(300, 'a'), Book).Html, "255|V");
    // Building parts leaves the book's TemplateParams as read from the descriptor, so
    // substitutions for one part do not carry over to the next.
    EXPECT_EQ(Book.TemplateParams, before);
}

TEST_F(BookRunTest, windows1251BookComesOutInItsEncoding) {
    // "Глава" in the book, "Часть: " in the stylesheet, both written in windows-1251.
    const std::string glava = "\xC3\xEB\xE0\xE2\xE0";
    const std::string chast = "\xD7\xE0\xF1\xF2\xFC: ";
    // The descriptor also uses CRLF line ends.
    Dir.Write("book/data/intro.ini", "[BasicParams]\r\nRootPath=..\\\r\n");
    Dir.Write("book/data/book.xml",
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<book><chapter id=\"c1\"><title>" + glava +
                  "</title></chapter></book>");
    Dir.Write(
        "book/shemes/book.xsltt",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + SheetHead +
            "\r\n<xsl:output method=\"text\" encoding=\"windows-1251\"/>\r\n<xsl:template match=\"/\">" + chast +
            "<xsl:value-of select=\"//chapter[@id='<%DivID%>']/title\"/></xsl:template>\r\n</xsl:stylesheet>\r\n");
    Open();
    const TBookPage page = BuildBookPart("c1", Book);
    EXPECT_TRUE(page.Ok) << page.Html;
    // The page's bytes match the windows-1251 input bytes, so no conversion to UTF-8 happened on
    // the way out.
    EXPECT_EQ(page.Html, chast + glava);
    EXPECT_EQ(page.Encoding, "windows-1251");
}

TEST_F(BookRunTest, bookWithoutStylesheetsFailsWithAnErrorText) {
    // No service stylesheet is named, no part template is written and there is no book.xml. Both
    // the contents and a part must come back as a failed page with an error text.
    Dir.Write("book/data/intro.ini", "[BasicParams]\nRootPath=..\\\n");
    Open();
    EXPECT_TRUE(Book.ServiceXSLT.empty());
    const TBookPage contents = RunServiceAction(TServiceAction::MakeTOC, Book);
    EXPECT_FALSE(contents.Html.empty());
    EXPECT_FALSE(contents.Ok);
    EXPECT_FALSE(BuildBookPart("x", Book).Ok);
}

// Four nested loops over every node: a run that never ends.
std::string EndlessSheet() {
    // The test count(//node()) < 0 is never true, so nothing is output. Each innermost step still
    // counts every node, which keeps the run going without end.
    const std::string loop = "<xsl:for-each select=\"//node()\">";
    return Sheet(loop + loop + loop + loop + "<xsl:if test=\"count(//node()) &lt; 0\">x</xsl:if>" +
                 "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:for-each>");
}

// What one run on its own thread gave; shared with the thread, which may outlive a failed test.
struct TThreadRun {
    TBookPage Page;
    // The thread stores Done only after Page is written, and readers check Done before reading
    // Page. The atomic gives them the finished page.
    std::atomic<bool> Done{false};
};

// The lambda captures copies of the book, sheet and stop token, plus the shared record. The book's
// ParsedInput pointer is copied too, so all runs share one parse cache.
std::shared_ptr<TThreadRun> StartRun(const TBookInfo& book, const std::string& sheet, const TStopToken& stop) {
    auto run = std::make_shared<TThreadRun>();
    std::thread([run, book, sheet, stop] {
        TArgs args;
        args.StyleText = sheet;
        run->Page = RunTransformation(book.BookXMLFName, "arg://input", args, book, {stop, true});
        run->Done = true;
    }).detach();  // holds only copies and the shared record
    return run;
}

// Polls every 10 ms for up to 30 seconds and returns whether the run finished. A run that never
// stops then fails an ASSERT instead of hanging the test.
bool WaitDone(const TThreadRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!run.Done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return run.Done;
}

// Joins the texts of the page's own log entries, one per line, so checks can search one run's log
// alone.
std::string LogText(const TBookPage& page) {
    std::string text;
    for (const TLogEntry& entry : page.Log)
        text += entry.Text + "\n";
    return text;
}

// Runs side by side over one kept book, each with its own stop: each gets its own page and its
// own log lines, a stop ends only its own runs (before they start or in the middle, in a loop
// of instructions or in one endless expression), and the book is parsed once for all of them.
TEST_F(TransformationTest, runsSideBySideOverOneKeptBookEachGetTheirOwnResult) {
    std::string book = "<book>";
    // 300 elements t with n from 0 to 299, each holding its own number, so the key lookup for n
    // returns the text n.
    for (int i = 0; i < 300; ++i)
        book += "<t n=\"" + std::to_string(i) + "\">" + std::to_string(i) + "</t>";
    Dir.Write("data/book.xml", book + "</book>");
    // Set before any StartRun so that every copied TBookInfo shares the same cache.
    Book.ParsedInput = std::make_shared<TParsedInputCache>();
    const std::string keyed = SheetHead + TextOutput + "<xsl:key name=\"byN\" match=\"t\" use=\"@n\"/>" +
                              "<xsl:template match=\"/\"><xsl:value-of select=\"key('byN', '%')\"/></xsl:template>" +
                              "</xsl:stylesheet>";
    const auto keyedFor = [&](int n) {
        std::string sheet = keyed;
        // Each sheet has exactly one '%', which becomes the number: keyedFor(14) looks up
        // key('byN', '14') and prints "14".
        return sheet.replace(sheet.find('%'), 1, std::to_string(n));
    };
    // stoppedBefore is tripped before its run starts. stoppedInside is tripped only after the runs
    // using it are under way.
    const TStopToken stoppedBefore, stoppedInside;
    stoppedBefore.Trip();
    std::vector<std::pair<std::shared_ptr<TThreadRun>, std::string>> runs;  // the run and its page
    for (int round = 0; round < 3; ++round) {
        // Three rounds of three kinds make nine runs. Each round has a keyed lookup, a count
        // expecting "300", and a reference to an undefined variable that must fail with "missing"
        // in its own log.
        runs.push_back({StartRun(Book, keyedFor(round * 7), {}), std::to_string(round * 7)});
        runs.push_back({StartRun(Book, Sheet("<xsl:value-of select=\"count(//t)\"/>"), {}), "300"});
        runs.push_back({StartRun(Book, Sheet("<xsl:value-of select=\"$missing\"/>"), {}), ""});
    }
    const auto before = StartRun(Book, Sheet("x"), stoppedBefore);
    const auto inside = StartRun(Book, EndlessSheet(), stoppedInside);
    // One XPath expression that never ends passes through no instruction; the same stop ends it.
    const std::string nested =
        "count(//node()[count(//node()[count(//node()[count(//node()) &gt; 0]) &gt; 0]) &gt; 0])";
    const auto insideExpression = StartRun(Book, Sheet("<xsl:value-of select=\"" + nested + "\"/>"), stoppedInside);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the loops, most likely
    stoppedInside.Trip();

    for (const auto& [run, expected] : runs) {
        ASSERT_TRUE(WaitDone(*run));
        // An empty expectation marks the $missing run. It fails without being Stopped, and the
        // other runs must not carry its log lines.
        if (expected.empty()) {
            EXPECT_FALSE(run->Page.Ok);
            EXPECT_FALSE(run->Page.Stopped);
            EXPECT_NE(LogText(run->Page).find("missing"), std::string::npos) << LogText(run->Page);
        } else {
            EXPECT_TRUE(run->Page.Ok) << run->Page.Html;
            EXPECT_EQ(run->Page.Html, expected);
            EXPECT_EQ(LogText(run->Page).find("missing"), std::string::npos) << "another run's lines";
        }
        EXPECT_NE(LogText(run->Page).find("Начало трансформации."), std::string::npos);
    }
    for (const auto& stopped : {before, inside, insideExpression}) {
        ASSERT_TRUE(WaitDone(*stopped)) << "the run did not stop";
        EXPECT_TRUE(stopped->Page.Stopped);
        // A stopped run reports Stopped with a fixed text, whether it was stopped before starting,
        // inside the instruction loops or inside the single XPath expression.
        EXPECT_EQ(stopped->Page.Html, "Преобразование остановлено.");
    }
    const int keptRuns = static_cast<int>(std::count_if(
        runs.begin(), runs.end(), [](const auto& run) { return run.first->Page.KeptInputUsed; }));
    // At least eight of the nine runs must have used the kept parse, allowing one run that parsed
    // the book for the others.
    EXPECT_GE(keptRuns, static_cast<int>(runs.size()) - 1);  // one parse served the others
    TArgs args;
    args.StyleText = Sheet("ok");
    // A later run with no stop token still works on the same book after the other tokens have been
    // tripped.
    EXPECT_EQ(RunTransformation(Book.BookXMLFName, "arg://input", args, Book).Html, "ok");
}

}  // namespace
