#include "SearchIndexCache.h"

#include <xapian.h>  // before any Qt header: Qt defines "slots"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

#include "BookCatalog.h"
#include "BookPartTexts.h"
#include "BookTitle.h"
#include "Log.h"
#include "PathRules.h"
#include "ProgramFolders.h"
#include "RecentDocs.h"
#include "TReadScope.h"
#include "FileUri.h"
#include "OpenBeneath.h"

namespace fs = std::filesystem;

namespace {

// Changes whenever what is indexed or how changes, so older indexes are rebuilt.
const std::string IndexFormat = "tomeria-search-" + std::to_string(TSearchIndex::FormatVersion);
constexpr int ReadShare = 40;  // percent of the progress for reading book.xml
constexpr const char* StampName = "stamp";
constexpr const char* TempPrefix = "tmp-";
// Far more than the stamp of any book's index takes (its title, its sources, its files).
constexpr std::uintmax_t MaxStampBytes = 1u << 20;
// How long a build waits for another build of the same book before it builds in memory.
constexpr auto LockPatience = std::chrono::minutes(10);
constexpr auto LockPoll = std::chrono::milliseconds(20);

std::string Sha1Hex(const std::string& bytes, std::size_t length) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1)
        .toHex()
        .toStdString()
        .substr(0, length);
}

// book.xml's identity: its path, size, change time and inode, and the entries indexed.
std::string IdentityOf(const TSearchIndexRequest& request) {
    // The index's format version is part of it, so an index of an older format is rebuilt.
    std::string key = IndexFormat + '\n' + request.BookXmlPath + '\n';
    struct stat info {};
    if (::stat(request.BookXmlPath.c_str(), &info) == 0)
        key += std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
               std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ino) + ' ' +
               std::to_string(info.st_dev) + '\n';
    for (const TSearchEntry& entry : request.Entries) {
        key += entry.Id + '\0' + entry.Caption;
        for (const std::string& above : entry.Path)
            key += '\x1f' + above;
        key += '\n';
    }
    return Sha1Hex(key, 24);
}

fs::path BookFolder(const TSearchIndexRequest& request) {
    return fs::path(request.CacheFolder) / "search" / Sha1Hex(request.BookKey, 24);
}

bool IsTemp(const fs::path& path) { return path.filename().string().rfind(TempPrefix, 0) == 0; }

// The stamp is a text file of tab-separated lines; these escapes keep a path or a title on
// its line and in its field.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string IdentityText(const std::optional<TFileIdentity>& identity) {
    if (!identity) return "-";
    return std::to_string(identity->Device) + ' ' + std::to_string(identity->Inode) + ' ' +
           std::to_string(identity->Size) + ' ' + std::to_string(identity->ModifiedNs);
}

std::optional<TFileIdentity> ParseIdentity(const std::string& text) {
    if (text == "-") return std::nullopt;
    std::istringstream in(text);
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified = 0;
    in >> device >> inode >> size >> modified;
    return TFileIdentity{static_cast<dev_t>(device), static_cast<ino_t>(inode), static_cast<off_t>(size), modified};
}

// What a kept index says of itself: the book's title, the files its contents were made from
// and the files of the index, each with its identity when the index was built.
struct TStamp {
    std::string Title;
    TFileReads Sources;
    TFileReads Files;  // names within the index's folder
};

TFileReads IndexFiles(const fs::path& folder) {
    TFileReads files;
    std::error_code ec;
    // The index's files, its shards' folders walked into.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The stamp (and one being written), and the lock of Xapian's writers, which holds nothing.
        if (!it->is_regular_file(ec) || name.rfind(StampName, 0) == 0 || name == "flintlock") continue;
        files.push_back({it->path().lexically_relative(folder).string(), IdentityOfFile(it->path().string())});
    }
    return files;
}

std::string StampText(const TStamp& stamp) {
    std::string text = IndexFormat + "\ntitle\t" + Escaped(stamp.Title) + '\n';
    for (const TFileRead& source : stamp.Sources)
        text += "source\t" + IdentityText(source.Identity) + '\t' + Escaped(source.OsPath) + '\n';
    for (const TFileRead& file : stamp.Files)
        text += "file\t" + IdentityText(file.Identity) + '\t' + Escaped(file.OsPath) + '\n';
    return text;
}

// Writes the stamp beside and renames it into place: a reader sees the old one or the new one.
bool WriteStamp(const fs::path& folder, const TStamp& stamp) {
    static std::atomic<unsigned> counter{0};
    const fs::path temp = folder / (std::string(StampName) + "." + std::to_string(::getpid()) + "-" +
                                    std::to_string(counter++));
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << StampText(stamp);
    out.close();
    std::error_code ec;
    if (out) fs::rename(temp, folder / StampName, ec);
    if (!out || ec) fs::remove(temp, ec);
    return out && !ec;
}

// Why a file could not be opened when the cause lies with the system (descriptors, memory,
// permissions, input and output) rather than with the file: "" for a file that is not there.
std::string SystemCauseOf(int error) {
    return error == 0 || error == ENOENT || error == ENOTDIR ? std::string() : std::strerror(error);
}

// The same for a kept index Xapian could not open: a damaged index, one of another version, one
// whose files are missing or a failure with no cause in the system is no fault of the system.
std::string SystemCauseOf(const Xapian::Error& error) {
    const std::string type = error.get_type();
    if (error.get_error_string() == nullptr || type == "DatabaseCorruptError" || type == "DatabaseVersionError" ||
        type == "DatabaseNotFoundError")
        return {};
    const std::string cause = error.get_error_string();
    return cause == std::strerror(ENOENT) || cause == std::strerror(ENOTDIR) ? std::string() : cause;
}

// The cache is read as untrusted as a book: its stamp only as a regular file of at most
// MaxStampBytes, opened beneath the cache's own folder (an index folder is
// cache/search/<book>/<index>), so a pipe, a device or a link out of the cache reads as no stamp.
// A stamp the system does not let be read (descriptors, memory, input and output) sets
// systemCause.
std::optional<std::string> ReadStampText(const fs::path& folder, std::string* systemCause) {
    TReadScope cache;
    cache.AddFolder(folder.parent_path().parent_path().parent_path().string());
    TReadFault fault = TReadFault::None;
    errno = 0;
    std::optional<std::string> text = cache.Read((folder / StampName).string(), MaxStampBytes, fault);
    if (!text && fault == TReadFault::Unreadable && systemCause != nullptr) {
        *systemCause = SystemCauseOf(errno);
        if (systemCause->empty()) *systemCause = ReadFaultText(fault);
    }
    return text;
}

// The stamp of the index in folder when it is of this format and every file of the index is
// the one written by its build: a truncated, overwritten or missing file fails it. A stamp the
// system does not let be read fails it too, with the cause in systemCause.
std::optional<TStamp> ReadIntactStamp(const fs::path& folder, std::string* systemCause = nullptr) {
    const std::optional<std::string> text = ReadStampText(folder, systemCause);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    if (!std::getline(in, line) || line != IndexFormat) return std::nullopt;
    TStamp stamp;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        const std::size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        const std::string kind = line.substr(0, tab);
        if (kind == "title" && tab != std::string::npos) {
            stamp.Title = Unescaped(line.substr(tab + 1));
        } else if ((kind == "source" || kind == "file") && second != std::string::npos) {
            TFileRead read{Unescaped(line.substr(second + 1)), ParseIdentity(line.substr(tab + 1, second - tab - 1))};
            (kind == "source" ? stamp.Sources : stamp.Files).push_back(std::move(read));
        } else {
            return std::nullopt;
        }
    }
    if (stamp.Files.empty()) return std::nullopt;
    for (const TFileRead& file : stamp.Files)
        if (!file.Identity || IdentityOfFile((folder / file.OsPath).string()) != file.Identity) return std::nullopt;
    return stamp;
}

// Unavailable: the system did not let it be opened (the build's Error says why); it is kept.
enum class TKept { Absent, Opened, Damaged, Unavailable };

TKept Unavailable(const fs::path& folder, const std::string& cause, TSearchIndexBuild& build) {
    build.SystemFailure = true;
    build.Error = "Индекс для поиска не открывается (" + folder.string() + "): " + cause +
                  "; он сохранён и будет открыт, когда система позволит.";
    return TKept::Unavailable;
}

// The stamp a build of the request gives its index (its files aside).
TStamp StampOf(const TSearchIndexRequest& request) {
    TStamp stamp{request.Title, request.Sources, {}};
    stamp.Sources.push_back({request.BookXmlPath, IdentityOfFile(request.BookXmlPath)});
    return stamp;
}

// Opens the index kept in folder when it is intact; an index Xapian cannot open (of another
// version, or damaged in a way the stamp does not show) counts as damaged. An index opened
// for request takes the request's sources and title into its stamp: contents made again from
// changed files may have given the same entries.
TKept OpenKept(const fs::path& folder, TSearchIndexBuild& build, const TSearchIndexRequest* request = nullptr) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        const std::string cause = SystemCauseOf(ec.value());
        return cause.empty() ? TKept::Absent : Unavailable(folder, cause, build);
    }
    std::string cause;
    const std::optional<TStamp> stamp = ReadIntactStamp(folder, &cause);
    if (!cause.empty()) return Unavailable(folder, cause, build);
    if (!stamp) return TKept::Damaged;
    try {
        build.Index = TSearchIndex::OpenFolder(folder.string());
    } catch (const Xapian::Error& e) {
        cause = SystemCauseOf(e);
        return cause.empty() ? TKept::Damaged : Unavailable(folder, cause, build);
    } catch (const std::bad_alloc&) {
        return Unavailable(folder, std::strerror(ENOMEM), build);
    }
    build.Reused = true;
    build.Title = stamp->Title;
    build.Folder = folder.string();
    if (request) {
        TStamp now = StampOf(*request);
        now.Files = stamp->Files;
        if (StampText(now) != StampText(*stamp) && WriteStamp(folder, now)) build.Title = now.Title;
    }
    return TKept::Opened;
}

// The exclusive lock of a book's folder, held for the whole of a build: a second build of the
// book (another thread, another copy of the program) waits for it and then opens its index.
class TBuildLock {
public:
    TBuildLock() = default;
    TBuildLock(const TBuildLock&) = delete;
    TBuildLock& operator=(const TBuildLock&) = delete;
    ~TBuildLock() {
        if (Fd >= 0) ::close(Fd);  // closing the file lets the lock go
    }
    enum class TResult { Taken, Cancelled, Failed };
    // Waits while another build holds the lock; waited tells whether it did.
    TResult Take(const fs::path& file, const std::atomic<bool>& cancel, bool& waited, std::string& failure) {
        Fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (Fd < 0) {
            failure = "файл блокировки не создаётся (" + file.string() + "): " + std::strerror(errno);
            return TResult::Failed;
        }
        const auto start = std::chrono::steady_clock::now();
        waited = false;
        while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                failure = "файл блокировки не захватывается (" + file.string() + "): " + std::strerror(errno);
                return TResult::Failed;
            }
            if (cancel) return TResult::Cancelled;
            if (std::chrono::steady_clock::now() - start > LockPatience) {
                failure = "другое построение индекса этой книги не закончилось за " +
                          std::to_string(std::chrono::duration_cast<std::chrono::minutes>(LockPatience).count()) +
                          " минут";
                return TResult::Failed;
            }
            waited = true;
            std::this_thread::sleep_for(LockPoll);
        }
        return TResult::Taken;
    }

private:
    int Fd = -1;
};

// The lock of a book's builds, beside its folder (a file in it would be taken for an index).
fs::path LockFile(const fs::path& bookFolder) { return bookFolder.string() + ".lock"; }

// A book's folder of the cache (cache/search/<book>), opened beneath the cache's own folder:
// what is removed from it is removed there, never where a link put in its place leads.
TFileDescriptor OpenBookFolder(const fs::path& bookFolder) {
    const fs::path cache = bookFolder.parent_path().parent_path();
    const TFileDescriptor root(::open(cache.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.IsValid()) return TFileDescriptor();
    return TFileDescriptor(OpenFolderBeneath(root.Get(), bookFolder.lexically_relative(cache).string()));
}

// Removes the entries of a book's folder of the cache that removed says, links as links.
void RemoveFromBookFolder(const fs::path& bookFolder, const std::function<bool(const std::string&)>& removed) {
    const TFileDescriptor folder = OpenBookFolder(bookFolder);
    if (!folder.IsValid()) return;
    for (const std::string& name : FolderEntryNames(folder.Get()))
        if (removed(name)) RemoveTreeAt(folder.Get(), name);
}

// The book's folder of the cache made a real folder: a link in its place would lead the build's
// writes out of the cache, so the link goes (what it leads to stays).
void MakeBookFolder(const fs::path& bookFolder, std::error_code& ec) {
    if (fs::is_symlink(bookFolder, ec)) fs::remove(bookFolder, ec);
    fs::create_directories(bookFolder, ec);
}

// Removes all the book's folder holds but keep: older indexes, and the temporary folders of
// builds that were killed (called under the lock, so no live build uses one).
void RemoveOutdated(const fs::path& bookFolder, const fs::path& keep) {
    RemoveFromBookFolder(bookFolder, [&](const std::string& name) { return name != keep.filename().string(); });
}

// The temporary folders of killed builds; called under the lock.
void RemoveStaleTemps(const fs::path& bookFolder) {
    RemoveFromBookFolder(bookFolder, [&](const std::string& name) {
        if (!IsTemp(name)) return false;
        WriteLog("Удалена папка прерванного построения индекса: " + (bookFolder / name).string());
        return true;
    });
}

// One index folder of the book's folder of the cache.
void RemoveIndexFolder(const fs::path& indexFolder) {
    const std::string name = indexFolder.filename().string();
    RemoveFromBookFolder(indexFolder.parent_path(), [&](const std::string& entry) { return entry == name; });
}

std::string TempName() {
    static std::atomic<unsigned> counter{0};
    return TempPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

struct TFillProgress {
    const std::function<void(int)>& Report;
    void operator()(std::size_t done, std::size_t total) const {
        if (Report && total) Report(ReadShare + static_cast<int>(done * (100 - ReadShare) / total));
    }
};

// Builds on disk into a temporary folder, stamps it and renames it into place. Returns none
// and sets failure when the cache cannot be written; a cancelled build leaves nothing behind.
// Called under the book's lock.
std::unique_ptr<TSearchIndex> BuildOnDisk(const TSearchIndexRequest& request, const TBookPartTexts& texts, TStamp stamp,
                                          const std::atomic<bool>& cancel, const std::function<void(int)>& progress,
                                          std::string& failure, std::string& folder) {
    const fs::path bookFolder = BookFolder(request);
    const fs::path final = bookFolder / IdentityOf(request);
    const fs::path temp = bookFolder / TempName();
    bool filled = false;
    try {
        filled = TSearchIndex::FillFolder(temp.string(), request.Entries, texts, cancel, TFillProgress{progress},
                                          request.Pool);
    } catch (const Xapian::Error& e) {
        failure = "индекс не записан в папку кэша (" + bookFolder.string() + "): " + e.get_msg();
    }
    if (filled && failure.empty()) {
        stamp.Files = IndexFiles(temp);
        if (!WriteStamp(temp, stamp)) failure = "отметка индекса не записана в папку кэша (" + temp.string() + ")";
    }
    std::error_code ec;
    if (filled && failure.empty()) {
        RemoveIndexFolder(final);  // a damaged index of the same name, if one is left
        fs::rename(temp, final, ec);
        if (ec) failure = "индекс не переименован в папке кэша (" + final.string() + "): " + ec.message();
    }
    if (!filled || !failure.empty()) {
        RemoveIndexFolder(temp);
        return nullptr;
    }
    RemoveOutdated(bookFolder, final);
    TSearchIndexBuild opened;
    if (OpenKept(final, opened) != TKept::Opened) failure = "построенный индекс не открывается (" + final.string() + ")";
    folder = opened.Folder;
    return std::move(opened.Index);
}

std::unique_ptr<TSearchIndex> BuildInMemory(const TSearchIndexRequest& request, const TBookPartTexts& texts,
                                            const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
    Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
    if (!TSearchIndex::Fill(db, request.Entries, texts, cancel, TFillProgress{progress})) return nullptr;
    return std::make_unique<TSearchIndex>(db);
}

// path: the captions of the entries above items, outermost first.
void AddEntries(const std::vector<TContentsItem>& items, std::vector<std::string>& path,
                std::vector<TSearchEntry>& entries) {
    for (const TContentsItem& item : items) {
        entries.push_back({item.DivID, item.Caption, path});
        path.push_back(item.Caption);
        AddEntries(item.Children, path, entries);
        path.pop_back();
    }
}

}  // namespace

std::string DefaultSearchCacheFolder() { return UserFoldersFromEnvironment().Cache; }

std::vector<TSearchEntry> SearchEntriesOf(const TContents& contents) {
    std::vector<TSearchEntry> entries;
    std::vector<std::string> path;
    // A sole root entry (the book's title) is above every part: as context it tells nothing.
    if (contents.Items.size() == 1) {
        entries.push_back({contents.Items[0].DivID, contents.Items[0].Caption, {}});
        AddEntries(contents.Items[0].Children, path, entries);
    } else {
        AddEntries(contents.Items, path, entries);
    }
    return entries;
}

TSearchIndexRequest SearchIndexRequestOf(const TBookInfo& book, std::vector<TSearchEntry> entries) {
    TSearchIndexRequest request;
    // The same book's index whichever way its descriptor was named (the book list, an open, the command line).
    request.BookKey = RecentDocKey(book.DescriptorFile);
    // book.xml is read the way the transformations read it: the "file" URI's local path.
    request.BookXmlPath = OsPathOfFileUri(book.BookXMLFName);
    // The title is kept with the index; a request without entries only looks for a kept one.
    request.Title = entries.empty() ? FolderTitle(book.DescriptorFile)
                                    : BookTitleOf(entries, ReadRootTitle(request.BookXmlPath), book.DescriptorFile);
    request.Entries = std::move(entries);
    request.CacheFolder = DefaultSearchCacheFolder();
    request.MemoryBudget = book.MemoryBudget;
    std::vector<std::string> sources = {ToOsPath(book.DescriptorFile), OsPathOfFileUri(book.ServiceXSLTFile)};
    if (book.ParsedInput)
        for (const std::string& module : book.ParsedInput->ModuleFiles())
            sources.push_back(module);
    for (const std::string& source : sources)
        if (!source.empty()) request.Sources.push_back({source, IdentityOfFile(source)});
    return request;
}

std::string SearchIndexFolder(const TSearchIndexRequest& request) {
    return (BookFolder(request) / IdentityOf(request)).string();
}

namespace {

// The folder of the index kept for the request's book whose stamp names book.xml and every
// file of request.Sources, all as they were when it was built, with that stamp; none when there
// is none, or when the system did not let a stamp be read (systemCause then says why).
std::optional<std::pair<fs::path, TStamp>> FindKeptIndex(const TSearchIndexRequest& request, std::string& systemCause) {
    if (request.CacheFolder.empty() || request.BookXmlPath.empty()) return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it(BookFolder(request), ec), end; !ec && it != end; it.increment(ec)) {
        if (IsTemp(it->path())) continue;
        std::optional<TStamp> stamp = ReadIntactStamp(it->path(), &systemCause);
        if (!systemCause.empty()) return std::nullopt;
        if (!stamp || !FilesUnchanged(stamp->Sources)) continue;
        const auto names = [&](const std::string& path) {
            return std::any_of(stamp->Sources.begin(), stamp->Sources.end(),
                               [&](const TFileRead& source) { return source.OsPath == path; });
        };
        if (!names(request.BookXmlPath) ||
            !std::all_of(request.Sources.begin(), request.Sources.end(),
                         [&](const TFileRead& source) { return names(source.OsPath); }))
            continue;
        return std::pair{it->path(), std::move(*stamp)};
    }
    if (const std::string cause = SystemCauseOf(ec.value()); !cause.empty()) systemCause = cause;
    return std::nullopt;
}

}  // namespace

TSearchIndexBuild OpenKeptSearchIndex(const TSearchIndexRequest& request) {
    TSearchIndexBuild build;
    std::string cause;
    const auto kept = FindKeptIndex(request, cause);
    if (!cause.empty())
        Unavailable(BookFolder(request), cause, build);
    else if (kept)
        OpenKept(kept->first, build);
    return build;
}

std::string KeptSearchIndexTitle(const TSearchIndexRequest& request) {
    std::string cause;
    const auto kept = FindKeptIndex(request, cause);
    return kept ? kept->second.Title : std::string();
}

TSearchIndexBuild BuildSearchIndex(const TSearchIndexRequest& request, const std::atomic<bool>& cancel,
                                   const std::function<void(int)>& progress) {
    TSearchIndexBuild build;
    bool useCache = !request.CacheFolder.empty();
    const fs::path bookFolder = BookFolder(request);
    const fs::path final = SearchIndexFolder(request);
    if (useCache) {
        const TKept kept = OpenKept(final, build, &request);
        if (kept == TKept::Opened && progress) progress(100);
        if (kept == TKept::Opened || kept == TKept::Unavailable) return build;
    }
    TBuildLock lock;
    std::string failure;
    if (useCache) {
        std::error_code ec;
        MakeBookFolder(bookFolder, ec);
        bool waited = false;
        if (ec) {
            failure = "папка кэша недоступна (" + bookFolder.string() + "): " + ec.message();
        } else if (const auto taken = lock.Take(LockFile(bookFolder), cancel, waited, failure);
                   taken == TBuildLock::TResult::Cancelled) {
            build.Cancelled = true;
            return build;
        } else if (taken == TBuildLock::TResult::Taken) {
            // Another build of the book may have kept it while this one waited.
            const TKept kept = OpenKept(final, build, &request);
            if (kept == TKept::Opened) {
                if (waited) WriteLog("Индекс для поиска построен другим построением: " + final.string());
                if (progress) progress(100);
                return build;
            }
            if (kept == TKept::Unavailable) return build;
            if (kept == TKept::Damaged) {
                build.Repaired = true;
                RemoveIndexFolder(final);
                build.Warnings.push_back("Индекс для поиска в кэше повреждён или другой версии; он удалён и "
                                         "строится заново (" + final.string() + ").");
            }
            RemoveStaleTemps(bookFolder);
        }
        if (!failure.empty()) useCache = false;
    }
    TStamp stamp = StampOf(request);
    build.Title = request.Title;
    std::unordered_set<std::string> ids;
    for (const TSearchEntry& entry : request.Entries)
        ids.insert(entry.Id);
    const TBookPartTexts texts =
        ReadBookPartTexts(
            request.BookXmlPath, ids, cancel,
            [&](uint64_t done, uint64_t total) {
                if (progress && total) progress(static_cast<int>(done * ReadShare / total));
            },
            request.MemoryBudget);
    if (texts.Cancelled || cancel) {
        build.Cancelled = true;
        return build;
    }
    if (!texts.Error.empty()) build.Warnings.push_back(texts.Error + "; ищется только по заголовкам оглавления.");
    for (const std::string& id : ids)
        if (!texts.Texts.count(id)) ++build.MissingParts;
    if (texts.Error.empty() && build.MissingParts)
        build.Warnings.push_back("В book.xml не найдено разделов оглавления: " + std::to_string(build.MissingParts) +
                                 " из " + std::to_string(ids.size()) + "; у них ищется только заголовок.");
    try {
        if (useCache)
            build.Index = BuildOnDisk(request, texts, std::move(stamp), cancel, progress, failure, build.Folder);
        if (!build.Index && !cancel) {
            if (!request.CacheFolder.empty()) {
                build.CacheFailure = "Индекс не сохранён: " + failure + "; он построен в памяти.";
                build.Warnings.push_back(build.CacheFailure);
            }
            build.InMemory = true;
            build.Index = BuildInMemory(request, texts, cancel, progress);
        }
    } catch (const Xapian::Error& e) {
        build.Index.reset();
        build.Error = "Индекс не построен: " + e.get_msg();
    }
    if (cancel) {
        build.Index.reset();
        build.Cancelled = true;
    }
    return build;
}
