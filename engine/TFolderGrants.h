#pragma once
// The reader's answers to books that asked to read a folder beyond their own, kept per book
// (its descriptor's path as the recent documents key it) for as long as its descriptor stays as it was when the reader
// answered (a hash of its bytes): a changed descriptor asks again. Kept in the JSON file
// "folder-access.json" of the program's state folder, beside the places; only in memory when
// the program keeps no state. Used on one thread; nothing reaches the disk until Save.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TBookInfo.h"
#include "TSettings.h"

class TFolderGrants {
public:
    static constexpr std::size_t MaxBooks = 300;
    static constexpr int FormatVersion = 1;
    static constexpr std::uintmax_t MaxFileBytes = 4u << 20;

    // Answers kept in the file at osPath; "" keeps them in memory only.
    explicit TFolderGrants(std::string osPath);
    // folder-access.json beside the places (TPlaceStore::PathIn), as an OS path.
    static std::string PathIn(const TSettings& settings);

    // Reads the file; one that is missing, damaged or of a newer format is an empty store (a
    // damaged one is logged and replaced by the next Save).
    void Load();
    // The folders the reader allowed the book (by its descriptor as it is now) go into its
    // AllowedFolders, each allowed folder asking again for what it may hold; gives the first
    // folder it needs that the reader has not answered for, "" when there is none.
    std::string Apply(TBookInfo& book) const;
    // Keeps the answer for a folder the book of descriptor asked for; the book's answers given
    // before its descriptor changed go. The most recent book first; past MaxBooks the oldest goes.
    void Record(const std::string& descriptor, const std::string& folder, bool allowed);
    // Writes the file atomically; a failure is logged and returns false.
    bool Save() const;

private:
    struct TEntry {
        std::string Book;
        std::string Stamp;
        std::map<std::string, bool> Folders;
    };
    std::optional<bool> Answer(const std::string& book, const std::string& stamp, const std::string& folder) const;
    void FromJson(const std::string& bytes);
    std::string ToJson() const;

    std::string OsPath;
    std::vector<TEntry> Entries;  // the most recent first
};
