#pragma once
// The reader's answers to books that asked to read a folder beyond their own, kept per book
// (its descriptor's path) for as long as its descriptor stays as it was when the reader
// answered (a hash of its bytes): a changed descriptor asks again. Kept in the JSON file
// "folder-access.json" of the program's state folder, beside the places; only in memory when
// the program keeps no state. Used on one thread; nothing reaches the disk until Save.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TSettings.h"

class TFolderGrants {
public:
    static constexpr std::size_t MaxBooks = 300;
    static constexpr int FormatVersion = 1;
    static constexpr std::uintmax_t MaxFileBytes = 4u << 20;

    // Answers kept in the file at osPath; "" keeps them in memory only.
    explicit TFolderGrants(std::string osPath);
    // folder-access.json in the state folder of the settings, as an OS path.
    static std::string PathIn(const TSettings& settings);
    // The stamp of a descriptor's bytes as they are now; "-" when it cannot be read.
    static std::string StampOf(const std::string& descriptorOsPath);

    // Reads the file; one that is missing, damaged or of a newer format is an empty store (a
    // damaged one is logged and replaced by the next Save).
    void Load();
    // The answer kept for the folder of the book, when its descriptor still has that stamp.
    std::optional<bool> Answer(const std::string& book, const std::string& stamp, const std::string& folder) const;
    // Keeps an answer; the book's answers under another stamp go. The most recent book first;
    // past MaxBooks the oldest goes.
    void Record(const std::string& book, const std::string& stamp, const std::string& folder, bool allowed);
    // Writes the file atomically; a failure is logged and returns false.
    bool Save() const;

private:
    struct TEntry {
        std::string Book;
        std::string Stamp;
        std::map<std::string, bool> Folders;
    };
    void FromJson(const std::string& bytes);
    std::string ToJson() const;

    std::string OsPath;
    std::vector<TEntry> Entries;  // the most recent first
};
