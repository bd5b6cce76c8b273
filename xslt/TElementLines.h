#pragma once
// Gives the elements of a stylesheet parsed from a buffer the lines their start tags have in the
// file the buffer was made from: libxml2 sees the buffer as one line (its line breaks were
// removed) and would give them all line 1, and the processor names an element's line in its
// messages. Installed on a parser context for as long as it lives.
#include <cstddef>
#include <string>
#include <string_view>

#include <libxml/parser.h>

#include "TTextPlaces.h"

class TElementLines {
public:
    // text is what the context parses; places tell where its bytes stood.
    TElementLines(const TTextPlaces& places, std::string_view text, xmlParserCtxt& context);
    TElementLines(const TElementLines&) = delete;
    TElementLines& operator=(const TElementLines&) = delete;
    ~TElementLines();

    // A parser error's text with the line libxml2 names of its own count (where an end tag's
    // unmatched element was opened) made the element's line, in a parse that lines are given to.
    static std::string Mended(const xmlError& error, const std::string& message);

private:
    static void OnStart(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                        const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes);
    void Place(xmlNode& element, int column);

    // The one parse of this thread it serves (a parser context's own fields belong to its user).
    static thread_local TElementLines* Current;

    const TTextPlaces& Places;
    std::string_view Text;
    xmlParserCtxt& Context;
    TElementLines* Outer;
    const startElementNsSAX2Func Start;
    // Where the last element was placed: elements come in order, so the column is counted on.
    int Column = 1;
    std::size_t Offset = 0;
};
