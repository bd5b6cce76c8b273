/*
 * A search panel that turns the query box into requests on a TBookSearch and lists the answers.
 * Typing restarts a single-shot timer, and its timeout, Enter, the button and a scope change all
 * call RunSearch. RunSearch keeps the generation number the request returns in Awaited, and an
 * answer carrying any other number is dropped. The open book's index build and closing, and the
 * library's indexing, drive the progress bar and status and may rerun the query. ResultIds and
 * ResultBooks hold each listed row's part id and book at the row's index. Activating a row hands
 * another book to OnOpenBookPart, or asks for the matched words and passes them to OnShowPart.
 */
#include "TSearchPane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ErrorGuard.h"
#include "TBookSearch.h"
#include "TLibrarySearch.h"
#include "TRichTextDelegate.h"

namespace {

// The most hits asked for per query; when the total is larger the status says only the best are
// shown.
constexpr std::size_t MaxListed = 100;

QString U(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The part's place in its book: the captions above it, then its own.
QString PlaceOf(const TSearchHit& hit) {
    // With Path "A" and Caption "B" this gives A, the separator, then B; an empty path gives the
    // caption alone.
    return Q(hit.Path.empty() ? hit.Caption : hit.Path + SearchPathSeparator + hit.Caption);
}

// How a result row is drawn: the book (when several are searched), the part's place, then the
// snippet with the matched words marked.
QString ResultHtml(const TSearchHit& hit, const std::string& bookTitle) {
    const QString book =
        bookTitle.empty() ? QString() : "<span style='color:#2a5d8f'>" + Q(bookTitle).toHtmlEscaped() + "</span> · ";
    // The title and place are escaped, the snippet is not: it carries the mark tags RunSearch asks
    // the search to put around matches.
    return book + "<b>" + PlaceOf(hit).toHtmlEscaped() + "</b><br><span style='color:#555'>" + Q(hit.Snippet) +
           "</span>";
}

}  // namespace

TSearchPane::TSearchPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_Search"));
    ed_Search = new QLineEdit(this);
    ed_Search->setObjectName(QStringLiteral("ed_Search"));
    ed_Search->setPlaceholderText(U("слова, \"фраза\", -исключить"));
    ed_Search->setClearButtonEnabled(true);
    btn_Search = new QPushButton(U("Поиск"), this);
    btn_Search->setObjectName(QStringLiteral("btn_Search"));
    cb_SearchScope = new QComboBox(this);
    cb_SearchScope->setObjectName(QStringLiteral("cb_SearchScope"));
    cb_SearchScope->addItem(U("Эта книга"));
    cb_SearchScope->addItem(U("Все книги"));
    TypingPause.setSingleShot(true);
    TypingPause.setInterval(TypingPauseMs);
    pb_SearchIndex = new QProgressBar(this);
    pb_SearchIndex->setObjectName(QStringLiteral("pb_SearchIndex"));
    pb_SearchIndex->setRange(0, 100);
    pb_SearchIndex->setMaximumWidth(120);
    pb_SearchIndex->setFormat(U("Индекс %p%"));
    pb_SearchIndex->hide();
    lbl_SearchStatus = new QLabel(this);
    lbl_SearchStatus->setObjectName(QStringLiteral("lbl_SearchStatus"));
    lbl_SearchStatus->setTextFormat(Qt::PlainText);
    lv_SearchResults = new QListWidget(this);
    lv_SearchResults->setObjectName(QStringLiteral("lv_SearchResults"));
    lv_SearchResults->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of one height drawn by a delegate: only those on view are laid out.
    lv_SearchResults->setUniformItemSizes(true);
    // Three text lines per row: the place, then room for the wrapped snippet.
    lv_SearchResults->setItemDelegate(new TRichTextDelegate(3, lv_SearchResults));

    auto* line = new QHBoxLayout;
    line->addWidget(ed_Search, 1);
    line->addWidget(btn_Search);
    line->addWidget(cb_SearchScope);
    line->addWidget(pb_SearchIndex);
    line->addWidget(lbl_SearchStatus, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(line);
    layout->addWidget(lv_SearchResults, 1);

    // Each change restarts the timer, so only a pause of TypingPauseMs after the last key reaches
    // RunSearch.
    connect(ed_Search, &QLineEdit::textChanged, this, [this] { TypingPause.start(); });
    connect(&TypingPause, &QTimer::timeout, this, Guarded([this] { RunSearch(); }));
    connect(ed_Search, &QLineEdit::returnPressed, this, Guarded([this] { RunSearch(); }));
    connect(btn_Search, &QPushButton::clicked, this, Guarded([this] { RunSearch(); }));
    connect(lv_SearchResults, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { RunGuarded([&] { OpenResult(lv_SearchResults->row(item)); }); });
    connect(cb_SearchScope, &QComboBox::currentIndexChanged, this, Guarded([this] {
                // Emitted before the rerun, so listeners learn of the scope before its results
                // arrive.
                emit ScopeChanged(Scope());
                if (!ed_Search->text().trimmed().isEmpty()) RunSearch();
            }));
    SetStatus(U("Книга не открыта."));
}

// Relies on the combo items being added in the enum's order: index 0 is the open book, 1 all
// books.
TSearchPane::TScope TSearchPane::Scope() const { return static_cast<TScope>(cb_SearchScope->currentIndex()); }

void TSearchPane::SetSearch(TBookSearch& search) {
    // Removes every connection from the previous search to this pane, so its late answers can't
    // reach the new state.
    if (BookSearch) BookSearch->disconnect(this);
    BookSearch = &search;
    connect(&search, &TBookSearch::BuildStarted, this, [this] { BuildStarted(); });
    connect(&search, &TBookSearch::BuildProgress, this, [this](int percent) { pb_SearchIndex->setValue(percent); });
    connect(&search, &TBookSearch::BuildEnded, this,
            [this](const std::string& failure) { RunGuarded([&] { BuildEnded(failure); }); });
    connect(&search, &TBookSearch::Dropped, this, [this] { BookClosed(); });
    connect(&search, &TBookSearch::Answered, this, [this](unsigned generation, const TSearchResult& result) {
        RunGuarded([&] { ShowAnswer(generation, result); });
    });
    connect(&search, &TBookSearch::LibraryAnswered, this, [this](unsigned generation, const TLibraryResult& result) {
        RunGuarded([&] { ShowLibraryAnswer(generation, result); });
    });
    connect(&search, &TBookSearch::WordsAnswered, this,
            [this](unsigned request, const std::string& id, const std::vector<std::string>& words) {
                RunGuarded([&] { ShowMatchedPart(request, id, words); });
            });
}

void TSearchPane::SetLibrary(TLibrarySearch& library) {
    if (Library) Library->disconnect(this);
    Library = &library;
    connect(&library, &TLibrarySearch::IndexStarted, this, [this] { LibraryIndexing(0, 1, 0); });
    connect(&library, &TLibrarySearch::IndexProgress, this,
            [this](int done, int books, int percent) { LibraryIndexing(done, books, percent); });
    connect(&library, &TLibrarySearch::BookIndexed, this, Guarded([this] { LibraryIndexed(); }));
    connect(&library, &TLibrarySearch::IndexEnded, this, Guarded([this] {
                if (Scope() == TScope::AllBooks) pb_SearchIndex->hide();
                LibraryIndexed();
            }));
    connect(&library, &TLibrarySearch::Warning, this, [this](const std::string& message) {
        if (Scope() == TScope::AllBooks) SetStatus(Q(message));
    });
}

void TSearchPane::LibraryIndexing(int booksDone, int books, int percent) {
    if (Scope() != TScope::AllBooks) return;
    // Example: 2 of 4 books done and the third at 50% gives (200+50)/4 = 62.
    pb_SearchIndex->setValue(books > 0 ? (booksDone * 100 + percent) / books : 0);
    pb_SearchIndex->show();
    // The count shows only while no results or pending query would be hidden by it.
    if (!Searching() && ResultIds.empty())
        SetStatus(U("Индексируются книги: %1 из %2.").arg(booksDone).arg(books));
}

// A book more can be searched: the results of the box's query take it in.
void TSearchPane::LibraryIndexed() {
    // Skipped while the typing timer runs, since its timeout will search anyway.
    if (Scope() == TScope::AllBooks && !ed_Search->text().trimmed().isEmpty() && !TypingPause.isActive()) RunSearch();
}

// Results of all books do not depend on the open book: in that scope they stay, asked again;
// false in the open book's scope.
bool TSearchPane::AskAgainOverAllBooks() {
    if (Scope() != TScope::AllBooks) return false;
    if (!ed_Search->text().trimmed().isEmpty()) RunSearch();
    return true;
}

void TSearchPane::BuildStarted() {
    // The search drops the answers still due for the index before.
    Awaited = WordsAwaited = 0;
    // In the all-books scope the listed results stay and the query is simply asked again.
    if (AskAgainOverAllBooks()) return;
    ClearResults();
    SetStatus(U("Строится индекс для поиска..."));
    pb_SearchIndex->setValue(0);
    pb_SearchIndex->show();
}

void TSearchPane::BookClosed() {
    TypingPause.stop();
    Awaited = WordsAwaited = 0;
    pb_SearchIndex->hide();
    if (AskAgainOverAllBooks()) return;
    ClearResults();
    SetStatus(U("Книга не открыта."));
}

void TSearchPane::BuildEnded(const std::string& failure) {
    pb_SearchIndex->hide();
    // The open book's index says nothing of the results of all books.
    if (Scope() == TScope::AllBooks) {
        emit IndexFinished();
        return;
    }
    if (!failure.empty()) {
        SetStatus(Q(failure));
    } else {
        QStringList notes;
        for (const std::string& warning : BookSearch->Warnings())
            notes << Q(warning);
        SetStatus(notes.isEmpty() ? U("Можно искать.") : notes.join(' '));
        if (!ed_Search->text().trimmed().isEmpty()) RunSearch();  // typed while it was built
    }
    emit IndexFinished();
}

void TSearchPane::FocusQuery() {
    ed_Search->setFocus(Qt::ShortcutFocusReason);
    ed_Search->selectAll();
}

void TSearchPane::ClearResults() {
    lv_SearchResults->clear();
    ResultIds.clear();
    ResultBooks.clear();
    LastQuery.clear();
}

void TSearchPane::SetStatus(const QString& text) {
    lbl_SearchStatus->setText(text);
    lbl_SearchStatus->setToolTip(text);
}

void TSearchPane::RunSearch() {
    TypingPause.stop();
    if (!BookSearch) return;
    AskedQuery = ed_Search->text();
    const char* const markStart = "<b style='background:#ffe680'>";
    // Without a library set, even the all-books scope searches the open book only.
    if (Scope() == TScope::AllBooks && Library)
        Awaited = BookSearch->AskLibrary(*Library, AskedQuery.toStdString(), MaxListed, markStart, "</b>");
    else
        Awaited = BookSearch->Ask(AskedQuery.toStdString(), MaxListed, markStart, "</b>");
}

void TSearchPane::ShowAnswer(unsigned generation, const TSearchResult& result) {
    if (generation != Awaited) return;  // a query superseded by a newer one
    Awaited = 0;
    ShowHits(result, {}, result.Total);
}

void TSearchPane::ShowLibraryAnswer(unsigned generation, const TLibraryResult& result) {
    if (generation != Awaited) return;
    Awaited = 0;
    // A library answer reuses ShowHits: its error travels in an otherwise empty result and its
    // hits go separately.
    TSearchResult said;
    said.Error = result.Error;
    ShowHits(said, result.Hits, result.Total);
    if (result.Error.empty() && result.BooksWaiting > 0)
        SetStatus(lbl_SearchStatus->text() + U(" Ещё индексируются книги: %1.").arg(result.BooksWaiting));
}

// Lists the open book's hits, or those of all books with their books.
void TSearchPane::ShowHits(const TSearchResult& result, const std::vector<TLibraryHit>& hits, std::size_t total) {
    // Cleared first in every case, so old rows never sit under a new status. LastQuery is set only
    // when rows are listed, so OpenResult asks with the query those rows answered.
    ClearResults();
    const std::size_t shown = result.Hits.size() + hits.size();
    if (!result.Error.empty()) {
        SetStatus(Q(result.Error));
    } else if (shown == 0) {
        SetStatus(U("Ничего не найдено."));
    } else {
        LastQuery = AskedQuery;
        for (const TSearchHit& hit : result.Hits)
            AddResult(hit, {}, {});
        for (const TLibraryHit& hit : hits)
            AddResult(hit.Part, hit.Book, hit.BookTitle);
        QString status = U("Найдено: %1").arg(total);
        // Example: total 250 with 100 listed reads "Найдено: 250, показаны лучшие 100."
        if (total > shown) status += U(", показаны лучшие %1").arg(shown);
        SetStatus(status + ".");
        lv_SearchResults->setCurrentRow(0);
    }
    // Emitted for an error, for no hits and for listed hits alike.
    emit ResultsShown(AskedQuery);
}

void TSearchPane::AddResult(const TSearchHit& hit, const std::string& book, const std::string& bookTitle) {
    auto* item = new QListWidgetItem(PlaceOf(hit), lv_SearchResults);
    item->setData(TRichTextDelegate::HtmlRole, ResultHtml(hit, bookTitle));
    item->setToolTip(bookTitle.empty() ? PlaceOf(hit) : Q(bookTitle) + " · " + PlaceOf(hit));
    // Pushed in step with the list row, so index i of both vectors belongs to row i.
    ResultIds.push_back(hit.Id);
    ResultBooks.push_back(book);
}

void TSearchPane::OpenResult(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= ResultIds.size()) return;
    const std::string& id = ResultIds[static_cast<std::size_t>(row)];
    const std::string& book = ResultBooks[static_cast<std::size_t>(row)];
    // A row from another book goes to OnOpenBookPart; so does every library row when IsOpenBook is
    // unset.
    if (!book.empty() && !(IsOpenBook && IsOpenBook(book))) {
        if (OnOpenBookPart) OnOpenBookPart(book, id);
        return;
    }
    if (!BookSearch || !BookSearch->Ready()) return;
    // The request number is kept so that only the last opened row's words are shown.
    WordsAwaited = BookSearch->AskWords(LastQuery.toStdString(), id);
}

void TSearchPane::ShowMatchedPart(unsigned request, const std::string& id, const std::vector<std::string>& words) {
    if (request != WordsAwaited) return;
    WordsAwaited = 0;
    if (OnShowPart) OnShowPart(id, words);
}
