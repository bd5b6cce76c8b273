// Times building a book's search index against one parse of its book.xml in the same run,
// opening the index kept on disk, and queries over it; prints the index's size on disk.
//
// The queries are chosen by the language of the book's captions (Russian or English); the
// parts whose caption is one word are searched for by that word, counting those that come
// first.
//
//   bench_search DESCRIPTOR [--runs 3] [--query-runs 15]
#include <libxml/parser.h>
#include <xapian.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "BookDescriptor.h"
#include "BookPartTexts.h"
#include "GlobalVars.h"
#include "PathRules.h"
#include "SearchIndexCache.h"
#include "ServiceActions.h"
#include "TContents.h"

namespace {

// Seconds of wall-clock and of CPU time, either for one run or as medians over several runs.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;
};

// User plus system time of the whole process, so threads started by the work count too. For
// example, 1.2 s user and 0.3 s system give 1.5.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time comes from steady_clock, and CPU time is the difference of two process readings. CPU
// can exceed wall when the work runs on several threads.
TTimes Time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpu};
}

// Sorts a copy of the values. An even count averages the middle two: {3,1,4,2} gives (2+3)/2 =
// 2.5. Callers pass at least one value, because runs and queryRuns are clamped to 1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns the median wall time and the median CPU time, each taken on its own, so the two may come
// from different runs.
TTimes MedianOf(int runs, const std::function<void()>& work) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const TTimes t = Time(work);
        wall.push_back(t.Wall);
        cpu.push_back(t.Cpu);
    }
    return {Median(wall), Median(cpu)};
}

// Adds up the sizes of the regular files below folder, giving the index's size on disk.
std::uintmax_t FolderSize(const std::filesystem::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "книга" is 10 bytes but 5
// characters. The count pads the query column.
std::size_t CharCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Words of every kind the pane takes: common and rare words, word forms, a phrase, an
// exclusion, exclusions alone, a word the book does not hold.
const std::vector<std::string> RussianQueries = {
    "книга",
    "книги",
    "преобразование стиль",
    "\"шаблон переменная\"",
    "\"шаблоны переменной\"",
    "каталог -файл",
    "-шрифт",
    "документация",
    "значения",
    "sections",
    "viewer XML",
    "ключ значение",
    "оглавлению",
    "несуществующееслово",
};
// Mirrors the Russian list kind for kind, so both languages time the same shapes of query.
const std::vector<std::string> EnglishQueries = {
    "book",
    "books",
    "transformation style",
    "\"template variable\"",
    "\"templates variables\"",
    "catalog -file",
    "-font",
    "documentation",
    "values",
    "tablespaces",
    "viewer XML",
    "key value",
    "contents",
    "nonexistentword",
};

// True if any byte is 0xD0 or 0xD1, the UTF-8 lead bytes of the basic Cyrillic letters.
bool HasCyrillic(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0xD0 || byte == 0xD1;
    });
}

// The caption's one word, or "" when it has numbering aside more than one word.
std::string OneWord(const std::string& caption) {
    // Splits on single spaces and skips tokens made only of digits and dots. "3.2 Шаблоны" gives
    // "Шаблоны", "3.2 Два слова" gives "", and "Введение:" gives "" because of its colon.
    std::string word;
    std::size_t words = 0;
    std::size_t start = 0;
    while (start < caption.size()) {
        const std::size_t end = std::min(caption.find(' ', start), caption.size());
        const std::string token = caption.substr(start, end - start);
        start = end + 1;
        // Doubled spaces leave empty tokens, which are skipped here as well.
        if (token.empty() || token.find_first_not_of("0123456789.") == std::string::npos) continue;
        word = token;
        ++words;
    }
    return words == 1 && word.find_first_of(".,:;()") == std::string::npos ? word : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_search DESCRIPTOR [--runs N] [--query-runs N]\n";
        return 2;
    }
    int runs = 3;
    int queryRuns = 15;
    // Options are read in pairs after the descriptor. Unknown names and a last option without a
    // value are ignored, and a non-number parses as 0, which is clamped to 1.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--query-runs") queryRuns = std::max(1, std::atoi(argv[i + 1]));
    }

    // The book is set up as the viewer would set it up. The contents come from the MakeTOC action,
    // and their parts become the index's entries.
    InitDefaultSettings(DefaultSettings);
    Settings = DefaultSettings;
    SetBookDefaults(BookInfo, Settings);
    BookInfo.DescriptorFile = NormalizeFilePath(std::filesystem::absolute(argv[1]).string());
    ReadBookDescriptor(BookInfo, Settings);
    const TBookPage toc = RunServiceAction(TServiceAction::MakeTOC, BookInfo);
    const TContents contents = ReadContents(toc.Html);
    if (!toc.Ok || !contents.Parsed) {
        std::cerr << "the contents of the book could not be built\n";
        return 1;
    }
    // The work folder is cleared before the runs and again at the end.
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "tomeria-bench-search";
    std::filesystem::remove_all(work);
    TSearchIndexRequest request = SearchIndexRequestOf(BookInfo, SearchEntriesOf(contents));
    request.CacheFolder = work.string();
    const std::uintmax_t bookSize = std::filesystem::file_size(request.BookXmlPath);

    const TTimes parse = MedianOf(runs, [&] {
        // XML_PARSE_NONET keeps the parser off the network. A failed parse throws and ends the
        // program, since nothing catches it.
        xmlDocPtr doc = xmlReadFile(request.BookXmlPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOCDATA);
        if (!doc) throw std::runtime_error("book.xml does not parse");
        xmlFreeDoc(doc);
    });
    std::atomic<bool> cancel{false};
    const TTimes build = MedianOf(runs, [&] {
        // Each build starts from an emptied folder, so none reuses the last. The last build stays
        // on disk to be measured and reopened.
        std::filesystem::remove_all(work);
        if (!BuildSearchIndex(request, cancel).Index) throw std::runtime_error("the index was not built");
    });
    const std::uintmax_t indexSize = FolderSize(work);
    // The build's two steps: the parts' texts read from book.xml, then the index filled.
    std::unordered_set<std::string> ids;
    for (const TSearchEntry& entry : request.Entries)
        ids.insert(entry.Id);
    TBookPartTexts texts;
    // Read and fill time the build's two steps one by one. The fill uses an in-memory database, so
    // disk writes are left out; it fills from the texts of the last read run.
    const TTimes read = MedianOf(runs, [&] { texts = ReadBookPartTexts(request.BookXmlPath, ids, cancel); });
    const TTimes fill = MedianOf(runs, [&] {
        Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
        TSearchIndex::Fill(db, request.Entries, texts, cancel);
    });
    std::unique_ptr<TSearchIndex> index;
    const TTimes reopen = MedianOf(runs, [&] {
        // The same request against the kept index must reuse it, or the program throws. The last
        // opened index is kept for the queries.
        TSearchIndexBuild opened = BuildSearchIndex(request, cancel);
        if (!opened.Reused) throw std::runtime_error("the kept index was not used");
        index = std::move(opened.Index);
    });

    double load[1] = {0};
    // Only the one-minute load is asked for. If the call fails, the value stays 0.
    getloadavg(load, 1);
    std::printf("book.xml: %.1f MB, %zu parts in the contents; %d runs each, medians; %u cores, load average %.1f\n",
                bookSize / 1e6, request.Entries.size(), runs, std::thread::hardware_concurrency(), load[0]);
    std::printf("%-40s %10s %10s\n", "", "wall", "cpu");
    std::printf("%-40s %9.3fs %9.3fs\n", "one parse of book.xml (libxml2)", parse.Wall, parse.Cpu);
    std::printf("%-40s %9.3fs %9.3fs\n", "index built and kept on disk", build.Wall, build.Cpu);
    std::printf("%-40s %9.3fs %9.3fs\n", "  of it: texts of the parts read", read.Wall, read.Cpu);
    std::printf("%-40s %9.3fs %9.3fs\n", "  of it: index filled (in memory)", fill.Wall, fill.Cpu);
    std::printf("%-40s %10.2f %10.2f\n", "ratio build / parse", build.Wall / parse.Wall, build.Cpu / parse.Cpu);
    std::printf("%-40s %9.3fs %9.3fs\n", "kept index opened (next open)", reopen.Wall, reopen.Cpu);
    std::printf("%-40s %8.1f MB  (%.2f x book.xml)\n", "index size on disk", indexSize / 1e6,
                static_cast<double>(indexSize) / bookSize);

    std::size_t cyrillic = 0;
    for (const TSearchEntry& entry : request.Entries)
        cyrillic += HasCyrillic(entry.Caption);
    // Russian when more than half of the captions hold Cyrillic: 30 of 50 gives 60 > 50, Russian,
    // while 25 of 50 gives 50, English.
    const bool russian = cyrillic * 2 > request.Entries.size();
    std::printf("\n%s queries, up to 100 hits with snippets, %d runs each, median wall\n",
                russian ? "Russian" : "English", queryRuns);
    std::vector<double> all;
    for (const std::string& query : russian ? RussianQueries : EnglishQueries) {
        std::size_t total = 0;
        // Asks for up to 100 hits. Total is the number of matching parts and is printed beside the
        // time.
        const TTimes t = MedianOf(queryRuns, [&] { total = index->Search(query, 100).Total; });
        all.push_back(t.Wall);
        // Pads by characters rather than bytes, so Cyrillic queries line up with the Latin ones.
        std::printf("  %s%*s %8.1f ms  %7zu parts\n", query.c_str(), static_cast<int>(36 - CharCount(query)), "",
                    t.Wall * 1e3, total);
    }
    std::printf("%-40s %8.1f ms\n", "median over the queries", Median(all) * 1e3);
    std::printf("%-40s %8.1f ms\n", "slowest query", *std::max_element(all.begin(), all.end()) * 1e3);

    // Parts named by one word of their own, searched for by it.
    std::map<std::string, std::vector<std::string>> named;
    for (const TSearchEntry& entry : request.Entries)
        if (const std::string word = OneWord(entry.Caption); !word.empty()) named[word].push_back(entry.Id);
    std::size_t unique = 0;
    std::size_t first = 0;
    std::size_t topThree = 0;
    for (const auto& [word, ids] : named) {
        // Only words that name exactly one part are tried, so the expected hit is unambiguous.
        if (ids.size() != 1) continue;
        ++unique;
        // Three hits are asked for. first counts the part when it is at position 0, and topThree
        // counts it anywhere among the three, so topThree is never below first.
        const TSearchResult result = index->Search(word, 3, "", "", false);
        for (std::size_t i = 0; i < result.Hits.size(); ++i)
            if (result.Hits[i].Id == ids.front()) {
                first += i == 0;
                ++topThree;
            }
    }
    // The percentage is 0 when no caption word names exactly one part, which avoids dividing by
    // zero.
    std::printf("\none-word captions searched for: %zu; their part first %zu (%.0f %%), in the first three %zu\n",
                unique, first, unique ? 100.0 * first / unique : 0.0, topThree);
    std::filesystem::remove_all(work);
    return 0;
}
