/*
 * Holds the books that are searched together, each either with an index in memory or with a folder
 * whose index is opened on demand. Ready lists the books. Opened is a most-recently-used list of
 * folder indexes that Open, Close, Parts and Search share; it is mutable so that const calls can
 * open and evict. Search walks Ready in batches of MaxOpen, holding each batch's indexes open
 * while SearchBooks runs on them, then merges all hits by weight.
 */
#include "TLibraryIndexes.h"

#include <xapian.h>  // before any Qt header: Qt defines "slots"

#include <algorithm>
#include <new>

#include "Log.h"

void TLibraryIndexes::Set(const std::string& descriptor, const std::string& title,
                          std::shared_ptr<const TSearchIndex> index, const std::string& folder) {
    // The book's previous folder index is dropped from Opened, so a rebuilt folder is not answered
    // from the handle opened before.
    for (const TBook& book : Ready)
        if (book.Descriptor == descriptor && !book.Folder.empty()) Close(book.Folder);
    std::erase_if(Ready, [&](const TBook& book) { return book.Descriptor == descriptor; });
    // A folder wins over an in-memory index; with neither, the book just stays removed.
    if (!folder.empty())
        Ready.push_back({descriptor, title, nullptr, folder});
    else if (index)
        Ready.push_back({descriptor, title, std::move(index), {}});
}

void TLibraryIndexes::KeepOnly(const std::vector<std::string>& descriptors) {
    std::erase_if(Ready, [&](const TBook& book) {
        const bool gone = std::find(descriptors.begin(), descriptors.end(), book.Descriptor) == descriptors.end();
        // Closed inside the predicate, so every removed folder book also loses its open index.
        if (gone && !book.Folder.empty()) Close(book.Folder);
        return gone;
    });
}

void TLibraryIndexes::Close(const std::string& folder) const {
    Opened.remove_if([&](const auto& open) { return open.first == folder; });
}

std::shared_ptr<const TSearchIndex> TLibraryIndexes::Open(const TBook& book) const {
    if (book.Folder.empty()) return book.Index;
    const auto found =
        std::find_if(Opened.begin(), Opened.end(), [&](const auto& open) { return open.first == book.Folder; });
    if (found != Opened.end()) {
        // splice moves the node to the front without copying, marking it most recently used; found
        // stays valid.
        Opened.splice(Opened.begin(), Opened, found);
        return found->second;
    }
    // The least recently used goes first, so that the files it holds are free for this one.
    while (!Opened.empty() && Opened.size() >= std::max<std::size_t>(MaxOpen, 1))
        Opened.pop_back();
    try {
        std::shared_ptr<const TSearchIndex> index = TSearchIndex::OpenFolder(book.Folder);
        Opened.emplace_front(book.Folder, index);
        return index;
    } catch (const Xapian::Error& e) {
        WriteLog("Индекс книги не открыт для поиска (" + book.Descriptor + "): " + e.get_description(),
                 TLogLevel::Warning);
    } catch (const std::bad_alloc&) {
        WriteLog("Индекс книги не открыт для поиска (" + book.Descriptor + "): нет памяти", TLogLevel::Warning);
    }
    // A failure to open gives null, and callers skip that book rather than fail.
    return nullptr;
}

std::size_t TLibraryIndexes::Parts() const {
    std::size_t parts = 0;
    for (const TBook& book : Ready)
        if (const std::shared_ptr<const TSearchIndex> index = Open(book)) parts += index->PartCount();
    return parts;
}

TLibraryResult TLibraryIndexes::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                       const std::string& markEnd, bool snippets) const {
    TLibraryResult result;
    if (Ready.empty()) {
        result.Error = "Нет книг для поиска.";
        return result;
    }
    std::vector<std::pair<const TBook*, TSearchHit>> hits;
    // At least 1: with MaxOpen at 0, from += 0 would never end the loop.
    const std::size_t batch = std::max<std::size_t>(MaxOpen, 1);
    for (std::size_t from = 0; from < Ready.size(); from += batch) {
        // The books of this batch, their indexes held open while they are searched.
        std::vector<const TBook*> books;
        // held keeps shared ownership, so an index evicted from Opened by a later Open stays alive
        // until SearchBooks is done.
        std::vector<std::shared_ptr<const TSearchIndex>> held;
        for (std::size_t i = from; i < std::min(Ready.size(), from + batch); ++i)
            if (std::shared_ptr<const TSearchIndex> index = Open(Ready[i])) {
                books.push_back(&Ready[i]);
                held.push_back(std::move(index));
            }
        if (held.empty()) continue;
        std::vector<const TSearchIndex*> indexes;
        for (const auto& index : held)
            indexes.push_back(index.get());
        // maxHits is asked of every batch, so the merge may hold more than maxHits hits before the
        // final cut.
        TSearchResult found = TSearchIndex::SearchBooks(indexes, query, maxHits, markStart, markEnd, snippets);
        // An error in any batch ends the whole search, since the query itself cannot run.
        if (!found.Error.empty()) {
            result.Error = std::move(found.Error);
            return result;
        }
        result.BooksSearched += books.size();
        result.Total += found.Total;
        for (TSearchHit& hit : found.Hits)
            if (hit.Book < books.size()) hits.emplace_back(books[hit.Book], std::move(hit));
    }
    // Every batch was skipped because no index opened.
    if (result.BooksSearched == 0) result.Error = "Ни один индекс книг не открылся для поиска.";
    // One batch keeps its ranking as it is; the hits of several are merged by their weight.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.second.Weight > b.second.Weight; });
    // Example: three batches of 100 hits each with maxHits 100 keep the 100 heaviest hits.
    if (hits.size() > maxHits) hits.resize(maxHits);
    for (auto& [book, hit] : hits)
        result.Hits.push_back({book->Descriptor, book->Title, std::move(hit)});
    return result;
}
