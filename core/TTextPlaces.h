#pragma once
// Where the bytes of a text made from a file lie in that file. Stylesheets are read with their
// line breaks removed and their placeholders expanded, so the XML parser sees one long line and
// names every place as line 1 at some column; this gives a byte of the text back as the file's
// own line and column, which an editor can jump to.
#include <cstddef>
#include <string_view>
#include <vector>

struct TTextPlace {
    long Line = 0;    // from 1; 0 when not known
    long Column = 0;  // from 1, in characters
    bool operator==(const TTextPlace&) const = default;
};

class TTextPlaces {
public:
    TTextPlaces() = default;  // knows no place

    // A file's text read with its line breaks removed: line k + 1 began at lineStarts[k].
    // Columns count UTF-8 characters when the text is well-formed UTF-8, else bytes (a
    // single-byte code page).
    static TTextPlaces OfLines(std::string_view text, const std::vector<std::size_t>& lineStarts);

    bool Empty() const { return Segments.empty(); }

    // Building a text from others, in order: the next length bytes are a copy of source's
    // bytes [from, from + length) (whose text is sourceText), or a text put in at place.
    void AppendCopy(const TTextPlaces& source, std::string_view sourceText, std::size_t from, std::size_t length);
    void AppendInserted(std::size_t length, TTextPlace place);

    // The file's place of byte offset of text (the text these places are of); nothing known
    // when they are empty.
    TTextPlace PlaceOf(std::size_t offset, std::string_view text) const;
    // The byte offset of the parser's column (from 1, in the characters these places count) on
    // the one line text is; a leading byte order mark is not counted, as the parser skips it.
    std::size_t OffsetOfColumn(long column, std::string_view text) const;
    // The offset count characters on from offset.
    std::size_t Advance(std::string_view text, std::size_t offset, long count) const;
    // PlaceOf the parser's place: its line 1 and column; nothing known for any other line.
    TTextPlace PlaceOfParsed(long line, long column, std::string_view text) const;

private:
    // From Start on (a byte offset of the text) the bytes stand at Line, from Column on; a
    // segment of inserted bytes stands at one place as a whole.
    struct TSegment {
        std::size_t Start = 0;
        long Line = 0;
        long Column = 0;
        bool Inserted = false;
    };
    const TSegment* SegmentAt(std::size_t offset) const;
    std::size_t Characters(std::string_view text, std::size_t from, std::size_t to) const;

    std::vector<TSegment> Segments;
    std::size_t Length = 0;  // of the text built so far
    bool Utf8 = true;
};
