#pragma once
// One book's search index for a search over several books, from its descriptor alone: the
// index kept for it when the files its contents were made from have not changed (found
// without making the contents), else one built from contents made anew. A book that is gone
// or broken is skipped with its reason, never thrown.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TSearchIndex.h"
#include "TSettings.h"
#include "TStopToken.h"

struct TLibraryBookIndex {
    std::string Descriptor;                     // as it was given
    std::string Title;                          // the title kept with its index (BookTitleOf), else the folder's name
    std::shared_ptr<const TSearchIndex> Index;  // none: the book is skipped
    std::string Folder;                         // where the index is kept; "" for one in memory
    std::string Problem;                        // why it is skipped
    std::vector<std::string> Warnings;          // of the index's build, the cache's failure aside
    std::string CacheFailure;                   // why the index is kept in memory only
    bool Reused = false;                        // a kept index was opened
};

// cacheFolder "" builds in memory only. stop ends the run that makes the contents and the
// index's build, which spreads over pool's workers (none: threads of its own); progress(percent)
// comes from one thread at a time. allowedFolders: the folders beyond its own the book may read;
// null takes those the reader allowed it in the viewer.
TLibraryBookIndex OpenLibraryBookIndex(const std::string& descriptor, const TSettings& settings,
                                       const std::string& cacheFolder, const TStopToken& stop,
                                       TTransformationPool* pool = nullptr,
                                       const std::function<void(int percent)>& progress = {},
                                       const std::vector<std::string>* allowedFolders = nullptr);
