// A book reads its own folder; a wider root or the folder of a stylesheet it names elsewhere is
// the reader's to allow: asked once, the answer kept for the book until its descriptor changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "BookFolders.h"
#include "LibraryBookIndex.h"
#include "TBookSession.h"
#include "TTempDir.h"
#include "event_loop_test_util.h"

namespace {

const std::string SheetHead = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:output method=\"text\" encoding=\"UTF-8\"/>";

std::string Service(const std::string& caption) {
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\"><menu><listitem id=\"a\">" + caption +
           "</listitem></menu></xsl:template></xsl:stylesheet>";
}

// The session of a window, the reader's answers given by the test.
class FolderAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        InitDefaultSettings(Settings, TOMERIA_BINARY_DIR);
        Settings.StateDir = Dir.Win("state") + "\\";
        Settings.UseSettings = 1;  // answers are kept beside the places
    }

    struct TOpening {
        std::vector<std::string> Asked;
        std::vector<std::string> Pages;
        std::vector<TBookFailure> Failures;
        std::vector<TContents> Contents;
        bool Opened = false;
    };

    // Opens descriptor in a session of its own (as after a restart), answering each question
    // with the next of answers, then shows part "a".
    TOpening Open(const std::string& descriptor, std::vector<bool> answers = {}) {
        TOpening result;
        TBookInfo book;
        TBookSession session(book, Settings);
        session.SetWatchesFiles(false);
        QObject::connect(&session, &TBookSession::FolderAccessAsked,
                         [&](const TOpenRequest& request, const std::string& folder) {
                             result.Asked.push_back(folder);
                             const bool allowed = !answers.empty() && answers.front();
                             if (!answers.empty()) answers.erase(answers.begin());
                             QMetaObject::invokeMethod(
                                 &session, [&, request, folder, allowed] { session.AnswerFolderAccess(request, folder, allowed); },
                                 Qt::QueuedConnection);
                         });
        QObject::connect(&session, &TBookSession::Opened, [&] { result.Opened = true; });
        QObject::connect(&session, &TBookSession::ContentsMade, [&](const TContents& c) { result.Contents.push_back(c); });
        QObject::connect(&session, &TBookSession::Failed, [&](const TBookFailure& f) { result.Failures.push_back(f); });
        QObject::connect(&session, &TBookSession::PartMade, [&](const std::string&, const TBookPage& page) {
            result.Pages.push_back(page.Html);
        });
        session.Open({descriptor, false, ""});
        EXPECT_TRUE(WaitFor([&] { return result.Opened || !result.Failures.empty(); }));
        if (result.Opened) {
            session.ShowPart("a");
            EXPECT_TRUE(WaitFor([&] { return !result.Pages.empty() || !result.Failures.empty(); }));
        }
        return result;
    }

    TTempDir Dir;
    TSettings Settings;
};

// Templates shared by several books include their modules from their own folder: the reader
// allows it once; a descriptor changed since asks again, and a "no" keeps the module unread.
TEST_F(FolderAccessTest, aSharedTemplateFolderIsAskedForOnceAndAgainWhenTheDescriptorChanges) {
    Dir.Write("shared/templates/book.xsltt", SheetHead + "<xsl:include href=\"" +
                                                 Dir.Uri("shared/templates/modules/common.xsl") + "\"/>"
                                             "<xsl:template match=\"/\">[<xsl:call-template name=\"common\"/>]"
                                             "</xsl:template></xsl:stylesheet>");
    Dir.Write("shared/templates/modules/common.xsl",
              SheetHead + "<xsl:template name=\"common\">COMMON</xsl:template></xsl:stylesheet>");
    const std::string descriptor = "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=service.xslt\nBookXSLTTFName=" +
                                   Dir.Win("shared\\templates\\book.xsltt") + "\n";
    Dir.Write("book/intro.ini", descriptor);
    Dir.Write("book/data/book.xml", "<book/>");
    Dir.Write("book/service.xslt", Service("A"));
    const std::string folder = Dir.Os("shared/templates");

    const TOpening first = Open(Dir.Os("book/intro.ini"), {true});
    EXPECT_EQ(first.Asked, std::vector<std::string>{folder});
    ASSERT_EQ(first.Pages.size(), 1U);
    EXPECT_EQ(first.Pages[0], "[COMMON]");

    const TOpening again = Open(Dir.Os("book/intro.ini"));
    EXPECT_TRUE(again.Asked.empty());
    ASSERT_EQ(again.Pages.size(), 1U);
    EXPECT_EQ(again.Pages[0], "[COMMON]");

    Dir.Write("book/intro.ini", descriptor + "TOCisExpanded=0\n");
    const TOpening changed = Open(Dir.Os("book/intro.ini"), {false});
    EXPECT_EQ(changed.Asked, std::vector<std::string>{folder});
    ASSERT_FALSE(changed.Failures.empty());
    EXPECT_NE(changed.Failures.back().Cause.find("common.xsl"), std::string::npos) << changed.Failures.back().Cause;
    EXPECT_TRUE(Open(Dir.Os("book/intro.ini")).Asked.empty());  // the "no" is kept too
}

// The search across all books reads a book with the folders the reader allowed it in the viewer:
// its contents, made by a service stylesheet whose module lies in a shared folder, are indexed.
TEST_F(FolderAccessTest, theLibrarySearchReadsABookWithTheFoldersTheReaderAllowed) {
    Dir.Write("shared/service.xslt", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                     "<xsl:include href=\"" + Dir.Uri("shared/modules/menu.xsl") +
                                     "\"/></xsl:stylesheet>");
    Dir.Write("shared/modules/menu.xsl", Service("Полка"));
    Dir.Write("book/intro.ini", "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=" + Dir.Win("shared\\service.xslt") + "\n");
    Dir.Write("book/data/book.xml", "<book/>");
    Dir.Write("book/shemes/book.xsltt", SheetHead + "<xsl:template match=\"/\">[a]</xsl:template></xsl:stylesheet>");
    const auto indexed = [&] {
        return OpenLibraryBookIndex(Dir.Os("book/intro.ini"), Settings, Dir.Os("cache"), TStopToken{});
    };
    EXPECT_FALSE(indexed().Index);  // not asked yet: the shared folder stays shut
    EXPECT_EQ(Open(Dir.Os("book/intro.ini"), {true}).Asked, std::vector<std::string>{Dir.Os("shared")});
    const TLibraryBookIndex book = indexed();
    EXPECT_TRUE(book.Index) << book.Problem;
    EXPECT_EQ(book.Title, "Полка");
}

// A book two folders down reads nothing of its neighbour through a root of "..\..\" unless the
// reader allows that folder; then it does.
TEST_F(FolderAccessTest, aRootAboveTheBooksOwnFolderReadsItsNeighbourOnlyWhenAllowed) {
    Dir.Write("downloads/other/data/secret.xml", "<s>NEIGHBOUR-SECRET</s>");
    Dir.Write("downloads/evil/data/intro.tmr", "[BasicParams]\nRootPath=..\\..\\\nDataPath=evil\\data\\\n"
                                               "ShemesPath=evil\\shemes\\\nServiceXSLTFile=evil\\service.xslt\n");
    Dir.Write("downloads/evil/data/book.xml", "<book/>");
    Dir.Write("downloads/evil/service.xslt", Service("A"));
    Dir.Write("downloads/evil/shemes/book.xsltt",
              SheetHead + "<xsl:template match=\"/\">[<xsl:value-of select=\"document('other/data/secret.xml')\"/>]"
                          "</xsl:template></xsl:stylesheet>");
    const std::string descriptor = Dir.Os("downloads/evil/data/intro.tmr");

    const TOpening refused = Open(descriptor, {false});
    EXPECT_EQ(refused.Asked, std::vector<std::string>{Dir.Os("downloads")});
    EXPECT_TRUE(refused.Pages.empty());
    ASSERT_EQ(refused.Failures.size(), 1U);
    EXPECT_NE(refused.Failures[0].Cause.find(Dir.Os("downloads/other/data/secret.xml") + " refused"),
              std::string::npos)
        << refused.Failures[0].Cause;

    std::filesystem::remove(Dir.Os("state/folder-access.json"));
    const TOpening allowed = Open(descriptor, {true});
    ASSERT_EQ(allowed.Pages.size(), 1U);
    EXPECT_EQ(allowed.Pages[0], "[NEIGHBOUR-SECRET]");
}

// A descriptor naming a stylesheet that is not there in the folder of the program's settings
// opens nothing of that folder: no question, and the book's own stylesheets read none of it.
TEST_F(FolderAccessTest, aStylesheetNamedInTheSettingsFolderOpensNothingOfIt) {
    Dir.Write("config/tomeria/secret.xml", "<s>SETTINGS-SECRET</s>");
    Dir.Write("book/intro.ini", "[BasicParams]\nRootPath=.\\\nServiceXSLTFile=service.xslt\nBookXSLTTFName=" +
                                    Dir.Win("config\\tomeria\\none.xsltt") + "\n");
    Dir.Write("book/data/book.xml", "<book/>");
    Dir.Write("book/service.xslt",
              Service("<xsl:value-of select=\"document('" + Dir.Os("config/tomeria/secret.xml") + "')\"/>"));

    const TOpening opening = Open(Dir.Os("book/intro.ini"));
    EXPECT_TRUE(opening.Asked.empty());
    EXPECT_TRUE(opening.Contents.empty());
    ASSERT_EQ(opening.Failures.size(), 1U);
    EXPECT_EQ(opening.Failures[0].What, "Оглавление не построено: ошибка преобразования.");
    EXPECT_NE(opening.Failures[0].Cause.find(Dir.Os("config/tomeria/secret.xml") + " refused"), std::string::npos)
        << opening.Failures[0].Cause;
    EXPECT_EQ(opening.Failures[0].Cause.find("SETTINGS-SECRET"), std::string::npos);
}

TEST(BookFolders, theRootAndTheStylesheetFoldersABookMayReadWithoutAsking) {
    const TTempDir dir;
    dir.Write("a/b/c/intro.ini", "");
    dir.Write("shared/x.xsltt", "");
    dir.Write("a/b/c/own.xsltt", "");
    struct TCase {
        const char* Name;
        std::string Root;
        std::string Template;
        std::vector<std::string> Asked;
        std::string Readable;
        std::string ProgramData = "";
    };
    const std::vector<TCase> cases = {
        {"the descriptor's folder", dir.Win("a\\b\\c\\"), dir.Uri("a/b/c/own.xsltt"), {}, dir.Os("a/b/c")},
        {"the folder above", dir.Win("a\\b\\c\\..\\"), dir.Uri("a/b/c/own.xsltt"), {}, dir.Os("a/b")},
        {"two above", dir.Win("a\\b\\c\\..\\..\\"), dir.Uri("a/b/c/own.xsltt"), {dir.Os("a")}, dir.Os("a/b")},
        {"a template elsewhere", dir.Win("a\\b\\c\\"), dir.Uri("shared/x.xsltt"), {dir.Os("shared")}, dir.Os("a/b/c")},
        {"a template that is not there", dir.Win("a\\b\\c\\"), dir.Uri("shared/none.xsltt"), {}, dir.Os("a/b/c")},
        {"the program's data folder two above", dir.Win("a\\"), dir.Uri("a/b/c/own.xsltt"), {}, dir.Os("a"),
         dir.Win("a\\")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBookInfo book;
        book.DescriptorFile = dir.Win("a\\b\\c\\intro.ini");
        book.RootPath = c.Root;
        book.BookXSLTTFName = c.Template;
        book.ProgramDataPath = c.ProgramData;
        EXPECT_EQ(FoldersToAsk(book), c.Asked);
        EXPECT_EQ(ReadableRoot(book), c.Readable);
        book.AllowedFolders = c.Asked;
        EXPECT_TRUE(FoldersToAsk(book).empty());
        if (!c.Asked.empty() && c.Asked[0] == dir.Os("a")) {
            EXPECT_EQ(ReadableRoot(book), dir.Os("a"));
        }
    }
}

}  // namespace
