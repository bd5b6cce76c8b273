#include "SharedPartStylesheet.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "CaughtErrorText.h"
#include "Log.h"
#include "ServiceActions.h"
#include "XmlOwners.h"

namespace {

// Stands for the part's id while the template is expanded (a valid id no template holds), and
// names the parameter that takes it in the shared stylesheet.
const std::string IdMark = "tomeria-part-id-7d1c04e2";
const xmlChar* const XsltNamespace = BAD_CAST "http://www.w3.org/1999/XSL/Transform";
// Written with the namespace of their own, so that they read alike whatever prefix the template
// gives the stylesheet's elements.
const std::string IdParamDeclaration =
    "<param xmlns=\"http://www.w3.org/1999/XSL/Transform\" name=\"" + IdMark + "\"/>";
const std::string IdValue = "<value-of xmlns=\"http://www.w3.org/1999/XSL/Transform\" select=\"$" + IdMark + "\"/>";
const std::string CdataOpen = "<![CDATA[";
const std::string CdataClose = "]]>";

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

// How many top-level variables take the mark as their whole text; -1 when the text is no
// stylesheet.
int IdHolders(const std::string& expanded) {
    const XmlDoc doc(xmlReadMemory(expanded.data(), static_cast<int>(expanded.size()), "part.xsl", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsXslElement(root, "stylesheet") && !IsXslElement(root, "transform")) return -1;
    int holders = 0;
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next)
        if (TakesTheIdWhole(node)) ++holders;
    return holders;
}

}  // namespace

// Each variable's text (the mark, in a CDATA section or not) becomes the value of the parameter,
// which is declared just before the first of them: the variables keep their kind of value (a
// tree whose text is the id) and every place of the template stays where it was.
TSharedPartStylesheet SharedPartStylesheet(const TBookInfo& book) {
    if (CountOf(book.BookXSLTT, IdMark) != 0) return {};
    std::string expanded;
    TTextPlaces places;
    try {
        expanded = BookPartStylesheet(IdMark, book, &places);
    } catch (...) {
        // Each part then makes its own stylesheet and meets the fault, which its page tells.
        WriteLog("Одна таблица стилей для всех разделов не составлена: " + CaughtErrorText(), TLogLevel::Warning);
        return {};
    }
    // Any other use of the id (in an expression, an attribute, a text of the page) keeps one
    // stylesheet a part.
    const int holders = IdHolders(expanded);
    if (holders < 0 || static_cast<std::size_t>(holders) != CountOf(expanded, IdMark)) return {};
    TSharedPartStylesheet sheet;
    const bool placed = !places.Empty();
    std::size_t from = 0;
    const auto copy = [&](std::size_t to) {
        if (placed) sheet.Places.AppendCopy(places, expanded, from, to - from);
        sheet.Text.append(expanded, from, to - from);
        from = to;
    };
    const auto insert = [&](const std::string& text, std::size_t at) {
        if (placed) sheet.Places.AppendInserted(text.size(), places.PlaceOf(at, expanded));
        sheet.Text += text;
    };
    bool declared = false;
    for (std::size_t mark = expanded.find(IdMark); mark != std::string::npos; mark = expanded.find(IdMark, from)) {
        const bool inCdata = mark >= CdataOpen.size() && expanded.compare(mark - CdataOpen.size(), CdataOpen.size(), CdataOpen) == 0;
        if (!declared) {
            // The variable's start tag ends just before its text; an attribute value holds no "<".
            const std::size_t tag = expanded.rfind('<', inCdata ? mark - CdataOpen.size() - 1 : mark - 1);
            if (tag == std::string::npos || tag < from) return {};
            copy(tag);
            insert(IdParamDeclaration, tag);
            declared = true;
        }
        copy(mark);
        insert(inCdata ? CdataClose + IdValue + CdataOpen : IdValue, mark);
        from = mark + IdMark.size();
    }
    copy(expanded.size());
    return sheet;
}

TBookPage BuildBookPartWith(const TSharedPartStylesheet& sheet, const std::string& divId, const TBookInfo& book,
                            const TRunControl& control) {
    if (sheet.Text.empty() || !IsValidDivId(CutDivId(divId))) return BuildBookPart(divId, book, control);
    TArgs args;
    args.StyleText = sheet.Text;
    args.StyleFile = book.BookXSLTTFName;
    args.StylePlaces = sheet.Places;
    args.Params.push_back({IdMark, CutDivId(divId)});
    return RunTransformation(book.BookXMLFName, "arg://input", args, book, control);
}
