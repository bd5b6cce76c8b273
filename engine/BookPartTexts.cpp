/*
 * Reads book.xml with a libxml2 push parser in 1 MiB chunks under a counted memory budget, then
 * walks the finished tree to give each requested part id its text and a short heading. FindParts
 * maps each id to its first element in document order. CollectText gathers that element's text,
 * and FirstLineOf takes its first non-empty text run; both skip nested elements that are parts
 * themselves. Cancellation, a read error, a budget overrun or malformed XML each end the call with
 * Cancelled or Error set and no texts.
 */
#include "BookPartTexts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <vector>

#include "XmlAllocationLimit.h"
#include "OsFiles.h"
#include "XmlOwners.h"

namespace {

// Bytes asked for per read call and handed to xmlParseChunk; a chunk this size fits the int length
// the parser takes.
constexpr std::size_t ChunkSize = 1 << 20;

std::string IdOf(const xmlNode* element) {
    // Only an attribute named id with no namespace counts, so xml:id is not matched; an element
    // without one gives an empty string.
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next)
        if (!attr->ns && std::strcmp(reinterpret_cast<const char*>(attr->name), "id") == 0 && attr->children &&
            attr->children->content)
            return reinterpret_cast<const char*>(attr->children->content);
    return {};
}

// Element boundaries count as word breaks: adjacent paragraphs must not run together.
void AddBreak(std::string& text) {
    // Example: sibling paragraphs a and b under a part give "a b ". The break before a is skipped
    // on empty text, the break after a adds a space, and the break before b sees that space and
    // adds none.
    if (!text.empty() && text.back() != ' ') text += ' ';
}

void CollectText(const xmlNode* element, const std::unordered_set<std::string>& partIds, std::string& text) {
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            // Skipping it here leaves its text only in its own entry.
            if (partIds.count(IdOf(child))) continue;  // a part of its own
            AddBreak(text);
            CollectText(child, partIds, text);
            AddBreak(text);
        }
    }
}

// Every element whose id names a part; the first one wins, as a key lookup of the stylesheet does.
void FindParts(xmlNode* element, const std::unordered_set<std::string>& partIds,
               std::unordered_map<std::string, const xmlNode*>& found) {
    for (xmlNode* node = element; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        std::string id = IdOf(node);
        // emplace keeps the earlier element when an id recurs, and the walk is depth-first in
        // document order, so the one kept is the first in the document.
        if (!id.empty() && partIds.count(id)) found.emplace(std::move(id), node);
        FindParts(node->children, partIds, found);
    }
}

// A limit in bytes, not characters.
constexpr std::size_t HeadingBytes = 120;

// The first text of a line in the part: its words with blanks made single, cut at a character's
// start.
std::string FirstLineOf(const xmlNode* element, const std::unordered_set<std::string>& partIds) {
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (partIds.count(IdOf(child))) continue;
            // A nested part is skipped; a child element with no text falls through, and the search
            // goes on with the next child.
            if (std::string line = FirstLineOf(child, partIds); !line.empty()) return line;
        }
        if ((child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) || !child->content) continue;
        std::string line;
        for (const char* c = reinterpret_cast<const char*>(child->content); *c; ++c) {
            const bool blank = *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n';
            if (!blank)
                line += *c;
            else if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.size() > HeadingBytes) {
            std::size_t cut = HeadingBytes;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line.resize(cut);
        }
        if (!line.empty()) return line;
    }
    return {};
}

std::string ParseError(xmlParserCtxt* ctxt) {
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    std::string message = "book.xml не разобран";
    if (error && error->message) {
        std::string text = error->message;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        message += ": " + text + " (строка " + std::to_string(error->line) + ")";
    }
    return message;
}

}  // namespace

TBookPartTexts ReadBookPartTexts(const std::string& bookXmlPath, const std::unordered_set<std::string>& partIds,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(uint64_t, uint64_t)>& progress, std::size_t memoryBudget) {
    TBookPartTexts result;
    // Zero takes the default budget; the scope counts the parser's allocations until the function
    // returns, and Exceeded is checked once the parse ends.
    TXmlMemoryBudget budget(memoryBudget > 0 ? memoryBudget : DefaultXmlMemoryBudget());
    const TXmlMemoryBudget::TScope counted(budget);
    // Opened once, never waiting on a pipe or device in its place, and read from that descriptor.
    const TOpenedFile in = OpenRegularFile(bookXmlPath);
    if (!in) {
        result.Error = "book.xml не открывается: " + bookXmlPath + " (" + ReadFaultText(in.Fault) + ")";
        return result;
    }
    const uint64_t total = in.Size;

    // With no SAX handler the push parser builds a tree, left in ctxt->myDoc.
    XmlParserCtxt ctxt(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, bookXmlPath.c_str()));
    if (!ctxt) {
        result.Error = "book.xml: нет памяти для разбора";
        return result;
    }
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    std::vector<char> buffer(ChunkSize);
    uint64_t done = 0;
    bool failed = false;
    while (!failed) {
        if (cancel) {
            result.Cancelled = true;
            // myDoc is cleared after the partial tree is handed to an XmlDoc, so the tree stays
            // with that one owner.
            XmlDoc partial(ctxt->myDoc);
            ctxt->myDoc = nullptr;
            return result;
        }
        ssize_t read = 0;
        do
            read = ::read(in.File.Get(), buffer.data(), buffer.size());
        while (read < 0 && errno == EINTR);
        if (read < 0) {
            result.Error = "book.xml не читается: " + bookXmlPath;
            return result;
        }
        // A zero-byte read is end of file; it is still passed to the parser with terminate set, so
        // the parse is finished and checked.
        const int got = read > 0 ? static_cast<int>(read) : 0;
        const bool last = got == 0;
        failed = xmlParseChunk(ctxt.get(), buffer.data(), got, last ? 1 : 0) != 0;
        done += static_cast<uint64_t>(got);
        if (progress) progress(done, total);
        if (last) break;
    }
    XmlDoc doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    // Checked before well-formedness: a parse cut short by the budget also fails, and this check
    // gives the memory limit as its reason.
    if (budget.Exceeded()) {
        result.Error = "чтение book.xml превысило предел памяти";
        return result;
    }
    // ParseError reports the parser's last error with trailing blanks trimmed and its line number
    // added.
    if (failed || !ctxt->wellFormed || !doc) {
        result.Error = ParseError(ctxt.get());
        return result;
    }
    std::unordered_map<std::string, const xmlNode*> found;
    FindParts(xmlDocGetRootElement(doc.get()), partIds, found);
    // found is unordered, so parts are visited in no set order; each id gets one text and at most
    // one heading.
    for (const auto& [id, element] : found) {
        std::string text;
        CollectText(element, partIds, text);
        result.Texts.emplace(id, std::move(text));
        if (std::string heading = FirstLineOf(element, partIds); !heading.empty())
            result.Headings.emplace(id, std::move(heading));
    }
    return result;
}
