/*
 * Runs the indexing of a list of books, one at a time on the pool, and publishes each result into
 * a shared TLibraryIndexes that is searched. Start resets the list and calls Next, which submits
 * one job. The job posts Indexed back through a desk ticket; Indexed records the book and calls
 * Next again until Done reaches the list size. The desk drops posts from superseded runs.
 * SearchMutex guards Ready and Waiting, the only state Search reads from other threads.
 */
#include "TLibrarySearch.h"

#include <algorithm>
#include <functional>

#include "Log.h"
#include "SearchIndexCache.h"

namespace {

const char* const StillIndexing = "Книги ещё индексируются; поиск начнётся, когда первая из них будет готова.";

}  // namespace

TLibrarySearch::TLibrarySearch(TTransformationPool& pool, const TSettings& settings, QObject* parent)
    : QObject(parent), Pool(pool), Settings(settings), Desk(this) {}

// A job still running reports to no one.
TLibrarySearch::~TLibrarySearch() { Stop(); }

void TLibrarySearch::Start(const std::vector<std::string>& descriptors) {
    // Stop supersedes the old run's ticket first, so its late Indexed cannot write into the new
    // List.
    Stop();
    List.clear();
    for (const std::string& descriptor : descriptors)
        List.push_back({descriptor, {}, TLibraryBookState::Waiting, {}});
    Done = 0;
    Running = true;
    {
        const std::lock_guard lock(SearchMutex);
        // Books listed again keep their old index until they are rebuilt; the others are removed.
        Ready.KeepOnly(descriptors);
        Ready.MaxOpen = MaxOpenIndexes;
        Waiting = List.size();
    }
    WriteLog("Индексирование книг для поиска по всем книгам: " + std::to_string(List.size()) + ".");
    emit IndexStarted(static_cast<int>(List.size()));
    Next();
}

void TLibrarySearch::Stop() {
    Desk.Supersede(RunLane, false);  // reports still due from the stopped run are dropped
    JobStop.Trip();
    JobOut = false;
    Running = false;
}

void TLibrarySearch::Hold(bool held) {
    Held = held;
    // Releasing the hold resumes the run; holding does not stop a job already submitted.
    if (!Held) Next();
}

void TLibrarySearch::Next() {
    // JobOut allows one job at a time, so Hold and Indexed cannot submit a second.
    if (!Running || JobOut || Held) return;
    if (Done >= List.size()) {
        Running = false;
        WriteLog("Индексирование книг для поиска закончено.");
        emit IndexEnded();
        return;
    }
    JobOut = true;
    JobStop = TStopToken();
    const std::size_t at = Done;
    const TAnswerDesk::TTicket ticket = Desk.Ticket(RunLane, false);
    const int books = static_cast<int>(List.size());
    // Resolved on this thread; an explicit "" is kept instead of the default folder.
    const std::string cache = CacheFolder.value_or(DefaultSearchCacheFolder());
    Pool.Submit(
        TTransformationPool::TPriority::Background,
        [this, ticket, at, books, cache, descriptor = List[at].Descriptor,
         settings = Settings](const TStopToken& stop) {
            int last = -1;
            const auto progress = [&](int percent) {
                // Only changed percentages are posted, so many repeats of one value send one
                // signal.
                if (percent == last) return;
                last = percent;
                ticket.Post([this, at, books, percent] { emit IndexProgress(static_cast<int>(at), books, percent); });
            };
            auto book = std::make_shared<TLibraryBookIndex>(
                OpenLibraryBookIndex(descriptor, settings, cache, stop, &Pool, progress));
            ticket.Post([this, at, book] { Indexed(at, book); });
        },
        JobStop, "индекс книги для поиска по всем книгам");
}

void TLibrarySearch::Indexed(std::size_t at, const std::shared_ptr<TLibraryBookIndex>& book) {
    // The job's result has arrived, so the next job may be submitted.
    JobOut = false;
    TLibraryBook& entry = List[at];
    entry.Title = book->Title;
    for (const std::string& warning : book->Warnings) {
        WriteLog(entry.Descriptor + ": " + warning, TLogLevel::Warning);
        emit Warning(entry.Title + ": " + warning);
    }
    // Told once for the object's life, not once per book.
    if (!book->CacheFailure.empty() && !CacheFailureSaid) {
        CacheFailureSaid = true;
        WriteLog(book->CacheFailure, TLogLevel::Warning);
        emit Warning(book->CacheFailure);
    }
    entry.State = book->Index ? TLibraryBookState::Ready : TLibraryBookState::Skipped;
    entry.Problem = book->Problem;
    if (!book->Index)
        WriteLog("Книга пропущена при поиске по всем книгам: " + entry.Descriptor + ": " + entry.Problem,
                 TLogLevel::Warning);
    ++Done;
    {
        const std::lock_guard lock(SearchMutex);
        Ready.Set(entry.Descriptor, entry.Title, book->Index, book->Folder);
        // Waiting counts the books not done yet: with 10 listed and 3 done it is 7.
        Waiting = List.size() - Done;
    }
    emit IndexProgress(static_cast<int>(Done), static_cast<int>(List.size()), 100);
    emit BookIndexed(entry);
    Next();
}

TLibraryResult TLibrarySearch::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                      const std::string& markEnd, bool snippets) const {
    const std::lock_guard lock(SearchMutex);
    // The still-indexing message is given only while no book is ready; after that, results come
    // with BooksWaiting set.
    if (Ready.Books() == 0 && Waiting) {
        TLibraryResult result;
        result.BooksWaiting = Waiting;
        result.Error = StillIndexing;
        return result;
    }
    TLibraryResult result = Ready.Search(query, maxHits, markStart, markEnd, snippets);
    result.BooksWaiting = Waiting;
    return result;
}
