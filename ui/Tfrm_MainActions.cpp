// The action list al_SystemActions, the five menus, the dock bar's menu and the commands that
// belong to no other group.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "ErrorGuard.h"
#include "GlobalVars.h"
#include "Log.h"
#include "MainIcons.h"
#include "TWebBrowser.h"
#include "Tfrm_About.h"
#include "Tfrm_ExternalViewer.h"
#include "Tfrm_Main.h"

namespace {

// One row of the action list. The hint holds the tooltip and the long hint, separated by "|".
struct TActionSpec {
    // CreateActions writes each new action through this pointer to member (this->*spec.Member =
    // action), so every row fills exactly one action field of Tfrm_Main.
    QAction* Tfrm_Main::*Member;
    // Becomes the action's objectName, so the action can be found by this name later.
    const char* Name;
    // Kept only as the "category" property. Nothing in this file reads it back.
    const char* Category;
    const char* Caption;
    // An empty string means no shortcut. Any other text is parsed by QKeySequence in its portable
    // form, such as "Ctrl+PgUp".
    const char* Shortcut;
    // The tooltip is the text before the first "|" and the status tip is the text after it. A hint
    // with no "|", such as "Поиск темы", gives that text as the tooltip and an empty status tip.
    const char* Hint;
    // Any index of 0 or above is passed to MainIcon. The value, including -1, is also kept as the
    // "iconIndex" property.
    int Icon;  // -1: none
    // This is only the starting state. The book handlers and the bookmark handlers switch their
    // actions on and off later.
    bool Enabled;
    // Checkable rows hold a state rather than run a command. The font-size rows and debug-level
    // rows are also put into exclusive groups below.
    bool Checkable;
};

// Entries without behaviour ("[x] ..." and act_ViewShow_Form2) are shown greyed.
const TActionSpec ActionSpecs[] = {
    {&Tfrm_Main::act_FileOpen, "act_FileOpen", "File", "Открыть...", "Ctrl+O", "Открыть|Открыть существующую книгу", 0,
     true, false},
    {&Tfrm_Main::act_FileCloseBook, "act_FileCloseBook", "File", "Закрыть", "Ctrl+W", "Закрыть|Закрыть открытую книгу",
     1, false, false},
    {&Tfrm_Main::act_FileReopenBook, "act_FileReopenBook", "File", "Перечитать книгу", "Ctrl+Alt+R", "", -1, false,
     false},
    {&Tfrm_Main::act_FileShowList, "act_FileShowList", "File", "Список...", "Ctrl+L",
     "Список книг|Показать список книг", 2, true, false},
    {&Tfrm_Main::act_FileExport, "act_FileExport", "File", "Экспорт в HTML", "Ctrl+E",
     "Экспорт|Экспортировать открытую страницу", -1, false, false},
    {&Tfrm_Main::act_FilePrint, "act_FilePrint", "File", "Печать...", "Ctrl+P", "Печать|Печатать книгу", 3, false,
     false},
    {&Tfrm_Main::act_FileOpenLastDoc_01, "act_FileOpenLastDoc_01", "File", "1. ...", "", "", -1, true, false},
    {&Tfrm_Main::act_FileExit, "act_FileExit", "File", "Выход", "", "Выход|Выход из приложения", -1, true, false},
    {&Tfrm_Main::act_EditCopy, "act_EditCopy", "Edit", "Копировать", "Ctrl+C", "Копировать|Копировать выделенный текст",
     4, false, false},
    {&Tfrm_Main::act_EditSelectAll, "act_EditSelectAll", "Edit", "Выделить всё", "Ctrl+A",
     "Выделить всё|Выделить весь текст в активном окне", 5, true, false},
    {&Tfrm_Main::act_SearchFind, "act_SearchFind", "Search", "Найти...", "Ctrl+F", "Искать|Искать по тексту", 6, true,
     false},
    {&Tfrm_Main::act_SearchFindNext, "act_SearchFindNext", "Search", "Найти далее", "F3",
     "Искать далее|Повторить последний поиск", 7, true, false},
    {&Tfrm_Main::act_SearchGo, "act_SearchGo", "Search", "[x] Перейти...", "Ctrl+G",
     "Перейти|Перейти к заданному фрагменту", 8, true, false},
    {&Tfrm_Main::act_ViewShowStdToolbar, "act_ViewShowStdToolbar", "View", "Стандартная", "",
     "Стандартная|Панель инструментов 'Стандартная'", -1, true, true},
    {&Tfrm_Main::act_ViewShowSearchToolbar, "act_ViewShowSearchToolbar", "View", "Поиск", "",
     "Поиск|Панель инструментов 'Поиск'", -1, true, true},
    {&Tfrm_Main::act_ViewShowDebugToolbar, "act_ViewShowDebugToolbar", "View", "Отладка", "",
     "Отладка|Панель инструментов 'Отладка'", -1, true, true},
    {&Tfrm_Main::act_ViewShowDebugWin, "act_ViewShowDebugWin", "View", "Отладка", "",
     "Показать/скрыть окно отладки|Показать/скрыть окно отладки", 10, true, true},
    {&Tfrm_Main::act_ViewShowFullScreen, "act_ViewShowFullScreen", "View", "Показать во весь экран", "",
     "На весь экран|Показать на весь экран", 9, true, true},
    {&Tfrm_Main::act_ViewFontSizeVeryBig, "act_ViewFontSizeVeryBig", "View", "Самый крупный", "", "Самый крупный шрифт",
     -1, true, true},
    {&Tfrm_Main::act_ViewFontSizeBig, "act_ViewFontSizeBig", "View", "Крупный", "", "Крупный шрифт", -1, true, true},
    {&Tfrm_Main::act_ViewFontSizeMedium, "act_ViewFontSizeMedium", "View", "Средний", "", "Средний шрифт", -1, true,
     true},
    {&Tfrm_Main::act_ViewFontSizeSmall, "act_ViewFontSizeSmall", "View", "Мелкий", "", "Мелкий шрифт", -1, true, true},
    {&Tfrm_Main::act_ViewFontSizeVerySmall, "act_ViewFontSizeVerySmall", "View", "Самый мелкий", "",
     "Самый мелкий шрифт", -1, true, true},
    {&Tfrm_Main::act_ViewShow_Form2, "act_ViewShow_Form2", "View", "act_ViewShow_Form2", "", "", -1, false, false},
    {&Tfrm_Main::act_ServiceDebugLevelNone, "act_ServiceDebugLevelNone", "Service", "Не вести", "",
     "Не вести|Уровень отладки 'Не вести'", -1, true, true},
    {&Tfrm_Main::act_ServiceDebugLevelErrors, "act_ServiceDebugLevelErrors", "Service", "Ошибки", "",
     "Ошибки|Уровень отладки 'Ошибки'", -1, true, true},
    {&Tfrm_Main::act_ServiceDebugLevelWarning, "act_ServiceDebugLevelWarning", "Service", "... + предупреждения", "",
     "Предупреждения|Уровень отладки 'Предупреждения'", -1, true, true},
    {&Tfrm_Main::act_ServiceDebugLevelInfo, "act_ServiceDebugLevelInfo", "Service", "... + ... + сообщения", "",
     "Информация|Уровень отладки 'Информация'", -1, true, true},
    {&Tfrm_Main::act_ServiceSettings, "act_ServiceSettings", "Service", "Настройки...", "",
     "Установки|Задать установки программы", 11, true, false},
    {&Tfrm_Main::act_ReloadTOC, "act_ReloadTOC", "Internal", "Оглавление", "",
     "Перечитать оглавление|Перечитать оглавление", 14, false, false},
    {&Tfrm_Main::act_ReloadBookXSLTFile, "act_ReloadBookXSLTFile", "Internal", "Book XSLT", "",
     "Перечитать Book XSLT|Перечитать Book XSLT", 14, false, false},
    {&Tfrm_Main::act_ReloadServiceXSLTFile, "act_ReloadServiceXSLTFile", "Internal", "Service XSLT", "",
     "Перечитать Service XSLT|Перечитать Service XSLT", 14, false, false},
    {&Tfrm_Main::act_HelpContents, "act_HelpContents", "Help", "Содержание", "", "Содержание|Содержание помощи", 12,
     true, false},
    {&Tfrm_Main::act_HelpTopicSearch, "act_HelpTopicSearch", "Help", "Поиск...", "Ctrl+F1", "Поиск темы", 19, true,
     false},
    {&Tfrm_Main::act_HelpAbout, "act_HelpAbout", "Help", "О программе", "", "О программе|Информация о программе", 13,
     true, false},
    {&Tfrm_Main::act_ServiceBookmarkAdd, "act_ServiceBookmarkAdd", "Service", "Добавить закладку", "Ctrl+D",
     "Добавить закладку|Добавить закладку на открытый раздел книги", -1, false, false},
    {&Tfrm_Main::act_ServiceBookmarksList, "act_ServiceBookmarksList", "Service", "Список", "",
     "Список закладок|Закладки открытой книги", -1, false, false},
    {&Tfrm_Main::act_ServiceBookmarksImport, "act_ServiceBookmarksImport", "Service", "Импорт", "",
     "Импорт закладок|Добавить закладки из файла XBEL", -1, true, false},
    {&Tfrm_Main::act_ServiceBookmarksExport, "act_ServiceBookmarksExport", "Service", "Экспорт", "",
     "Экспорт закладок|Записать все закладки в файл XBEL", -1, true, false},
    {&Tfrm_Main::act_GoBack, "act_GoBack", "Go", "Назад", "Alt+Left", "Назад|Вернуться к разделу, показанному прежде",
     -1, false, false},
    {&Tfrm_Main::act_GoForward, "act_GoForward", "Go", "Вперёд", "Alt+Right",
     "Вперёд|Снова показать раздел, от которого вернулись", -1, false, false},
    {&Tfrm_Main::act_GoPreviousPart, "act_GoPreviousPart", "Go", "Предыдущий раздел", "Ctrl+PgUp",
     "Предыдущий раздел|Показать раздел перед этим в порядке оглавления", -1, false, false},
    {&Tfrm_Main::act_GoNextPart, "act_GoNextPart", "Go", "Следующий раздел", "Ctrl+PgDown",
     "Следующий раздел|Показать раздел после этого в порядке оглавления", -1, false, false},
    {&Tfrm_Main::act_ViewRestorePlace, "act_ViewRestorePlace", "View", "Открывать книгу там, где закончили чтение", "",
     "Место чтения|Открывать книгу на разделе и месте, где её закрыли", -1, true, true},
    {&Tfrm_Main::act_ServiceCheckBook, "act_ServiceCheckBook", "Service", "Проверить книгу", "",
     "Проверить книгу|Найти ошибки во всех файлах и разделах открытой книги", -1, false, false},
    {&Tfrm_Main::act_ServiceWatchFiles, "act_ServiceWatchFiles", "Service", "Следить за файлами книги", "",
     "Следить за файлами книги|Показывать страницу заново, когда файлы книги сохранены", -1, true, true},
};

// Icons of the system theme for the reading commands, the style's arrows where it has none.
struct TThemeIcon {
    // Must name an action field already filled by the ActionSpecs loop, because the icon is set
    // through it.
    QAction* Tfrm_Main::*Member;
    // A freedesktop icon-theme name, looked up with QIcon::fromTheme.
    const char* Name;
    // The style's own icon, used when the theme has no icon of that name.
    QStyle::StandardPixmap Fallback;
};
// The four rows name reading commands that have Icon -1 in ActionSpecs. For these, the theme icon
// (or the style fallback) is the only icon they get.
const TThemeIcon ThemeIcons[] = {{&Tfrm_Main::act_GoBack, "go-previous", QStyle::SP_ArrowBack},
                                 {&Tfrm_Main::act_GoForward, "go-next", QStyle::SP_ArrowForward},
                                 {&Tfrm_Main::act_GoPreviousPart, "go-up", QStyle::SP_ArrowUp},
                                 {&Tfrm_Main::act_GoNextPart, "go-down", QStyle::SP_ArrowDown}};

// The source literals are Cyrillic UTF-8. Decoding them explicitly with fromUtf8 keeps the
// captions intact whatever the default conversion is.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Must run before CreateMenus and ConnectHandlers. Both dereference the act_ fields and the two
// action groups created here.
void Tfrm_Main::CreateActions() {
    // A plain QObject child of the window serves as the parent of every action. The actions are
    // therefore destroyed with the window.
    al_SystemActions = new QObject(this);
    al_SystemActions->setObjectName(QStringLiteral("al_SystemActions"));
    for (const TActionSpec& spec : ActionSpecs) {
        auto* action = new QAction(U(spec.Caption), al_SystemActions);
        action->setObjectName(U(spec.Name));
        action->setProperty("category", U(spec.Category));
        // The full hint is stored unsplit as the "hint" property. The tooltip and status tip below
        // are taken from it.
        const QString hint = U(spec.Hint);
        action->setProperty("hint", hint);
        if (!hint.isEmpty()) {
            // "Открыть|Открыть существующую книгу" gives the tooltip "Открыть", and section 1
            // gives the status tip "Открыть существующую книгу".
            action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            action->setStatusTip(hint.section(QLatin1Char('|'), 1, 1));  // kept, never shown
        }
        // Tests the first character of the C string, so an empty literal is skipped without
        // building a QString.
        if (*spec.Shortcut) action->setShortcut(QKeySequence(U(spec.Shortcut)));
        if (spec.Icon >= 0) action->setIcon(MainIcon(spec.Icon));
        action->setProperty("iconIndex", spec.Icon);
        action->setEnabled(spec.Enabled);
        action->setCheckable(spec.Checkable);
        this->*spec.Member = action;
        addAction(action);  // shortcuts work wherever the focus is in the window
    }
    // Runs after the spec loop because the member pointers are only non-null once every action
    // exists.
    for (const TThemeIcon& icon : ThemeIcons)
        (this->*icon.Member)->setIcon(QIcon::fromTheme(U(icon.Name), style()->standardIcon(icon.Fallback)));
    act_ViewShowDebugWin->setChecked(true);  // the debug pane starts shown

    // A QActionGroup is exclusive by default, so checking one font size unchecks the other four.
    // None of the five is checked here.
    FontSizeGroup = new QActionGroup(this);
    FontSizeGroup->setObjectName(QStringLiteral("FontSizeGroup"));
    // Added largest to smallest. CreateMenus lists FontSizeGroup->actions() in this same order.
    for (QAction* a : {act_ViewFontSizeVeryBig, act_ViewFontSizeBig, act_ViewFontSizeMedium, act_ViewFontSizeSmall,
                       act_ViewFontSizeVerySmall})
        FontSizeGroup->addAction(a);
    // Exclusive in the same way. DebugLevelExecute picks the member to check through
    // DebugLevelAction, from level 0 (None) to level 3 (Info).
    DebugLevelGroup = new QActionGroup(this);
    DebugLevelGroup->setObjectName(QStringLiteral("DebugLevelGroup"));
    for (QAction* a : {act_ServiceDebugLevelNone, act_ServiceDebugLevelErrors, act_ServiceDebugLevelWarning,
                       act_ServiceDebugLevelInfo})
        DebugLevelGroup->addAction(a);
}

// Needs CreateActions first. It also creates mnu_FileOpenLastDoc_02 to _04, which ConnectHandlers
// then connects.
void Tfrm_Main::CreateMenus() {
    QMenuBar* bar = menuBar();
    mnu_File = bar->addMenu(U("Файл"));
    QMenu* file = mnu_File;
    file->setObjectName(QStringLiteral("mnu_File"));
    file->addActions({act_FileOpen, act_FileCloseBook, act_FileReopenBook});
    file->addSeparator();
    file->addAction(act_FileShowList);
    file->addSeparator();
    file->addAction(act_FileExport);
    file->addSeparator();
    file->addAction(act_FilePrint);
    file->addSeparator();
    // The recent-documents entries stay hidden while the list is empty (UpdateRecentDocsMenu).
    mnu_FileOpenLastDoc_01 = act_FileOpenLastDoc_01;
    file->addAction(mnu_FileOpenLastDoc_01);
    // Addresses of the three member fields, so the loop can assign each new action to its field.
    QAction** others[] = {&mnu_FileOpenLastDoc_02, &mnu_FileOpenLastDoc_03, &mnu_FileOpenLastDoc_04};
    // For i = 0, 1 and 2 the loop makes the entries "2.", "3." and "4.". Their object names are
    // mnu_FileOpenLastDoc_02 to _04, and their docIndex values are 1, 2 and 3. Being created by
    // the menu, they are parented to it and not to al_SystemActions.
    for (int i = 0; i < 3; ++i) {
        *others[i] = file->addAction(QStringLiteral("%1.").arg(i + 2));
        (*others[i])->setObjectName(QStringLiteral("mnu_FileOpenLastDoc_0%1").arg(i + 2));
        (*others[i])->setProperty("docIndex", i + 1);
        (*others[i])->setVisible(false);
    }
    // The docIndex values 0 to 3 are the zero-based positions in the recent list. ConnectHandlers
    // reads this property at click time and passes it to mnu_FileOpenLastDoc_01Click.
    act_FileOpenLastDoc_01->setProperty("docIndex", 0);
    act_FileOpenLastDoc_01->setVisible(false);
    file->addSeparator();
    file->addAction(act_FileExit);

    QMenu* edit = bar->addMenu(U("Правка"));
    edit->setObjectName(QStringLiteral("mnu_Edit"));
    edit->addAction(act_EditCopy);
    edit->addSeparator();
    edit->addAction(act_EditSelectAll);
    edit->addSeparator();
    edit->addActions({act_SearchFind, act_SearchFindNext});
    edit->addSeparator();
    edit->addAction(act_SearchGo);

    QMenu* view = bar->addMenu(U("Вид"));
    view->setObjectName(QStringLiteral("mnu_View"));
    // Kept as a member. It shares its three toolbar toggles with the dock popup, so a check made
    // in either menu shows in both.
    pm_Toolbars = view->addMenu(U("Панели инструментов"));
    pm_Toolbars->addActions({act_ViewShowStdToolbar, act_ViewShowSearchToolbar, act_ViewShowDebugToolbar});
    view->addMenu(U("Окна"))->addAction(act_ViewShowDebugWin);
    view->addSeparator();
    // The submenu is filled from the group, so it gets exactly the five exclusive font-size
    // actions in group order.
    view->addMenu(U("Размер шрифта"))->addActions(FontSizeGroup->actions());
    view->addSeparator();
    view->addAction(act_ViewShowFullScreen);
    view->addSeparator();
    view->addActions({act_GoBack, act_GoForward, act_GoPreviousPart, act_GoNextPart});
    view->addSeparator();
    view->addAction(act_ViewRestorePlace);

    QMenu* service = bar->addMenu(U("Сервис"));
    service->setObjectName(QStringLiteral("mnu_Service"));
    QMenu* debug = service->addMenu(U("Отладка"));
    debug->addMenu(U("Уровень"))->addActions(DebugLevelGroup->actions());
    // The menu order is TOC, Service XSLT, Book XSLT, which differs from the table order.
    debug->addMenu(U("Перечитать"))->addActions({act_ReloadTOC, act_ReloadServiceXSLTFile, act_ReloadBookXSLTFile});
    service->addSeparator();
    QMenu* bookmarks = service->addMenu(U("Закладки"));
    bookmarks->setObjectName(QStringLiteral("mnu_ServiceBookmarks"));
    bookmarks->addAction(act_ServiceBookmarkAdd);
    bookmarks->addSeparator();
    bookmarks->addActions({act_ServiceBookmarksList, act_ServiceBookmarksImport, act_ServiceBookmarksExport});
    service->addSeparator();
    service->addAction(act_ServiceWatchFiles);
    service->addAction(act_ServiceCheckBook);
    service->addSeparator();
    service->addAction(act_ServiceSettings);

    QMenu* help = bar->addMenu(U("Справка"));
    help->setObjectName(QStringLiteral("mnu_Help"));
    // Topic search is listed above Contents, the reverse of their table order.
    help->addActions({act_HelpTopicSearch, act_HelpContents});
    help->addSeparator();
    help->addAction(act_HelpAbout);
}

// Overrides QMainWindow's toolbar/dock context menu. A new menu is built on each call and its
// ownership passes to the caller. Its toggles are the same action objects as in pm_Toolbars, so
// their checked states match. act_ViewShow_Form2 is disabled in the table, so it shows greyed.
QMenu* Tfrm_Main::createPopupMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pm_TopDock"));
    menu->addActions({act_ViewShowStdToolbar, act_ViewShowSearchToolbar, act_ViewShowDebugToolbar});
    menu->addSeparator();
    menu->addAction(act_ViewShow_Form2);
    return menu;
}

// Needs CreateMenus first, because mnu_FileOpenLastDoc_02 to _04 are only set there. Each slot is
// wrapped in Guarded.
void Tfrm_Main::ConnectHandlers() {
    connect(act_FileOpen, &QAction::triggered, this, Guarded([this] { act_FileOpenExecute(); }));
    connect(act_FileExit, &QAction::triggered, this, Guarded([this] { act_FileExitExecute(); }));
    // All four entries share one handler. Each lambda captures its own entry and reads docIndex
    // when triggered, so the handler knows which recent document was chosen.
    for (QAction* entry :
         {mnu_FileOpenLastDoc_01, mnu_FileOpenLastDoc_02, mnu_FileOpenLastDoc_03, mnu_FileOpenLastDoc_04})
        connect(entry, &QAction::triggered, this,
                Guarded([this, entry] { mnu_FileOpenLastDoc_01Click(entry->property("docIndex").toInt()); }));
    // The toolbar toggles flip their own checked flag; the toolbars come with their windows.
    connect(act_SearchGo, &QAction::triggered, this, Guarded([this] { act_SearchGoExecute(); }));
    connect(act_HelpAbout, &QAction::triggered, this, Guarded([this] { act_HelpAboutExecute(); }));
    // The numbers 0 to 3 match the cases of DebugLevelAction, which maps any other value to None.
    const std::pair<QAction*, uint8_t> levels[] = {{act_ServiceDebugLevelNone, 0},
                                                   {act_ServiceDebugLevelErrors, 1},
                                                   {act_ServiceDebugLevelWarning, 2},
                                                   {act_ServiceDebugLevelInfo, 3}};
    // The level is captured by value, so each lambda keeps its own level after the loop ends.
    for (auto [action, level] : levels)
        connect(action, &QAction::triggered, this, Guarded([this, level] { DebugLevelExecute(level); }));
}

// Checks the matching action first, so a call that does not come from a click still leaves the
// menu right. OnDebugLevelChanged runs before Settings.DebugLevel is stored, so it still sees the
// old value there. ConfigureLog then applies the new settings.
void Tfrm_Main::DebugLevelExecute(uint8_t level) {
    DebugLevelAction(level)->setChecked(true);
    if (OnDebugLevelChanged) OnDebugLevelChanged(level);
    Settings.DebugLevel = level;
    ConfigureLog(Settings);
}

QAction* Tfrm_Main::DebugLevelAction(uint8_t level) const {
    // Levels 1 to 3 map to their own actions. Level 0, or any value above 3 such as 7, falls to
    // the "Не вести" action.
    switch (level) {
        case 1: return act_ServiceDebugLevelErrors;
        case 2: return act_ServiceDebugLevelWarning;
        case 3: return act_ServiceDebugLevelInfo;
        default: return act_ServiceDebugLevelNone;
    }
}

void Tfrm_Main::act_FileExitExecute() {
    // The exit is logged before close() starts the window's closing.
    WriteLog("*** file exit action");
    close();
}

// Viewers and secondary commands

Tfrm_ExternalViewer* Tfrm_Main::NewExternalViewer() {
    // Viewers owns every viewer it creates. Each viewer is given the main browser's current copy
    // permission.
    Viewers.push_back(std::make_unique<Tfrm_ExternalViewer>(Settings));
    Tfrm_ExternalViewer* viewer = Viewers.back().get();
    viewer->wb_Browser->SetCopyAllowed(wb_Browser->CopyAllowed());
    // Released once its close has returned: a hidden viewer would only hold its page.
    connect(viewer, &Tfrm_ExternalViewer::Closed, this, [this, viewer] { FreeExternalViewer(viewer); },
            Qt::QueuedConnection);
    // The caller gets a raw pointer whose lifetime ends when FreeExternalViewer erases the viewer.
    return viewer;
}

// LatestViewer is cleared before the erase destroys the viewer, so it never points at a freed
// window. A pointer not found in Viewers changes nothing.
void Tfrm_Main::FreeExternalViewer(const Tfrm_ExternalViewer* viewer) {
    if (LatestViewer == viewer) LatestViewer = nullptr;
    std::erase_if(Viewers, [viewer](const auto& owned) { return owned.get() == viewer; });
}

// Each call opens one more viewer. LatestViewer follows only the newest one, and earlier viewers
// stay in Viewers until they close.
void Tfrm_Main::act_SearchGoExecute() {
    LatestViewer = NewExternalViewer();
    LatestViewer->show();
}

// The About box lives on the stack. exec() blocks in its own event loop until the box is closed,
// and the box is destroyed on return.
void Tfrm_Main::act_HelpAboutExecute() {
    Tfrm_About about(this);
    about.exec();
}
