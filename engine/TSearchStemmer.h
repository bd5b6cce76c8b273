#pragma once
// The stemmer of the search index: Russian words by the Russian stemmer, all others by the
// English one, after "ё" has become "е". A Russian stem is then made into a key that every
// case form of the word shares (see Key). Also the folding applied to every text indexed or
// searched.
#include <string>
#include <unordered_map>
#include <xapian.h>

class TSearchStemmer : public Xapian::StemImplementation {
public:
    TSearchStemmer();
    // The key of a lower-case word: its stem, and for a Russian word the stem's common ground.
    std::string operator()(const std::string& word) override;
    // The same without a copy; valid until the next call.
    const std::string& Key(const std::string& word);
    std::string get_description() const override;

    // A Xapian::Stem that owns a new stemmer of this kind.
    static Xapian::Stem Make();

    // The key of a Russian stem: the Snowball stemmer gives some nouns two stems across their
    // case forms (a vowel that comes and goes: «ссылок»/«ссылк», «уровен»/«уровн»; a soft sign:
    // «палец»/«пальц»; «имя»/«имени»). The key drops what differs, so all forms share it.
    static std::string RussianKey(const std::string& stem);

private:
    std::string RussianStem(const std::string& word);

    Xapian::Stem Russian;
    Xapian::Stem English;
    // Words recur throughout a book: each distinct word is stemmed once.
    std::unordered_map<std::string, std::string> Stems;
};

// "ё" and "Ё" replaced by "е" and "Е" in UTF-8 text; both spellings then index and match alike.
std::string FoldYo(std::string text);
