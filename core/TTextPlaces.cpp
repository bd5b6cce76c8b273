/*
 * Maps byte offsets in a built text back to the line and column of the text it came from. The map
 * is a list of segments sorted by start offset, each holding the place at its start. A place
 * inside a segment is its start place plus the characters between, counted as UTF-8 lead bytes
 * when the text is valid UTF-8 and as bytes otherwise. An inserted segment gives one place for all
 * its bytes.
 */
#include "TTextPlaces.h"

#include <QUtf8StringView>
#include <algorithm>

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsUtf8(std::string_view text) { return QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8(); }

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TTextPlaces TTextPlaces::OfLines(std::string_view text, const std::vector<std::size_t>& lineStarts) {
    TTextPlaces places;
    places.Utf8 = IsUtf8(text);
    places.Length = text.size();
    long line = 0;
    for (const std::size_t start : lineStarts) {
        ++line;
        // Empty lines share their start with the next one: the last of them holds the bytes.
        if (!places.Segments.empty() && places.Segments.back().Start == start) places.Segments.pop_back();
        places.Segments.push_back({start, line, 1, false});
    }
    if (places.Segments.empty()) places.Segments.push_back({0, 1, 1, false});
    return places;
}

void TTextPlaces::AppendCopy(const TTextPlaces& source, std::string_view sourceText, std::size_t from,
                             std::size_t length) {
    if (length == 0) return;
    if (Segments.empty()) Utf8 = source.Utf8;
    const std::size_t to = from + length;
    for (const TSegment* segment = source.SegmentAt(from);
         segment != nullptr && segment != source.Segments.data() + source.Segments.size() && segment->Start < to;
         ++segment) {
        const std::size_t start = std::max(segment->Start, from);
        TSegment copy = *segment;
        copy.Start = Length + (start - from);
        // A segment that began before from is cut there, and its column moves on by the characters
        // skipped. A source segment at 10, column 1, copied from 14 of ASCII text starts at column
        // 5.
        if (!copy.Inserted) copy.Column += static_cast<long>(source.Characters(sourceText, segment->Start, start));
        Segments.push_back(copy);
    }
    // The length grows by the whole piece even when no source segment covered its start.
    Length += length;
}

void TTextPlaces::AppendInserted(std::size_t length, TTextPlace place) {
    if (length == 0) return;
    Segments.push_back({Length, place.Line, place.Column, true});
    Length += length;
}

const TTextPlaces::TSegment* TTextPlaces::SegmentAt(std::size_t offset) const {
    const auto after = std::upper_bound(Segments.begin(), Segments.end(), offset,
                                        [](std::size_t at, const TSegment& segment) { return at < segment.Start; });
    // The last segment whose Start is at or below offset; null before the first one or when there
    // are none.
    return after == Segments.begin() ? nullptr : &*(after - 1);
}

std::size_t TTextPlaces::Characters(std::string_view text, std::size_t from, std::size_t to) const {
    to = std::min(to, text.size());
    if (from >= to) return 0;
    if (!Utf8) return to - from;
    return static_cast<std::size_t>(
        std::count_if(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to),
                      [](char c) { return !IsContinuation(c); }));
}

TTextPlace TTextPlaces::PlaceOf(std::size_t offset, std::string_view text) const {
    const TSegment* segment = SegmentAt(offset);
    if (segment == nullptr) return {};
    if (segment->Inserted) return {segment->Line, segment->Column};
    return {segment->Line, segment->Column + static_cast<long>(Characters(text, segment->Start, offset))};
}

std::size_t TTextPlaces::OffsetOfColumn(long column, std::string_view text) const {
    // Columns count from 1 after a byte order mark, which is skipped.
    const std::size_t start = text.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    return Advance(text, start, column - 1);
}

std::size_t TTextPlaces::Advance(std::string_view text, std::size_t offset, long count) const {
    for (long counted = 0; counted < count && offset < text.size(); ++counted) {
        ++offset;
        if (Utf8)
            while (offset < text.size() && IsContinuation(text[offset]))
                ++offset;
    }
    return offset;
}

TTextPlace TTextPlaces::PlaceOfParsed(long line, long column, std::string_view text) const {
    if (Empty() || line != 1 || column <= 0) return {};
    const std::size_t offset = OffsetOfColumn(column, text);
    // The parser stands after the last character it took: one on from that character's place,
    // so a place at the end of a line stays on it, as in the file, rather than on the next one.
    std::size_t previous = offset;
    if (previous > 0) --previous;
    while (Utf8 && previous > 0 && IsContinuation(text[previous])) --previous;
    const TSegment* segment = SegmentAt(previous);
    // At the very start, or when the character before came from an insertion or from no segment,
    // the offset's own place is used.
    if (previous == offset || segment == nullptr || segment->Inserted) return PlaceOf(offset, text);
    TTextPlace place = PlaceOf(previous, text);
    ++place.Column;
    return place;
}
