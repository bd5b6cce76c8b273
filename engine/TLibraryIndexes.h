#pragma once
// The indexes of several books searched as one: the parts of all of them ranked in one list,
// each hit with its book. Not for two threads at once.
#include <cstddef>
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
    // Puts the book's index among those searched, in place of one it had; none takes it out.
    void Set(const std::string& descriptor, const std::string& title, std::shared_ptr<const TSearchIndex> index);
    // Takes out the books not among these.
    void KeepOnly(const std::vector<std::string>& descriptors);
    std::size_t Books() const { return Ready.size(); }
    // The parts of all the books.
    std::size_t Parts() const;

    // The hits of query over all the books; with no book, an error saying so. Without
    // snippets the hits have none (for lists that never show them).
    TLibraryResult Search(const std::string& query, std::size_t maxHits, const std::string& markStart = "<b>",
                          const std::string& markEnd = "</b>", bool snippets = true) const;

private:
    struct TBook {
        std::string Descriptor;
        std::string Title;
        std::shared_ptr<const TSearchIndex> Index;
    };
    std::vector<TBook> Ready;
};
