#pragma once
// The text of each part of a book, read from book.xml for the search index.
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct TBookPartTexts {
    // Part id -> the text of the element whose "id" is that id, without the elements inside
    // it that are parts of their own. Ids with no such element are absent.
    std::unordered_map<std::string, std::string> Texts;
    // Part id -> the first words of its text (its first text of a line, up to a hundred and
    // twenty bytes): what stands for a caption the contents do not give it.
    std::unordered_map<std::string, std::string> Headings;
    std::string Error;  // why book.xml could not be read; empty on success
    bool Cancelled = false;
};

// Reads book.xml (an OS path) in chunks, calling progress(bytesRead, totalBytes) after each and
// giving up when cancel is set. No network, no external entities, no entity substitution. The
// parse may take memoryBudget bytes (0: the default budget of a transformation); past it, the
// read fails with a message saying so.
TBookPartTexts ReadBookPartTexts(const std::string& bookXmlPath, const std::unordered_set<std::string>& partIds,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(uint64_t done, uint64_t total)>& progress = {},
                                 std::size_t memoryBudget = 0);
