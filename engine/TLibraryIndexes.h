#pragma once
// The indexes of several books searched as one: the parts of all of them ranked in one list,
// each hit with its book. An index kept in a folder is opened when a search needs it and closed
// again; at most MaxOpen of them are open at once (the most recently searched stay open), so a
// library of any size needs a bounded number of files. Not for two threads at once.
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "TSearchIndex.h"

struct TLibraryHit {
    std::string Book;       // the descriptor of the book holding the part
    std::string BookTitle;  // that book's title
    TSearchHit Part;
};

struct TLibraryResult {
    std::vector<TLibraryHit> Hits;  // best first, over all the books searched
    std::size_t Total = 0;          // estimated number of matching parts
    std::size_t BooksSearched = 0;  // books whose index answered
    std::size_t BooksWaiting = 0;   // books not indexed yet
    std::string Error;              // a query that cannot be run, or no book to search
};

class TLibraryIndexes {
public:
    // Puts the book's index among those searched, in place of one it had; with neither an index
    // nor a folder, takes it out. An index kept in folder is given by its folder alone (index
    // may be the one open now, which goes).
    void Set(const std::string& descriptor, const std::string& title, std::shared_ptr<const TSearchIndex> index,
             const std::string& folder = {});
    // Takes out the books not among these.
    void KeepOnly(const std::vector<std::string>& descriptors);
    std::size_t Books() const { return Ready.size(); }
    // The parts of all the books (each index opened in turn).
    std::size_t Parts() const;

    // The hits of query over all the books; with no book, an error saying so. Without
    // snippets the hits have none (for lists that never show them). More books than MaxOpen are
    // searched MaxOpen at a time, their hits merged by weight.
    TLibraryResult Search(const std::string& query, std::size_t maxHits, const std::string& markStart = "<b>",
                          const std::string& markEnd = "</b>", bool snippets = true) const;

    // The most indexes kept in folders that are open at once.
    std::size_t MaxOpen = 32;

private:
    struct TBook {
        std::string Descriptor;
        std::string Title;
        std::shared_ptr<const TSearchIndex> Index;  // one in memory
        std::string Folder;                         // or where it is kept
    };
    // The book's index, opened when it is kept in a folder; none when it cannot be opened now.
    std::shared_ptr<const TSearchIndex> Open(const TBook& book) const;
    void Close(const std::string& folder) const;

    std::vector<TBook> Ready;
    // The indexes open now, the most recently used first; at most MaxOpen.
    mutable std::list<std::pair<std::string, std::shared_ptr<const TSearchIndex>>> Opened;
};
