/*
 * Turns a book's descriptor data into stylesheet text and runs it over book.xml. Service actions
 * expand the service stylesheet with ActionID, and part pages expand the book template with the
 * book's variables plus DivID. A part id is cut to MaxDivIdLength characters and checked as an XML
 * name token before it reaches a template, and an invalid one gives a failure page instead.
 * PrepareBookPartKeys expands the template with an empty id to build the key tables ahead of the
 * first page.
 */
#include "ServiceActions.h"

#include <algorithm>
#include <string_view>

#include <libxml/tree.h>

#include "CaughtErrorText.h"
#include "Log.h"

#include "TemplateExpansion.h"
#include "Transformation.h"

namespace {

// Replaces the characters that would open markup or end a double-quoted attribute, so an id quoted
// in a failure page shows as text.
std::string EscapeMarkup(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string ActionIdOf(TServiceAction action) {
    switch (action) {
        case TServiceAction::MakeTOC: return "MakeTOC";
        case TServiceAction::Search: return "Search";
        case TServiceAction::MD5SumRead: return "MD5SumRead";
        case TServiceAction::MD5SumPrepare: return "MD5SumPrepare";
        // Any code other than 0, 1, 2 and 4 lands here, for example 3 cast from the uint8_t
        // overload.
        default: return "DoNothing";
    }
}

std::string ServiceStylesheet(TServiceAction action, const TBookInfo& book, TTextPlaces* places) {
    const TXSLTParameters variables{{"ActionID", ActionIdOf(action)}};
    if (!places) return ExpandTemplate(book.ServiceXSLT, variables);
    return ExpandTemplate(book.ServiceXSLT, variables, book.ServiceXSLTPlaces, *places);
}

TBookPage RunServiceAction(TServiceAction action, const TBookInfo& book, const TRunControl& control) {
    TArgs args;
    args.StyleText = ServiceStylesheet(action, book, &args.StylePlaces);
    args.StyleFile = book.ServiceXSLTFile;
    return RunTransformation(book.BookXMLFName, "arg://input", args, book, control);
}

TBookPage RunServiceAction(uint8_t code, const TBookInfo& book, const TRunControl& control) {
    return RunServiceAction(static_cast<TServiceAction>(code), book, control);
}

TXSLTParameters ParseQuery(const std::string& query) {
    // The items are read in place: a long query is one pass, not a copy per item.
    TXSLTParameters pairs;
    std::size_t pos = 0;
    while (pos < query.size()) {
        // find gives npos once no '&' remains, and min clamps it to the size so the last item runs
        // to the end. For "a=1&b=2", the first item is bytes 0 to 3, then pos becomes 4 and amp
        // becomes 7.
        const std::size_t amp = std::min(query.find('&', pos), query.size());
        const std::string_view item(query.data() + pos, amp - pos);
        // In "a=1&&b=2" the empty item stops the loop, so b is dropped. A trailing "&" simply ends
        // the loop because pos reaches the size.
        if (item.empty()) break;
        // Only the first "=" splits the item: "x=a=b" gives the name x and the value "a=b".
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos)
            pairs.push_back({std::string(item.substr(0, eq)), std::string(item.substr(eq + 1))});
        pos = amp + 1;
    }
    return pairs;
}

std::string CutDivId(const std::string& divId) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < divId.size(); ++i) {
        // A byte that does not continue a UTF-8 sequence starts a new character.
        if ((static_cast<unsigned char>(divId[i]) & 0xC0) != 0x80 && ++characters > MaxDivIdLength)
            return divId.substr(0, i);
    }
    return divId;
}

bool IsValidDivId(const std::string& divId) {
    // The 0 passed to xmlValidateNMToken allows no surrounding spaces, and a result of 0 means the
    // token is valid.
    return divId.empty() || xmlValidateNMToken(reinterpret_cast<const xmlChar*>(divId.c_str()), 0) == 0;
}

std::string BookPartStylesheet(const std::string& divId, const TBookInfo& book, TTextPlaces* places) {
    if (!IsValidDivId(CutDivId(divId))) return {};
    // DivID goes last so it overrides any DivID of the descriptor.
    TXSLTParameters variables = book.TemplateParams;
    variables.push_back({"DivID", CutDivId(divId)});
    if (!places) return ExpandTemplate(book.BookXSLTT, variables);
    return ExpandTemplate(book.BookXSLTT, variables, book.BookXSLTTPlaces, *places);
}

TBookPage BuildBookPart(const std::string& divId, const TBookInfo& book, const TRunControl& control) {
    if (!IsValidDivId(CutDivId(divId))) {
        // The log keeps the whole id as given, while the page shows only the cut id, escaped.
        WriteLog("Недопустимый идентификатор раздела: " + divId, TLogLevel::Error);
        return FailurePage("<h3>Раздел книги, на который указывает ссылка, задан недопустимым идентификатором.</h3>"
                "<p>Идентификатор раздела может содержать только буквы, цифры и знаки «.», «-», «_», «:».</p>"
                "<p>Идентификатор: " + EscapeMarkup(CutDivId(divId)) + "</p>");
    }
    TArgs args;
    args.StyleText = BookPartStylesheet(divId, book, &args.StylePlaces);
    args.StyleFile = book.BookXSLTTFName;
    return RunTransformation(book.BookXMLFName, "arg://input", args, book, control);
}

bool PrepareBookPartKeys(const TBookInfo& book, const TStopToken& stop) {
    TArgs args;
    try {
        // An empty id is valid, so the expansion goes ahead. A template fault thrown here is only
        // logged, and false is returned.
        args.StyleText = BookPartStylesheet("", book);
    } catch (...) {
        // A page asked for meets the same fault and shows it; here it is only told.
        WriteLog("Таблицы ключей не построены заранее: шаблон не развёрнут: " + CaughtErrorText(), TLogLevel::Warning);
        return false;
    }
    return PrepareTransformationKeys(book.BookXMLFName, "arg://input", args, book, stop);
}
