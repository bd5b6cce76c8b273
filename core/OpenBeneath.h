#pragma once
// Opening a file for reading beneath a folder that is already open, so that nothing on the way
// (a "..", a link swapped in at any moment) can lead the open out of that folder.
#include <optional>
#include <string>
#include <vector>

// How the path beneath the folder is resolved.
enum class TBeneath {
    Confined,     // never out of the folder: links that lead out and ".." above it are refused
    FollowLinks,  // links are followed wherever they lead (for folders the system owns)
};

// The names of a path without "." and empty ones, each ".." taking back the name before it;
// a ".." with none before it is dropped when atRoot (as "/.." is "/"), else the path is refused
// (nothing, as climbing out of where it starts).
std::optional<std::vector<std::string>> LexicalNames(const std::string& path, bool atRoot);

// Opens relative (no leading "/") beneath folderFd with O_RDONLY | O_NONBLOCK | O_CLOEXEC,
// magic links (/proc/self/fd/...) never followed. The kernel's openat2 does it; where it is
// missing, OpenBeneathByWalk. A descriptor, or -1 with errno (EXDEV or ELOOP: it would lead out).
int OpenBeneath(int folderFd, const std::string& relative, TBeneath how);

// Opens the folder relative names beneath folderFd (O_RDONLY | O_DIRECTORY, for its entries),
// confined as OpenBeneath; -1 with errno when it is no folder or lies outside.
int OpenFolderBeneath(int folderFd, const std::string& relative);

// The names of the entries of the folder open at folderFd ("." and ".." left out).
std::vector<std::string> FolderEntryNames(int folderFd);

// Removes the entry name of the folder open at folderFd, and all it holds when it is a folder,
// never following a link: a link is removed, not what it leads to. False when something stayed.
bool RemoveTreeAt(int folderFd, const std::string& name);

// The same without openat2: folder by folder, each opened with O_NOFOLLOW, so under Confined a
// link inside the folder is refused even when it leads to a file inside it.
int OpenBeneathByWalk(int folderFd, const std::string& relative, TBeneath how);
