#pragma once
// One stylesheet for every part of a book, compiled once: where the template takes DivID only
// as the whole text of top-level variables, those become parameters the part's id is given
// to, so the expanded text is the same for all parts. A whole-book check makes thousands of
// parts, and compiling the template for each was most of its time.
#include <string>
#include <vector>

#include "TBookInfo.h"
#include "Transformation.h"

struct TSharedPartStylesheet {
    std::string Text;                   // "" when the template uses DivID in any other way
    std::vector<std::string> IdParams;  // the parameters that take the part's id
};

TSharedPartStylesheet SharedPartStylesheet(const TBookInfo& book);

// The page of part divId made with the shared stylesheet: the page BuildBookPart makes.
TBookPage BuildBookPartWith(const TSharedPartStylesheet& sheet, const std::string& divId, const TBookInfo& book,
                            const TRunControl& control = {});
