// tomeria-render: prints what the viewer would show for a book, for authors and CI.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BookCatalog.h"
#include "BookFailures.h"
#include "BookFolders.h"
#include "FileUri.h"
#include "OsFiles.h"
#include "GlobalVars.h"
#include "SettingsFile.h"
#include "TBookCheck.h"
#include "LibUnit.h"
#include "Log.h"
#include "PathRules.h"
#include "RecentDocs.h"
#include "LibraryBookIndex.h"
#include "SearchIndexCache.h"
#include "TLibraryIndexes.h"
#include "TContents.h"

namespace {

// Exit codes shared by every mode. The help text gives each code its meaning per mode. main
// returns ExitUsage for any command-line error before the settings are loaded.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const HelpText =
    "Использование:\n"
    "  tomeria-render ОПИСАТЕЛЬ --toc           оглавление (служебное действие MakeTOC)\n"
    "  tomeria-render ОПИСАТЕЛЬ РАЗДЕЛ          страница раздела книги с идентификатором\n"
    "                                          РАЗДЕЛ\n"
    "  tomeria-render ОПИСАТЕЛЬ --action N     служебное действие N (0..255)\n"
    "  tomeria-render ОПИСАТЕЛЬ --search ЗАПРОС  поиск по книге: строка на раздел,\n"
    "                                          лучшие первыми: идентификатор, табуляция,\n"
    "                                          заголовок\n"
    "  tomeria-render ОПИСАТЕЛЬ... --search ЗАПРОС  поиск сразу по нескольким книгам:\n"
    "                                          в начале строки ещё путь к описателю\n"
    "                                          книги и табуляция\n"
    "  tomeria-render --all --search ЗАПРОС    поиск по всем книгам списка книг (папка\n"
    "                                          данных, справка, последние документы),\n"
    "                                          строки как у поиска по нескольким книгам\n"
    "  tomeria-render --check ОПИСАТЕЛЬ        проверка всей книги: строка на\n"
    "                                          замечание (файл:строка:столбец: текст),\n"
    "                                          затем заметки (файл:строка: заметка:\n"
    "                                          текст) о том, что просмотрщик всё же\n"
    "                                          покажет, итог и пять самых долгих разделов\n"
    "  tomeria-render --help\n"
    "\n"
    "Печатает в стандартный вывод то, что показал бы просмотрщик, байт в байт.\n"
    "Относительный путь к описателю ищется сначала от текущей папки, а если\n"
    "там файла нет, то, как в просмотрщике, от папки данных программы (data/\n"
    "рядом с tomeria-render). Установки читаются из tomeria.ini рядом с программой,\n"
    "как в просмотрщике.\n"
    "\n"
    "Параметры:\n"
    "  -v                 журнал в стандартный поток ошибок\n"
    "  --expand           напечатать развёрнутую таблицу стилей вместо результата\n"
    "  --timeout СЕКУНДЫ  предел времени одного преобразования (по умолчанию 60;\n"
    "                     0 - без предела). Преобразование сверх него\n"
    "                     останавливается: это ошибка раздела (\"файл: превышено\n"
    "                     время ...\"), проверка продолжается со следующего раздела\n"
    "  --allow-folder ПАПКА\n"
    "                     разрешить книге читать файлы этой папки (можно\n"
    "                     повторять): корень книги шире папки над описателем или\n"
    "                     папку таблицы стилей вне книги. Без него книга читает\n"
    "                     только свою папку, названные описателем файлы, папку\n"
    "                     данных программы и /usr/share/xml; отказ в чтении файла\n"
    "                     печатается в поток ошибок\n"
    "  --                 дальше нет параметров (для идентификатора раздела,\n"
    "                     начинающегося с \"-\")\n"
    "\n"
    "Код выхода: 0 - преобразование выполнено, 1 - ошибка преобразования или\n"
    "превышено время (текст ошибки в стандартном потоке ошибок), 2 - ошибка в\n"
    "командной строке или описатель не найден. С --search: 0 - найдено, 1 - ничего\n"
    "не найдено или поиск невозможен (причина в стандартном потоке ошибок), 2 -\n"
    "ошибка в командной строке или не найден ни один описатель. Книга, которую\n"
    "нельзя найти или прочитать, пропускается с причиной в стандартном потоке\n"
    "ошибок; поиск идёт по остальным. С --check: 0 - замечаний нет (заметки не в\n"
    "счёт), 1 - есть замечания (в том числе превышение времени), 2 - книгу нельзя\n"
    "проверить (описатель не найден или не читается) или ошибка в командной строке.\n"
    "Индекс для поиска хранится в $XDG_CACHE_HOME/tomeria/ (без этой переменной -\n"
    "в ~/.cache/tomeria/), как у просмотрщика.\n";

// The job Run performs. Part is the default, so "DESCRIPTOR DIVID" needs no option.
// ParseCommandLine lets at most one of the other modes be named.
enum class TMode { Toc, Part, Action, Search, Check };

// The parsed command line, filled by ParseCommandLine and read by Run and its helpers. Search
// reads Descriptors; every other mode reads Descriptor. DivId matters only in Part mode, Query
// only in Search mode, and Action in Action mode and, through its default, in Toc mode.
struct TCommand {
    std::string Descriptor;
    std::vector<std::string> Descriptors;  // the books of a search
    bool All = false;                      // a search over every book of the book list
    TMode Mode = TMode::Part;
    std::string DivId;
    TServiceAction Action = TServiceAction::MakeTOC;
    std::string Query;
    std::vector<std::string> AllowedFolders;  // OS paths, absolute
    bool Verbose = false;
    bool Expand = false;
    bool Help = false;
    // Reaches RunWithin for a page or action, and TBookCheck for --check. The six-digit limit in
    // the parser keeps it at most 999999.
    std::chrono::seconds Timeout{60};  // each transformation's; 0: none
};

// Accepts one to three decimal digits worth 0..255: "7" gives 7 and "255" gives 255, while "256",
// "1000", "+5" and "" give nothing. The length test comes before stoi, so the conversion stays in
// range.
std::optional<uint8_t> ParseActionCode(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// Returns an error message, or nothing when the command line is good.
std::optional<std::string> ParseCommandLine(int argc, char** argv, TCommand& command) {
    // Arguments not taken as options collect here in order. After the loop, their count and the
    // chosen mode decide what each one means.
    std::vector<std::string> positional;
    bool modeGiven = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument, or any argument after "--", is positional, so a division id such as
        // "-x" is given as "-- -x". A lone "-" is not positional and reaches the unknown-option
        // error.
        if (optionsEnd || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            command.Help = true;
        } else if (arg == "-v") {
            command.Verbose = true;
        } else if (arg == "--expand") {
            command.Expand = true;
        } else if (arg == "--all") {
            command.All = true;
        } else if (arg == "--timeout") {
            if (i + 1 >= argc) return "после --timeout нужно число секунд";
            const std::string seconds = argv[++i];
            // At most six digits keeps stol in range. "0" turns the limit off and "999999" is the
            // largest value; "1e3" or "-5" is refused.
            if (seconds.empty() || seconds.size() > 6 || seconds.find_first_not_of("0123456789") != std::string::npos)
                return "--timeout: нужно число секунд от 0 до 999999: " + seconds;
            command.Timeout = std::chrono::seconds(std::stol(seconds));
        } else if (arg == "--allow-folder") {
            // An empty folder argument is refused before absolute() sees it.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return "после --allow-folder нужна папка";
            std::error_code error;
            // The folder is made absolute against the current folder and normalized, so "x/../y"
            // is stored as "<current>/y". If absolute() fails, or the result is not an existing
            // directory, parsing stops with an error.
            const std::filesystem::path folder = std::filesystem::absolute(argv[++i], error).lexically_normal();
            if (error || !std::filesystem::is_directory(folder, error))
                return std::string("--allow-folder: нет такой папки: ") + argv[i];
            command.AllowedFolders.push_back(folder.string());
        } else if (arg == "--toc" || arg == "--action" || arg == "--search" || arg == "--check") {
            // A second mode option is refused even when it repeats the first, as in "--toc --toc".
            if (modeGiven) return "только одно из --toc, --action N, --search ЗАПРОС, --check или РАЗДЕЛ";
            modeGiven = true;
            if (arg == "--toc" || arg == "--check") {
                command.Mode = arg == "--toc" ? TMode::Toc : TMode::Check;
                continue;
            }
            if (arg == "--search") {
                if (i + 1 >= argc) return "после --search нужен запрос";
                command.Mode = TMode::Search;
                command.Query = argv[++i];
                // A query of only spaces, tabs or line breaks is refused here, before it can reach
                // the search.
                if (command.Query.find_first_not_of(" \t\r\n") == std::string::npos) return "пустой запрос";
                continue;
            }
            if (i + 1 >= argc) return "после --action нужен номер действия";
            const auto code = ParseActionCode(argv[++i]);
            if (!code) return std::string("номер действия должен быть от 0 до 255: ") + argv[i];
            command.Mode = TMode::Action;
            command.Action = static_cast<TServiceAction>(*code);  // an unknown code does nothing
        } else {
            return "неизвестный параметр " + arg;
        }
    }
    // With --help the positional checks are skipped, so no descriptor is needed. An unknown option
    // still failed inside the loop, before this point.
    if (command.Help) return std::nullopt;
    // Search takes any number of descriptors, or --all with none at all. Every other mode below
    // takes exactly one descriptor.
    if (command.Mode == TMode::Search) {
        if (command.All && !positional.empty()) return "--all или описатели книг, но не то и другое";
        if (!command.All && positional.empty()) return "не указан описатель книги";
        command.Descriptors = positional;
        return std::nullopt;
    }
    if (command.All) return "--all только вместе с --search ЗАПРОС";
    if (positional.empty()) return "не указан описатель книги";
    command.Descriptor = positional[0];
    // Two positionals and no mode option mean "DESCRIPTOR DIVID", and one positional with a mode
    // option means that mode. One positional alone, two with a mode option, or three or more all
    // fall to the final error.
    if (positional.size() == 2 && !modeGiven) {
        command.Mode = TMode::Part;
        command.DivId = positional[1];
        return std::nullopt;
    }
    if (positional.size() == 1 && modeGiven) return std::nullopt;
    return "нужно ровно одно из --toc, --action N, --search ЗАПРОС, --check или РАЗДЕЛ";
}

// A path that exists relative to the current folder is taken as it is; otherwise the
// viewer's rule: a relative path is relative to the program's data folder.
std::optional<std::string> LocateDescriptor(const std::string& given, const TSettings& settings) {
    // The current folder is tried first. The absolute, normalized form is logged and returned, but
    // if absolute() failed, the path as given is normalized instead.
    if (IsRegularFile(given)) {
        std::error_code error;
        const std::string absolute = std::filesystem::absolute(given, error).lexically_normal().string();
        WriteLog("tomeria-render: описатель найден от текущей папки: " + absolute);
        return NormalizeFilePath(error ? given : absolute);
    }
    // Otherwise FindDescriptor resolves the path against the program's data folder. An empty
    // result means not found, and the caller reports it.
    const std::string path = FindDescriptor(given, settings);
    if (path.empty()) return std::nullopt;
    WriteLog("tomeria-render: описатель найден в папке данных программы: " + path);
    return path;
}

// The size is passed, so the bytes go out unchanged, NULs included. The flush is immediate, so
// each message reaches its stream before the next step runs.
void WriteBytes(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// One line per result: tabs and line breaks of an id or caption become spaces.
std::string OneLine(std::string text) {
    // Each character is replaced one for one, so the length never changes: "Глава\t1\n" becomes
    // "Глава 1 ".
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Searches the books given (or every book of the book list) as one: a book that is gone or
// broken is skipped with its reason. Prints id and caption per part, after the book's
// descriptor and a tab when the search is over several books; no snippets are made.
int RunSearch(const TCommand& command) {
    // With --all the book list comes first. ParseCommandLine leaves Descriptors empty in that
    // case, so the loop below adds nothing.
    std::vector<std::string> descriptors;
    if (command.All) descriptors = ListBookPaths(Settings);
    for (const std::string& given : command.Descriptors) {
        if (const auto descriptor = LocateDescriptor(given, Settings))
            descriptors.push_back(RecentDocKey(*descriptor));  // printed as the book list shows it
        else
            WriteBytes(stderr, "tomeria-render: описатель не найден: " + given + "\n");
    }
    // If every named book was missing, each one was already reported and the exit is 2, as for a
    // descriptor not found. With --all, an empty book list is a search failure, exit 1.
    if (descriptors.empty()) {
        if (!command.All) return ExitUsage;
        WriteBytes(stderr, "tomeria-render: в списке книг нет ни одной книги\n");
        return ExitFailed;
    }
    // The choice follows the command, not how many books survive. "--search q a.tmr b.tmr" keeps
    // the descriptor column even when b.tmr is skipped.
    const bool several = command.All || command.Descriptors.size() > 1;
    const std::string cache = DefaultSearchCacheFolder();
    TLibraryIndexes library;
    bool cacheFailureSaid = false;
    for (const std::string& descriptor : descriptors) {
        // Prefix for the per-book warnings and messages below. It is empty when only one book is
        // searched.
        const std::string book = several ? descriptor + ": " : std::string();
        const TLibraryBookIndex index =
            OpenLibraryBookIndex(descriptor, Settings, cache, TStopToken{}, nullptr, {}, &command.AllowedFolders);
        for (const std::string& warning : index.Warnings)
            WriteBytes(stderr, "tomeria-render: " + book + warning + "\n");
        // std::exchange returns the old flag and sets it. Only the first cache failure is printed;
        // later books' failures are not.
        if (!index.CacheFailure.empty() && !std::exchange(cacheFailureSaid, true))
            WriteBytes(stderr, "tomeria-render: " + index.CacheFailure + "\n");
        // A book without an index is skipped. With one book the bare problem is printed; with
        // several it is prefixed by "книга пропущена: " and the descriptor.
        if (!index.Index) {
            WriteBytes(stderr, "tomeria-render: " + (several ? "книга пропущена: " + book : std::string()) +
                                   index.Problem + "\n");
            continue;
        }
        WriteLog("tomeria-render: " + book + (index.Reused ? "индекс открыт" : "индекс построен"));
        library.Set(descriptor, index.Title, index.Index, index.Folder);
    }
    // Every book was skipped, so there is nothing to search. The exit is 1, and the reasons are
    // already on stderr.
    if (library.Books() == 0) return ExitFailed;
    // The hit limit is library.Parts(), raised to 1 when that is 0.
    const TLibraryResult result = library.Search(command.Query, std::max<std::size_t>(library.Parts(), 1), "", "", false);
    if (!result.Error.empty()) {
        WriteBytes(stderr, "tomeria-render: " + result.Error + "\n");
        return ExitFailed;
    }
    std::string lines;
    // Lines are gathered and written in one call, in the order of result.Hits.
    for (const TLibraryHit& hit : result.Hits)
        lines += (several ? OneLine(hit.Book) + '\t' : std::string()) + OneLine(hit.Part.Id) + '\t' +
                 OneLine(hit.Part.Caption) + '\n';
    WriteBytes(stdout, lines);
    // A search that ran but found nothing still exits 1, as the help text states.
    return result.Hits.empty() ? ExitFailed : ExitOk;
}

// A read the book was refused is named with the way to allow it.
void SayRefusedReads(const std::vector<std::string>& paths) {
    // One stderr line for each refused path. Both RunCheck and Run call this before deciding on
    // success.
    for (const std::string& path : paths)
        WriteBytes(stderr, "tomeria-render: книге не разрешено читать файл " + path +
                               " (он вне её папок); папку можно разрешить параметром --allow-folder ПАПКА\n");
}

int RunCheck(const std::string& descriptor, std::chrono::seconds timeout,
             const std::vector<std::string>& allowedFolders) {
    // The timeout and the allowed folders go to TBookCheck. The stop token given to Run is a fresh
    // one that nothing in this function trips.
    const TBookCheckReport report =
        TBookCheck(descriptor, Settings, nullptr, timeout, allowedFolders).Run(TStopToken{});
    SayRefusedReads(report.RefusedReads);
    // The book could not be checked at all. Its problems go to stderr, not stdout, and the exit is
    // 2, as for a descriptor not found.
    if (!report.Checked) {
        for (const TCheckProblem& problem : report.Problems)
            WriteBytes(stderr, "tomeria-render: " + problem.Printable() + "\n");
        return ExitUsage;
    }
    // Output is the problems, then the notes, then one summary line. An example summary:
    // "Замечаний: 2, заметок: 1, разделов проверено: 40, оглавление: 120 мс; самые долгие разделы:
    // a 300 мс, b 250 мс".
    std::string lines;
    for (const TCheckProblem& problem : report.Problems)
        lines += OneLine(problem.Printable()) + '\n';
    for (const TCheckProblem& note : report.Notes)
        lines += OneLine(NotePrintable(note)) + '\n';
    lines += "Замечаний: " + std::to_string(report.Problems.size()) + ", заметок: " +
             std::to_string(report.Notes.size()) + ", разделов проверено: " + std::to_string(report.PartCount) +
             ", оглавление: " + std::to_string(report.ContentsTime.count()) + " мс";
    // The first slow part is introduced by "; самые долгие разделы: " and the rest by ", ". With
    // no entries, the summary ends after the contents time.
    for (std::size_t i = 0; i < report.Slowest.size(); ++i)
        lines += (i == 0 ? "; самые долгие разделы: " : ", ") + OneLine(report.Slowest[i].PartId) + " " +
                 std::to_string(report.Slowest[i].Time.count()) + " мс";
    WriteBytes(stdout, lines + "\n");
    // Notes never affect the exit code; only problems make it 1.
    return report.Problems.empty() ? ExitOk : ExitFailed;
}

// Runs make with a stop that trips once timeout has passed (0: never); whether it did.
bool RunWithin(std::chrono::seconds timeout, const std::function<void(const TStopToken&)>& make) {
    // The watcher thread captures this frame's locals by reference. The join below, done before
    // return, keeps them alive while it runs.
    const TStopToken stop;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // With a timeout of 0 no thread starts, watch stays unjoinable, and make runs with no limit.
    std::jthread watch;
    if (timeout.count() > 0)
        watch = std::jthread([&] {
            std::unique_lock lock(mutex);
            // With a predicate, wait_for returns false only when the time ran out while done was
            // still false; then the stop is tripped. A spurious wakeup just checks done again.
            if (!ended.wait_for(lock, timeout, [&] { return done; })) stop.Trip();
        });
    make(stop);
    {
        // done is set under the mutex, so the watcher cannot test the predicate and then start
        // waiting after the notify has already gone.
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    if (watch.joinable()) watch.join();
    // True whenever the watcher tripped the stop, which can happen just after make returned. Run
    // therefore also checks page.Stopped.
    return stop.Tripped();
}

int Run(const TCommand& command) {
    // Search locates its own descriptors, possibly several, so it branches off before the single
    // descriptor is looked up.
    if (command.Mode == TMode::Search) return RunSearch(command);
    const auto descriptor = LocateDescriptor(command.Descriptor, Settings);
    if (!descriptor) {
        std::cerr << "tomeria-render: описатель не найден: " << command.Descriptor << '\n';
        return ExitUsage;
    }
    // The check reads the book itself. The global BookInfo setup below serves only the Toc, Part
    // and Action modes.
    if (command.Mode == TMode::Check) return RunCheck(*descriptor, command.Timeout, command.AllowedFolders);
    // Order matters. The defaults go in first, then the descriptor file is set and read over them,
    // and only then are the command's allowed folders assigned.
    SetBookDefaults(BookInfo, Settings);
    BookInfo.DescriptorFile = *descriptor;
    ReadBookDescriptor(BookInfo, Settings);
    BookInfo.AllowedFolders = command.AllowedFolders;
    // This is only logged, which is visible with -v; the run goes on without that access.
    for (const std::string& folder : FoldersToAsk(BookInfo))
        WriteLog("tomeria-render: книга просит доступ к папке " + folder + " (--allow-folder " + folder + ")");
    // A problem with the book's root ends the run with exit 1, before any transformation starts.
    if (const std::string problem = RootPathProblem(BookInfo); !problem.empty()) {
        WriteBytes(stderr, "tomeria-render: " + problem + "\n");
        return ExitFailed;
    }
    // Validity is checked on CutDivId's result, but the uncut DivId is what gets built and
    // printed.
    if (command.Mode == TMode::Part && !IsValidDivId(CutDivId(command.DivId))) {
        WriteBytes(stderr, "tomeria-render: недопустимый идентификатор раздела: " + command.DivId + "\n");
        return ExitFailed;
    }

    // --expand prints the stylesheet that would be used and stops. In Toc mode that is
    // ServiceStylesheet with the default action, MakeTOC.
    if (command.Expand) {
        WriteBytes(stdout, command.Mode == TMode::Part ? BookPartStylesheet(command.DivId, BookInfo)
                                                       : ServiceStylesheet(command.Action, BookInfo));
        return ExitOk;
    }
    TBookPage page;
    // Toc mode reaches RunServiceAction with TCommand's default action, MakeTOC.
    const bool timedOut = RunWithin(command.Timeout, [&](const TStopToken& stop) {
        page = command.Mode == TMode::Part ? BuildBookPart(command.DivId, BookInfo, {stop})
                                           : RunServiceAction(command.Action, BookInfo, {stop});
    });
    // Both conditions are needed. A page stopped for another reason is not a timeout, and a late
    // trip on a finished page leaves page.Stopped false, so that page is still printed.
    if (page.Stopped && timedOut) {
        // The message names the stylesheet of the transformation that was stopped: the book's
        // sheet for a part, the service sheet otherwise.
        const std::string sheet = command.Mode == TMode::Part ? BookInfo.BookXSLTTFName : BookInfo.ServiceXSLTFile;
        WriteBytes(stderr, "tomeria-render: " + ShownPath(OsPathOfFileUri(sheet)) + ": превышено время (" +
                               std::to_string(command.Timeout.count()) + " с): " +
                               (command.Mode == TMode::Part ? "страница раздела «" + command.DivId + "» не построена"
                                                            : std::string("служебное действие не выполнено")) +
                               "\n");
        return ExitFailed;
    }
    SayRefusedReads(page.RefusedReads);
    // A failed page carries its error text in page.Html, which is unescaped before printing.
    if (!page.Ok) {
        WriteBytes(stderr, "tomeria-render: ошибка преобразования: " + UnescapedErrorText(page.Html) + "\n");
        return ExitFailed;
    }
    WriteLog("tomeria-render: кодировка вывода " + page.Encoding);
    // The page bytes go out exactly as built, in the encoding logged above.
    WriteBytes(stdout, page.Html);
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    RaiseOpenFileLimit();  // a search across many books holds many indexes open
    TCommand command;
    // Any command-line error prints the message and the whole help to stderr and exits 2, before
    // the settings or the log exist.
    if (const auto error = ParseCommandLine(argc, argv, command)) {
        std::cerr << "tomeria-render: " << *error << "\n\n" << HelpText;
        return ExitUsage;
    }
    if (command.Help) {
        std::cout << HelpText;
        return ExitOk;
    }
    // The settings start as the defaults, and LoadSettings then lays the settings file over them.
    InitDefaultSettings(DefaultSettings);
    Settings = DefaultSettings;
    // The settings file beside the program moves the data folder and names the service
    // stylesheet for the viewer; the same file makes this program resolve books alike.
    LoadSettings(Settings, DefaultSettings);
    // -v routes log lines to stderr through the window sink, at debug level 3. Without it the
    // window log is off; the file log is off in both cases.
    if (command.Verbose) {
        Settings.WriteLogToWindow = true;
        Settings.DebugLevel = 3;
        SetLogWindowSink([](const std::string& line) { WriteBytes(stderr, line + "\n"); });
    } else {
        Settings.WriteLogToWindow = false;
    }
    Settings.WriteLogToFile = false;
    ConfigureLog(Settings);
    // An exception from any mode becomes exit 1, with its text on stderr.
    try {
        return Run(command);
    } catch (const std::exception& e) {
        std::cerr << "tomeria-render: " << e.what() << '\n';
        return ExitFailed;
    }
}
