#pragma once
// The search index of a book, kept in the user's cache folder: one index per book and
// book.xml identity, built into a temporary folder that is renamed into place only once it is
// complete, so a half-built index is never opened. Each kept index holds a stamp: the files its
// book's contents were made from and the files of the index itself, each with its identity, so
// that an index can be told current without making the contents again and a damaged one is
// found before it is searched. One build of a book at a time, across threads and processes:
// a second one waits for the first and opens what it kept.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TBookInfo.h"
#include "TContents.h"
#include "TFileReadRecord.h"
#include "TSearchIndex.h"

class TTransformationPool;

struct TSearchIndexRequest {
    std::string BookKey;      // the book's descriptor path: one index per book
    std::string BookXmlPath;  // OS path of book.xml
    std::vector<TSearchEntry> Entries;
    std::string CacheFolder;  // OS path of the cache folder; empty: build in memory only
    // The files the contents were made from besides book.xml (the descriptor, the service
    // stylesheet, the modules and documents it read), with their identities when read.
    TFileReads Sources;
    std::string Title;  // the book's title, kept with the index
    // The workers a build spreads its shards over; none: threads of the build's own.
    TTransformationPool* Pool = nullptr;
    std::size_t MemoryBudget = 0;  // what reading book.xml may take; 0: the default
};

struct TSearchIndexBuild {
    std::unique_ptr<TSearchIndex> Index;  // none when cancelled or failed
    bool Reused = false;                  // an index built earlier was opened
    bool InMemory = false;                // the cache folder could not be used
    bool Cancelled = false;
    bool Repaired = false;         // a damaged kept index was deleted and built anew
    // A kept index the system did not let be opened (descriptors, memory, permissions): it is
    // kept as it is, and Error says why there is no index.
    bool SystemFailure = false;
    std::size_t MissingParts = 0;  // entries whose part book.xml does not hold
    std::string Error;             // why there is no index
    std::string CacheFailure;      // why the cache folder could not be used (also in Warnings)
    std::string Title;             // the book's title kept with the index
    std::string Folder;            // where the index is kept; "" for one in memory
    std::vector<std::string> Warnings;
};

// $XDG_CACHE_HOME/tomeria/ (default ~/.cache/tomeria/), as an OS path.
std::string DefaultSearchCacheFolder();

// Opens the cached index of the request, or builds it (and caches it when the cache folder can
// be written). Only a damaged index is deleted and built anew: one the system does not let be
// opened is kept, and the build says why (SystemFailure). progress(percent) is called from one
// thread at a time; cancel stops the build (or the wait for another build of the book) and
// leaves nothing behind.
TSearchIndexBuild BuildSearchIndex(const TSearchIndexRequest& request, const std::atomic<bool>& cancel,
                                   const std::function<void(int percent)>& progress = {});

// Opens the index kept for the request's book without its entries: one whose stamp names
// book.xml and every file of request.Sources, and all the files it names are as they were
// when it was built. No index (and no error) otherwise: the contents must be made and
// BuildSearchIndex asked; but a kept index or stamp the system did not let be opened is a
// SystemFailure.
TSearchIndexBuild OpenKeptSearchIndex(const TSearchIndexRequest& request);

// The title kept with that index; "" when there is none.
std::string KeptSearchIndexTitle(const TSearchIndexRequest& request);

// The entries of a book's contents in document order, nested ones after their parent.
std::vector<TSearchEntry> SearchEntriesOf(const TContents& contents);

// The request for an open book: its descriptor, its book.xml, the files its contents were made
// from as far as the book's kept parse knows them, its title (BookTitleOf, read from the start
// of book.xml; without entries, its folder's name) and the user's cache folder.
TSearchIndexRequest SearchIndexRequestOf(const TBookInfo& book, std::vector<TSearchEntry> entries);

// The folder the cached index of the request is kept in (whether it exists or not).
std::string SearchIndexFolder(const TSearchIndexRequest& request);
