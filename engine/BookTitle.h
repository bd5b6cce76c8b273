#pragma once
// What a book is called wherever the program names it (the recent documents, the book list,
// the search across books): the caption of the contents entry for the book itself (the entry
// of its root element's id) when there is one, else the title book.xml gives its root element,
// else the caption of the first entry, else the name of its descriptor's folder.
#include <string>
#include <vector>

#include "TSearchIndex.h"
#include "TStopToken.h"

struct TRootTitle {
    std::string Id;     // the root element's id
    std::string Title;  // the text of its title (directly below it, or in an "info" element)
};

// The root element's id and title of a book.xml, read from the file's start only: the read
// ends at the root's first child that is neither a title nor the book's info, so a book of any
// size costs a few kilobytes. Empty parts when the file cannot be read that far, or on a stop.
TRootTitle ReadRootTitle(const std::string& bookXmlPath, const TStopToken& stop = {});

// The title of a book whose contents entries (in document order) are entries.
std::string BookTitleOf(const std::vector<TSearchEntry>& entries, const TRootTitle& root,
                        const std::string& descriptor);
