// The main window's action list and menus, focus tracking, and the view and browser commands.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineView>

#include "TWebBrowser.h"
#include "mainwindow_test_util.h"

namespace {

using ViewTest = MainWindowTest;

// With no book opened in this test, the book-bound commands (close, reopen, print, export, copy,
// add bookmark, bookmark list) start disabled, while open, the book list, find, help and bookmark
// import and export start enabled.
TEST_F(ViewTest, ActionListStartsWithItsCaptionsShortcutsAndStates) {
    // One row per action: the expected text, the shortcut in the text form QKeySequence parses,
    // and whether the action starts enabled.
    struct Case {
        QAction* Action;
        const char* Caption;
        const char* Shortcut;
        bool Enabled;
    };
    const Case cases[] = {
        {frm->act_FileOpen, "Открыть...", "Ctrl+O", true},
        {frm->act_FileCloseBook, "Закрыть", "Ctrl+W", false},
        {frm->act_FileReopenBook, "Перечитать книгу", "Ctrl+Alt+R", false},
        {frm->act_FilePrint, "Печать...", "Ctrl+P", false},
        {frm->act_FileExport, "Экспорт в HTML", "Ctrl+E", false},
        {frm->act_FileShowList, "Список...", "Ctrl+L", true},
        {frm->act_SearchFind, "Найти...", "Ctrl+F", true},
        {frm->act_SearchFindNext, "Найти далее", "F3", true},
        {frm->act_EditCopy, "Копировать", "Ctrl+C", false},
        {frm->act_HelpTopicSearch, "Поиск...", "Ctrl+F1", true},
        {frm->act_ServiceBookmarkAdd, "Добавить закладку", "Ctrl+D", false},
        {frm->act_ServiceBookmarksList, "Список", "", false},
        {frm->act_ServiceBookmarksImport, "Импорт", "", true},
        {frm->act_ServiceBookmarksExport, "Экспорт", "", true},
        {frm->act_HelpContents, "Содержание", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(c.Action->text(), QString::fromUtf8(c.Caption));
        // An empty Shortcut string builds an empty QKeySequence, so the rows with "" assert that
        // the action has no shortcut at all.
        EXPECT_EQ(c.Action->shortcut(), QKeySequence(QString::fromUtf8(c.Shortcut)));
        EXPECT_EQ(c.Action->isEnabled(), c.Enabled);
    }
    EXPECT_EQ(frm->act_FileOpen->toolTip(), "Открыть");
    EXPECT_EQ(frm->act_FileOpen->statusTip(), "Открыть существующую книгу");
    // The long hint is shown nowhere: hovering a menu entry leaves the status bar empty.
    frm->act_FileOpen->showStatusText(frm.get());
    EXPECT_TRUE(frm->sb_Status->currentMessage().isEmpty());
    // The lookup by object name must find this very action, so the name it was registered under is
    // part of what is checked.
    EXPECT_EQ(frm->findChild<QAction*>("act_ViewShowDebugWin"), frm->act_ViewShowDebugWin);
    // Being exclusive, checking one font size unchecks the others, which the text size test relies
    // on when it checks Small after VeryBig.
    EXPECT_TRUE(frm->FontSizeGroup->isExclusive());
    EXPECT_EQ(frm->FontSizeGroup->actions().size(), 5);
    EXPECT_EQ(frm->DebugLevelGroup->actions().size(), 4);
    EXPECT_FALSE(frm->act_FileOpen->icon().isNull());
    // The focus test opens the second menu-bar entry as a popup over the contents, so both the
    // count and the order of these five menus matter.
    EXPECT_EQ(frm->menuBar()->actions().size(), 5);
    EXPECT_EQ(frm->windowTitle(), "tomeria v1.0 preRelease");
}

// Find stays enabled while the contents tree, the browser or the debug memo is the current control
// and is disabled on the debug tab bar; the menu bar never becomes the current control, so after
// it the control focused before still decides.
TEST_F(ViewTest, FocusTrackingSwitchesTheFindAction) {
    Show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // The tab bar of the debug pane takes focus but cannot be searched, so it is the step that
    // turns Find off.
    QWidget* tabBar = frm->pc_Debug->tabBar();
    struct Step {
        QWidget* Target;
        bool FindEnabled;
    };
    QWidget* menuBar = frm->menuBar();
    // Steps run in order and the menu-bar steps depend on the step before: true after tv_TOC,
    // false after the tab bar.
    const Step steps[] = {
        {frm->tv_TOC, true}, {frm->wb_Browser, true},  // between two searchable controls: stays enabled
        {tabBar, false},     {frm->me_DebugWindow, true},
        {frm->tv_TOC, true}, {menuBar, true},  // the menu bar leaves the contents the current control
        {frm->tv_TOC, true}, {menuBar, true},
        {tabBar, false},     {menuBar, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Target->metaObject()->className());
        step.Target->setFocus();
        // The state is polled for up to 5000 ms rather than read right after setFocus, since focus
        // changes arrive through the event loop.
        EXPECT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled() == step.FindEnabled; }, 5000));
    }
    // A menu opened over the contents leaves it the current control as well.
    frm->tv_TOC->setFocus();
    ASSERT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled(); }, 5000));
    QMenu* edit = frm->menuBar()->actions().at(1)->menu();
    ASSERT_NE(edit, nullptr);
    // Opening the popup moves keyboard focus off the tree; Find must still stay enabled while the
    // popup is the active popup widget.
    edit->popup(frm->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == edit; }, 5000));
    // StaysFalse watches for Find being disabled for a while, so a late switch while the menu is
    // open is also caught.
    EXPECT_TRUE(StaysFalse([&] { return !frm->act_SearchFind->isEnabled(); }));
    edit->close();
    // A "Focused: " line with nothing after it would name a control without an object name;
    // MultilineOption lets $ match at each line's end in the whole log.
    EXPECT_FALSE(Log().contains(QRegularExpression("Focused: $", QRegularExpression::MultilineOption)))
        << "the menu bar became the focused control";
    // The log names controls by object name on both gaining and losing focus, which is what these
    // three lines look for.
    EXPECT_TRUE(Log().contains("Focused: wb_Browser"));
    EXPECT_TRUE(Log().contains("UnFocused: tv_TOC"));
    EXPECT_TRUE(Log().contains("Focused: pc_Debug"));

    // Closing a book disables it wherever the focus is.
    TFixtureBook book;
    EXPECT_TRUE(Open(book.Descriptor()));
    frm->tv_TOC->setFocus();
    ASSERT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled(); }, 5000));
    // CloseBook is called directly with the tree still focused; Find must be off at once, with no
    // wait.
    frm->CloseBook();
    EXPECT_FALSE(frm->act_SearchFind->isEnabled());
}

// The chosen size is stored as its place among the five sizes, VeryBig being 4, and the browser's
// zoom must carry over when another page loads.
TEST_F(ViewTest, TextSizeIsStoredAndSurvivesTheNextPage) {
    TFixtureBook book;
    ShowAndOpen(book.Descriptor());
    ASSERT_TRUE(PageShows("PART[a]"));
    frm->act_ViewFontSizeVeryBig->trigger();
    EXPECT_EQ(Settings.BrowserFontSize, 4);
    EXPECT_TRUE(frm->act_ViewFontSizeVeryBig->isChecked());
    const double veryBig = frm->wb_Browser->View()->zoomFactor();
    EXPECT_GT(veryBig, 1.0);

    // Choosing the second top-level entry and calling the double-click handler loads part b;
    // PageShows waits until its text is on the page.
    frm->tv_TOC->setCurrentItem(Item(1));
    frm->tv_TOCDblClick();
    ASSERT_TRUE(PageShows("PART[b]"));
    EXPECT_DOUBLE_EQ(frm->wb_Browser->View()->zoomFactor(), veryBig);

    // The exclusive group unchecks VeryBig, and Small gives a zoom below 1.0.
    frm->act_ViewFontSizeSmall->trigger();
    EXPECT_LT(frm->wb_Browser->View()->zoomFactor(), 1.0);
    EXPECT_FALSE(frm->act_ViewFontSizeVeryBig->isChecked());
}

// A window made with records of its own opens its book into them and stores its choices there;
// the program's records stay as they were.
TEST_F(ViewTest, WorksOnTheRecordsItWasMadeWith) {
    // The window gets its own copies of the settings and book records; the test's shared Settings
    // and BookInfo serve only to check that nothing reached them.
    TSettings settings = Settings;
    TBookInfo book;
    Tfrm_Main own(settings, DefaultSettings, book);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    TFixtureBook fixture;
    ASSERT_TRUE(OpenAndWait(own, fixture.Descriptor()));
    own.act_ViewFontSizeVeryBig->trigger();
    own.act_ServiceDebugLevelErrors->trigger();

    EXPECT_TRUE(book.Opened);
    EXPECT_EQ(settings.BrowserFontSize, 4);
    // The Errors debug level is stored as 1.
    EXPECT_EQ(settings.DebugLevel, 1);
    EXPECT_FALSE(BookInfo.Opened);
    EXPECT_EQ(Settings.BrowserFontSize, DefaultSettings.BrowserFontSize);
    EXPECT_EQ(Settings.DebugLevel, DefaultSettings.DebugLevel);
}

// ApplyBrowserFontSize reads the record passed in but writes the chosen place into the shared
// Settings; 5 and 200 lie past the five places 0 to 4 and fall back to 0, and 0 picks the same
// entry, so all three end on VerySmall; no page is open, and no error may be raised.
TEST_F(ViewTest, StoredSizesOutsideTheRangeSelectTheSmallestEvenWithoutAPage) {
    // SCOPED_TRACE gets int(stored) so a uint8_t prints as a number, not as a character.
    for (uint8_t stored : {0, 5, 200}) {
        SCOPED_TRACE(int(stored));
        // Settings is set to 3 first, so reading 0 afterwards shows this call wrote it rather than
        // a value left from the round before.
        Settings.BrowserFontSize = 3;
        TSettings record = Settings;
        record.BrowserFontSize = stored;
        frm->ApplyBrowserFontSize(record);
        EXPECT_TRUE(frm->act_ViewFontSizeVerySmall->isChecked());
        EXPECT_EQ(Settings.BrowserFontSize, 0);
    }
    EXPECT_TRUE(Errors.isEmpty());
}

// SaveFileName replaces the save dialog with a path inside a folder that does not exist, so the
// write fails; the failure must reach the log at error level with its path while Errors stays
// empty.
TEST_F(ViewTest, ExportThatCannotBeWrittenIsLoggedWithItsCauseAndShowsNoBox) {
    TFixtureBook book;
    ShowAndOpen(book.Descriptor());
    ASSERT_TRUE(PageShows("PART[a]"));
    frm->wb_Browser->SaveFileName = [this] { return Temp.filePath("missing/page.html"); };
    frm->act_FileExport->trigger();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Log().contains(QRegularExpression("ERRR.*TWebBrowser.SaveAs: cannot write .*missing/page.html")))
        << Log().toStdString();
}

// Full screen adds the frameless and stay-on-top flags and fills the screen; switching back must
// clear both flags and give back the exact geometry read before.
TEST_F(ViewTest, FullScreenReturnsToTheExactBounds) {
    Show();
    const QRect bounds(100, 120, 640, 360);
    frm->setGeometry(bounds);
    // The wait lets the window system apply setGeometry; before is read back after it, so the
    // check compares with what the system gave rather than with bounds.
    QTest::qWait(50);
    const QRect before = frm->geometry();
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

    frm->act_ViewShowFullScreen->trigger();
    EXPECT_TRUE(frm->act_ViewShowFullScreen->isChecked());
    EXPECT_EQ(frm->windowFlags() & flags, flags);
    EXPECT_EQ(frm->geometry(), frm->screen()->geometry());
    EXPECT_TRUE(frm->isVisible());

    frm->act_ViewShowFullScreen->trigger();
    EXPECT_FALSE(frm->act_ViewShowFullScreen->isChecked());
    EXPECT_EQ(frm->windowFlags() & flags, Qt::WindowFlags());
    EXPECT_EQ(frm->geometry(), before);
    EXPECT_EQ(frm->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(frm->isVisible());
    // Changing window flags hides a widget in Qt, so the window is shown again; a single "*** show
    // mainform" line shows that showing it again does not pass through the form's own show
    // handling.
    EXPECT_EQ(Log().count("*** show mainform"), 1);  // switching is no show of the window
}

// Hiding and showing the debug pane must put it back in its place: below the splitter and ending
// no lower than the top of the status bar.
TEST_F(ViewTest, DebugPaneHidesAndComesBackAboveTheStatusBar) {
    Show();
    ASSERT_TRUE(frm->act_ViewShowDebugWin->isChecked());
    frm->act_ViewShowDebugWin->trigger();
    EXPECT_FALSE(frm->pnl_Debug->isVisible());
    frm->act_ViewShowDebugWin->trigger();
    EXPECT_TRUE(frm->pnl_Debug->isVisible());
    EXPECT_TRUE(frm->act_ViewShowDebugWin->isChecked());
    // pnl_Debug->y() is relative to its parent, so the pane's bottom edge is mapped into window
    // coordinates before comparing.
    const int paneBottom = frm->pnl_Debug->mapTo(frm.get(), QPoint(0, frm->pnl_Debug->height())).y();
    EXPECT_LE(paneBottom, frm->sb_Status->y());
    EXPECT_GT(frm->pnl_Debug->y(), frm->splt_Vertical_01->y());
}

// Handle 1 lies between the contents pane and the page (QSplitter never shows handle 0); the first
// click narrows the contents to 50 px and the second gives back the width it had.
TEST_F(ViewTest, ClickOnTheVerticalSplitterCollapsesAndRestoresTheContentsPane) {
    Show();
    QSplitter* splitter = frm->splt_Vertical_01;
    QWidget* handle = splitter->handle(1);
    const int width = splitter->sizes().at(0);
    ASSERT_GT(width, 50);
    QTest::mouseClick(handle, Qt::LeftButton);
    EXPECT_EQ(splitter->sizes().at(0), 50);
    QTest::mouseClick(handle, Qt::LeftButton);
    EXPECT_EQ(splitter->sizes().at(0), width);

    // Already at the minimum before any collapse: it stays there.
    Tfrm_Main fresh(Settings, DefaultSettings, BookInfo);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    fresh.splt_Vertical_01->setSizes({50, 500});
    QTest::mouseClick(fresh.splt_Vertical_01->handle(1), Qt::LeftButton);
    EXPECT_EQ(fresh.splt_Vertical_01->sizes().at(0), 50);
}

// Each debug-level entry writes its level into Settings (Errors 1, Info 3), checks itself in the
// group and reports the level once through OnDebugLevelChanged.
TEST_F(ViewTest, DebugLevelEntriesSetTheLevelAndTellTheSelector) {
    std::vector<int> told;
    frm->OnDebugLevelChanged = [&](int level) { told.push_back(level); };
    frm->act_ServiceDebugLevelErrors->trigger();
    EXPECT_EQ(Settings.DebugLevel, 1);
    EXPECT_TRUE(frm->act_ServiceDebugLevelErrors->isChecked());
    EXPECT_EQ(told, std::vector<int>{1});
    // At level 1 the info line is dropped from the log while the line written at Error level still
    // appears.
    WriteLog("hidden info line");
    WriteLog("shown error line", TLogLevel::Error);
    EXPECT_FALSE(Log().contains("hidden info line"));
    EXPECT_TRUE(Log().contains("shown error line"));
    frm->act_ServiceDebugLevelInfo->trigger();
    EXPECT_FALSE(frm->act_ServiceDebugLevelErrors->isChecked());
    EXPECT_EQ(Settings.DebugLevel, 3);
}

// With no page, export, print, copy and select-all are forced enabled and triggered; none may
// reach the save or printer hooks, which count calls in dialogs; once a book is open, export asks
// once and writes the shown page's HTML.
TEST_F(ViewTest, ExportSavesTheShownPageAndPrintOrExportWithoutAPageDoNothing) {
    int dialogs = 0;
    frm->wb_Browser->SaveFileName = [&] {
        ++dialogs;
        return Temp.path() + "/page.html";
    };
    frm->wb_Browser->PrinterSetup = [&](QPrinter&) {
        ++dialogs;
        return false;
    };
    frm->act_FileExport->setEnabled(true);
    frm->act_FilePrint->setEnabled(true);
    frm->act_FileExport->trigger();
    frm->act_FilePrint->trigger();
    frm->act_EditCopy->setEnabled(true);
    frm->act_EditCopy->trigger();
    frm->act_EditSelectAll->trigger();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Errors.isEmpty());

    TFixtureBook book;
    ShowAndOpen(book.Descriptor());
    ASSERT_TRUE(PageShows("PART[a]"));
    frm->act_FileExport->trigger();
    EXPECT_EQ(dialogs, 1);
    QFile saved(Temp.path() + "/page.html");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("PART[a]"));
}

}  // namespace

namespace {

// Find in the tree matches captions by substring in tree order, closed branches included, and
// wraps at the end; FindNext reuses the text, so the dialog is asked once; in the debug memo the
// match is selected.
TEST_F(ViewTest, FindSearchesTheFocusedContentsOrDebugPane) {
    Show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    ASSERT_TRUE(
        FillTree(*frm, "<menu><listitem id='a'>Alpha</listitem><listitem id='b'>Beta"
                            "<listitem id='b1'>Alphabet</listitem></listitem></menu>"));
    int asked = 0;
    frm->FindTextDialog = [&](const QString&) {
        ++asked;
        return QStringLiteral("Alpha");
    };
    frm->tv_TOC->setFocus();
    ASSERT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled(); }, 5000));
    frm->act_SearchFind->trigger();
    EXPECT_EQ(frm->tv_TOC->currentItem()->text(0), "Alpha");
    frm->act_SearchFindNext->trigger();  // the next match, inside a closed branch too
    EXPECT_EQ(frm->tv_TOC->currentItem()->text(0), "Alphabet");
    frm->act_SearchFindNext->trigger();  // and round again
    EXPECT_EQ(frm->tv_TOC->currentItem()->text(0), "Alpha");
    EXPECT_EQ(asked, 1);

    WriteLog("a line with a MARK-7 in it");
    frm->me_DebugWindow->setFocus();
    ASSERT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled(); }, 5000));
    // The dialog is handed the previous search text as its default, here "Alpha" from the tree
    // search.
    frm->FindTextDialog = [](const QString& last) {
        EXPECT_EQ(last, "Alpha");
        return QStringLiteral("MARK-7");
    };
    frm->act_SearchFind->trigger();
    EXPECT_EQ(frm->me_DebugWindow->textCursor().selectedText(), "MARK-7");
    EXPECT_TRUE(Errors.isEmpty());
}

// Find on the page: the status bar counts the match found among the page's matches, F3 moves
// on and wraps; a text the page lacks says so; the next page drops the count.
TEST_F(ViewTest, FindOnThePageCountsTheMatches) {
    // The page holds "полка" three times in differing case ("Полка" twice, "ПОЛКА" once), so the
    // count of 3 shows the page search ignores case; <%DivID%> becomes the part id shown.
    const QByteArray pageTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/"><html><body><p id="part">PART[<%DivID%>]</p>
<p>Полка у окна, полка у двери.</p><p>И ещё одна ПОЛКА.</p></body></html></xsl:template>
</xsl:stylesheet>
)";
    TFixtureBook book(FixtureMenu, pageTemplate);
    ShowAndOpen(book.Descriptor());
    ASSERT_TRUE(PageShows("PART[a]"));
    QString asked = QString::fromUtf8("полка");
    frm->FindTextDialog = [&](const QString&) { return asked; };
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    frm->wb_Browser->setFocus();
    ASSERT_TRUE(WaitFor([&] { return frm->act_SearchFind->isEnabled(); }, 5000));
    auto status = [&] { return frm->sb_Status->currentMessage(); };
    frm->act_SearchFind->trigger();
    // The count "N из M" is polled, since the page reports its search result only later.
    EXPECT_TRUE(WaitFor([&] { return status() == QString::fromUtf8("1 из 3"); })) << status().toStdString();
    // F3 moves to 2 and 3, then wraps back to 1.
    for (const char* next : {"2 из 3", "3 из 3", "1 из 3"}) {
        frm->act_SearchFindNext->trigger();
        EXPECT_TRUE(WaitFor([&] { return status() == QString::fromUtf8(next); })) << status().toStdString();
    }
    // A word the page lacks replaces the count with "Не найдено.".
    asked = QString::fromUtf8("шкаф");
    frm->act_SearchFind->trigger();
    EXPECT_TRUE(WaitFor([&] { return status() == QString::fromUtf8("Не найдено."); })) << status().toStdString();
    asked = QString::fromUtf8("полка");
    frm->act_SearchFind->trigger();
    ASSERT_TRUE(WaitFor([&] { return status() == QString::fromUtf8("1 из 3"); }));
    // Showing another part must clear the count left by the last search.
    ASSERT_TRUE(ShowPart("b"));
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
}

}  // namespace
