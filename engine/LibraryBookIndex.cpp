/*
 * Opens one book's search index for a search over several books. It checks the descriptor, reads
 * it into a TBookInfo with the folders the book may read, and first asks for a kept index with a
 * request that has no entries. Only when none is found does it run the contents action, turn the
 * contents into entries and build the index. The files read by that contents run are added to the
 * request's sources. Every failure, stop or exception ends as text in Problem on the returned
 * record.
 */
#include "LibraryBookIndex.h"

#include "BookCatalog.h"
#include "BookDescriptor.h"
#include "BookFolders.h"
#include "OsFiles.h"
#include "RecentDocs.h"
#include "SearchIndexCache.h"
#include "ServiceActions.h"
#include "TContents.h"
#include "TFolderGrants.h"

namespace {

// Shared by both stop points: a stop during the contents run and a cancelled build.
const char* const Stopped = "индексирование остановлено";

}  // namespace

TLibraryBookIndex OpenLibraryBookIndex(const std::string& descriptor, const TSettings& settings,
                                       const std::string& cacheFolder, const TStopToken& stop,
                                       TTransformationPool* pool, const std::function<void(int)>& progress,
                                       const std::vector<std::string>* allowedFolders) {
    const std::atomic<bool>& cancel = stop.Flag();
    TLibraryBookIndex book;
    book.Descriptor = descriptor;
    const std::string path = RecentDocKey(descriptor);
    // Set first, so a book skipped for any reason still carries a name.
    book.Title = FolderTitle(path);
    if (!IsRegularFile(path)) {
        book.Problem = "файл не найден";
        return book;
    }
    try {
        if (const std::string fault = DescriptorFault(path); !fault.empty()) {
            book.Problem = fault;
            return book;
        }
        TBookInfo info;
        SetBookDefaults(info, settings);
        info.DescriptorFile = path;
        ReadBookDescriptor(info, settings);
        // The folders the reader allowed the book in the viewer; one not answered yet stays shut.
        if (allowedFolders) {
            // A given list replaces the book's folders outright.
            info.AllowedFolders = *allowedFolders;
        } else if (settings.UseSettings == 1) {
            TFolderGrants grants(TFolderGrants::PathIn(settings));
            grants.Load();
            grants.Apply(info);
        }
        if (const std::string problem = RootPathProblem(info); !problem.empty()) {
            book.Problem = problem;
            return book;
        }
        // With no entries, the request takes the folder's name as its title and serves only to
        // look for a kept index.
        TSearchIndexRequest request = SearchIndexRequestOf(info, {});
        request.CacheFolder = cacheFolder;
        TSearchIndexBuild build = OpenKeptSearchIndex(request);
        // A kept index that the system would not let be opened is reported, not rebuilt.
        if (build.SystemFailure) {
            book.Problem = build.Error;
            return book;
        }
        if (!build.Index) {
            // Its log lines are kept in the page and dropped: a background index of many books
            // would fill the log with their contents runs.
            const TBookPage toc = RunServiceAction(TServiceAction::MakeTOC, info, {stop, true});
            if (stop.Tripped() || cancel) {
                book.Problem = Stopped;
                return book;
            }
            const TContents contents = ReadContents(toc.Html);
            if (!toc.Ok || !contents.Parsed || !contents.Error.empty()) {
                book.Problem = contents.Error.empty() ? "оглавление не построено" : contents.Error;
                return book;
            }
            request = SearchIndexRequestOf(info, SearchEntriesOf(contents));
            request.CacheFolder = cacheFolder;
            // Adds the files read by the contents run, so a later change to any of them keeps this
            // index from being found as kept.
            request.Sources.insert(request.Sources.end(), toc.Reads.begin(), toc.Reads.end());
            request.Pool = pool;
            build = BuildSearchIndex(request, cancel, progress);
        }
        if (!build.Title.empty()) book.Title = build.Title;
        book.Reused = build.Reused;
        book.CacheFailure = build.CacheFailure;
        for (std::string& warning : build.Warnings)
            if (warning != build.CacheFailure) book.Warnings.push_back(std::move(warning));
        // A cancelled build is reported as stopped before a missing index is considered.
        if (build.Cancelled)
            book.Problem = Stopped;
        else if (!build.Index)
            book.Problem = build.Error.empty() ? "индекс не построен" : build.Error;
        else
            book.Index = std::move(build.Index);
        // Copied even when the book is skipped.
        book.Folder = build.Folder;
    } catch (const std::exception& e) {
        book.Problem = e.what();
    }
    return book;
}
