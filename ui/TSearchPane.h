#pragma once
// The "Поиск" tab of the debug pane: a query box, its button, the scope and the ranked results
// of the open book's index, which the book session builds; the pane shows its progress and
// asks it. The results follow the box as it is typed, a short pause after the last key; the
// queries run on the search's worker and the newest one's answer is shown.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "TLibraryIndexes.h"
#include "TSearchIndex.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class TBookSearch;
class TLibrarySearch;

class TSearchPane : public QWidget {
    Q_OBJECT
public:
    explicit TSearchPane(QWidget* parent = nullptr);

    // Which books a query searches: the open one, or all those of the book list.
    enum class TScope { OpenBook = 0, AllBooks = 1 };
    TScope Scope() const;

    // The pause after the last key before the box's text is searched.
    static constexpr int TypingPauseMs = 150;

    // The session's search the pane shows and asks; a pane without one searches nothing.
    void SetSearch(TBookSearch& search);
    // The search over all the books of the book list, asked through the session's search when
    // the scope says so; its indexing shows here.
    void SetLibrary(TLibrarySearch& library);
    // Puts the cursor in the query box, its text selected.
    void FocusQuery();
    // Asks for the text of the box at once; the results, or why there are none, are listed
    // when the answer comes (ResultsShown). A newer query drops the answer of this one.
    void RunSearch();
    // Shows the part of the result in that row of the list, once the words it matched there
    // have been found.
    void OpenResult(int row);
    // Whether a query asked is still to be answered, or the typing pause is running.
    bool Searching() const { return Awaited != 0 || TypingPause.isActive(); }

    // Asked to show a part with the words to highlight in it; set by the main window.
    std::function<void(const std::string& id, const std::vector<std::string>& words)> OnShowPart;
    // Asked to open another book at a part (a result of all books); set by the main window.
    std::function<void(const std::string& descriptor, const std::string& id)> OnOpenBookPart;
    // Whether a descriptor is that of the open book, whose results are shown in place.
    std::function<bool(const std::string& descriptor)> IsOpenBook;

    // Controls (their object names are these member names).
    QLineEdit* ed_Search = nullptr;
    QPushButton* btn_Search = nullptr;
    QComboBox* cb_SearchScope = nullptr;
    QProgressBar* pb_SearchIndex = nullptr;
    QLabel* lbl_SearchStatus = nullptr;
    QListWidget* lv_SearchResults = nullptr;

signals:
    // The index of the open book can be searched (or could not be made: see the status text).
    void IndexFinished();
    // The answer to the query text has been listed (or why there is none said).
    void ResultsShown(const QString& query);
    // The reader chose another scope.
    void ScopeChanged(TScope scope);

private:
    bool AskAgainOverAllBooks();
    void BuildStarted();
    void BuildEnded(const std::string& failure);
    void BookClosed();
    void ClearResults();
    void SetStatus(const QString& text);
    void AddResult(const TSearchHit& hit, const std::string& book, const std::string& bookTitle);
    void ShowAnswer(unsigned generation, const TSearchResult& result);
    void ShowLibraryAnswer(unsigned generation, const TLibraryResult& result);
    void ShowHits(const TSearchResult& result, const std::vector<TLibraryHit>& hits, std::size_t total);
    void LibraryIndexing(int booksDone, int books, int percent);
    void LibraryIndexed();
    void ShowMatchedPart(unsigned request, const std::string& id, const std::vector<std::string>& words);

    QPointer<TBookSearch> BookSearch;
    QPointer<TLibrarySearch> Library;
    QTimer TypingPause;
    unsigned Awaited = 0;       // the generation of the query whose answer is awaited; 0: none
    unsigned WordsAwaited = 0;  // the words of the result being opened
    QString AskedQuery;         // the text of that query
    QString LastQuery;          // the query of the listed results
    std::vector<std::string> ResultIds;
    std::vector<std::string> ResultBooks;  // each row's book, "" for the open book's own results
};
