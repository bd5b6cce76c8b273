#include "TElementLines.h"

#include <algorithm>

#include <libxml/SAX2.h>
#include <libxml/tree.h>

thread_local TElementLines* TElementLines::Current = nullptr;

TElementLines::TElementLines(const TTextPlaces& places, std::string_view text, xmlParserCtxt& context)
    : Places(places), Text(text), Context(context), Outer(Current), Start(context.sax->startElementNs),
      Offset(places.OffsetOfColumn(1, text)) {
    Current = this;
    Context.sax->startElementNs = OnStart;
}

TElementLines::~TElementLines() {
    Context.sax->startElementNs = Start;
    Current = Outer;
}

void TElementLines::OnStart(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                            int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                            const xmlChar** attributes) {
    const auto context = static_cast<xmlParserCtxtPtr>(ctx);
    TElementLines* self = Current;
    if (self == nullptr || &self->Context != context) {
        xmlSAX2StartElementNs(ctx, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                              attributes);
        return;
    }
    self->Start(ctx, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount, attributes);
    // Only the buffer itself, not an entity it reads, is one line of the buffer's file.
    if (context->node == nullptr || context->inputNr != 1 || context->input->line != 1) return;
    self->Place(*context->node, context->input->col);
}

// The parser stands at the end of the start tag: its "<" is the last one before (an attribute
// value holds none).
void TElementLines::Place(xmlNode& element, int column) {
    if (column < Column) {
        Column = 1;
        Offset = Places.OffsetOfColumn(1, Text);
    }
    if (column < 1) return;
    Offset = Places.Advance(Text, Offset, column - Column);
    Column = column;
    const std::size_t open = Text.rfind('<', Offset);
    const long line = Places.PlaceOf(open == std::string_view::npos ? Offset : open, Text).Line;
    if (line > 0) element.line = static_cast<unsigned short>(std::min(line, 65535L));
}

std::string TElementLines::Mended(const xmlError& error, const std::string& message) {
    const auto context = static_cast<xmlParserCtxtPtr>(error.ctxt);
    // "... mismatch: p line 1 and b", "Premature end of data in tag p line 1": the element
    // named is the one open.
    if ((error.code != XML_ERR_TAG_NAME_MISMATCH && error.code != XML_ERR_TAG_NOT_FINISHED) || context == nullptr ||
        context->node == nullptr)
        return message;
    // Only a parse whose elements this sets: elsewhere libxml2's own count is the file's.
    if (Current == nullptr || &Current->Context != context) return message;
    const std::string told = " line " + std::to_string(error.int1);
    for (std::size_t at = message.find(told); at != std::string::npos; at = message.find(told, at + 1)) {
        const std::size_t end = at + told.size();
        if (end < message.size() && message[end] != ' ' && message[end] != '\n') continue;  // "line 12" for "line 1"
        std::string mended = message;
        mended.replace(at, told.size(), " line " + std::to_string(xmlGetLineNo(context->node)));
        return mended;
    }
    return message;
}
