#pragma once
// The folders a book may read, the rule that a book's root is a folder of its own, and the
// folders beyond its own that only the reader can let it read.
#include <memory>
#include <string>
#include <vector>

#include "TBookInfo.h"
#include "TReadScope.h"

// Folders too broad to be a book's: the file system's root, the user's home folder and any
// ancestor of either (an OS path; links and ".." resolved).
bool IsTooBroadFolder(const std::string& osPath);

// What is wrong with the book's root, in Russian for the reader; "" when nothing is. A root
// may not be too broad, and it must hold the descriptor.
std::string RootPathProblem(const TBookInfo& book);

// The folder the book's files are read from (an OS path, links and ".." resolved, no trailing
// "/"): its root when that is the descriptor's folder, the folder above it or a folder inside
// them, lies within the program's data folder, or the reader allowed it (AllowedFolders);
// otherwise the folder above the descriptor's, the widest root a book gets without asking.
std::string ReadableRoot(const TBookInfo& book);

// The folders the book needs that only the reader can allow, each once, none of them too
// broad: a root wider than the folder above its descriptor, and the folder of each stylesheet
// it names outside the folders it reads (modules shared by several books are included from
// there). Folders already allowed are left out.
std::vector<std::string> FoldersToAsk(const TBookInfo& book);

// What a transformation of the book may read: its readable root, each file its descriptor
// names (that file only, not its folder), the folders the reader allowed, the program's data
// folder and the system's shared XML folders.
std::shared_ptr<const TReadScope> BookReadScope(const TBookInfo& book);
