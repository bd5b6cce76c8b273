/*
 * Builds a search index of the open book on the transformation pool's background workers and
 * answers book queries, library queries and highlight-word requests on reader workers. Each job
 * hands its answer back through a ticket from Desk, so Supersede on a lane drops what older jobs
 * still post. Generation and request counters let receivers match answers to questions. Shared
 * holds the finished index behind a mutex, and every job captures its own copy of that pointer.
 * LastStart keeps the book and entries given to Start, so a damaged index can be rebuilt without
 * the caller.
 */
#include "TBookSearch.h"

#include <filesystem>
#include <filesystem>
#include <mutex>

#include "Log.h"
#include "TLibrarySearch.h"
#include "TTransformationPool.h"

namespace {

// UnsearchableWhy picks this while a build is out, the build's error after a failed build, and
// NoBook when nothing was started.
const char* const StillBuilding = "Индекс ещё строится; поиск начнётся, когда он будет готов.";
const char* const NoBook = "Книга не открыта.";

}  // namespace

// Queries run on several reader workers at once, so every call into Index is made under Lock:
// Search, MatchedWords and the workers' jobs all take it.
struct TBookSearch::TGuardedIndex {
    std::mutex Lock;
    std::unique_ptr<TSearchIndex> Index;
};

TBookSearch::TBookSearch(TTransformationPool& pool, const TAnswerDesk* bookDesk, QObject* parent)
    : QObject(parent), Pool(pool), Desk(this, bookDesk) {}

// A job still under way keeps what it uses (the index, its copies) and posts to no one.
TBookSearch::~TBookSearch() {
    StopBuild();
    StopQueries();
}

void TBookSearch::StopBuild() {
    Desk.Supersede(BuildLane);  // reports still due from the stopped build are dropped
    BuildStop.Trip();
    BuildOut = false;
}

void TBookSearch::StopQueries() {
    Desk.Supersede(QueryLane);
    Desk.Supersede(WordsLane);
    // Bumping both counters makes every answer asked before the stop carry a number unlike any
    // later one.
    ++QueryGeneration;
    ++WordsRequest;
    QueryStop.Trip();
    WordsStop.Trip();
}

void TBookSearch::Clear() {
    StopBuild();
    StopQueries();
    Shared.reset();
    LastStart.reset();
    Why.clear();
    Notes.clear();
}

void TBookSearch::Start(const TBookInfo& book, const TContents& contents) {
    // Clear drops the old index, so searches report StillBuilding until Finished runs.
    Clear();
    LastStart = std::make_shared<const TStart>(TStart{book, SearchEntriesOf(contents)});
    StartBuild(false);
}

void TBookSearch::RebuildDamaged(const std::shared_ptr<TGuardedIndex>& damaged) {
    // A report from a job that used an index since replaced must not rebuild the newer one.
    if (damaged != Shared || !LastStart) return;  // a newer index is there already
    WriteLog("Индекс для поиска повреждён; он строится заново.", TLogLevel::Warning);
    StartBuild(true);
}

// Builds the index of the book last started; dropKept removes its kept copy first.
void TBookSearch::StartBuild(bool dropKept) {
    // Copied first because Clear resets LastStart; it is put back right after.
    const std::shared_ptr<const TStart> start = LastStart;
    Clear();
    LastStart = start;
    // An empty folder means an index in memory, and then no kept copy is removed.
    const std::string cache = CacheFolder.value_or(DefaultSearchCacheFolder());
    WriteLog("Индекс для поиска: " + (cache.empty() ? std::string("в памяти") : cache));
    const TAnswerDesk::TTicket ticket = Desk.Supersede(BuildLane);
    // Clear tripped the old token; without a fresh one the new job would stop at once.
    BuildStop = TStopToken();
    BuildOut = true;
    // The request reads the start of book.xml for the title: on the worker too.
    const auto job = [this, ticket, cache, start, dropKept](const TStopToken& stop) {
        // Shared so the posted lambda can carry it; on an exception it is reset to hold only
        // Error, so Finished sees no Index.
        auto build = std::make_shared<TSearchIndexBuild>();
        try {
            TSearchIndexRequest request = SearchIndexRequestOf(start->Book, start->Entries);
            request.CacheFolder = cache;
            request.Pool = &Pool;
            if (dropKept && !cache.empty()) {
                std::error_code ec;
                std::filesystem::remove_all(SearchIndexFolder(request), ec);
                if (ec) WriteLog("Повреждённый индекс не удалён: " + ec.message(), TLogLevel::Warning);
            }
            *build = BuildSearchIndex(request, stop.Flag(), [this, ticket](int percent) {
                ticket.Post([this, percent] { emit BuildProgress(percent); });
            });
        } catch (const std::exception& e) {
            *build = {};
            build->Error = std::string("Индекс не построен: ") + e.what();
        }
        ticket.Post([this, build] { Finished(build); });
    };
    Pool.Submit(TTransformationPool::TPriority::Background, job, BuildStop, "индекс для поиска");
    emit BuildStarted();
}

void TBookSearch::Drop() {
    Clear();
    emit Dropped();
}

// Shared is set only when the build gave an index, and Why stays empty on success, so BuildEnded
// is emitted with "".
void TBookSearch::Finished(const std::shared_ptr<TSearchIndexBuild>& build) {
    BuildOut = false;
    if (build->Index) {
        Shared = std::make_shared<TGuardedIndex>();
        Shared->Index = std::move(build->Index);
    }
    Notes = build->Warnings;
    for (const std::string& warning : Notes)
        WriteLog(warning, TLogLevel::Warning);
    if (!Shared) {
        Why = build->Error.empty() ? "Индекс не построен." : build->Error;
        WriteLog(Why, TLogLevel::Error);
    } else {
        WriteLog(build->Reused ? "Индекс для поиска открыт." : "Индекс для поиска построен.");
    }
    emit BuildEnded(Why);
}

std::string TBookSearch::UnsearchableWhy() const { return BuildOut ? StillBuilding : !Why.empty() ? Why : NoBook; }

TSearchResult TBookSearch::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                  const std::string& markEnd) const {
    // Runs on the caller's thread and blocks while a worker's query holds the lock.
    if (Shared) {
        const std::lock_guard lock(Shared->Lock);
        return Shared->Index->Search(query, maxHits, markStart, markEnd);
    }
    TSearchResult result;
    result.Error = UnsearchableWhy();
    return result;
}

std::vector<std::string> TBookSearch::MatchedWords(const std::string& query, const std::string& id) const {
    if (!Shared) return {};
    const std::lock_guard lock(Shared->Lock);
    return Shared->Index->MatchedWords(query, id);
}

// Starts a new query generation: the one before is stopped, and its answer will be dropped.
unsigned TBookSearch::NextQuery() {
    // The running query is stopped before its token is replaced, so only the new generation's job
    // can still answer.
    QueryStop.Trip();
    QueryStop = TStopToken();
    return ++QueryGeneration;
}

// Hands result to this object's thread, emitted with signal while its ticket is current.
template <class TResult>
void TBookSearch::DeliverQuery(const TAnswerDesk::TTicket& ticket, unsigned generation, TResult result,
                               void (TBookSearch::*signal)(unsigned, const TResult&)) {
    // One template serves Answered and LibraryAnswered through the member pointer; result is moved
    // into the posted lambda.
    ticket.Post([this, generation, signal, result = std::move(result)] { emit(this->*signal)(generation, result); });
}

unsigned TBookSearch::Ask(const std::string& query, std::size_t maxHits, const std::string& markStart,
                          const std::string& markEnd) {
    const unsigned generation = NextQuery();
    const TAnswerDesk::TTicket ticket = Desk.Supersede(QueryLane);
    // Even with no index the answer is posted, not emitted, so it arrives after Ask has returned
    // its generation.
    if (!Shared) {
        TSearchResult result;
        result.Error = UnsearchableWhy();
        DeliverQuery(ticket, generation, std::move(result), &TBookSearch::Answered);
        return generation;
    }
    Pool.Submit(
        TTransformationPool::TPriority::Reader,
        [this, ticket, generation, index = Shared, query, maxHits, markStart, markEnd](const TStopToken& stop) {
            if (stop.Tripped()) return;
            TSearchResult result;
            {
                const std::lock_guard lock(index->Lock);
                result = index->Index->Search(query, maxHits, markStart, markEnd);
            }
            // Checked again after the search so an answer superseded during it is not posted.
            if (stop.Tripped()) return;
            // No error for the reader: the index is built again and the query asked anew.
            if (result.Damaged)
                ticket.Post([this, index] { RebuildDamaged(index); });
            else
                DeliverQuery(ticket, generation, std::move(result), &TBookSearch::Answered);
        },
        QueryStop, "поиск в книге");
    return generation;
}

unsigned TBookSearch::AskLibrary(const TLibrarySearch& library, const std::string& query, std::size_t maxHits,
                                 const std::string& markStart, const std::string& markEnd) {
    const unsigned generation = NextQuery();
    const TAnswerDesk::TTicket ticket = Desk.Supersede(QueryLane);
    Pool.Submit(
        TTransformationPool::TPriority::Reader,
        [this, ticket, generation, &library, query, maxHits, markStart, markEnd](const TStopToken& stop) {
            if (stop.Tripped()) return;
            TLibraryResult result = library.Search(query, maxHits, markStart, markEnd);
            DeliverQuery(ticket, generation, std::move(result), &TBookSearch::LibraryAnswered);
        },
        QueryStop, "поиск по всем книгам");
    return generation;
}

unsigned TBookSearch::AskWords(const std::string& query, const std::string& id) {
    // Words requests have a stop and lane of their own, so asking for highlight words leaves a
    // running search alone.
    WordsStop.Trip();
    WordsStop = TStopToken();
    const unsigned request = ++WordsRequest;
    const TAnswerDesk::TTicket ticket = Desk.Supersede(WordsLane);
    auto deliver = [this, ticket, request, id](std::vector<std::string> words) {
        ticket.Post([this, request, id, words = std::move(words)] { emit WordsAnswered(request, id, words); });
    };
    if (!Shared) {
        deliver({});
        return request;
    }
    Pool.Submit(
        TTransformationPool::TPriority::Reader,
        [index = Shared, deliver, query, id](const TStopToken& stop) {
            if (stop.Tripped()) return;
            std::vector<std::string> words;
            {
                const std::lock_guard lock(index->Lock);
                words = index->Index->MatchedWords(query, id);
            }
            deliver(std::move(words));
        },
        WordsStop, "слова для подсветки");
    return request;
}
