#include "TSearchIndex.h"

#include <xapian.h>  // before any Qt header: Qt defines "slots"

#include <QCryptographicHash>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "OsFiles.h"
#include "TSearchStemmer.h"
#include "TTransformationPool.h"

namespace {

// Term prefixes: a word of the part's text, of its caption, of the captions above it; the
// whole caption's words; the part's id.
constexpr char TextPrefix = 'Z';
constexpr char CaptionPrefix = 'C';
constexpr char PathPrefix = 'P';
constexpr char WholeCaptionPrefix = 'E';

// How much a word counts in the caption and in the path against the text. Scaling the weight
// rather than raising the word's count: BM25 flattens counts, so a part that repeats a word
// in its text would still outrank the part named after it.
constexpr double CaptionBoost = 4.0;
constexpr double PathBoost = 2.0;
// A caption made of exactly the query's words: the part named after the query comes first.
constexpr double WholeCaptionBoost = 6.0;

constexpr std::size_t SnippetBytes = 240;
constexpr std::size_t MaxWordBytes = 64;       // longer "words" (hashes, base64) are not indexed
constexpr std::size_t MaxKnownWords = 200000;  // distinct words an indexer remembers
constexpr std::size_t PartsPerThread = 256;    // smaller books are built on one thread
constexpr unsigned MaxThreads = 4;
constexpr const char* FormatKey = "tomeria-search-format";
constexpr Xapian::valueno WordSequenceSlot = 0;
constexpr const char* TextsSizeKey = "tomeria-search-texts-size";  // of the shard's text file

// Function words of both languages, left out of queries so "как создать указатель" asks
// for the words that matter. Written with "е" for "ё", as queries are folded.
const char* const StopWords[] = {
    "и",     "в",      "во",    "не",  "что",  "он",  "на",   "я",    "с",    "со",    "как",   "а",    "то",
    "все",   "она",    "так",   "его", "но",   "да",  "ты",   "к",    "у",    "же",    "вы",    "за",   "бы",
    "по",    "только", "ее",    "мне", "было", "вот", "от",   "меня", "еще",  "нет",   "о",     "об",   "из",
    "ему",   "когда",  "даже",  "ли",  "если", "уже", "или",  "ни",   "быть", "был",   "до",    "вас",  "там",
    "для",   "мы",     "их",    "чем", "была", "без", "чего", "тоже", "под",  "будет", "тогда", "кто",  "этот",
    "того",  "этого",  "какой", "при", "про",  "это", "эти",  "где",  "есть", "через", "a",     "an",   "and",
    "are",   "as",     "at",    "be",  "by",   "do",  "does", "for",  "from", "how",   "i",     "if",   "in",
    "into",  "is",     "it",    "of",  "on",   "or",  "the",  "this", "that", "to",    "was",   "what", "when",
    "where", "which",  "who",   "why", "with", "can",
};

bool IsStopWord(const std::string& word) {
    static const std::unordered_set<std::string> words(std::begin(StopWords), std::end(StopWords));
    return words.count(word) != 0;
}

bool IsNumber(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t CharCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// A number of a caption's numbering: digits, a letter ("Приложение А."), a roman numeral.
bool IsNumbering(const std::string& word) {
    const bool roman = word.size() <= 4 && word.find_first_not_of("ivx") == std::string::npos;
    return IsNumber(word) || roman || CharCount(word) == 1;
}

// A word that with the numbering after it labels a part rather than names it ("Chapter 11.").
bool IsNumberingLabel(const std::string& word) {
    static const std::unordered_set<std::string> labels = {"chapter", "part",   "appendix", "section", "глава",
                                                           "часть",   "раздел", "приложение"};
    return labels.count(word) != 0;
}

// The words of a caption, in order, as (folded, key).
using TCaptionWords = std::vector<std::pair<std::string, std::string>>;

// The keys that name the part: stop words, the numbering and the labels before it aside, so
// "Chapter 11. Indexes" is the caption of 'indexes'.
std::set<std::string> NamingKeys(const TCaptionWords& words) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& folded = words[i].first;
        if (IsStopWord(folded) || IsNumbering(folded)) continue;
        if (IsNumberingLabel(folded) && i + 1 < words.size() && IsNumbering(words[i + 1].first)) continue;
        keys.insert(words[i].second);
    }
    return keys;
}

// A word of a query that its stem makes a stop word or a single letter («аиее» -> «а»): it would
// find every part with that letter or word, so it finds none.
bool StemsAway(const std::string& folded, const std::string& key) {
    if (IsStopWord(folded) || CharCount(folded) <= 1) return false;
    return IsStopWord(key) || CharCount(key) <= 1;
}

// A term holds at most 245 bytes: longer ones are hashed.
std::string Hashed(char prefix, const std::string& value) {
    if (value.size() <= 200) return prefix + value;
    return std::string(1, prefix) + "H" +
           QCryptographicHash::hash(QByteArray::fromStdString(value), QCryptographicHash::Sha1).toHex().toStdString();
}

// The unique term of a part.
std::string IdTerm(const std::string& id) { return Hashed('Q', id); }

// Calls word(spelling, folded) for every word of UTF-8 text: a run of word characters, as
// Xapian's own tokenizer sees them; folded is lower case with "ё" as "е". Bytes that are not
// UTF-8 are taken one by one as characters of their own.
// The next character of text at i (advanced past it): UTF-8 decoded, a byte that does not
// start a well-formed sequence taken as the character of its own value, as Xapian does.
unsigned NextChar(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    const auto continues = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead < 0xE0 && continues(i + 1)) {
        i += 2;
        return ((lead & 0x1F) << 6) | (byte(i - 1) & 0x3F);
    }
    if (lead >= 0xE0 && lead < 0xF0 && continues(i + 1) && continues(i + 2)) {
        const unsigned ch = ((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        if (ch >= 0x800) {
            i += 3;
            return ch;
        }
    }
    if (lead >= 0xF0 && lead < 0xF5 && continues(i + 1) && continues(i + 2) && continues(i + 3)) {
        const unsigned ch =
            ((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
        if (ch >= 0x10000 && ch < 0x110000) {
            i += 4;
            return ch;
        }
    }
    ++i;
    return lead;
}

// Calls word(spelling, folded) for every word of UTF-8 text: a run of word characters, as
// Xapian's own tokenizer sees them; folded is lower case with "ё" as "е". Bytes that are not
// UTF-8 are taken one by one as characters of their own.
template <class F>
void ForEachWord(std::string_view text, F&& word) {
    std::string folded;
    std::size_t start = 0;
    for (std::size_t i = 0;;) {
        const std::size_t at = i;
        const bool atEnd = i >= text.size();
        const unsigned ch = atEnd ? 0 : NextChar(text, i);
        bool wordChar = false;
        unsigned lower = ch;
        if (atEnd) {
        } else if (ch < 0x80) {
            wordChar = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || (ch >= 'A' && ch <= 'Z');
            if (ch >= 'A' && ch <= 'Z') lower = ch + 32;
        } else if (ch >= 0x400 && ch < 0x460) {  // the Russian alphabet and its neighbours: letters
            wordChar = true;
            lower = ch < 0x410 ? ch + 0x50 : ch < 0x430 ? ch + 0x20 : ch;
        } else {
            wordChar = Xapian::Unicode::is_wordchar(ch);
            if (wordChar) lower = Xapian::Unicode::tolower(ch);
        }
        if (wordChar) {
            if (folded.empty()) start = at;
            if (lower == 0x451) lower = 0x435;  // ё
            if (lower < 0x80)
                folded.push_back(static_cast<char>(lower));
            else
                Xapian::Unicode::append_utf8(folded, lower);
            continue;
        }
        if (!folded.empty()) {
            word(text.substr(start, at - start), folded);
            folded.clear();
        }
        if (atEnd) break;
    }
}

// A word's key as kept in a part's word sequence: 32 bits of FNV-1a, never 0 (0 marks a
// break no phrase runs across: between caption, path and text, or a word too long to index).
std::uint32_t KeyHash(std::string_view key) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : key)
        hash = (hash ^ c) * 16777619u;
    return hash ? hash : 1;
}

// The texts of a shard's parts, one after another in a file of their own beside the shard:
// Xapian compresses document data with zlib, which was a sixth of the build; the snippets
// need the text only of the hits shown.
struct TTextFile {
    std::ofstream Out;
    std::uint64_t Offset = 0;
};

// The part's text field of the document data: "I" and the text itself (an index in memory),
// or "F", offset and length in the shard's text file.
std::string TextField(const std::string& text, TTextFile* file) {
    if (!file) return "I" + text;
    file->Out.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::string field = "F" + std::to_string(file->Offset) + " " + std::to_string(text.size());
    file->Offset += text.size();
    return field;
}

// The text a text field names; "" when the shard's text file cannot be read. The cache is read
// as untrusted: a regular file only (a pipe in its place does not block), within its size.
std::string TextOfField(const std::string& field, const std::string& textFile) {
    if (field.empty()) return {};
    if (field[0] == 'I') return field.substr(1);
    unsigned long long offset = 0;
    unsigned long long length = 0;
    if (field[0] != 'F' || textFile.empty() || std::sscanf(field.c_str() + 1, "%llu %llu", &offset, &length) != 2)
        return {};
    const TOpenedFile in = OpenRegularFile(textFile);
    if (!in || offset > in.Size || length > in.Size - offset || length > (1ull << 31)) return {};
    std::string text(length, '\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t got = ::pread(in.File.Get(), text.data() + done, text.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        done += static_cast<std::size_t>(got);
    }
    return text;
}

std::string ShardTextFile(const std::string& folder, std::size_t k) {
    return (std::filesystem::path(folder) / ("shard" + std::to_string(k) + ".texts")).string();
}

void AppendHash(std::string& sequence, std::uint32_t hash) {
    for (int i = 0; i < 4; ++i)
        sequence.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
}

// Makes the documents of parts; one per thread (its stemmer keeps a cache). Words are
// indexed by their keys without positions (positions make Xapian's build several times
// slower); instead the part's words, in order, are kept as a value of their key hashes, and a
// phrase is checked against that sequence.
class TPartIndexer {
public:
    Xapian::Document Make(const TSearchEntry& entry, const std::string& text, TTextFile* textFile) {
        Xapian::Document doc;
        TCaptionWords captionWords;
        Sequence.clear();
        if (Words.size() > MaxKnownWords) Words.clear();
        AddWords(doc, entry.Caption, CaptionPrefix, &captionWords);
        for (const std::string& caption : entry.Path) {
            AppendHash(Sequence, 0);
            AddWords(doc, caption, PathPrefix, nullptr);
        }
        AppendHash(Sequence, 0);
        AddWords(doc, text, TextPrefix, nullptr);
        if (const auto naming = NamingKeys(captionWords); !naming.empty())
            doc.add_term(Hashed(WholeCaptionPrefix, Joined(naming)));
        doc.add_value(WordSequenceSlot, Sequence);
        std::string path;
        for (const std::string& caption : entry.Path)
            path += (path.empty() ? "" : SearchPathSeparator) + caption;
        // Document data: id, caption, path and text field, separated by NUL bytes (none holds one).
        std::string data;
        data.append(entry.Id).append(1, '\0').append(entry.Caption).append(1, '\0').append(path).append(1, '\0');
        data.append(TextField(text, textFile));
        doc.set_data(data);
        doc.add_boolean_term(IdTerm(entry.Id));
        return doc;
    }

    static std::string Joined(const std::set<std::string>& keys) {
        std::string joined;
        for (const std::string& key : keys)
            joined += (joined.empty() ? "" : " ") + key;
        return joined;
    }

private:
    // What a distinct word of the book gives the index, worked out once.
    struct TWord {
        std::string Key;
        std::uint32_t Hash = 0;
        unsigned Field = 0;  // the field its Count is of
        Xapian::termcount Count = 0;
    };

    // Counts the field's words by key, then adds each term once with its count.
    void AddWords(Xapian::Document& doc, const std::string& text, char prefix, TCaptionWords* captionWords) {
        ++Field;
        FieldWords.clear();
        ForEachWord(text, [&](std::string_view, const std::string& folded) {
            if (folded.size() > MaxWordBytes) {
                AppendHash(Sequence, 0);
                return;
            }
            auto found = Words.find(folded);
            if (found == Words.end()) {
                TWord word;
                word.Key = Stem.Key(folded);
                word.Hash = KeyHash(word.Key);
                found = Words.emplace(folded, std::move(word)).first;
            }
            TWord& word = found->second;
            AppendHash(Sequence, word.Hash);
            if (word.Field != Field) {
                word.Field = Field;
                word.Count = 0;
                FieldWords.push_back(&word);
            }
            ++word.Count;
            if (captionWords) captionWords->emplace_back(folded, word.Key);
        });
        // Words with one key (forms of one word) add up into one term.
        for (const TWord* word : FieldWords) {
            Term.assign(1, prefix);
            Term += word->Key;
            doc.add_term(Term, word->Count);
        }
    }

    TSearchStemmer Stem;
    std::string Term;
    std::string Sequence;
    // Bounded like the stemmer's cache; cleared only between documents (FieldWords points in).
    std::unordered_map<std::string, TWord> Words;
    std::vector<TWord*> FieldWords;
    unsigned Field = 0;
};

// The entries to index: an id listed twice in the contents names the same part, indexed once.
std::vector<const TSearchEntry*> DistinctEntries(const std::vector<TSearchEntry>& entries) {
    std::vector<const TSearchEntry*> distinct;
    std::unordered_set<std::string_view> seen;
    for (const TSearchEntry& entry : entries)
        if (seen.insert(entry.Id).second) distinct.push_back(&entry);
    return distinct;
}

const std::string& Find(const std::unordered_map<std::string, std::string>& map, const std::string& id) {
    static const std::string None;
    const auto found = map.find(id);
    return found == map.end() ? None : found->second;
}

const std::string& TextOf(const TBookPartTexts& texts, const std::string& id) { return Find(texts.Texts, id); }

// The entry as indexed: a caption the contents do not give (a reference page's name stands
// elsewhere than its title) is the first words of its text.
TSearchEntry Captioned(const TSearchEntry& entry, const TBookPartTexts& texts) {
    if (entry.Caption.find_first_not_of(" \t\r\n") != std::string::npos) return entry;
    TSearchEntry captioned = entry;
    captioned.Caption = Find(texts.Headings, entry.Id);
    return captioned;
}

struct TStoredPart {
    std::string Id;
    std::string Caption;
    std::string Path;
    std::string Text;
};

TStoredPart UnpackPart(const std::string& data) {
    TStoredPart part;
    std::string* fields[] = {&part.Id, &part.Caption, &part.Path, &part.Text};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 4 && start <= data.size(); ++i) {
        const std::size_t end = i == 3 ? std::string::npos : data.find('\0', start);
        *fields[i] = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return part;
}

// One clause of a query: a word, or a phrase of several; looked for or excluded.
struct TClause {
    std::vector<std::string> Keys;
    std::vector<std::string> Folded;
    bool Excluded = false;
    bool Phrase = false;
    bool Marked = false;  // "+word": kept even when it is a stop word
};

class TPhraseDecider;

struct TParsedQuery {
    Xapian::Query Query;
    std::shared_ptr<TPhraseDecider> Phrases;
    std::vector<std::string> Keys;  // of the words looked for
    std::string Error;
};

bool IsSpace(unsigned ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == 0xA0; }
bool IsQuote(unsigned ch) {
    return ch == '"' || ch == 0xAB || ch == 0xBB || ch == 0x201C || ch == 0x201D || ch == 0x201E;
}

// Splits a query into clauses: blank-separated chunks, "quoted phrases" (an unclosed quote
// runs to the end), a leading "-" excludes and "+" keeps a stop word. A chunk of several words
// ("e-mail", "x.y") is a phrase.
std::vector<TClause> SplitQuery(const std::string& query, TSearchStemmer& stem) {
    std::vector<TClause> clauses;
    Xapian::Utf8Iterator it(query);
    const Xapian::Utf8Iterator end;
    while (it != end) {
        if (IsSpace(*it)) {
            ++it;
            continue;
        }
        TClause clause;
        if (*it == '-' || *it == '+' || *it == 0x2212) {
            clause.Excluded = *it != '+';
            clause.Marked = *it == '+';
            ++it;
        }
        const char* start = it == end ? query.data() + query.size() : it.raw();
        bool quoted = false;
        if (it != end && IsQuote(*it)) {
            quoted = true;
            ++it;
            start = it == end ? query.data() + query.size() : it.raw();
            while (it != end && !IsQuote(*it))
                ++it;
        } else {
            while (it != end && !IsSpace(*it) && !IsQuote(*it))
                ++it;
        }
        const char* stop = it == end ? query.data() + query.size() : it.raw();
        if (quoted && it != end) ++it;  // the closing quote
        ForEachWord(std::string_view(start, static_cast<std::size_t>(stop - start)),
                    [&](std::string_view, const std::string& folded) {
                        if (folded.size() > MaxWordBytes) return;
                        clause.Folded.push_back(folded);
                        clause.Keys.push_back(stem(folded));
                    });
        clause.Phrase = clause.Keys.size() > 1;
        if (!clause.Keys.empty()) clauses.push_back(std::move(clause));
    }
    return clauses;
}

// A word looked for: in the text, the caption (boosted) or the path (boosted less).
Xapian::Query WordQuery(const std::string& key) {
    const Xapian::Query fields[] = {
        Xapian::Query(TextPrefix + key),
        Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, Xapian::Query(CaptionPrefix + key), CaptionBoost),
        Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, Xapian::Query(PathPrefix + key), PathBoost),
    };
    return Xapian::Query(Xapian::Query::OP_OR, std::begin(fields), std::end(fields));
}

// A clause looked for: each of its words; a phrase's order is checked by TPhraseDecider.
Xapian::Query ClauseQuery(const TClause& clause) {
    std::vector<Xapian::Query> words;
    for (const std::string& key : clause.Keys)
        words.push_back(WordQuery(key));
    return words.size() == 1 ? words.front() : Xapian::Query(Xapian::Query::OP_AND, words.begin(), words.end());
}

std::vector<std::uint32_t> PhraseHashes(const TClause& clause) {
    std::vector<std::uint32_t> hashes;
    for (const std::string& key : clause.Keys)
        hashes.push_back(KeyHash(key));
    return hashes;
}

std::uint32_t HashAt(const std::string& sequence, std::size_t i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sequence.data() + 4 * i);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Whether a part's word sequence holds the phrase's words one after another.
bool HoldsPhrase(const std::string& sequence, const std::vector<std::uint32_t>& phrase) {
    const std::size_t count = sequence.size() / 4;
    for (std::size_t i = 0; i + phrase.size() <= count; ++i) {
        std::size_t k = 0;
        while (k < phrase.size() && HashAt(sequence, i + k) == phrase[k])
            ++k;
        if (k == phrase.size()) return true;
    }
    return false;
}

// Keeps the parts that hold every phrase looked for and none of the phrases excluded.
class TPhraseDecider : public Xapian::MatchDecider {
public:
    std::vector<std::vector<std::uint32_t>> Required;
    std::vector<std::vector<std::uint32_t>> Forbidden;

    bool Empty() const { return Required.empty() && Forbidden.empty(); }

    bool operator()(const Xapian::Document& doc) const override {
        const std::string sequence = doc.get_value(WordSequenceSlot);
        for (const auto& phrase : Required)
            if (!HoldsPhrase(sequence, phrase)) return false;
        for (const auto& phrase : Forbidden)
            if (HoldsPhrase(sequence, phrase)) return false;
        return true;
    }
};

TParsedQuery ParseQuery(const std::string& query) {
    TParsedQuery parsed;
    const auto isBlank = [&] { return query.find_first_not_of(" \t\r\n") == std::string::npos; };
    if (isBlank()) {
        parsed.Error = "Введите слова для поиска.";
        return parsed;
    }
    if (CharCount(query) > MaxQueryLength) {
        parsed.Error = "Запрос длиннее " + std::to_string(MaxQueryLength) + " знаков; сократите его.";
        return parsed;
    }
    TSearchStemmer stem;
    const std::vector<TClause> clauses = SplitQuery(query, stem);
    parsed.Phrases = std::make_shared<TPhraseDecider>();
    if (clauses.empty()) {
        parsed.Error = "В запросе нет слов для поиска.";
        return parsed;
    }
    std::vector<Xapian::Query> wanted;
    std::vector<Xapian::Query> excluded;
    TCaptionWords queryWords;
    bool onlyStopWords = true;
    for (const TClause& clause : clauses) {
        bool stemsAway = false;
        for (std::size_t i = 0; i < clause.Keys.size(); ++i)
            stemsAway = stemsAway || (!clause.Marked && StemsAway(clause.Folded[i], clause.Keys[i]));
        if (clause.Excluded) {
            onlyStopWords = false;
            if (stemsAway) continue;  // it would exclude every part with that letter
            // Excluded wherever the words looked for could have found the part: its text, its
            // caption and the captions above it.
            if (clause.Phrase)
                parsed.Phrases->Forbidden.push_back(PhraseHashes(clause));
            else
                excluded.push_back(WordQuery(clause.Keys.front()));
            continue;
        }
        if (!clause.Phrase && !clause.Marked && IsStopWord(clause.Folded.front())) continue;
        onlyStopWords = false;
        wanted.push_back(stemsAway ? Xapian::Query::MatchNothing : ClauseQuery(clause));
        if (clause.Phrase) parsed.Phrases->Required.push_back(PhraseHashes(clause));
        for (std::size_t i = 0; i < clause.Keys.size(); ++i) {
            parsed.Keys.push_back(clause.Keys[i]);
            queryWords.emplace_back(clause.Folded[i], clause.Keys[i]);
        }
    }
    if (onlyStopWords) {
        parsed.Error = "В запросе только служебные слова; добавьте слово, которое нужно найти.";
        return parsed;
    }
    Xapian::Query query_ =
        wanted.empty() ? Xapian::Query::MatchAll : Xapian::Query(Xapian::Query::OP_AND, wanted.begin(), wanted.end());
    const std::set<std::string> wholeCaption = NamingKeys(queryWords);
    if (!wholeCaption.empty() && !wanted.empty())
        query_ =
            Xapian::Query(Xapian::Query::OP_AND_MAYBE, query_,
                          Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT,
                                        Xapian::Query(Hashed(WholeCaptionPrefix, TPartIndexer::Joined(wholeCaption))),
                                        WholeCaptionBoost));
    if (!excluded.empty())
        query_ = Xapian::Query(Xapian::Query::OP_AND_NOT, query_,
                               Xapian::Query(Xapian::Query::OP_OR, excluded.begin(), excluded.end()));
    parsed.Query = query_;
    return parsed;
}

// Searches db; shardBooks[k] is the book of the database's k-th shard, textFiles[k] its text file.
TSearchResult RunSearch(const Xapian::Database& db, const std::vector<std::size_t>& shardBooks,
                        const std::vector<std::string>& textFiles, const std::string& query, std::size_t maxHits,
                        const std::string& markStart, const std::string& markEnd, bool snippets) {
    TSearchResult result;
    try {
        const TParsedQuery parsed = ParseQuery(query);
        if (!parsed.Error.empty()) {
            result.Error = parsed.Error;
            return result;
        }
        if (db.size() == 0) return result;  // no books to search
        Xapian::Enquire enquire(db);
        enquire.set_query(parsed.Query);
        const Xapian::MSet matches = enquire.get_mset(0, static_cast<Xapian::doccount>(maxHits), 0, nullptr,
                                                      parsed.Phrases->Empty() ? nullptr : parsed.Phrases.get());
        result.Total = matches.get_matches_estimated();
        const Xapian::Stem stemmer = TSearchStemmer::Make();
        for (auto it = matches.begin(); it != matches.end(); ++it) {
            TStoredPart part = UnpackPart(it.get_document().get_data());
            const std::size_t shard = (*it - 1) % db.size();
            TSearchHit hit;
            if (snippets)
                hit.Snippet = matches.snippet(
                    TextOfField(part.Text, shard < textFiles.size() ? textFiles[shard] : ""), SnippetBytes, stemmer,
                    Xapian::MSet::SNIPPET_BACKGROUND_MODEL | Xapian::MSet::SNIPPET_EXHAUSTIVE, markStart, markEnd, "…");
            hit.Id = std::move(part.Id);
            hit.Caption = std::move(part.Caption);
            hit.Path = std::move(part.Path);
            hit.Percent = it.get_percent();
            hit.Weight = it.get_weight();
            if (shard < shardBooks.size()) hit.Book = shardBooks[shard];
            result.Hits.push_back(std::move(hit));
        }
    } catch (const Xapian::DatabaseError& e) {
        // A table or a shard that cannot be read: the query is right, the index is not.
        result.Hits.clear();
        result.Error = "Индекс для поиска повреждён: " + e.get_msg();
        result.Damaged = true;
    } catch (const Xapian::Error& e) {
        result.Hits.clear();
        result.Error = "Ошибка поиска: " + e.get_msg();
    }
    return result;
}

}  // namespace

TSearchIndex::TSearchIndex(const Xapian::Database& database)
    : Database(std::make_unique<Xapian::Database>(database)), TextFiles(database.size()) {}

TSearchIndex::~TSearchIndex() = default;

std::size_t TSearchIndex::PartCount() const {
    const std::lock_guard lock(Lock);
    return Database->get_doccount();
}

std::unique_ptr<TSearchIndex> TSearchIndex::OpenFolder(const std::string& folder) {
    // The folder holds a stub file naming the shards FillFolder wrote.
    Xapian::Database db(folder + "/XAPIANDB", Xapian::DB_BACKEND_STUB);
    const std::string format = db.get_metadata(FormatKey);
    if (format != std::to_string(FormatVersion))
        throw Xapian::DatabaseVersionError("search index of format \"" + format + "\", not " +
                                           std::to_string(FormatVersion));
    auto index = std::make_unique<TSearchIndex>(db);
    for (std::size_t k = 0; k < index->TextFiles.size(); ++k) {
        index->TextFiles[k] = ShardTextFile(folder, k);
        // A text file cut short or overwritten makes the index damaged, as a damaged table would.
        const std::string size = Xapian::Database(folder + "/shard" + std::to_string(k), Xapian::DB_BACKEND_GLASS)
                                     .get_metadata(TextsSizeKey);
        std::error_code ec;
        if (size != std::to_string(std::filesystem::file_size(index->TextFiles[k], ec)) || ec)
            throw Xapian::DatabaseCorruptError("search index text file damaged: " + index->TextFiles[k]);
    }
    return index;
}

bool TSearchIndex::Fill(Xapian::WritableDatabase& db, const std::vector<TSearchEntry>& entries,
                        const TBookPartTexts& texts, const std::atomic<bool>& cancel,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
    TPartIndexer indexer;
    const std::vector<const TSearchEntry*> distinct = DistinctEntries(entries);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (cancel) return false;
        db.add_document(indexer.Make(Captioned(*distinct[i], texts), TextOf(texts, distinct[i]->Id), nullptr));
        if (progress) progress(i + 1, distinct.size());
    }
    db.set_metadata(FormatKey, std::to_string(FormatVersion));
    return true;
}

bool TSearchIndex::FillFolder(const std::string& folder, const std::vector<TSearchEntry>& entries,
                              const TBookPartTexts& texts, const std::atomic<bool>& cancel,
                              const std::function<void(std::size_t, std::size_t)>& progress,
                              TTransformationPool* pool) {
    namespace fs = std::filesystem;
    const std::vector<const TSearchEntry*> distinct = DistinctEntries(entries);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t shards =
        std::clamp<std::size_t>(distinct.size() / PartsPerThread, 1, std::min(cores, MaxThreads));
    // Every failure to write is a Xapian::Error, as a database that cannot be created is.
    std::error_code ec;
    if (!fs::create_directory(folder, ec))
        throw Xapian::DatabaseCreateError("cannot create " + folder + (ec ? ": " + ec.message() : ": it exists"));
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    // Shard k holds entries k, k + shards, ...: searched together, the documents keep the
    // contents' order.
    const auto fillShard = [&](std::size_t k, bool report) {
        try {
            Xapian::WritableDatabase db((fs::path(folder) / ("shard" + std::to_string(k))).string(),
                                        Xapian::DB_CREATE | Xapian::DB_BACKEND_GLASS | Xapian::DB_NO_TERMLIST);
            TTextFile textFile;
            textFile.Out.open(ShardTextFile(folder, k), std::ios::binary | std::ios::trunc);
            TPartIndexer indexer;
            for (std::size_t i = k; i < distinct.size(); i += shards) {
                if (cancel || stop) return;
                db.add_document(indexer.Make(Captioned(*distinct[i], texts), TextOf(texts, distinct[i]->Id), &textFile));
                const std::size_t now = ++done;
                if (report && progress) progress(now, distinct.size());
            }
            textFile.Out.close();
            if (!textFile.Out) throw Xapian::DatabaseCreateError("cannot write " + ShardTextFile(folder, k));
            db.set_metadata(FormatKey, std::to_string(FormatVersion));
            db.set_metadata(TextsSizeKey, std::to_string(textFile.Offset));
            db.commit();
        } catch (...) {
            stop = true;
            const std::lock_guard lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    if (pool != nullptr) {
        // Shard 0 reports the progress; whichever worker takes it.
        pool->RunShared(
            shards, [&](std::size_t k, const TStopToken&) { fillShard(k, k == 0); }, TStopToken(),
            TTransformationPool::TPriority::Background, static_cast<unsigned>(shards - 1), "индекс для поиска");
    } else {
        std::vector<std::thread> helpers;
        try {
            for (std::size_t k = 1; k < shards; ++k)
                helpers.emplace_back(fillShard, k, false);
        } catch (const std::system_error& e) {
            stop = true;
            for (std::thread& helper : helpers)
                helper.join();
            throw Xapian::DatabaseCreateError(std::string("cannot start the index's threads: ") + e.what());
        }
        fillShard(0, true);
        for (std::thread& helper : helpers)
            helper.join();
    }
    if (failure) std::rethrow_exception(failure);
    if (cancel) return false;
    if (progress) progress(distinct.size(), distinct.size());
    std::string stub;
    for (std::size_t k = 0; k < shards; ++k)
        stub += "glass shard" + std::to_string(k) + "\n";
    std::ofstream out(fs::path(folder) / "XAPIANDB", std::ios::binary | std::ios::trunc);
    out << stub;
    out.close();
    if (!out) throw Xapian::DatabaseCreateError("cannot write " + (fs::path(folder) / "XAPIANDB").string());
    return true;
}

TSearchResult TSearchIndex::Search(const std::string& query, std::size_t maxHits, const std::string& markStart,
                                   const std::string& markEnd, bool snippets) const {
    const std::lock_guard lock(Lock);
    return RunSearch(*Database, {}, TextFiles, query, maxHits, markStart, markEnd, snippets);
}

TSearchResult TSearchIndex::SearchBooks(const std::vector<const TSearchIndex*>& books, const std::string& query,
                                        std::size_t maxHits, const std::string& markStart, const std::string& markEnd,
                                        bool snippets) {
    // Each book's lock, taken in one order (by address) so that two such searches never wait
    // for each other.
    std::vector<const TSearchIndex*> byAddress(books.begin(), books.end());
    std::sort(byAddress.begin(), byAddress.end(), std::less<>());
    byAddress.erase(std::unique(byAddress.begin(), byAddress.end()), byAddress.end());
    std::vector<std::unique_lock<std::mutex>> locks;
    for (const TSearchIndex* book : byAddress)
        locks.emplace_back(book->Lock);
    Xapian::Database all;
    std::vector<std::size_t> shardBooks;
    std::vector<std::string> textFiles;
    for (std::size_t i = 0; i < books.size(); ++i) {
        all.add_database(*books[i]->Database);
        textFiles.insert(textFiles.end(), books[i]->TextFiles.begin(), books[i]->TextFiles.end());
        shardBooks.insert(shardBooks.end(), books[i]->Database->size(), i);
    }
    return RunSearch(all, shardBooks, textFiles, query, maxHits, markStart, markEnd, snippets);
}

std::vector<std::string> TSearchIndex::MatchedWords(const std::string& query, const std::string& id) const {
    std::vector<std::string> words;
    const std::lock_guard lock(Lock);
    try {
        const TParsedQuery parsed = ParseQuery(query);
        Xapian::PostingIterator posting = Database->postlist_begin(IdTerm(id));
        if (!parsed.Error.empty() || parsed.Keys.empty() || posting == Database->postlist_end(IdTerm(id))) return words;
        const std::unordered_set<std::string> keys(parsed.Keys.begin(), parsed.Keys.end());
        TStoredPart part = UnpackPart(Database->get_document(*posting).get_data());
        const std::size_t shard = (*posting - 1) % Database->size();
        part.Text = TextOfField(part.Text, shard < TextFiles.size() ? TextFiles[shard] : "");
        TSearchStemmer stem;
        std::set<std::string, std::less<>> seen;
        for (const std::string& text : {part.Caption, part.Text})
            ForEachWord(text, [&](std::string_view spelling, const std::string& folded) {
                if (seen.count(spelling)) return;
                seen.emplace(spelling);
                if (folded.size() <= MaxWordBytes && keys.count(stem(folded))) words.emplace_back(spelling);
            });
    } catch (const Xapian::Error&) {
        words.clear();  // highlighting is a help, not a need: no words, no marks
    }
    return words;
}
