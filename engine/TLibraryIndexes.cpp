#include "TLibraryIndexes.h"

#include <algorithm>

void TLibraryIndexes::Set(const std::string& descriptor, const std::string& title,
                          std::shared_ptr<const TSearchIndex> index) {
    std::erase_if(Ready, [&](const TBook& book) { return book.Descriptor == descriptor; });
    if (index) Ready.push_back({descriptor, title, std::move(index)});
}

void TLibraryIndexes::KeepOnly(const std::vector<std::string>& descriptors) {
    std::erase_if(Ready, [&](const TBook& book) {
        return std::find(descriptors.begin(), descriptors.end(), book.Descriptor) == descriptors.end();
    });
}

std::size_t TLibraryIndexes::Parts() const {
    std::size_t parts = 0;
    for (const TBook& book : Ready)
        parts += book.Index->PartCount();
    return parts;
}

TLibraryResult TLibraryIndexes::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                       const std::string& markEnd, bool snippets) const {
    TLibraryResult result;
    if (Ready.empty()) {
        result.Error = "Нет книг для поиска.";
        return result;
    }
    std::vector<const TSearchIndex*> indexes;
    for (const TBook& book : Ready)
        indexes.push_back(book.Index.get());
    result.BooksSearched = Ready.size();
    TSearchResult found = TSearchIndex::SearchBooks(indexes, query, maxHits, markStart, markEnd, snippets);
    result.Error = std::move(found.Error);
    result.Total = found.Total;
    for (TSearchHit& hit : found.Hits) {
        if (hit.Book >= Ready.size()) continue;
        const TBook& book = Ready[hit.Book];
        result.Hits.push_back({book.Descriptor, book.Title, std::move(hit)});
    }
    return result;
}
