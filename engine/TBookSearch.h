#pragma once
// The search index of the open book: built (or opened from the cache) on the pool's background
// lane from the book's contents, and the queries against it, asked at once or answered from
// the pool's reader lane. Reports come as signals on this object's thread; those of a build or
// a query that was stopped or superseded, or of a book session that has ended, are dropped.
// Nothing here waits for a worker: a build or query stopped is forgotten.
#include <QObject>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SearchIndexCache.h"
#include "TAnswerDesk.h"
#include "TLibraryIndexes.h"
#include "TStopToken.h"

class TLibrarySearch;
class TTransformationPool;

class TBookSearch : public QObject {
    Q_OBJECT
public:
    // The work runs on pool, which must outlive this object; the answers belong to the book
    // sessions of bookDesk (none: this object's own).
    explicit TBookSearch(TTransformationPool& pool, const TAnswerDesk* bookDesk = nullptr, QObject* parent = nullptr);
    ~TBookSearch() override;  // stops a build that still runs
    TBookSearch(const TBookSearch&) = delete;
    TBookSearch& operator=(const TBookSearch&) = delete;

    // Builds or opens the index of the book's contents entries; a build under way is stopped
    // and the index before is dropped (BuildStarted, then BuildProgress and BuildEnded).
    void Start(const TBookInfo& book, const TContents& contents);
    // Stops a build and drops the index (Dropped).
    void Drop();

    bool Ready() const { return Shared != nullptr; }
    bool Building() const { return BuildOut; }
    // Why the last build left no index; "" while building, when ready or with no book.
    const std::string& Failure() const { return Why; }
    // The warnings of the last build (parts book.xml lacks, a cache that could not be written).
    const std::vector<std::string>& Warnings() const { return Notes; }

    // The ranked hits of query, or in Error why there are none: a bad query, the index still
    // being built, the build's failure, no book. Waits for a query the worker is running.
    TSearchResult Search(const std::string& query, std::size_t maxHits = 100, const std::string& markStart = "<b>",
                         const std::string& markEnd = "</b>") const;
    // The words of part id's text that query matched there; none without an index.
    std::vector<std::string> MatchedWords(const std::string& query, const std::string& id) const;

    // Asks query on the worker and returns at once with the query's generation; Answered
    // brings what Search would have returned. The newest Ask wins: one asked before it is
    // skipped if it has not begun, and its answer is dropped if it has. Building a new index
    // or dropping it drops the answers still due as well.
    unsigned Ask(const std::string& query, std::size_t maxHits = 100, const std::string& markStart = "<b>",
                 const std::string& markEnd = "</b>");
    // Asks query over the books of library on the worker, as Ask does for the open book (the
    // newest of either wins); LibraryAnswered brings the hits with their books. library must
    // outlive this object.
    unsigned AskLibrary(const TLibrarySearch& library, const std::string& query, std::size_t maxHits = 100,
                        const std::string& markStart = "<b>", const std::string& markEnd = "</b>");
    // Asks MatchedWords on the worker, behind the queries asked before it: WordsAnswered
    // brings them, with the request number returned here; a newer AskWords drops the older.
    unsigned AskWords(const std::string& query, const std::string& id);

    // Where indexes are kept; unset: the user's cache folder.
    std::optional<std::string> CacheFolder;

signals:
    void BuildStarted();
    void BuildProgress(int percent);
    // The build has ended: failure is "" when the index can be searched, else why not.
    void BuildEnded(const std::string& failure);
    void Dropped();
    // The answer of the Ask of that generation, the newest one.
    void Answered(unsigned generation, const TSearchResult& result);
    void LibraryAnswered(unsigned generation, const TLibraryResult& result);
    void WordsAnswered(unsigned request, const std::string& id, const std::vector<std::string>& words);

private:
    // The index with the lock that keeps its database to one thread at a time; the worker's
    // jobs hold it too, so a query under way outlives a drop of the index.
    struct TGuardedIndex;

    enum TLane { BuildLane, QueryLane, WordsLane };
    // What the index is built from: kept to build it again when a query finds it damaged.
    struct TStart {
        TBookInfo Book;
        std::vector<TSearchEntry> Entries;
    };

    void StartBuild(bool dropKept);
    // A query found the index damaged: it is dropped, its kept copy removed and built anew.
    void RebuildDamaged(const std::shared_ptr<TGuardedIndex>& damaged);
    void StopBuild();
    void StopQueries();
    void Clear();
    void Finished(const std::shared_ptr<TSearchIndexBuild>& build);
    unsigned NextQuery();
    template <class TResult>
    void DeliverQuery(const TAnswerDesk::TTicket& ticket, unsigned generation, TResult result,
                      void (TBookSearch::*signal)(unsigned, const TResult&));
    std::string UnsearchableWhy() const;

    TTransformationPool& Pool;
    TAnswerDesk Desk;
    bool BuildOut = false;  // a build is on the pool
    std::shared_ptr<const TStart> LastStart;
    std::shared_ptr<TGuardedIndex> Shared;
    unsigned QueryGeneration = 0;  // the newest Ask
    unsigned WordsRequest = 0;     // the newest AskWords
    TStopToken BuildStop, QueryStop, WordsStop;
    std::string Why;
    std::vector<std::string> Notes;
};
