/*
 * Helpers for the URIs a run names: reading a URI's scheme, finding the argument buffer or text
 * places named by the part after the scheme and its leading slashes, and escaping URI text. Both
 * lookups try the name as written first and then its unescaped form, so either spelling finds the
 * same entry.
 */
#include "SablotInternals.h"

#include <cctype>

#include "FileUri.h"
#include "TextRules.h"

namespace {

bool IsHex(char c) { return HexDigitValue(c) >= 0; }

// These bytes may not stand as they are: controls, space, bytes from 0x7F up (each byte of a
// multi-byte character is escaped on its own) and the listed delimiters.
bool NeedsEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}': return true;
        default: return false;
    }
}

}  // namespace

// A scheme needs a letter first, then letters, digits, "+", "-" or ".". A one-character prefix
// gives no scheme, so "C:\a.xml" has none while "arg:/x" gives "arg".
std::string UriScheme(const std::string& uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string::npos || colon < 2) return {};
    if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return uri.substr(0, colon);
}

std::string ArgNameOfUri(const std::string& uri) {
    size_t start = uri.find(':');
    start = (start == std::string::npos) ? 0 : start + 1;
    while (start < uri.size() && uri[start] == '/')
        ++start;
    return uri.substr(start);
}

const std::string* FindArgBuffer(const TSablotProcessor& processor, const std::string& uri) {
    const std::string name = ArgNameOfUri(uri);
    auto found = processor.ArgBuffers.find(name);
    if (found == processor.ArgBuffers.end()) found = processor.ArgBuffers.find(UnescapeUri(name));
    return found != processor.ArgBuffers.end() ? &found->second : nullptr;
}

const TTextPlaces* FindArgPlaces(const TSablotProcessor& processor, const std::string& uri) {
    const std::string name = ArgNameOfUri(uri);
    auto found = processor.ArgPlaces.find(name);
    if (found == processor.ArgPlaces.end()) found = processor.ArgPlaces.find(UnescapeUri(name));
    // Places that are empty count as absent, so the caller gets nullptr just as when no entry
    // exists.
    return found != processor.ArgPlaces.end() && !found->second.Empty() ? &found->second : nullptr;
}

// Backslashes become slashes, a "%" that starts two hex digits stays, and any other "%" or unsafe
// byte becomes "%" and two upper-case hex digits: "a b\c%zz" gives "a%20b/c%25zz".
std::string NormaliseUri(const std::string& uri) {
    static const char* const Digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && i + 2 < uri.size() && IsHex(uri[i + 1]) && IsHex(uri[i + 2])) {
            out += '%';
        } else if (c == '%' || NeedsEscape(c)) {
            out += '%';
            out += Digits[c >> 4];
            out += Digits[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string EscapeUriText(const std::string& text) { return PercentEncoded(text, UriPathCharacters); }
