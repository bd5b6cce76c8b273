#pragma once
// One stylesheet for every part of a book, compiled once: where the template takes DivID only
// as the whole text of top-level variables, those take it from a parameter instead, which the
// part's id is given to, so the expanded text is the same for all parts. A whole-book check
// makes thousands of parts, and compiling the template for each was most of its time.
#include <string>

#include "TBookInfo.h"
#include "TTextPlaces.h"
#include "Transformation.h"

struct TSharedPartStylesheet {
    std::string Text;    // "" when the template uses DivID in any other way
    TTextPlaces Places;  // where Text's bytes stood in the template's file
};

TSharedPartStylesheet SharedPartStylesheet(const TBookInfo& book);

// The page of part divId made with the shared stylesheet: the page BuildBookPart makes.
TBookPage BuildBookPartWith(const TSharedPartStylesheet& sheet, const std::string& divId, const TBookInfo& book,
                            const TRunControl& control = {});
