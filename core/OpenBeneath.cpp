/*
 * Opens files and folders beneath an open folder without leaving it: OpenBeneath uses openat2,
 * with RESOLVE_BENEATH under Confined, and falls back to OpenBeneathByWalk, which resolves ".."
 * through LexicalNames and opens one folder at a time with O_NOFOLLOW. RemoveTreeAt recurses
 * through FolderEntryNames, acting only on single names within an open folder.
 */
#include "OpenBeneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "TFileDescriptor.h"

namespace {

struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// openat2 gives EAGAIN when a rename elsewhere raced with a ".." it resolved; tried again.
constexpr int RaceRetries = 8;

}  // namespace

std::optional<std::vector<std::string>> LexicalNames(const std::string& path, bool atRoot) {
    std::vector<std::string> names;
    // Running until start passes the end visits the last name too, e.g. "a/../../b": "a" is pushed
    // and popped, then a ".." with nothing left refuses the path unless atRoot, which gives ["b"].
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (name == "..") {
            if (names.empty() && !atRoot) return std::nullopt;
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    return names;
}

int OpenBeneath(int folderFd, const std::string& relative, TBeneath how) {
    if (!relative.empty() && relative.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    struct open_how request {};
    request.flags = ReadFlags;
    request.resolve = RESOLVE_NO_MAGICLINKS | (how == TBeneath::Confined ? RESOLVE_BENEATH : 0);
    for (int attempt = 0; attempt < RaceRetries; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folderFd, relative.c_str(), &request, sizeof request);
        if (fd >= 0) return static_cast<int>(fd);
        // A kernel without openat2 says ENOSYS; a container's syscall filter may say EPERM, which
        // a read-only open never gives otherwise.
        if (errno == ENOSYS || errno == EPERM) return OpenBeneathByWalk(folderFd, relative, how);
        if (errno != EAGAIN && errno != EINTR) return -1;
    }
    return -1;
}

int OpenFolderBeneath(int folderFd, const std::string& relative) {
    const int fd = OpenBeneath(folderFd, relative, TBeneath::Confined);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))) {
        ::close(fd);
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}

std::vector<std::string> FolderEntryNames(int folderFd) {
    std::vector<std::string> names;
    // Opening "." anew lets closedir close only this copy, never the caller's folderFd, and the
    // listing starts from the first entry whatever position folderFd holds.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the listing's own
    if (fd < 0) return names;
    const std::unique_ptr<DIR, TDirCloser> entries(::fdopendir(fd));
    if (!entries) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(entries.get()))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    return names;
}

bool RemoveTreeAt(int folderFd, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link be seen as a link; an entry already gone counts as removed.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
    // O_NOFOLLOW makes the open fail if the folder is swapped for a link after the fstatat,
    // instead of descending into what the link leads to.
    const TFileDescriptor folder(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsValid()) return false;
    bool removed = true;
    for (const std::string& inside : FolderEntryNames(folder.Get()))
        removed = RemoveTreeAt(folder.Get(), inside) && removed;
    // Removing the folder fails while anything stayed inside, so a partial removal returns false.
    return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

int OpenBeneathByWalk(int folderFd, const std::string& relative, TBeneath how) {
    if (!relative.empty() && relative.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    if (how == TBeneath::FollowLinks) return ::openat(folderFd, relative.c_str(), ReadFlags);
    const std::optional<std::vector<std::string>> split = LexicalNames(relative, false);
    if (!split) {
        errno = EXDEV;
        return -1;
    }
    const std::vector<std::string>& names = *split;
    // A path naming the folder itself, such as "", "." or "a/..", gives EISDIR.
    if (names.empty()) {
        errno = EISDIR;
        return -1;
    }
    // Without links on the way the names resolved lexically are the names the kernel resolves.
    TFileDescriptor folder;
    // folderFd is never closed here; folder owns each intermediate descriptor, and moving the next
    // one in closes the previous.
    int at = folderFd;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        TFileDescriptor next(::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsValid()) return -1;
        folder = std::move(next);
        at = folder.Get();
    }
    // O_NOFOLLOW refuses a link as the last name too; the last folder's descriptor closes on
    // return, leaving only the opened file.
    return ::openat(at, names.back().c_str(), ReadFlags | O_NOFOLLOW);
}
