#include "TLibraryIndexes.h"

#include <algorithm>

void TLibraryIndexes::Set(const std::string& descriptor, const std::string& title,
                          std::shared_ptr<const TSearchIndex> index) {
    std::erase_if(Ready, [&](const TBook& book) { return book.Descriptor == descriptor; });
    if (index) Ready.push_back({descriptor, title, std::move(index)});
    Combined.reset();
}

void TLibraryIndexes::KeepOnly(const std::vector<std::string>& descriptors) {
    std::erase_if(Ready, [&](const TBook& book) {
        return std::find(descriptors.begin(), descriptors.end(), book.Descriptor) == descriptors.end();
    });
    Combined.reset();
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
    if (!Combined) {
        std::vector<const TSearchIndex*> indexes;
        SourceBook.clear();
        for (std::size_t i = 0; i < Ready.size(); ++i) {
            indexes.push_back(Ready[i].Index.get());
            SourceBook.insert(SourceBook.end(), Ready[i].Index->Databases(), i);
        }
        Combined = TSearchIndex::Combine(indexes);
    }
    result.BooksSearched = Ready.size();
    TSearchResult found = Combined->Search(query, maxHits, markStart, markEnd, snippets);
    result.Error = std::move(found.Error);
    result.Total = found.Total;
    for (TSearchHit& hit : found.Hits) {
        if (hit.Source >= SourceBook.size()) continue;
        const TBook& book = Ready[SourceBook[hit.Source]];
        result.Hits.push_back({book.Descriptor, book.Title, std::move(hit)});
    }
    return result;
}
