#pragma once
// A search index request for a test's book: the fields a test sets, the rest left empty.
#include <string>
#include <vector>

#include "SearchIndexCache.h"

inline TSearchIndexRequest RequestOf(std::string bookKey, std::string bookXmlPath, std::vector<TSearchEntry> entries,
                                     std::string cacheFolder) {
    TSearchIndexRequest request;
    request.BookKey = std::move(bookKey);
    request.BookXmlPath = std::move(bookXmlPath);
    request.Entries = std::move(entries);
    request.CacheFolder = std::move(cacheFolder);
    return request;
}
