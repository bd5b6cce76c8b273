/*
 * Converts between local paths and "file:" URIs: FileUriOfPath turns backslashes into slashes and
 * percent-encodes the rest, OsPathOfFileUri strips the scheme, a "//" and a "localhost", cuts any
 * query or fragment, decodes once and applies ToOsPath, and ShownPathOfUri sends "file:" URIs
 * through that before ShownPath.
 */
#include "FileUri.h"

#include <cstring>

#include "PathRules.h"
#include "TextRules.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Only ASCII capitals in text are folded, so prefix must be given in lower case.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string PercentEncoded(const std::string& text, const char* keep) {
    static const char* const Digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // strchr also matches the terminating NUL of keep, so without the c != 0 test a NUL byte
        // would pass unencoded instead of becoming "%00".
        if (IsUnreserved(c) || (c != 0 && std::strchr(keep, ch) != nullptr)) {
            out += ch;
        } else {
            out += '%';
            out += Digits[c >> 4];
            out += Digits[c & 0x0F];
        }
    }
    return out;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            // The index then skips both hex digits, so each escape is decoded once: "%2541" gives
            // "%41" and is not decoded again.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FileUriOfPath(const std::string& path) {
    return "file://" + PercentEncoded(BackslashesToSlashes(path), UriPathCharacters);
}

std::string OsPathOfFileUri(const std::string& uri) {
    if (!StartsWithNoCase(uri, "file:")) return {};
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
    if (StartsWithNoCase(rest, "localhost/")) rest.erase(0, 9);
    // The cut comes before decoding, so an encoded "%23" stays part of the path; with neither
    // character found the whole rest is kept.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return ToOsPath(PercentDecoded(rest));
}

std::string ShownPathOfUri(const std::string& uri) {
    return ShownPath(StartsWithNoCase(uri, "file:") ? OsPathOfFileUri(uri) : uri);
}
