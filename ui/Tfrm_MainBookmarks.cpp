// The "Закладки" submenu: adding a bookmark for the shown part, the list of the open book's
// bookmarks, and their export and import as XBEL files.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStatusBar>
#include <QTreeWidget>
#include <utility>

#include "ErrorGuard.h"
#include "GlobalVars.h"
#include "LibUnit.h"
#include "Log.h"
#include "PathRules.h"
#include "TBookmarkStore.h"
#include "Tfrm_Bookmarks.h"
#include "TBookSession.h"
#include "Tfrm_Main.h"

namespace {

// Decodes the file's UTF-8 Cyrillic literals into QString.
QString U(const char* text) { return QString::fromUtf8(text); }

// In a Qt dialog filter string, ";;" separates the entries, so the dialogs offer XBEL files and
// all files.
const char* const XbelFilter = "Закладки XBEL (*.xbel);;Все файлы (*)";

}  // namespace

void Tfrm_Main::ConnectBookmarkHandlers() {
    connect(act_ServiceBookmarkAdd, &QAction::triggered, this, Guarded([this] { act_ServiceBookmarkAddExecute(); }));
    connect(act_ServiceBookmarksList, &QAction::triggered, this,
            Guarded([this] { act_ServiceBookmarksListExecute(); }));
    connect(act_ServiceBookmarksImport, &QAction::triggered, this,
            Guarded([this] { act_ServiceBookmarksImportExecute(); }));
    connect(act_ServiceBookmarksExport, &QAction::triggered, this,
            Guarded([this] { act_ServiceBookmarksExportExecute(); }));
}

// Reads the store synchronously on the calling thread the first time it is needed. The path is
// BookmarksPath when it is set, otherwise the default path. The result goes through BookmarksRead,
// so any callbacks queued by WithBookmarks run here too.
TBookmarkStore& Tfrm_Main::Bookmarks() {
    if (!BookmarkStore) {
        auto store =
            std::make_unique<TBookmarkStore>(BookmarksPath.empty() ? TBookmarkStore::DefaultPath() : BookmarksPath);
        const std::string note = store->Load();
        BookmarksRead(std::move(store), note);
    }
    return *BookmarkStore;
}

// Tens of megabytes of bookmarks take seconds to read: the window goes on answering, and what
// asked for them is done once they are read.
void Tfrm_Main::WithBookmarks(std::function<void(TBookmarkStore&)> then) {
    // Once the store exists, the callback runs at once, before WithBookmarks returns.
    if (BookmarkStore) {
        then(*BookmarkStore);
        return;
    }
    // A read already under way will serve this callback too, so only one background read runs at a
    // time.
    AfterBookmarksRead.push_back(std::move(then));
    if (BookmarksReading.Running()) return;
    ShowStatus(U("Закладки читаются..."));
    const std::string path = BookmarksPath.empty() ? TBookmarkStore::DefaultPath() : BookmarksPath;
    // The work lambda loads the store and returns a continuation. The continuation hands the
    // result to BookmarksRead inside RunGuarded.
    BookmarksReading.Start(
        BookSession->Jobs(),
        [this, path](const TStopToken&) -> std::function<void()> {
            // A std::function must be copyable, and a unique_ptr is not. Wrapping the move-only
            // store in a shared_ptr lets the returned continuation carry it.
            auto store = std::make_shared<std::unique_ptr<TBookmarkStore>>(std::make_unique<TBookmarkStore>(path));
            std::string note;
            // A load failure is caught as an exception_ptr so it can be rethrown inside RunGuarded
            // in the continuation, instead of escaping the job.
            std::exception_ptr error;
            try {
                note = (*store)->Load();
            } catch (...) {
                error = std::current_exception();
            }
            return [this, store, note, error] {
                RunGuarded([&] {
                    if (error) {
                        // On failure the waiting callbacks are dropped and BookmarkStore stays
                        // null. The next WithBookmarks call therefore starts a fresh read.
                        AfterBookmarksRead.clear();
                        std::rethrow_exception(error);
                    }
                    ShowStatus({});
                    BookmarksRead(std::move(*store), note);
                });
            };
        },
        "закладки");
}

// The first store in place stays; what waited for the bookmarks is done.
void Tfrm_Main::BookmarksRead(std::unique_ptr<TBookmarkStore> store, const std::string& note) {
    // A store already in place wins, for example one made meanwhile by a synchronous Bookmarks()
    // call. The incoming store and its note are then discarded.
    if (!BookmarkStore) {
        BookmarkStore = std::move(store);
        // A non-empty note from Load is logged as an error and reported, but the store is still
        // kept.
        if (!note.empty()) {
            WriteLog(note, TLogLevel::Error);
            ReportError(QString::fromStdString(note));
        }
    }
    // The queue is swapped out before the callbacks run, so any callback that calls WithBookmarks
    // again runs directly. Each callback gets its own RunGuarded, so one that throws does not stop
    // the rest.
    for (auto& then : std::exchange(AfterBookmarksRead, {}))
        RunGuarded([&] { then(*BookmarkStore); });
}

// The descriptor path in OS form is the key that groups bookmarks by book.
std::string Tfrm_Main::OpenBookKey() const { return ToOsPath(BookInfo.DescriptorFile); }

void Tfrm_Main::ShowStatus(const QString& text) {
    WriteLog(text.toStdString());
    // The message disappears from the status bar after 8000 ms.
    sb_Status->showMessage(text, 8000);
}

void Tfrm_Main::act_ServiceBookmarkAddExecute() {
    // With no book open there is no part to mark, so the command does nothing.
    if (!BookInfo.Opened) return;
    const std::string part = BookSession->CurrentPart();
    const QTreeWidgetItem* node = FindTOCNode(part);
    // The caption is the TOC entry's text when that entry exists and is non-empty, otherwise the
    // bare part id.
    const std::string caption = node && !node->text(0).isEmpty() ? node->text(0).toStdString() : part;
    // The bookmark is built now and captured by value, so a wait for the store cannot change which
    // book or part is added. Add returning false means the same bookmark is already there.
    WithBookmarks([this, bookmark = TBookmark{OpenBookKey(), part, caption}](TBookmarkStore& store) {
        if (store.Add(bookmark))
            ShowStatus(U("Закладка добавлена: %1").arg(QString::fromStdString(bookmark.Caption)));
        else
            ShowStatus(U("Этот раздел уже есть в закладках."));
    });
}

void Tfrm_Main::act_ServiceBookmarksListExecute() {
    if (!BookInfo.Opened) return;
    // The session token is captured now and compared when the store arrives. If another book was
    // opened during the read, the list is not shown for the wrong book.
    WithBookmarks([this, book = OpenBookKey(), session = BookSession->BookSession()](TBookmarkStore& store) {
        if (session != BookSession->BookSession()) return;  // another book opened meanwhile
        Tfrm_Bookmarks dialog(store, book, this);
        dialog.OnOpen = [this](const TBookmark& bookmark) { OpenBookmark(bookmark); };
        // When BookmarksDialogShown is set, it receives the dialog instead of the modal exec().
        if (BookmarksDialogShown)
            BookmarksDialogShown(dialog);
        else
            dialog.exec();
    });
}

void Tfrm_Main::OpenBookmark(const TBookmark& bookmark) {
    // The TOC node is selected only if the part still has one. The part is shown whether or not it
    // does.
    if (QTreeWidgetItem* node = FindTOCNode(bookmark.PartId)) tv_TOC->setCurrentItem(node);
    // A part the book no longer has gets the stylesheet's own page for it, as a link would.
    ShowBookPart(CutDivId(bookmark.PartId), BookInfo, Settings);
}

// A set BookmarksFileDialog replaces both native dialogs. An empty result means the user
// cancelled, and both callers stop on it.
QString Tfrm_Main::AskBookmarksFile(bool save) {
    if (BookmarksFileDialog) return BookmarksFileDialog(save);
    return save ? QFileDialog::getSaveFileName(this, U("Экспорт закладок"), QDir::home().filePath("bookmarks.xbel"),
                                               U(XbelFilter))
                : QFileDialog::getOpenFileName(this, U("Импорт закладок"), QDir::homePath(), U(XbelFilter));
}

// The file is chosen before waiting for the store, and the count in the message is
// store.All().size() at the time of export.
void Tfrm_Main::act_ServiceBookmarksExportExecute() {
    const QString path = AskBookmarksFile(true);
    if (path.isEmpty()) return;
    WithBookmarks([this, path](TBookmarkStore& store) {
        store.Export(path.toStdString());
        ShowStatus(U("Закладки экспортированы: %1 в %2").arg(store.All().size()).arg(path));
    });
}

void Tfrm_Main::act_ServiceBookmarksImportExecute() {
    // Checked before the dialog so the user is not asked for a file in vain. The check is repeated
    // in the callback, because another import may have started while the store was being read.
    if (ImportJob.Running()) {
        ShowStatus(U("Импорт закладок уже идёт."));
        return;
    }
    const QString path = AskBookmarksFile(false);
    if (path.isEmpty()) return;
    // Tens of megabytes of bookmarks take a while to read and to write out again: the window
    // answers meanwhile. A store changed meanwhile (a bookmark added) is imported into anew.
    const std::string file = QFile::encodeName(path).toStdString();
    WithBookmarks([this, file](TBookmarkStore& store) {
        if (ImportJob.Running()) return;
        ShowStatus(U("Импорт закладок..."));
        // The import is planned against a snapshot of the bookmarks and their revision, and the
        // stop flag lets the job be cancelled. FinishBookmarkImport decides whether that plan
        // still fits the store.
        ImportJob.Start(
            BookSession->Jobs(),
            [this, file, held = store.All(),
             revision = store.Revision()](const TStopToken& stop) -> std::function<void()> {
                // Shared for the same copyability reason as the store above. If planning throws,
                // the plan stays default-built and only the error matters.
                auto plan = std::make_shared<TBookmarkImportPlan>();
                std::exception_ptr error;
                try {
                    *plan = PlanBookmarkImport(file, held, revision, stop.Flag());
                } catch (...) {
                    error = std::current_exception();
                }
                return [this, file, plan, error] { RunGuarded([&] { FinishBookmarkImport(file, *plan, error); }); };
            },
            "импорт закладок");
    });
}

// Runs inside RunGuarded. An error clears the status line and is rethrown there for the guard to
// handle.
void Tfrm_Main::FinishBookmarkImport(const std::string& file, TBookmarkImportPlan& plan, std::exception_ptr error) {
    if (error) {
        ShowStatus({});
        std::rethrow_exception(error);
    }
    // The report is copied before the plan is moved into AdoptImport.
    TBookmarkImport report = plan.Report;
    // If AdoptImport refuses the plan, for instance because a bookmark was added after the
    // snapshot, the file is imported again synchronously into the current store, and that import's
    // report replaces the copied one.
    if (!Bookmarks().AdoptImport(std::move(plan))) report = Bookmarks().Import(file);
    ShowStatus(U("Импорт закладок: добавлено %1, уже были %2, пропущено %3.")
                   .arg(report.Added)
                   .arg(report.Duplicates)
                   .arg(report.Skipped));
    // Emitted on success only, after the status line shows the counts. An error leaves through the
    // rethrow above before reaching it.
    emit BookmarkImportEnded();
}
