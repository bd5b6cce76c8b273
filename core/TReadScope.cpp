/*
 * Keeps the folders and single files a scope may read. Each entry holds its path as added, the
 * path with links resolved and an O_PATH descriptor of its folder, and a requested file is opened
 * only relative to such a descriptor. Open folds the path lexically and looks it up among the
 * files and then the folders. When nothing matches, it retries with the parent folder's links
 * resolved. Refused paths are noted under a mutex for RefusedPaths.
 */
#include "TReadScope.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// The path with its links resolved; "" when it names nothing.
std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which the unique_ptr frees; any failure of
    // realpath gives "".
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The part of path below folder ("" when path is the folder itself).
std::string Below(const std::string& folder, const std::string& path) {
    if (path.size() == folder.size()) return {};
    // Expects Contains(folder, path). Folder "/b" and path "/b/data/x.xml" give "data/x.xml";
    // folder "/" and path "/x" give "x".
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

}  // namespace

std::string TReadScope::LexicalPath(const std::string& osPath) {
    if (osPath.empty() || osPath.front() != '/') return {};
    const std::vector<std::string> names = LexicalNames(osPath, true).value_or(std::vector<std::string>());
    std::string path;
    for (const std::string& name : names)
        path += "/" + name;
    return path.empty() ? "/" : path;
}

bool TReadScope::Contains(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty()) return false;
    if (folder == "/" || path == folder) return true;
    // The character after the prefix must be "/", so "/b/data" holds "/b/data/x" but not
    // "/b/database".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void TReadScope::AddFolder(const std::string& osPath) { AddFolder(osPath, TBeneath::Confined); }

void TReadScope::AddSystemFolder(const std::string& osPath) { AddFolder(osPath, TBeneath::FollowLinks); }

void TReadScope::AddFolder(const std::string& osPath, TBeneath how) {
    const std::string path = LexicalPath(osPath);
    if (path.empty()) return;
    // O_PATH gives a descriptor for the later openat calls without opening the folder for reading;
    // a folder that does not open adds nothing.
    TFileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsValid()) return;
    // Real is kept so that a request reaching the folder by its resolved name still matches.
    FolderList.push_back({path, RealPath(path), std::move(fd), how});
}

void TReadScope::AddFile(const std::string& osPath) {
    const std::string path = LexicalPath(osPath);
    if (path.empty() || path == "/") return;
    const std::string real = RealPath(path);
    if (!real.empty() && !IsRegularFile(real)) return;
    // A file that is not there stays named: reading it says it is missing.
    const std::string& named = real.empty() ? path : real;
    const std::size_t slash = named.rfind('/');
    // For "/a.xml" the slash is at 0, so the folder is "/" and the name is "a.xml".
    const std::string folder = slash == 0 ? "/" : named.substr(0, slash);
    TFileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Kept even when its folder did not open; OpenBy then reports the file as missing.
    FileList.push_back({path, real, std::move(fd), named.substr(slash + 1)});
}

// The open through the entry that holds the path (by its path as added, or with its links
// resolved); nothing when none holds it.
std::optional<TOpenedFile> TReadScope::OpenBy(const std::string& path, bool real) const {
    // Files are searched before folders, so a file entry decides even for a path an added folder
    // also holds; within each list, the first match wins.
    for (const TFile& file : FileList) {
        if (path != (real ? file.Real : file.Path)) continue;
        if (!file.Folder.IsValid()) return CheckOpenedFile(-1, ENOENT);
        // The name was a file when it was added: a link put in its place is not followed.
        const int fd = ::openat(file.Folder.Get(), file.Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                                                       O_NOFOLLOW);
        return CheckOpenedFile(fd, errno);
    }
    for (const TFolder& folder : FolderList) {
        const std::string& base = real ? folder.Real : folder.Path;
        if (!Contains(base, path)) continue;
        const std::string relative = Below(base, path);
        if (relative.empty()) return CheckOpenedFile(-1, EISDIR);
        const int fd = OpenBeneath(folder.Fd.Get(), relative, folder.How);
        return CheckOpenedFile(fd, errno);
    }
    // Nothing only when no entry holds the path; a failed open inside an entry is still an answer.
    return std::nullopt;
}

TOpenedFile TReadScope::Open(const std::string& osPath) const {
    const std::string path = LexicalPath(osPath);
    std::optional<TOpenedFile> opened;
    if (!path.empty()) opened = OpenBy(path, false);
    if (!opened && !path.empty()) {
        // Named another way than its folder was (through a link to it): its folder's links resolved.
        const std::size_t slash = path.rfind('/');
        const std::string parent = RealPath(slash == 0 ? "/" : path.substr(0, slash));
        // With folder "/data/b" added and "/link" a link to it, "/link/x.xml" is looked up as
        // "/data/b/x.xml" among the resolved paths. Only the parent is resolved, and a parent of
        // "/" becomes "" so the slash is not doubled.
        if (!parent.empty()) opened = OpenBy((parent == "/" ? "" : parent) + path.substr(slash), true);
    }
    if (!opened) {
        opened.emplace();
        opened->Fault = TReadFault::Refused;
    }
    // The path is noted as the caller gave it, not as folded.
    if (opened->Fault == TReadFault::Refused) NoteRefused(osPath);
    return std::move(*opened);
}

void TReadScope::NoteRefused(const std::string& osPath) const {
    // At most 16 distinct paths are kept; later ones and repeats are dropped.
    constexpr std::size_t MaxKept = 16;
    const std::lock_guard lock(RefusedMutex);
    if (Refused.size() < MaxKept && std::find(Refused.begin(), Refused.end(), osPath) == Refused.end())
        Refused.push_back(osPath);
}

std::vector<std::string> TReadScope::RefusedPaths() const {
    const std::lock_guard lock(RefusedMutex);
    // Returns a copy taken under the lock, which the caller can use while other threads add more.
    return Refused;
}

TOpenedFile TReadScope::OpenWithin(const TReadScope* scope, const std::string& osPath) {
    // Without a scope, the open is not limited to any folder.
    return scope != nullptr ? scope->Open(osPath) : OpenRegularFile(osPath);
}

std::optional<std::string> TReadScope::Read(const std::string& osPath, std::uintmax_t maxBytes,
                                            TReadFault& fault) const {
    return ReadOpenedFile(Open(osPath), maxBytes, fault);
}

std::string TReadScope::RefusalText(const std::string& osPath) const {
    std::string text = "Reading " + osPath + " refused: a book reads only files inside its folders (";
    for (std::size_t i = 0; i < FolderList.size(); ++i)
        text += (i == 0 ? "" : ", ") + FolderList[i].Path;
    text += ")";
    // With folders "/b" and "/c" and any file, the text ends "(/b, /c) and the files its
    // descriptor names".
    if (!FileList.empty()) text += " and the files its descriptor names";
    return text;
}

std::vector<std::string> TReadScope::Folders() const {
    std::vector<std::string> folders;
    for (const TFolder& folder : FolderList)
        folders.push_back(folder.Path);
    return folders;
}
