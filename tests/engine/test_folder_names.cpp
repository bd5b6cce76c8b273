// A book in a folder whose name holds "#", "?", "%", "&", blanks or Cyrillic letters opens,
// makes its pages (with a module and a document() found relative to it), searches, checks
// clean and keeps its place: its file URIs are encoded and read back exactly once. (The page's
// stylesheet is handed over in memory, so its references resolve against the book's root.)
#include <gtest/gtest.h>

#include <filesystem>

#include "BookDescriptor.h"
#include "TBookCheck.h"
#include "TBookSession.h"
#include "TTempDir.h"
#include "event_loop_test_util.h"

namespace {

// Shared opening of the three stylesheets below; each appends its own templates and the closing
// tag.
const std::string SheetHead = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
const std::string Template = SheetHead + "<xsl:include href=\"shemes/module.xsl\"/><xsl:output method=\"html\"/>"
                             "<xsl:template match=\"/\"><html><body><p><%DivID%>: <xsl:call-template name=\"m\"/>|"
                             "<xsl:value-of select=\"document('data/extra.xml')\"/>|"
                             "<xsl:value-of select=\"//part[@id='<%DivID%>']\"/></p></body></html>"
                             "</xsl:template></xsl:stylesheet>";
const std::string Module = SheetHead + "<xsl:template name=\"m\">module</xsl:template></xsl:stylesheet>";
const std::string Service = SheetHead + "<xsl:template match=\"/\"><menu><xsl:for-each select=\"//part\">"
                            "<listitem id=\"{@id}\"><xsl:value-of select=\"@id\"/></listitem></xsl:for-each>"
                            "</menu></xsl:template></xsl:stylesheet>";

TEST(FolderNames, aBookOpensRendersSearchesChecksAndKeepsItsPlaceWhateverItsFolderIsCalled) {
    EnsureApplication();
    const TTempDir dir;
    TSettings settings;
    InitDefaultSettings(settings, TOMERIA_BINARY_DIR);
    // The state folder is given as a Windows-style path with a trailing backslash, the form the
    // settings take here.
    settings.StateDir = dir.Win("state") + "\\";
    settings.UseSettings = 1;  // places are kept
    // Each name holds a character that is special in a URI or needs escaping. "%41" and "100%"
    // catch a path that is decoded twice or never encoded, since a literal percent before hex
    // digits reads as an escape.
    for (const std::string name : {"C# & C++ 100%", "what?", "%41", "100%", "a&b=c", " two  blanks ", "Книги"}) {
        SCOPED_TRACE(name);
        const std::string book = "books/" + name + "/";
        dir.Write(book + "intro.ini", "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=service.xslt\n");
        dir.Write(book + "data/book.xml",
                  "<book><part id=\"a\">первая полка</part><part id=\"b\">вторая скамейка</part></book>");
        dir.Write(book + "data/extra.xml", "<x>extra</x>");
        dir.Write(book + "shemes/book.xsltt", Template);
        dir.Write(book + "shemes/module.xsl", Module);
        dir.Write(book + "service.xslt", Service);
        const std::string descriptor = dir.Os(book + "intro.ini");

        TBookInfo record;
        TBookSession session(record, settings);
        session.Search().CacheFolder = dir.Os("cache");
        std::vector<std::pair<std::string, std::string>> pages;
        std::vector<TBookFailure> failures;
        std::vector<TOpenRequest> opened;
        QObject::connect(&session, &TBookSession::Opened, [&](const TOpenRequest& r) { opened.push_back(r); });
        QObject::connect(&session, &TBookSession::Failed, [&](const TBookFailure& f) { failures.push_back(f); });
        QObject::connect(&session, &TBookSession::PartMade,
                         [&](const std::string& id, const TBookPage& page) { pages.emplace_back(id, page.Html); });
        session.Open({descriptor, true, ""});
        // Waits for either signal, so a failed open stops the wait at once instead of running to
        // the timeout.
        ASSERT_TRUE(WaitFor([&] { return !opened.empty() || !failures.empty(); }));
        ASSERT_TRUE(failures.empty()) << failures[0].What << " " << failures[0].File << " " << failures[0].Cause;
        EXPECT_EQ(session.Contents().Items.size(), 2U);

        session.ShowPart("b");
        ASSERT_TRUE(WaitFor([&] { return !pages.empty() || !failures.empty(); }));
        ASSERT_TRUE(failures.empty()) << failures[0].What << " " << failures[0].File << " " << failures[0].Cause;
        EXPECT_NE(pages[0].second.find("b: module|extra|вторая скамейка"), std::string::npos) << pages[0].second;

        // The search index is built in the background after the open, so it must be ready and idle
        // before it is queried.
        ASSERT_TRUE(WaitFor([&] { return session.Search().Ready() && !session.Search().Building(); }));
        // Only part "b" holds this word, so exactly one hit with id "b" is expected.
        const TSearchResult found = session.Search().Search("скамейка");
        ASSERT_EQ(found.Hits.size(), 1U) << found.Error;
        EXPECT_EQ(found.Hits[0].Id, "b");

        session.Close();
        session.Open({descriptor, true, ""});
        // No ShowPart call comes before this wait: the second page comes from the reopened session
        // going back to its kept part by itself.
        ASSERT_TRUE(WaitFor([&] { return opened.size() == 2 && pages.size() == 2; }));
        EXPECT_EQ(opened[1].Part, "b");  // the place kept under the descriptor's path

        // The check runs apart from the session, with a stop token that never stops it, and each
        // problem it finds is reported as its own failure.
        const TBookCheckReport report = TBookCheck(descriptor, settings).Run(TStopToken{});
        EXPECT_TRUE(report.Checked);
        for (const TCheckProblem& problem : report.Problems)
            ADD_FAILURE() << problem.Printable();
    }
}

// A stylesheet that is there but cannot be read is named with the reason, not called empty.
TEST(FolderNames, aTemplateThatCannotBeReadIsNamedWithTheReason) {
    const TTempDir dir;
    dir.Write("book/intro.ini", "[BasicParams]\nRootPath=.\\\n");
    // The template path exists but is a directory, so it cannot be read as a regular file.
    std::filesystem::create_directories(dir.Os("book/shemes/book.xsltt"));  // a folder in its place
    TSettings settings;
    InitDefaultSettings(settings, TOMERIA_BINARY_DIR);
    TBookInfo book;
    SetBookDefaults(book, settings);
    book.DescriptorFile = dir.Os("book/intro.ini");
    ReadBookDescriptor(book, settings);
    const std::optional<TBookFailure> failure = TemplateFailureOf(book);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->What, "Шаблон страницы не прочитан: это не обычный файл.");
    EXPECT_EQ(failure->File, dir.Os("book/shemes/book.xsltt"));
}

}  // namespace
