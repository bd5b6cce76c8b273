#pragma once
// A search over several books at once: each book's index opened (or built) in the background,
// one book at a time on the pool's background lane, and queries answered over all the books
// indexed so far as one ranked list, each hit with its book. A book that is gone or broken is
// skipped with its reason. Reports come as signals on this object's thread; those of a run
// that was stopped or superseded are dropped.
#include <QObject>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LibraryBookIndex.h"
#include "TAnswerDesk.h"
#include "TLibraryIndexes.h"
#include "TSettings.h"
#include "TTransformationPool.h"

enum class TLibraryBookState { Waiting, Ready, Skipped };

struct TLibraryBook {
    std::string Descriptor;  // as the list gave it
    std::string Title;
    TLibraryBookState State = TLibraryBookState::Waiting;
    std::string Problem;  // why it is skipped
};

class TLibrarySearch : public QObject {
    Q_OBJECT
public:
    // The books' builds run on pool, which must outlive this object's runs (a session's pool);
    // settings name the data folder and the service stylesheet.
    TLibrarySearch(TTransformationPool& pool, const TSettings& settings, QObject* parent = nullptr);
    ~TLibrarySearch() override;  // stops the run; a build under way ends unkept
    TLibrarySearch(const TLibrarySearch&) = delete;
    TLibrarySearch& operator=(const TLibrarySearch&) = delete;

    // Opens or builds the index of each book (descriptor paths), one at a time in this order
    // (IndexStarted, then IndexProgress and BookIndexed for each, then IndexEnded). A run under
    // way is stopped first; the indexes of books listed again answer queries until their turn.
    void Start(const std::vector<std::string>& descriptors);
    // Stops the run; the books indexed stay searchable.
    void Stop();
    // While held no next book's build starts (the reader waits for a page); a build under way
    // goes on.
    void Hold(bool held);

    bool Building() const { return Running; }
    const std::vector<TLibraryBook>& Books() const { return List; }
    // The hits of query over every book indexed, ranked together. Safe from any thread, one
    // query at a time. Without snippets the hits have none (for lists that never show them).
    TLibraryResult Search(const std::string& query, std::size_t maxHits = 100, const std::string& markStart = "<b>",
                          const std::string& markEnd = "</b>", bool snippets = true) const;

    // Where indexes are kept; unset: the user's cache folder; "": in memory only.
    std::optional<std::string> CacheFolder;
    // The most kept indexes a search holds open at once (TLibraryIndexes::MaxOpen); taken by Start.
    std::size_t MaxOpenIndexes = 32;

signals:
    void IndexStarted(int books);
    // booksDone books are done; percent of the one being indexed now.
    void IndexProgress(int booksDone, int books, int percent);
    // A book is ready (searchable) or skipped with its reason.
    void BookIndexed(const TLibraryBook& book);
    // A problem of the run worth telling once: a warning of a book's build, or the cache that
    // cannot be written (said once for the life of this object).
    void Warning(const std::string& message);
    void IndexEnded();

private:
    enum TLane { RunLane };
    void Next();
    void Indexed(std::size_t at, const std::shared_ptr<TLibraryBookIndex>& book);

    TTransformationPool& Pool;
    const TSettings& Settings;
    TAnswerDesk Desk;  // the reports of the current run; an older run's are dropped
    TStopToken JobStop;
    std::vector<TLibraryBook> List;
    std::size_t Done = 0;
    bool Running = false;
    bool JobOut = false;  // a book's job is on the pool
    bool Held = false;
    bool CacheFailureSaid = false;

    mutable std::mutex SearchMutex;  // guards what follows
    TLibraryIndexes Ready;
    std::size_t Waiting = 0;
};
