#pragma once
// The full-text index of one book: one document per contents entry. A part's own caption
// weighs most, the captions of the entries above it (its path in the contents) less, its text
// least. Russian and English words are indexed by their stems, case and "ё"/"е" folded; each
// part's words are also kept in order, so a phrase matches any form of its words.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "BookPartTexts.h"

class TTransformationPool;

// Kept out of this header: xapian.h must come before any Qt header, which windows cannot promise.
namespace Xapian {
class Database;
class WritableDatabase;
}  // namespace Xapian

// A contents entry as the index sees it.
struct TSearchEntry {
    std::string Id;
    std::string Caption;
    std::vector<std::string> Path;  // captions of the entries above it, outermost first
    bool operator==(const TSearchEntry&) const = default;
};

struct TSearchHit {
    std::string Id;
    std::string Caption;
    std::string Path;     // captions of the entries above the part, joined by " › "; empty at the top
    std::string Snippet;  // HTML: escaped text, matched words between the marks asked for
    int Percent = 0;
    double Weight = 0;     // the match's weight: hits of searches over other books compare by it
    std::size_t Book = 0;  // with SearchBooks: the position of the hit's book in the list searched
};

struct TSearchResult {
    std::vector<TSearchHit> Hits;  // best first
    std::size_t Total = 0;         // estimated number of matching parts
    std::string Error;             // a query that cannot be run; Hits is then empty
    bool Damaged = false;          // the index could not be read: it is to be built anew
};

// Longest query taken, in characters; a longer one is refused with a message.
inline constexpr std::size_t MaxQueryLength = 1000;

// The separator of a hit's path.
inline constexpr const char* SearchPathSeparator = " › ";

class TSearchIndex {
public:
    // Changes whenever what is indexed or how changes; an index of another version is not opened.
    static constexpr int FormatVersion = 4;

    // Wraps an open database (a folder on disk or one in memory).
    explicit TSearchIndex(const Xapian::Database& database);
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex&) = delete;
    TSearchIndex& operator=(const TSearchIndex&) = delete;

    // Opens the index in folder (as FillFolder leaves it); throws Xapian::Error when it is not
    // one, one of another format version (Xapian::DatabaseVersionError), or a damaged one
    // (Xapian::DatabaseCorruptError, among others, when a shard's text file has another size).
    static std::unique_ptr<TSearchIndex> OpenFolder(const std::string& folder);

    // Adds one document per entry to db. texts holds each part's text by id, and the heading
    // that stands for a caption the entry lacks. Stops early (returning false) when cancel is
    // set; progress(done, total) after every entry.
    static bool Fill(Xapian::WritableDatabase& db, const std::vector<TSearchEntry>& entries,
                     const TBookPartTexts& texts, const std::atomic<bool>& cancel,
                     const std::function<void(std::size_t done, std::size_t total)>& progress = {});

    // Builds the index into folder (created; it must not exist yet), spread over the machine's
    // cores: one part of the index (a shard, with a file of its parts' texts) per worker of
    // pool (the calling thread among them; without a pool, threads of its own), searched
    // together. Returns false when cancelled (folder is then incomplete: the caller removes
    // it); throws Xapian::Error when it cannot be written. progress is called from one thread
    // at a time.
    static bool FillFolder(const std::string& folder, const std::vector<TSearchEntry>& entries,
                           const TBookPartTexts& texts, const std::atomic<bool>& cancel,
                           const std::function<void(std::size_t done, std::size_t total)>& progress = {},
                           TTransformationPool* pool = nullptr);

    // Words; "a phrase" (any form of its words); -word excludes; a query of exclusions alone
    // gives every part without them. All words must occur (stop words aside). Never throws for
    // a bad query: the result then carries the message. Without snippets, Hit.Snippet stays
    // empty (cheaper for a caller that does not show them).
    TSearchResult Search(const std::string& query, std::size_t maxHits, const std::string& markStart = "<b>",
                         const std::string& markEnd = "</b>", bool snippets = true) const;

    // The same over several books' indexes at once (none null), ranked together; each hit's
    // Book is the position of its index in books. A caller may search from several threads.
    static TSearchResult SearchBooks(const std::vector<const TSearchIndex*>& books, const std::string& query,
                                     std::size_t maxHits, const std::string& markStart = "<b>",
                                     const std::string& markEnd = "</b>", bool snippets = true);

    // The words of part id's caption and text that the query looks for, each spelling once,
    // for highlighting the shown page.
    std::vector<std::string> MatchedWords(const std::string& query, const std::string& id) const;

    std::size_t PartCount() const;

private:
    // A Xapian database is not to be used by two threads at once: searches of one index take
    // turns.
    mutable std::mutex Lock;
    std::unique_ptr<Xapian::Database> Database;
    std::vector<std::string> TextFiles;  // of each shard, as FillFolder writes them; "" in memory
};
