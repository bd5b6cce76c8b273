#pragma once
// What a book may read, and the one way its files are read: everything beneath a few folders
// and a few single files. A file is opened once, beneath the descriptor of the folder it lies
// in (taken when the folder was added), checked with fstat to be a regular file and read from
// that descriptor, so no link, "..", swap or pipe leads a read elsewhere or blocks it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OpenBeneath.h"
#include "OsFiles.h"

class TReadScope {
public:
    TReadScope() = default;  // reads nothing
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

    // Everything beneath a folder (an OS path); a link that leads out of it is not followed.
    // A folder that cannot be opened is left out.
    void AddFolder(const std::string& osPath);
    // Everything beneath a folder the system owns (the shared DTDs): its own links are followed.
    void AddSystemFolder(const std::string& osPath);
    // That one file and nothing else of its folder (a link to it is followed now, once, and
    // no link put in its place later). Left out when it is no regular file; one that is not
    // there reads as missing.
    void AddFile(const std::string& osPath);

    // Opens the file an absolute OS path names, when it lies inside the scope.
    TOpenedFile Open(const std::string& osPath) const;
    // Its bytes, at most maxBytes; nothing and the fault otherwise.
    std::optional<std::string> Read(const std::string& osPath, std::uintmax_t maxBytes, TReadFault& fault) const;
    // Open through the scope, or, without one (null), any regular file.
    static TOpenedFile OpenWithin(const TReadScope* scope, const std::string& osPath);

    // The line that reports a refused read: the file and what may be read.
    std::string RefusalText(const std::string& osPath) const;
    // The folders as added, for messages.
    std::vector<std::string> Folders() const;
    // The files refused so far (the first few, each once), for the reader to be told.
    std::vector<std::string> RefusedPaths() const;

    // An absolute path with "." and ".." taken out and no separator doubled or trailing ("/"
    // itself stays); "" for a relative path. Lexical only: what the path reaches is the open's.
    static std::string LexicalPath(const std::string& osPath);
    // Whether a path (as LexicalPath gives it) is a folder or lies beneath it.
    static bool Contains(const std::string& folder, const std::string& path);

private:
    struct TFolder {
        std::string Path;  // lexical, as added
        std::string Real;  // with its links resolved
        TFileDescriptor Fd;
        TBeneath How;
    };
    struct TFile {
        std::string Path;  // lexical, as added
        std::string Real;  // with its links resolved; "" when it was not there
        TFileDescriptor Folder;  // invalid when that was not there either
        std::string Name;
    };
    void AddFolder(const std::string& osPath, TBeneath how);
    std::optional<TOpenedFile> OpenBy(const std::string& path, bool real) const;

    void NoteRefused(const std::string& osPath) const;

    std::vector<TFolder> FolderList;
    std::vector<TFile> FileList;
    // Opens run on several threads at once (a run's workers, the page's requests).
    mutable std::mutex RefusedMutex;
    mutable std::vector<std::string> Refused;
};
