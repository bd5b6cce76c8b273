#pragma once
// The one way between local paths and "file:" URIs. A path becomes "file://" and the path with
// forward slashes, every byte that may not stand as it is in a URI's path percent-encoded ("%",
// "#", "?", blanks, bytes outside ASCII): "/home/anna/C# & C++ 100%/" gives
// "file:///home/anna/C%23%20&%20C++%20100%25/". A URI gives its path back decoded exactly once.
#include <string>

// The path in the program's form (either separator) as a "file:" URI.
std::string FileUriOfPath(const std::string& path);

// The OS path a "file:" URI names (the scheme in any letter case): the text after "file://"
// (or after "file:"), up to a "?" or "#" that begins a query or fragment, percent-decoded once,
// "\" turned into "/". "" for any other URI.
std::string OsPathOfFileUri(const std::string& uri);

// The path of a "file:" URI as the reader is told it; any other URI as it is.
std::string ShownPathOfUri(const std::string& uri);

// Every byte of text percent-encoded but letters, digits, "-._~" and the characters of keep.
std::string PercentEncoded(const std::string& text, const char* keep);
// "%XX" escapes decoded; a "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecoded(const std::string& text);

// What a path segment of a URI may hold unencoded besides the unreserved characters, and "/".
inline constexpr char UriPathCharacters[] = "/!$&'()*+,;=:@";
