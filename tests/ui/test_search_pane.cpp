// The search pane over a real index and the real browser, and the bookmarks of the window.
#include <QSignalSpy>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

#include "PathRules.h"
#include "SearchIndexCache.h"
#include "TBookSession.h"
#include "TBookmarkStore.h"
#include "TRichTextDelegate.h"
#include "TSearchPane.h"
#include "Tfrm_Bookmarks.h"
#include "mainwindow_test_util.h"

namespace {

// Each page shows the text of its part; the contents name three parts of book.xml.
const QByteArray SearchPageTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/"><html><body><p id="part">PART[<%DivID%>]</p>
<div><xsl:value-of select="//*[@id='<%DivID%>']/para"/></div></body></html></xsl:template>
</xsl:stylesheet>
)";

const QByteArray SearchMenu =
    R"(<menu><listitem id="a">Part A<listitem id="a1">Part A1</listitem></listitem><listitem id="b">Part B</listitem></menu>)";

const QByteArray SearchBookXml = R"(<book><part id="a"><para>Вступление без слова.</para>
<part id="a1"><para>Здесь лежат книги на полке, и Книги тоже.</para></part></part>
<part id="b"><para>Совсем другое.</para></part></book>)";

class SearchPaneTest : public MainWindowTest {
protected:
    // Opens a book whose book.xml is xml and waits until its index is ready.
    void OpenSearchBook(const QByteArray& xml = SearchBookXml) {
        Book = std::make_unique<TFixtureBook>(SearchMenu, SearchPageTemplate);
        WriteTextFile(Book->Path("data/book.xml"), xml);
        ShowAndOpen(Book->Descriptor());
        ASSERT_TRUE(WaitFor([&] { return !frm->Session().Search().Building(); }));
        ASSERT_TRUE(frm->Session().Search().Ready()) << frm->ts_Search->lbl_SearchStatus->text().toStdString();
    }
    // Searches query as Enter does and waits for its answer to be listed.
    void Search(const QString& query) {
        frm->ts_Search->ed_Search->setText(query);
        QTest::keyClick(frm->ts_Search->ed_Search, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !frm->ts_Search->Searching(); }));
    }
    QString Status() const { return frm->ts_Search->lbl_SearchStatus->text(); }
    int Marks() { return EvalJs(*frm->wb_Browser, "document.querySelectorAll('mark.tomeria-hit').length").toInt(); }
    QString MarkedText() {
        return EvalJs(*frm->wb_Browser,
                      "Array.from(document.querySelectorAll('mark.tomeria-hit')).map(m => m.textContent).join(',')")
            .toString();
    }

    std::unique_ptr<TFixtureBook> Book;
};

TEST_F(SearchPaneTest, CtrlF1LeadsToTheBoxAndAResultOpensHighlighted) {
    OpenSearchBook();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    frm->act_ViewShowDebugWin->trigger();  // the pane hidden first: Ctrl+F1 shows it again
    ASSERT_FALSE(frm->pnl_Debug->isVisible());
    QTest::keyClick(frm.get(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(frm->pnl_Debug->isVisible());
    EXPECT_EQ(frm->pc_Debug->currentWidget(), frm->ts_Search);
    EXPECT_TRUE(frm->pc_Debug->isTabEnabled(frm->pc_Debug->indexOf(frm->ts_Search)));
    EXPECT_TRUE(WaitFor([&] { return frm->ts_Search->ed_Search->hasFocus(); }));

    frm->ts_Search->ed_Search->insert(QString::fromUtf8("книга"));  // keyClicks takes ASCII only
    QTest::keyClick(frm->ts_Search->ed_Search, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !frm->ts_Search->Searching(); }));
    QListWidget* results = frm->ts_Search->lv_SearchResults;
    ASSERT_EQ(results->count(), 1) << Status().toStdString();
    const QString row = results->item(0)->data(TRichTextDelegate::HtmlRole).toString();
    EXPECT_TRUE(row.contains("Part A1"));
    EXPECT_TRUE(row.contains(QString::fromUtf8(">книги</b>"))) << row.toStdString();

    results->setFocus();
    QTest::keyClick(results, Qt::Key_Return);
    ASSERT_TRUE(PageShows("PART[a1]"));
    EXPECT_TRUE(WaitFor([&] { return Marks() == 2; })) << Marks();
    EXPECT_EQ(MarkedText(), QString::fromUtf8("книги,Книги"));
    const TTreeNodeInfo* selected = Tfrm_Main::NodeInfo(frm->tv_TOC->currentItem());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->DivID, "a1");

    // A part chosen from the contents afterwards gets no marks.
    frm->tv_TOC->setCurrentItem(Item(1));
    frm->tv_TOCDblClick();
    ASSERT_TRUE(PageShows("PART[b]"));
    EXPECT_EQ(Marks(), 0);
}

// The results follow the box after the typing pause; Enter asks at once; a query asked while
// another is under way drops that one's answer, so only the newest text's results are listed.
TEST_F(SearchPaneTest, TypingSupersedesTheQueriesBeforeIt) {
    OpenSearchBook();
    TSearchPane& pane = *frm->ts_Search;
    QSignalSpy shown(&pane, &TSearchPane::ResultsShown);
    auto listed = [&] {
        QStringList captions;
        for (int i = 0; i < pane.lv_SearchResults->count(); ++i)
            captions << pane.lv_SearchResults->item(i)->toolTip();
        return captions.join(",");
    };

    for (const char* text : {"к", "кни", "книги"})  // keys quicker than the pause
        pane.ed_Search->setText(QString::fromUtf8(text));
    EXPECT_TRUE(pane.Searching());
    ASSERT_TRUE(WaitFor([&] { return !pane.Searching(); }));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), QString::fromUtf8("книги"));
    EXPECT_EQ(listed(), QString::fromUtf8("Part A › Part A1"));  // the part with the entries above it

    // Asked one after the other with no chance for the first answer to be listed.
    pane.ed_Search->setText(QString::fromUtf8("книга"));
    QTest::keyClick(pane.ed_Search, Qt::Key_Return);
    pane.ed_Search->setText(QString::fromUtf8("другое"));
    QTest::keyClick(pane.ed_Search, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !pane.Searching(); }));
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown[1][0].toString(), QString::fromUtf8("другое"));
    EXPECT_EQ(listed(), "Part B");

    // Closing the book drops a query still due.
    pane.ed_Search->setText(QString::fromUtf8("книга"));
    pane.RunSearch();
    frm->CloseBook();
    EXPECT_FALSE(pane.Searching());
    EXPECT_EQ(listed(), "");
}

TEST_F(SearchPaneTest, QueriesWithoutResultsSaySo) {
    OpenSearchBook();
    const std::pair<const char*, const char*> cases[] = {
        {"несуществующее", "Ничего не найдено."},
        {"", "Введите слова для поиска."},
        {"?!,.", "В запросе нет слов для поиска."},
        {"книга -полка", "Ничего не найдено."},
    };
    for (const auto& [query, status] : cases) {
        SCOPED_TRACE(query);
        Search(QString::fromUtf8(query));
        EXPECT_EQ(Status(), QString::fromUtf8(status));
        EXPECT_EQ(frm->ts_Search->lv_SearchResults->count(), 0);
    }
    Search(QString(10000, 'x'));
    EXPECT_TRUE(Status().contains(QString::fromUtf8("длиннее")));
    Search(QString::fromUtf8("\"книги на полке\""));
    EXPECT_EQ(frm->ts_Search->lv_SearchResults->count(), 1);
}

TEST_F(SearchPaneTest, ReloadedContentsAreSearchedByTheirNewCaptions) {
    OpenSearchBook();
    Search(QString::fromUtf8("полочка"));
    EXPECT_EQ(frm->ts_Search->lv_SearchResults->count(), 0);
    WriteTextFile(Book->Path("service.xslt"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><menu><listitem id=\"b\">Полочка</listitem></menu></xsl:template>"
                  "</xsl:stylesheet>");
    ASSERT_TRUE(Answered([&] { frm->act_ReloadTOC->trigger(); }));
    ASSERT_TRUE(WaitFor([&] { return frm->Session().Search().Ready() && !frm->Session().Search().Building(); }));
    Search(QString::fromUtf8("полочка"));
    EXPECT_EQ(frm->ts_Search->lv_SearchResults->count(), 1) << Status().toStdString();
}

TEST_F(SearchPaneTest, ClosingTheBookOrTheWindowDuringABuildLeavesNoHalfIndex) {
    QByteArray big = "<book><part id='a'><para>x</para></part><part id='a1'><para>";
    for (int i = 0; i < 200000; ++i)
        big += "слово книга полка текст ";
    big += "</para></part><part id='b'><para>y</para></part></book>";
    const QString cache = QString::fromStdString(DefaultSearchCacheFolder()) + "/search";
    QDir(cache).removeRecursively();

    Book = std::make_unique<TFixtureBook>(SearchMenu, SearchPageTemplate);
    WriteTextFile(Book->Path("data/book.xml"), big);
    ShowAndOpen(Book->Descriptor());
    frm->CloseBook();
    EXPECT_FALSE(frm->Session().Search().Building());
    EXPECT_FALSE(frm->Session().Search().Ready());
    EXPECT_TRUE(Open(Book->Descriptor()));
    frm.reset();  // the window goes while the index is built

    // Whatever was left is a whole index, never a temporary folder.
    QDir books(cache);
    for (const QString& book : books.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& entry : QDir(books.filePath(book)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_FALSE(entry.startsWith("tmp-")) << entry.toStdString();
}

// With "Все книги" one query answers from every book of the list (here the guide and the two
// books opened), each row labelled with its book; a result in another book opens that book at
// its part, and the results stay.
TEST_F(SearchPaneTest, AllBooksAreSearchedTogetherAndAResultOpensItsBook) {
    TFixtureBook other(R"(<menu><listitem id="x">Other X</listitem><listitem id="y">Other Y</listitem></menu>)",
                       SearchPageTemplate);
    WriteTextFile(other.Path("data/book.xml"),
                  R"(<book><part id="x"><para>Полосатая зебра.</para></part><part id="y"><para>Пусто.</para></part></book>)");
    ShowAndOpen(other.Descriptor());
    QByteArray xml = SearchBookXml;
    xml.replace("Совсем другое.", "Зебры бывают разные.");
    OpenSearchBook(xml);

    TSearchPane& pane = *frm->ts_Search;
    pane.cb_SearchScope->setCurrentIndex(1);
    EXPECT_EQ(frm->Session().SearchScope(), TSearchScope::AllBooks);
    pane.ed_Search->setText(QString::fromUtf8("зебра"));
    QListWidget* results = pane.lv_SearchResults;
    ASSERT_TRUE(WaitFor([&] { return results->count() == 2 && !pane.Searching(); }, 60000)) << Status().toStdString();
    int otherRow = -1;
    QSet<QString> labels;
    for (int row = 0; row < results->count(); ++row) {
        const QString html = results->item(row)->data(TRichTextDelegate::HtmlRole).toString();
        ASSERT_TRUE(html.contains("</span> · ")) << html.toStdString();
        labels.insert(html.section("</span> · ", 0, 0));
        if (html.contains("Other X")) otherRow = row;
    }
    EXPECT_EQ(labels.size(), 2);  // each row names its own book
    ASSERT_GE(otherRow, 0);

    results->setCurrentRow(otherRow);
    pane.OpenResult(otherRow);
    ASSERT_TRUE(WaitFor([&] {
        return ToOsPath(BookInfo.DescriptorFile) == other.Descriptor() && BodyText(*frm->wb_Browser).contains("PART[x]");
    }));
    EXPECT_EQ(results->count(), 2);
}

// A large bookmarks file is read off the window's thread: the list action returns at once, and
// the list comes once the file is read, its rows all there.
TEST_F(SearchPaneTest, ALargeBookmarksFileIsReadOffTheWindowsThread) {
    OpenSearchBook();
    const std::string store = (Temp.path() + "/bookmarks.xbel").toStdString();
    const std::string book = ToOsPath(BookInfo.DescriptorFile);  // as the window keys its bookmarks
    std::vector<TBookmark> many;
    for (int i = 0; i < 50000; ++i)
        many.push_back(
            {i % 2 ? book : "/elsewhere/other.ini", "p" + std::to_string(i), "Закладка " + std::to_string(i)});
    WriteTextFile(QString::fromStdString(store), QByteArray::fromStdString(ToXbel(many)));
    frm->BookmarksPath = store;
    int rows = -1;
    frm->BookmarksDialogShown = [&](Tfrm_Bookmarks& dialog) { rows = dialog.Count(); };
    frm->act_ServiceBookmarksList->trigger();
    EXPECT_FALSE(frm->BookmarksLoaded()) << "read on the window's thread";
    ASSERT_TRUE(WaitFor([&] { return rows >= 0; }, 60000));
    EXPECT_EQ(rows, 25000);
}

TEST_F(SearchPaneTest, BookmarksAddedRenamedOpenedAndKeptOverARestart) {
    const std::string store = (Temp.path() + "/bookmarks.xbel").toStdString();
    frm->BookmarksPath = store;
    OpenSearchBook();
    frm->tv_TOC->setCurrentItem(Item(1));
    frm->tv_TOCDblClick();
    ASSERT_TRUE(PageShows("PART[b]"));
    frm->act_ServiceBookmarkAdd->trigger();
    frm->act_ServiceBookmarkAdd->trigger();  // the same part again adds nothing
    ASSERT_TRUE(WaitFor([&] { return frm->BookmarksLoaded(); }));  // read off the window's thread first
    const std::string book = QDir::cleanPath(QString::fromStdString(Book->Descriptor())).toStdString();
    ASSERT_EQ(frm->Bookmarks().All().size(), 1u);
    EXPECT_EQ(frm->Bookmarks().All()[0].PartId, "b");
    EXPECT_EQ(frm->Bookmarks().All()[0].Caption, "Part B");
    // A bookmark whose part the book no longer has, added by hand.
    frm->Bookmarks().Add({frm->Bookmarks().All()[0].Book, "gone", "Gone"});

    frm->ClickTOConTopItem();
    ASSERT_TRUE(PageShows("PART[a]"));
    frm->BookmarksDialogShown = [](Tfrm_Bookmarks& dialog) {
        ASSERT_EQ(dialog.Count(), 2);
        dialog.SelectRow(0);
        dialog.RenameSelected(QString::fromUtf8("  Моя закладка "));
        dialog.RenameSelected("");  // refused: the caption stays
        EXPECT_EQ(dialog.Caption(0), QString::fromUtf8("Моя закладка"));
        dialog.SelectRow(0);
        dialog.OpenSelected();
    };
    frm->act_ServiceBookmarksList->trigger();
    ASSERT_TRUE(PageShows("PART[b]"));
    EXPECT_EQ(Tfrm_Main::NodeInfo(frm->tv_TOC->currentItem())->DivID, "b");

    frm->BookmarksDialogShown = [](Tfrm_Bookmarks& dialog) {
        dialog.SelectRow(1);
        dialog.OpenSelected();
    };
    frm->act_ServiceBookmarksList->trigger();
    ASSERT_TRUE(PageShows("PART[gone]"));  // the stylesheet's own page for it

    const QString exported = Temp.path() + "/export.xbel";
    frm->BookmarksFileDialog = [&](bool save) { return save ? exported : exported; };
    frm->act_ServiceBookmarksExport->trigger();
    const auto before = frm->Bookmarks().All();

    frm = std::make_unique<Tfrm_Main>(Settings, DefaultSettings, BookInfo);  // a restart
    frm->BookmarksPath = store;
    EXPECT_EQ(frm->Bookmarks().All(), before);
    EXPECT_EQ(before[0].Caption, "Моя закладка");
    frm->BookmarksFileDialog = [&](bool) { return exported; };
    // The import reads on the pool and says when it has ended.
    QSignalSpy ended(frm.get(), &Tfrm_Main::BookmarkImportEnded);
    frm->act_ServiceBookmarksImport->trigger();
    ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(frm->Bookmarks().All(), before);  // nothing doubled
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();

    WriteTextFile(exported, "<html/>");
    frm->act_ServiceBookmarksImport->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Errors.isEmpty(); }));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("XBEL"));
    EXPECT_EQ(frm->Bookmarks().All(), before);
}

}  // namespace
