#include "TSearchStemmer.h"

#include <algorithm>

namespace {

constexpr std::size_t MaxKnownStems = 200000;

// A Cyrillic letter in UTF-8 starts with a lead byte 0xD0..0xD4 (U+0400..U+052F).
bool HasCyrillic(const std::string& word) {
    for (unsigned char c : word)
        if (c >= 0xD0 && c <= 0xD4) return true;
    return false;
}

bool IsVowel(char32_t c) { return std::u32string_view(U"аеиоуыэюя").find(c) != std::u32string_view::npos; }

bool IsConsonant(char32_t c) { return c >= U'а' && c <= U'я' && !IsVowel(c) && c != U'ь' && c != U'ъ' && c != U'й'; }

std::u32string Decode(const std::string& utf8) {
    std::u32string text;
    for (Xapian::Utf8Iterator it(utf8); it != Xapian::Utf8Iterator(); ++it)
        text.push_back(*it);
    return text;
}

std::string Encode(const std::u32string& text) {
    std::string utf8;
    for (char32_t c : text)
        Xapian::Unicode::append_utf8(utf8, c);
    return utf8;
}

// Stems of the nouns in "-мя" («имя», «имени»): the oblique cases add "ен".
const std::u32string_view MyaNouns[] = {U"имен",   U"времен", U"семен",  U"пламен",
                                        U"знамен", U"племен", U"бремен", U"стремен"};

// The roots of those nouns of one syllable whose vowel comes and goes: «день», «сон», «лёд»...
const std::u32string_view FleetingRoots[] = {U"дн", U"сн", U"лд", U"рт", U"лб", U"пн", U"мх", U"рв", U"шв", U"пс"};

}  // namespace

TSearchStemmer::TSearchStemmer() : Russian("russian"), English("english") {}

std::string TSearchStemmer::operator()(const std::string& word) { return Key(word); }

const std::string& TSearchStemmer::Key(const std::string& word) {
    const auto known = Stems.find(word);
    if (known != Stems.end()) return known->second;
    const std::string folded = FoldYo(word);
    std::string stem = HasCyrillic(folded) ? RussianKey(RussianStem(folded)) : English(folded);
    if (Stems.size() >= MaxKnownStems) Stems.clear();  // bounded: a book of random strings cannot grow it
    return Stems.emplace(word, std::move(stem)).first->second;
}

// The stemmer reads the nominative of many nouns in "-ал", "-ан" as a verb form and takes its
// last letter as a verb's ending («журнал» -> «журна», «экран» -> «экра»), while the other
// cases lose a noun's ending and keep it («журнале» -> «журнал»). A stem that the stemmer cuts so
// again, to a stem in "а" or "я", is that nominative: it takes the nominative's stem.
std::string TSearchStemmer::RussianStem(const std::string& word) {
    std::string stem = Russian(word);
    std::string again = Russian(stem);
    const auto endsInAOrYa = [](const std::string& text) {
        return text.size() >= 2 && (text.ends_with("\xD0\xB0") || text.ends_with("\xD1\x8F"));  // "а", "я"
    };
    return again != stem && endsInAOrYa(again) ? again : stem;
}

std::string TSearchStemmer::RussianKey(const std::string& stem) {
    std::u32string key = Decode(stem);
    std::erase_if(key, [](char32_t c) { return c == U'ь' || c == U'ъ'; });
    // Short stems keep a final vowel the stemmer could not take: «дня», «дне» and «ден» are one.
    while (key.size() > 2 && IsVowel(key.back()))
        key.pop_back();
    // Nouns of one syllable whose vowel comes and goes («день», «дня», «днём»): the stemmer
    // leaves the short forms whole, so the ending is taken here.
    for (const std::u32string_view ending : {U"ями", U"ами", U"ем", U"ом", U"ям", U"ам", U"ях", U"ах", U"ей", U"ой"}) {
        if (key.size() == ending.size() + 2 && std::u32string_view(key).ends_with(ending) &&
            std::find(std::begin(FleetingRoots), std::end(FleetingRoots), std::u32string_view(key).substr(0, 2)) !=
                std::end(FleetingRoots)) {
            key.resize(2);
            return Encode(key);
        }
    }
    // Then on as the nominative's stem goes («врем» as «времен»).
    if (std::find(std::begin(MyaNouns), std::end(MyaNouns), key) != std::end(MyaNouns)) key.resize(key.size() - 2);
    // The vowel that comes and goes before the last consonant: «ссылок» and «ссылк».
    const std::size_t n = key.size();
    if (n >= 3 && IsConsonant(key[n - 1]) && (key[n - 2] == U'о' || key[n - 2] == U'е') && IsConsonant(key[n - 3]))
        key.erase(n - 2, 1);
    return key.empty() ? stem : Encode(key);
}

std::string TSearchStemmer::get_description() const { return "tomeria russian+english"; }

Xapian::Stem TSearchStemmer::Make() { return Xapian::Stem(new TSearchStemmer); }

std::string FoldYo(std::string text) {
    // "ё" is D1 91 and "е" D0 B5; "Ё" is D0 81 and "Е" D0 95: the same length, so in place.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xD1 && next == 0x91) {
            text[i] = static_cast<char>(0xD0);
            text[i + 1] = static_cast<char>(0xB5);
        } else if (lead == 0xD0 && next == 0x81) {
            text[i + 1] = static_cast<char>(0x95);
        }
    }
    return text;
}
