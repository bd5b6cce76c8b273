#include "SharedPartStylesheet.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "ServiceActions.h"
#include "TemplateExpansion.h"
#include "XmlOwners.h"

namespace {

// Stands for the part's id while the template is expanded; a valid id no template holds.
const std::string IdMark = "tomeria-part-id-7d1c04e2";
const xmlChar* const XsltNamespace = BAD_CAST "http://www.w3.org/1999/XSL/Transform";

bool IsXslElement(xmlNodePtr node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrEqual(node->ns->href, XsltNamespace) && xmlStrEqual(node->name, BAD_CAST name);
}

// A top-level xsl:variable or xsl:param whose only content is the mark as text.
bool TakesTheIdWhole(xmlNodePtr node) {
    if (!IsXslElement(node, "variable") && !IsXslElement(node, "param")) return false;
    if (xmlHasProp(node, BAD_CAST "select") != nullptr) return false;
    const xmlNodePtr text = node->children;
    if (text == nullptr || text->next != nullptr) return false;
    if (text->type != XML_TEXT_NODE && text->type != XML_CDATA_SECTION_NODE) return false;
    return text->content != nullptr && IdMark == reinterpret_cast<const char*>(text->content);
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

}  // namespace

TSharedPartStylesheet SharedPartStylesheet(const TBookInfo& book) {
    if (CountOf(book.BookXSLTT, IdMark) != 0) return {};
    std::string expanded;
    try {
        expanded = BookPartStylesheet(IdMark, book);
    } catch (...) {
        return {};
    }
    const XmlDoc doc(xmlReadMemory(expanded.data(), static_cast<int>(expanded.size()), "part.xsl", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXslElement(root, "stylesheet") && !IsXslElement(root, "transform")) return {};
    TSharedPartStylesheet sheet;
    std::vector<xmlNodePtr> holders;
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
        if (!TakesTheIdWhole(node)) continue;
        XmlChars name(xmlGetProp(node, BAD_CAST "name"));
        if (!name) return {};
        sheet.IdParams.emplace_back(reinterpret_cast<const char*>(name.get()));
        holders.push_back(node);
    }
    // Any other use of the id (in an expression, an attribute, a text of the page) stays as it is.
    if (holders.size() != CountOf(expanded, IdMark)) return {};
    for (const xmlNodePtr holder : holders) {
        const xmlNodePtr text = holder->children;
        xmlUnlinkNode(text);
        xmlFreeNode(text);
        xmlNodeSetName(holder, BAD_CAST "param");
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &bytes, &size, "UTF-8");
    const XmlChars owned(bytes);
    if (!owned || size <= 0) return {};
    sheet.Text.assign(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(size));
    return sheet;
}

TBookPage BuildBookPartWith(const TSharedPartStylesheet& sheet, const std::string& divId, const TBookInfo& book,
                            const TRunControl& control) {
    if (sheet.Text.empty() || !IsValidDivId(CutDivId(divId))) return BuildBookPart(divId, book, control);
    TArgs args;
    args.StyleText = sheet.Text;
    args.StyleFile = book.BookXSLTTFName;
    for (const std::string& name : sheet.IdParams)
        args.Params.push_back({name, CutDivId(divId)});
    return RunTransformation(book.BookXMLFName, "arg://input", args, book, control);
}
