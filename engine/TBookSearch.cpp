#include "TBookSearch.h"

#include <filesystem>
#include <mutex>

#include "Log.h"
#include "TLibrarySearch.h"
#include "TSearchIndexTask.h"
#include "TTransformationPool.h"

namespace {

const char* const StillBuilding = "Индекс ещё строится; поиск начнётся, когда он будет готов.";
const char* const NoBook = "Книга не открыта.";

}  // namespace

struct TBookSearch::TGuardedIndex {
    std::mutex Lock;
    std::unique_ptr<TSearchIndex> Index;
};

TBookSearch::TBookSearch(QObject* parent) : QObject(parent) {}

TBookSearch::~TBookSearch() {
    StopBuild();
    StopQueries();
    // The worker's last job may still post its answer: it finds this object alive and the
    // event is dropped with it.
    if (Queries) Queries->Shutdown();
}

void TBookSearch::StopBuild() {
    ++Generation;  // reports still queued from the stopped build are dropped
    if (Task) Task->Stop();
    Task.reset();
}

void TBookSearch::StopQueries() {
    ++QueryGeneration;
    ++WordsRequest;
    QueryStop.Trip();
    WordsStop.Trip();
}

void TBookSearch::Clear() {
    StopBuild();
    StopQueries();
    Shared.reset();
    LastRequest.reset();
    Why.clear();
    Notes.clear();
}

void TBookSearch::Start(const TBookInfo& book, const TContents& contents) {
    Clear();
    TSearchIndexRequest request = SearchIndexRequestOf(book, SearchEntriesOf(contents));
    if (CacheFolder) request.CacheFolder = *CacheFolder;
    StartBuild(std::move(request));
}

void TBookSearch::RebuildDamaged(const std::shared_ptr<TGuardedIndex>& damaged) {
    if (damaged != Shared || !LastRequest) return;  // a newer index is there already
    TSearchIndexRequest request = *LastRequest;
    Clear();
    WriteLog("Индекс для поиска повреждён; он строится заново.", TLogLevel::Warning);
    if (!request.CacheFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(SearchIndexFolder(request), ec);
        if (ec) WriteLog("Повреждённый индекс не удалён: " + ec.message(), TLogLevel::Warning);
    }
    StartBuild(std::move(request));
}

void TBookSearch::StartBuild(TSearchIndexRequest request) {
    LastRequest = request;
    const unsigned generation = Generation;
    WriteLog("Индекс для поиска: " + (request.CacheFolder.empty() ? std::string("в памяти") : request.CacheFolder));
    // The task's thread reports through queued calls; those of a stopped build are dropped.
    Task = std::make_unique<TSearchIndexTask>(
        std::move(request),
        [this, generation](int percent) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, percent] {
                    if (generation == Generation) emit BuildProgress(percent);
                },
                Qt::QueuedConnection);
        },
        [this, generation](TSearchIndexBuild& build) {
            auto shared = std::make_shared<TSearchIndexBuild>(std::move(build));
            QMetaObject::invokeMethod(
                this, [this, generation, shared] { Finished(generation, shared); }, Qt::QueuedConnection);
        });
    emit BuildStarted();
}

void TBookSearch::Drop() {
    Clear();
    emit Dropped();
}

void TBookSearch::Finished(unsigned generation, const std::shared_ptr<TSearchIndexBuild>& build) {
    if (generation != Generation) return;
    Task.reset();  // its thread has reported its last word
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

std::string TBookSearch::UnsearchableWhy() const { return Task ? StillBuilding : !Why.empty() ? Why : NoBook; }

TSearchResult TBookSearch::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                  const std::string& markEnd) const {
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

TTransformationPool& TBookSearch::Worker() {
    // One thread: the queries run one after the other, and a superseded one still queued is
    // skipped rather than run.
    if (!Queries) Queries = std::make_unique<TTransformationPool>(1);
    return *Queries;
}

// Starts a new query generation: the one before is stopped, and its answer will be dropped.
unsigned TBookSearch::NextQuery() {
    QueryStop.Trip();
    QueryStop = TStopToken();
    return ++QueryGeneration;
}

// Hands result to this object's thread, emitted with signal only while generation is the newest.
template <class TResult>
void TBookSearch::DeliverQuery(unsigned generation, TResult result,
                               void (TBookSearch::*signal)(unsigned, const TResult&)) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, signal, result = std::move(result)] {
            if (generation == QueryGeneration) emit(this->*signal)(generation, result);
        },
        Qt::QueuedConnection);
}

unsigned TBookSearch::Ask(const std::string& query, std::size_t maxHits, const std::string& markStart,
                          const std::string& markEnd) {
    const unsigned generation = NextQuery();
    if (!Shared) {
        TSearchResult result;
        result.Error = UnsearchableWhy();
        DeliverQuery(generation, std::move(result), &TBookSearch::Answered);
        return generation;
    }
    Worker().Submit(TTransformationPool::TPriority::Reader,
                    [this, generation, index = Shared, query, maxHits, markStart, markEnd](const TStopToken& stop) {
                        if (stop.Tripped()) return;
                        TSearchResult result;
                        {
                            const std::lock_guard lock(index->Lock);
                            result = index->Index->Search(query, maxHits, markStart, markEnd);
                        }
                        if (stop.Tripped()) return;
                        // No error for the reader: the index is built again and the query asked anew.
                        if (result.Damaged)
                            QMetaObject::invokeMethod(
                                this, [this, index] { RebuildDamaged(index); }, Qt::QueuedConnection);
                        else
                            DeliverQuery(generation, std::move(result), &TBookSearch::Answered);
                    },
                    QueryStop);
    return generation;
}

unsigned TBookSearch::AskLibrary(const TLibrarySearch& library, const std::string& query, std::size_t maxHits,
                                 const std::string& markStart, const std::string& markEnd) {
    const unsigned generation = NextQuery();
    Worker().Submit(TTransformationPool::TPriority::Reader,
                    [this, generation, &library, query, maxHits, markStart, markEnd](const TStopToken& stop) {
                        if (stop.Tripped()) return;
                        TLibraryResult result = library.Search(query, maxHits, markStart, markEnd);
                        if (!stop.Tripped()) DeliverQuery(generation, std::move(result), &TBookSearch::LibraryAnswered);
                    },
                    QueryStop);
    return generation;
}

unsigned TBookSearch::AskWords(const std::string& query, const std::string& id) {
    WordsStop.Trip();
    WordsStop = TStopToken();
    const unsigned request = ++WordsRequest;
    auto deliver = [this, request, id](std::vector<std::string> words) {
        QMetaObject::invokeMethod(
            this,
            [this, request, id, words = std::move(words)] {
                if (request == WordsRequest) emit WordsAnswered(request, id, words);
            },
            Qt::QueuedConnection);
    };
    if (!Shared) {
        deliver({});
        return request;
    }
    Worker().Submit(TTransformationPool::TPriority::Reader,
                    [index = Shared, deliver, query, id](const TStopToken& stop) {
                        if (stop.Tripped()) return;
                        std::vector<std::string> words;
                        {
                            const std::lock_guard lock(index->Lock);
                            words = index->Index->MatchedWords(query, id);
                        }
                        deliver(std::move(words));
                    },
                    WordsStop);
    return request;
}
