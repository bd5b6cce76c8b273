/*
 * Builds the book list and names each book without opening it. ListBookPaths gathers descriptor
 * paths from the data folder's subfolders, the shipped guide and the recent documents, and keeps
 * each file once. ListBooks passes each path to DescribeBook and checks the stop token between
 * books. DescribeBook fills a TBookInfo from defaults and the descriptor, then reports each
 * failure as a Missing or Broken state with its reason instead of throwing.
 */
#include "BookCatalog.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "OsFiles.h"
#include "BookDescriptor.h"
#include "BookFailures.h"
#include "BookFolders.h"
#include "BookTitle.h"
#include "FileUri.h"
#include "IniFile.h"
#include "PathRules.h"
#include "RecentDocs.h"
#include "SearchIndexCache.h"
#include "TContents.h"

namespace {

// A ".tmr" file always counts. An ".ini" file counts only when it holds one of the three
// descriptor sections, so every ".ini" found gets read.
bool IsDescriptorFile(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".tmr") return true;
    if (ext != ".ini") return false;
    const TIniFile ini(file.string());
    return ini.SectionExists("BasicParams") || ini.SectionExists("TemplateVariables") ||
           ini.SectionExists("TemplatePaths");
}

}  // namespace

std::string ShippedGuidePath(const TSettings& settings) {
    return RecentDocKey(settings.ProgramDir + "data/data/intro.ini");
}

std::string FirstContentsCaption(const std::string& contentsXml) {
    const TContents contents = ReadContents(contentsXml);
    return contents.Items.empty() ? std::string() : contents.Items.front().Caption;
}

std::string FolderTitle(const std::string& descriptor) {
    return std::filesystem::path(descriptor).parent_path().filename().string();
}

TBookEntry DescribeBook(const std::string& descriptor, const TSettings& settings, const TStopToken& stop) {
    // Title starts as the descriptor's folder name, the fallback kept when no better title is
    // found or reading fails.
    TBookEntry entry{RecentDocKey(descriptor), {}, TBookState::Ok, {}};
    entry.Title = FolderTitle(entry.Path);
    if (!IsRegularFile(entry.Path)) {
        entry.State = TBookState::Missing;
        entry.Problem = "файл не найден";
        return entry;
    }
    try {
        // Checked before reading, so the reader sees the bare fault text and not the thrown
        // message with the path appended.
        if (const std::string fault = DescriptorFault(entry.Path); !fault.empty()) {
            entry.State = TBookState::Broken;
            entry.Problem = fault;
            return entry;
        }
        TBookInfo book;
        // Defaults first: values the descriptor leaves out keep them. ReadBookDescriptor also
        // loads both stylesheet texts, which may throw.
        SetBookDefaults(book, settings);
        book.DescriptorFile = entry.Path;
        ReadBookDescriptor(book, settings);
        if (const std::string problem = RootPathProblem(book); !problem.empty()) {
            entry.State = TBookState::Broken;
            entry.Problem = problem;
            return entry;
        }
        // A URI that gives no OS path is skipped, not reported.
        for (const std::string& uri : {book.BookXMLFName, book.ServiceXSLTFile}) {
            const std::string path = OsPathOfFileUri(uri);
            if (!path.empty() && !IsRegularFile(path)) {
                entry.State = TBookState::Broken;
                entry.Problem = "файл не найден: " + path;
                return entry;
            }
        }
        // The title kept with the book's search index, else the one its book.xml gives itself.
        std::string title = KeptSearchIndexTitle(SearchIndexRequestOf(book, {}));
        if (title.empty()) title = ReadRootTitle(OsPathOfFileUri(book.BookXMLFName), stop).Title;
        if (!title.empty()) entry.Title = std::move(title);
    } catch (const std::exception& e) {
        entry.State = TBookState::Broken;
        entry.Problem = e.what();
    }
    return entry;
}

std::vector<std::string> FindDescriptors(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // With error codes, an unreadable folder or subfolder adds nothing instead of throwing.
    for (const auto& sub : std::filesystem::directory_iterator(ToOsPath(folder), ec)) {
        std::error_code subEc;
        if (!sub.is_directory(subEc)) continue;
        for (const auto& file : std::filesystem::directory_iterator(sub.path(), subEc))
            if (IsRegularFile(file.path().string()) && IsDescriptorFile(file.path()))
                found.push_back(RecentDocKey(file.path()));
    }
    // Sorting makes the order independent of directory order.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> ListBookPaths(const TSettings& settings) {
    std::vector<std::string> paths = FindDescriptors(DataFolder(settings));
    // The order matters for the dedupe below, where the first occurrence wins: a recent document
    // that is also in the data folder stays at its data-folder position.
    paths.push_back(ShippedGuidePath(settings));
    if (settings.LastDocs) paths.insert(paths.end(), settings.LastDocs->begin(), settings.LastDocs->end());
    std::vector<std::string> listed;
    std::set<std::string> seen;
    for (const std::string& path : paths)
        if (seen.insert(RecentDocKey(path)).second) listed.push_back(path);
    return listed;
}

std::vector<TBookEntry> ListBooks(const TSettings& settings, const TStopToken& stop) {
    std::vector<TBookEntry> books;
    for (const std::string& path : ListBookPaths(settings)) {
        if (stop.Tripped()) break;
        books.push_back(DescribeBook(path, settings, stop));
    }
    return books;
}
