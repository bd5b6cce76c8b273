// Where a book's error lies, as each way of making its pages tells it: the viewer's failure page,
// the log, the renderer's command line and the whole-book check name the same file (its path
// without "..") at the line and column an editor jumps to.
#include <gtest/gtest.h>

#include <filesystem>

#include "BookDescriptor.h"
#include "BookFailures.h"
#include "ServiceActions.h"
#include "TBookCheck.h"
#include "TLogCapture.h"
#include "TTempDir.h"
#include "render_test_util.h"

namespace {

const std::string Head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n";
const std::string Service =
    Head + "<xsl:template match=\"/\"><menu><listitem id=\"p\">P</listitem></menu></xsl:template>\n</xsl:stylesheet>\n";

// A template whose line 5 is given by the case; placeholders and Cyrillic text stand before it.
std::string Template(const std::string& declaration, const std::string& line5) {
    return declaration + Head +                                                        // 1, 2
           "<xsl:variable name=\"d\"><%DivID%></xsl:variable>\r\n" +                   // 3 (CR LF)
           "<xsl:template match=\"/\"><html><body><p><%Title%> <xsl:value-of select=\"$d\"/></p>\n" +  // 4
           line5 + "\n" +                                                              // 5
           "</body></html></xsl:template>\n</xsl:stylesheet>\n";                       // 6, 7
}

std::string Utf8(const std::string& line5) { return Template("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", line5); }

// Cyrillic in windows-1251: one byte a letter.
std::string Cp1251(const std::string& line5) {
    return Template("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n", line5);
}

std::string LongBook(const std::string& fault) {
    std::string xml = "<book id=\"p\">\n";
    for (int i = 2; i < 70000; ++i) xml += "<para>line</para>\n";
    return xml + fault + "\n</book>\n";  // the fault on line 70000
}

struct TPlaceCase {
    const char* Name;
    std::string Template;
    std::string BookXml;
    std::string File;  // below the book's root
    long Line;
    long Column;  // 0: the error has none
};

TEST(ErrorPlaces, everyReportNamesTheFilesOwnLineAndColumn) {
    const std::string utf8Text = "<p>Ошибка <%Title%> здесь</b></p>";  // «</b» closes nothing
    const std::string cp1251Text = "<p>\xCE\xF8\xE8\xE1\xEA\xE0 <%Title%> \xE7\xE4\xE5\xF1\xFC</b></p>";
    const TPlaceCase cases[] = {
        // libxml2 stops just after the end tag that does not match.
        {"not well-formed after a placeholder and Cyrillic", Utf8(utf8Text), "<book id=\"p\"/>", "shemes/book.xsltt",
         5, 30},
        {"the same in a single-byte code page", Cp1251(cp1251Text), "<book id=\"p\"/>", "shemes/book.xsltt", 5, 30},
        {"a template that is not there", Utf8("<xsl:call-template name=\"nowhere\"/>"), "<book id=\"p\"/>",
         "shemes/book.xsltt", 5, 0},
        {"an expression that does not compile", Utf8("<xsl:value-of select=\"concat(\"/>"), "<book id=\"p\"/>",
         "shemes/book.xsltt", 5, 0},
        {"a message that ends the run", Utf8("<xsl:message terminate=\"yes\">Стоп</xsl:message>"), "<book id=\"p\"/>",
         "shemes/book.xsltt", 5, 0},
        {"book.xml longer than 65,535 lines", Utf8("<hr/>"), LongBook("<para>a</b>"), "data/book.xml", 70000, 12},
    };
    for (const TPlaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        // The descriptor lies in data/ and names the folder above as the root: the engine's paths
        // read "data/../".
        dir.Write("data/intro.ini", "[BasicParams]\nRootPath=..\\\n\n[TemplateVariables]\nTitle=Заглавие\n");
        dir.Write("data/book.xml", c.BookXml);
        dir.Write("service.xslt", Service);
        dir.Write("shemes/book.xsltt", c.Template);
        const std::string place = dir.Os(c.File) + ":" + std::to_string(c.Line) +
                                  (c.Column > 0 ? ":" + std::to_string(c.Column) : std::string()) ;

        TSettings settings;
        InitDefaultSettings(settings, dir.Os("prog"));
        TBookInfo book;
        SetBookDefaults(book, settings);
        book.DescriptorFile = dir.Os("data/intro.ini");
        ReadBookDescriptor(book, settings);
        const TLogCapture log;
        const TBookPage page = BuildBookPart("p", book);
        ASSERT_FALSE(page.Ok);
        const std::optional<TBookFailure> failure = PartFailureOf(book, page);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->File, place) << failure->Cause;

        bool logged = false;
        for (const TLogEntry& entry : const_cast<TLogCapture&>(log).TakeEntries())
            logged = logged || entry.Text.rfind(place + ": ", 0) == 0;
        EXPECT_TRUE(logged) << place;

        const TResult rendered = RunRender({dir.Os("data/intro.ini"), "p"});
        EXPECT_EQ(rendered.Exit, 1);
        EXPECT_NE(rendered.Err.find(": " + place + ": "), std::string::npos) << rendered.Err;

        const TBookCheckReport report = TBookCheck(dir.Os("data/intro.ini"), settings).Run({});
        std::string problems;
        for (const TCheckProblem& problem : report.Problems) problems += problem.Printable() + "\n";
        EXPECT_NE(problems.find(place + ": "), std::string::npos) << problems;
        // Where libxml2 names the line an unmatched element was opened on, it is the file's line too.
        if (c.Column > 0) {
            EXPECT_EQ(failure->Cause.find("line 1 "), std::string::npos) << failure->Cause;
        }
    }
}

}  // namespace
