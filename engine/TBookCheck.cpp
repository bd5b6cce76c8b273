#include "TBookCheck.h"

#include "BookFailures.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "BookDescriptor.h"
#include "BookFolders.h"
#include "FileUri.h"
#include "OsFiles.h"
#include "PathRules.h"
#include "ServiceActions.h"
#include "SplitURI.h"
#include "TElementLines.h"
#include "XmlOwners.h"

namespace fs = std::filesystem;

namespace {

// How often the check's watch looks at its runs.
constexpr std::chrono::milliseconds StopPoll{20};

constexpr std::size_t SlowestShown = 5;
// Parts made side by side before their problems are told, in the contents' order.
constexpr std::size_t PartBatch = 32;
constexpr int HtmlOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// The line of key in section of an INI text; 0 when the key is not there.
long IniKeyLine(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream lines(text);
    std::string line, current;
    for (long number = 1; std::getline(lines, line); ++number) {
        line = Trimmed(line);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            current = Lower(line.substr(1, line.size() - 2));
        } else if (current == Lower(section)) {
            const auto equals = line.find('=');
            if (equals != std::string::npos && Lower(Trimmed(line.substr(0, equals))) == Lower(key)) return number;
        }
    }
    return 0;
}

// The place a kept log line names: "... in URI:file:///path at line N" or "path:N[:M]: ...".
void PlaceOfLogLine(const std::string& text, std::string& file, long& line, long& column) {
    static const std::regex Trailing(R"( in URI:(\S+)(?: at line (\d+))?$)");
    static const std::regex Leading(R"(^((?:file://)?/[^:]*):(\d+):(?:(\d+):)? )");
    std::smatch match;
    if (std::regex_search(text, match, Trailing)) {
        file = match[1].str();
        line = match[2].matched ? std::stol(match[2].str()) : 0;
    } else if (std::regex_search(text, match, Leading)) {
        file = match[1].str();
        line = std::stol(match[2].str());
        column = match[3].matched ? std::stol(match[3].str()) : 0;
    }
    if (StartsWithNoCase(file, "file://")) file = OsPathOfFileUri(file);
    if (!file.empty() && file.front() != '/') file.clear();  // "arg:/" and the like name no file
}

// The text without the place the printable form already gives.
std::string WithoutPlace(const std::string& text) {
    static const std::regex Trailing(R"( in URI:\S+(?: at line \d+)?$)");
    static const std::regex Leading(R"(^(?:file://)?/[^:]*:\d+:(?:\d+:)? )");
    return std::regex_replace(std::regex_replace(text, Trailing, ""), Leading, "");
}

bool IsWarningLine(const TLogEntry& entry) {
    if (entry.Level == TLogLevel::Error || entry.Level == TLogLevel::Warning) return true;
    // xsl:message that does not end the run is logged as information (its place may come first).
    return entry.Level == TLogLevel::Info && entry.Text.find("xsl:message : ") != std::string::npos;
}

fs::path Canonical(const std::string& osPath) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(osPath, error);
    return error ? fs::path(osPath).lexically_normal() : path;
}

void CollectCssUrls(const std::string& css, std::vector<std::string>& into) {
    static const std::regex Url(R"(url\(\s*(['"]?)([^'")]*)\1\s*\))", std::regex::icase);
    for (auto it = std::sregex_iterator(css.begin(), css.end(), Url); it != std::sregex_iterator(); ++it)
        into.push_back((*it)[2].str());
}

// The links and local references of an HTML page: internal links, and the files it loads.
struct TPageRefs {
    std::vector<std::string> Links;
    std::vector<std::string> Files;
};

void CollectCssUrlsIn(const std::string& css, std::vector<std::string>& into) {
    if (css.find("url(") != std::string::npos || css.find("URL(") != std::string::npos) CollectCssUrls(css, into);
}

// Gathers the references of a page as its parser meets them: no tree is built, since the
// check reads every page of a book and wants nothing else of it.
struct TRefCollector {
    TPageRefs& Refs;
    bool InStyle = false;
    std::string Style;

    static TRefCollector& Of(void* context) { return *static_cast<TRefCollector*>(context); }
    static void Start(void* context, const xmlChar* tag, const xmlChar** attributes) {
        TRefCollector& self = Of(context);
        const std::string name = Lower(reinterpret_cast<const char*>(tag));
        for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
            const std::string attribute = Lower(reinterpret_cast<const char*>(a[0]));
            const std::string value = a[1] != nullptr ? reinterpret_cast<const char*>(a[1]) : "";
            if (attribute == "href") {
                if (StartsWithNoCase(value, "tomeri:")) self.Refs.Links.push_back(value);
                if (name == "link") self.Refs.Files.push_back(value);
            } else if (attribute == "src" && (name == "img" || name == "script")) {
                self.Refs.Files.push_back(value);
            } else if (attribute == "data" && name == "object") {
                self.Refs.Files.push_back(value);
            } else if (attribute == "style") {
                CollectCssUrlsIn(value, self.Refs.Files);
            }
        }
        if (name == "style") {
            self.InStyle = true;
            self.Style.clear();
        }
    }
    static void End(void* context, const xmlChar* tag) {
        TRefCollector& self = Of(context);
        if (!self.InStyle || Lower(reinterpret_cast<const char*>(tag)) != "style") return;
        self.InStyle = false;
        CollectCssUrlsIn(self.Style, self.Refs.Files);
    }
    static void Text(void* context, const xmlChar* text, int length) {
        TRefCollector& self = Of(context);
        if (self.InStyle) self.Style.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    }
};

TPageRefs RefsOfPage(const std::string& html, const std::string& encoding) {
    TPageRefs refs;
    TRefCollector collector{refs, false, {}};
    const XmlParserCtxt context(htmlCreateMemoryParserCtxt(html.data(), static_cast<int>(html.size())));
    if (!context || context->sax == nullptr) return refs;
    htmlSAXHandler& sax = *context->sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;
    sax.startElement = TRefCollector::Start;
    sax.endElement = TRefCollector::End;
    sax.characters = TRefCollector::Text;
    sax.cdataBlock = TRefCollector::Text;
    context->userData = &collector;  // what the handlers are called with
    htmlCtxtUseOptions(context.get(), HtmlOptions);
    if (xmlCharEncodingHandlerPtr handler = encoding.empty() ? nullptr : xmlFindCharEncodingHandler(encoding.c_str()))
        xmlSwitchToEncoding(context.get(), handler);
    htmlParseDocument(context.get());
    return refs;
}

// The runs under way on the check's threads, one a thread, each with a stop of its own: the
// check's stop trips them all (and every run begun after it), and a run that outlasts the time
// limit is tripped alone.
class TRunsUnderWay {
public:
    TRunsUnderWay(std::size_t threads, std::chrono::seconds limit) : Slots(threads), Limit(limit) {}

    // The stop of the thread's next run, which begins now.
    TStopToken Begin(std::size_t thread) {
        const std::lock_guard lock(Mutex);
        Slots[thread] = {TStopToken(), std::chrono::steady_clock::now(), true, false};
        if (HaltAll) Slots[thread].Stop.Trip();
        return Slots[thread].Stop;
    }
    // Ends the thread's run; whether it was tripped for its time.
    bool End(std::size_t thread) {
        const std::lock_guard lock(Mutex);
        Slots[thread].Busy = false;
        return Slots[thread].TimedOut;
    }
    bool Halted() const {
        const std::lock_guard lock(Mutex);
        return HaltAll;
    }
    // Trips what is to be tripped now; called every little while.
    void Watch(const TStopToken& stop) {
        const std::lock_guard lock(Mutex);
        HaltAll = HaltAll || stop.Tripped();
        const auto now = std::chrono::steady_clock::now();
        for (TSlot& slot : Slots) {
            if (!slot.Busy || slot.Stop.Tripped()) continue;
            if (HaltAll) {
                slot.Stop.Trip();
            } else if (Limit.count() > 0 && now - slot.Start >= Limit) {
                slot.TimedOut = true;
                slot.Stop.Trip();
            }
        }
    }

private:
    struct TSlot {
        TStopToken Stop;
        std::chrono::steady_clock::time_point Start;
        bool Busy = false;
        bool TimedOut = false;
    };
    mutable std::mutex Mutex;
    std::vector<TSlot> Slots;
    std::chrono::seconds Limit;
    bool HaltAll = false;
};

// Runs body while a watch trips, every little while, what underWay says is to be tripped.
void Watched(TRunsUnderWay& underWay, const TStopToken& stop, const std::function<void()>& body) {
    underWay.Watch(stop);  // a check stopped already begins no run
    std::atomic<bool> done{false};
    std::jthread watch([&] {
        while (!done) {
            underWay.Watch(stop);
            std::this_thread::sleep_for(StopPoll);
        }
    });
    body();
    done = true;
}

// The first error of a parse: the one an author mends first (the last is often its echo at
// the end of the file).
struct TParseFault {
    bool Found = false;
    long Line = 0;
    long Column = 0;
    std::string Message;
};

void KeepFirstFault(void* userData, xmlErrorPtr error) {
    const auto context = static_cast<xmlParserCtxtPtr>(userData);
    auto* fault = context != nullptr ? static_cast<TParseFault*>(context->_private) : nullptr;
    if (fault == nullptr || fault->Found || error == nullptr || error->level < XML_ERR_ERROR) return;
    *fault = {true, error->line, error->int2,
              Trimmed(TElementLines::Mended(*error, error->message != nullptr ? error->message : ""))};
}

// Parses with read, without the network and without printing; fault tells the first error.
// A stylesheet's text, whose places are given, has its elements' lines set as the engine does.
XmlDoc ParseKeepingFault(const std::function<xmlDocPtr(xmlParserCtxtPtr, int)>& read, TParseFault& fault,
                         const TTextPlaces* places = nullptr, std::string_view text = {}) {
    XmlParserCtxt context(xmlNewParserCtxt());
    if (!context) return {};
    std::optional<TElementLines> lines;
    if (places != nullptr && !places->Empty()) lines.emplace(*places, text, *context);
    context->_private = &fault;
    context->sax->serror = KeepFirstFault;
    XmlDoc doc(read(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES));
    if (!doc && !fault.Found)
        fault = {true, context->lastError.line, context->lastError.int2,
                 Trimmed(context->lastError.message != nullptr ? context->lastError.message : "")};
    return doc;
}

}  // namespace

std::string TCheckProblem::Printable() const {
    std::string text = File;
    if (Line > 0) {
        text += ":" + std::to_string(Line);
        if (Column > 0) text += ":" + std::to_string(Column);
    }
    return (text.empty() ? std::string() : text + ": ") + Message;
}

TBookCheck::TBookCheck(std::string descriptorFile, TSettings settings, TTransformationPool* pool,
                       std::chrono::seconds runTimeLimit, std::vector<std::string> allowedFolders)
    : Pool(pool), DescriptorFile(std::move(descriptorFile)), Settings(std::move(settings)), RunTimeLimit(runTimeLimit),
      AllowedFolders(std::move(allowedFolders)) {}

TBookCheckReport TBookCheck::Run(const TStopToken& stop, const TCheckProgress& progress) {
    *this = TBookCheck(DescriptorFile, Settings, Pool, RunTimeLimit, AllowedFolders);  // a second run starts afresh
    if (!ReadDescriptor()) return Report;
    Report.Checked = true;
    if (const std::string problem = RootPathProblem(Book); !problem.empty()) {
        Add({TCheckProblemKind::Descriptor, ToOsPath(DescriptorFile), 0, 0, "", problem});
        return Report;
    }
    // A page is shown from the book's readable root and may load the program's data too.
    auto pageScope = std::make_shared<TReadScope>();
    pageScope->AddFolder(ReadableRoot(Book));
    pageScope->AddFolder(ToOsPath(Book.ProgramDataPath));
    PageScope = std::move(pageScope);
    CheckDescriptorFiles();
    const auto start = std::chrono::steady_clock::now();
    const TContents contents = MakeContents(stop);
    Report.ContentsTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (Report.Stopped) return Report;
    CheckIds(stop);
    CheckCaptions(contents.Items);
    if (TemplateParses) CheckParts(stop, progress);
    for (const auto& [where, count] : RepeatedIn)
        (*where.first)[where.second].Message += " (то же ещё в разделах: " + std::to_string(count) + ")";
    return Report;
}

bool TBookCheck::ReadDescriptor() {
    const std::string osPath = ToOsPath(DescriptorFile);
    if (!IsRegularFile(osPath)) {
        Add({TCheckProblemKind::Descriptor, osPath, 0, 0, "", "Описатель книги не найден."});
        return false;
    }
    if (const std::string fault = DescriptorFault(DescriptorFile); !fault.empty()) {
        Add({TCheckProblemKind::Descriptor, osPath, 0, 0, "", fault});
        return false;
    }
    SetBookDefaults(Book, Settings);
    Book.DescriptorFile = DescriptorFile;
    try {
        ReadBookDescriptor(Book, Settings);
        Book.AllowedFolders = AllowedFolders;
    } catch (const std::exception& error) {
        Add({TCheckProblemKind::Descriptor, osPath, 0, 0, "", std::string("Книга не прочитана: ") + error.what()});
        return false;
    }
    return true;
}

void TBookCheck::CheckDescriptorFiles() {
    const std::string descriptorText = ReadWholeFile(ToOsPath(DescriptorFile)).value_or("");
    const std::pair<const char*, std::string> files[] = {{"BookXMLFName", Book.BookXMLFName},
                                                         {"BookXSLTTFName", Book.BookXSLTTFName},
                                                         {"ServiceXSLTFile", Book.ServiceXSLTFile}};
    for (const auto& [key, uri] : files) {
        const std::string path = OsPathOfFileUri(uri);
        if (IsRegularFile(path)) continue;
        const long line = IniKeyLine(descriptorText, "BasicParams", key);
        Add({TCheckProblemKind::Descriptor, ToOsPath(DescriptorFile), line, 0, "",
             (line > 0 ? std::string("Ключ ") + key + " указывает на несуществующий файл: "
                       : std::string("Ключ ") + key + " не задан, а файла по умолчанию нет: ") +
                 path});
    }
    // Read as the transformations read them: opened once, within what the book may read.
    const std::shared_ptr<const TReadScope> scope = BookReadScope(Book);
    const auto read = [&](const std::string& uri, std::uintmax_t maxBytes) {
        TReadFault fault = TReadFault::None;
        std::optional<std::string> text = scope->Read(OsPathOfFileUri(uri), maxBytes, fault);
        if (!text && fault != TReadFault::Missing)
            Add({TCheckProblemKind::Descriptor, OsPathOfFileUri(uri), 0, 0, "",
                 "Файл не прочитан: " + ReadFaultText(fault) + "."});
        return text;
    };
    BookXmlText = read(Book.BookXMLFName, INT_MAX).value_or("");
    // The stylesheets are parsed as the engine expands them; a fault is told at its place in the file.
    TemplateParses = read(Book.BookXSLTTFName, MaxStylesheetBytes).has_value();
    if (TemplateParses) {
        TTextPlaces places;
        const std::string text = BookPartStylesheet("x", Book, &places);
        TemplateParses = CheckStylesheetParses(Book.BookXSLTTFName, text, places);
    }
    if (read(Book.ServiceXSLTFile, MaxStylesheetBytes)) {
        TTextPlaces places;
        const std::string text = ServiceStylesheet(TServiceAction::MakeTOC, Book, &places);
        CheckStylesheetParses(Book.ServiceXSLTFile, text, places);
    }
}

bool TBookCheck::CheckStylesheetParses(const std::string& uri, const std::string& expandedText,
                                       const TTextPlaces& places) {
    TParseFault fault;
    const XmlDoc doc = ParseKeepingFault(
        [&](xmlParserCtxtPtr context, int options) {
            return xmlCtxtReadMemory(context, expandedText.data(), static_cast<int>(expandedText.size()), uri.c_str(),
                                     nullptr, options);
        },
        fault, &places, expandedText);
    if (doc) return true;
    const TTextPlace place = places.PlaceOfParsed(fault.Line, fault.Column, expandedText);
    Add({TCheckProblemKind::NotParsed, OsPathOfFileUri(uri), place.Line, place.Column, "",
         "Таблица стилей не разобрана: " + fault.Message});
    return false;
}

TContents TBookCheck::MakeContents(const TStopToken& stop) {
    TBookPage run;
    const bool timedOut = RunWatched(stop, [&](const TStopToken& own) {
        run = RunServiceAction(TServiceAction::MakeTOC, Book, {own, true});
    });
    if (run.Stopped && timedOut) {
        AddTimeout(Book.ServiceXSLTFile, "оглавление не построено", "");
        return {};
    }
    NoteRefusedReads(run);
    if (run.Stopped) {
        Report.Stopped = true;
        return {};
    }
    if (!run.Ok) {
        CheckFailedRun(run, Book.ServiceXSLTFile, "", TCheckProblemKind::Contents);
        return {};
    }
    CheckRunLog(run, "");
    TContents contents = ReadContents(run.Html);
    const std::string serviceFile = OsPathOfFileUri(Book.ServiceXSLTFile);
    if (!contents.Parsed)
        Add({TCheckProblemKind::Contents, serviceFile, 0, 0, "", "Оглавление не построено: вывод не является XML."});
    else if (!contents.Error.empty())
        Add({TCheckProblemKind::Contents, serviceFile, 0, 0, "", "Оглавление прочитано не целиком: " + contents.Error});
    else if (contents.Items.empty())
        Add({TCheckProblemKind::Contents, serviceFile, 0, 0, "",
             "Служебная таблица стилей не дала ни одного раздела оглавления."});
    const std::function<void(const std::vector<TContentsItem>&)> collect = [&](const auto& items) {
        for (const TContentsItem& item : items) {
            if (EntrySet.insert(item.DivID).second) Entries.push_back(item.DivID);
            collect(item.Children);
        }
    };
    collect(contents.Items);
    return contents;
}

// Walks the parse the runs keep (made by the contents run), so the book is not parsed again.
void TBookCheck::CheckIds(const TStopToken& stop) {
    const std::string path = OsPathOfFileUri(Book.BookXMLFName);
    if (BookXmlText.empty() || !Book.ParsedInput) return;
    bool found = false;
    TSharedDoc doc = Book.ParsedInput->FindOrParse(path, [] { return XmlDoc(); }, stop, found);
    if (!doc) doc = ParseUnkept(path);  // the contents run failed before it read the book
    if (!doc) return;
    const std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                if (!xmlStrEqual(attr->name, BAD_CAST "id")) continue;
                if (attr->ns != nullptr && !xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE)) continue;
                XmlChars value(xmlNodeListGetString(node->doc, attr->children, 1));
                const std::string id = value ? reinterpret_cast<const char*>(value.get()) : "";
                const long line = BookXmlLineOfElement(node, id);
                const auto [kept, added] = IdLines.emplace(id, line);
                if (!added)
                    Add({TCheckProblemKind::DuplicateId, path, line, 0, "",
                         "Идентификатор «" + id + "» уже встречался в строке " + std::to_string(kept->second) + "."});
            }
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc.get()));
}

// book.xml parsed for the check alone; a fault not told yet is told with its place.
TSharedDoc TBookCheck::ParseUnkept(const std::string& path) {
    TParseFault fault;
    TSharedDoc doc(ParseKeepingFault(
        [&](xmlParserCtxtPtr context, int options) {
            return xmlCtxtReadFile(context, path.c_str(), nullptr, options);
        },
        fault));
    if (!doc && !BookXmlFaultTold)
        Add({TCheckProblemKind::NotParsed, path, fault.Line, fault.Column, "",
             "Файл книги не разобран: " + fault.Message});
    return doc;
}

void TBookCheck::CheckCaptions(const std::vector<TContentsItem>& items) {
    for (const TContentsItem& item : items) {
        if (Trimmed(item.Caption).empty()) {
            const auto line = IdLines.find(item.DivID);
            Add({TCheckProblemKind::NoCaption,
                 line != IdLines.end() ? OsPathOfFileUri(Book.BookXMLFName) : OsPathOfFileUri(Book.ServiceXSLTFile),
                 line != IdLines.end() ? line->second : 0, 0, item.DivID,
                 "У раздела оглавления «" + item.DivID + "» нет заголовка; оглавление показывает его идентификатор."});
        }
        CheckCaptions(item.Children);
    }
}

struct TBookCheck::TPartRun {
    std::string PartId;  // "" for a part not made: the check was stopped first
    TBookPage Page;
    TPageRefs Refs;  // of a page that was made
    std::chrono::milliseconds Time{0};
    bool TimedOut = false;  // its stop was tripped for the time limit
};

void TBookCheck::AddTimeout(const std::string& stylesheetUri, const std::string& what, const std::string& partId) {
    Add({TCheckProblemKind::TimedOut, OsPathOfFileUri(stylesheetUri), 0, 0, partId,
         "превышено время (" + std::to_string(RunTimeLimit.count()) + " с): " + what});
}

bool TBookCheck::RunWatched(const TStopToken& stop, const std::function<void(const TStopToken&)>& run) const {
    TRunsUnderWay underWay(1, RunTimeLimit);
    Watched(underWay, stop, [&] { run(underWay.Begin(0)); });
    return underWay.End(0);
}

// The parts are made on as many threads as the machine has cores, over the one parse the
// contents run kept; their problems are told on this thread in the contents' order.
void TBookCheck::CheckParts(const TStopToken& stop, const TCheckProgress& progress) {
    PartSheet = SharedPartStylesheet(Book);
    if (!PartSheet.Text.empty() && Book.ParsedInput) Book.ParsedInput->SetKeepsStylesheets(true);
    std::vector<TPartTime> times;
    for (std::size_t from = 0; from < Entries.size() && !Report.Stopped; from += PartBatch) {
        if (progress) progress(from, Entries.size());
        if (stop.Tripped()) {
            Report.Stopped = true;
            break;
        }
        for (const TPartRun& run : RunParts(from, std::min(Entries.size(), from + PartBatch), stop)) {
            if (run.PartId.empty() || (run.Page.Stopped && !run.TimedOut)) {
                Report.Stopped = true;
                break;
            }
            if (run.Page.Stopped) {  // not made: no time to tell
                AddTimeout(Book.BookXSLTTFName, "страница раздела «" + run.PartId + "» не построена", run.PartId);
                continue;
            }
            CheckPart(run);
            times.push_back({run.PartId, run.Time});
        }
    }
    if (progress && !Report.Stopped) progress(Entries.size(), Entries.size());
    Report.PartCount = times.size();
    std::stable_sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.Time > b.Time; });
    times.resize(std::min(times.size(), SlowestShown));
    Report.Slowest = std::move(times);
}

// The parts of a batch are made on the pool's background workers, this thread among them. A
// stop token halts one run at a time, so each part has its own, tripped when the check's is, or
// alone when it outlasts the time limit.
std::vector<TBookCheck::TPartRun> TBookCheck::RunParts(std::size_t from, std::size_t to,
                                                       const TStopToken& stop) const {
    std::vector<TPartRun> runs(to - from);
    TRunsUnderWay underWay(runs.size(), RunTimeLimit);
    const auto work = [&](std::size_t i, const TStopToken&) {
        runs[i] = RunPart(Entries[from + i], underWay.Begin(i));
        runs[i].TimedOut = underWay.End(i);
    };
    const unsigned helpers = std::max(1U, std::thread::hardware_concurrency()) - 1;
    Watched(underWay, stop, [&] {
        if (Pool != nullptr) {
            Pool->RunShared(runs.size(), work, stop, TTransformationPool::TPriority::Background, helpers,
                            "проверка книги");
        } else {
            TTransformationPool own(std::max(1U, helpers));
            own.RunShared(runs.size(), work, stop, TTransformationPool::TPriority::Reader, helpers, "проверка книги");
        }
    });
    return runs;
}

TBookCheck::TPartRun TBookCheck::RunPart(const std::string& divId, const TStopToken& stop) const {
    const auto start = std::chrono::steady_clock::now();
    TPartRun run{divId, {}, {}, {}};
    try {
        run.Page = BuildBookPartWith(PartSheet, divId, Book, {stop, true});
    } catch (const std::exception& error) {
        run.Page = FailurePage(std::string("Internal Error. Exception. ") + error.what());
    }
    if (run.Page.Ok && !run.Page.Stopped) run.Refs = RefsOfPage(run.Page.Html, run.Page.Encoding);
    run.Time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return run;
}

void TBookCheck::CheckPart(const TPartRun& run) {
    NoteRefusedReads(run.Page);
    if (!run.Page.Ok) {
        CheckFailedRun(run.Page, Book.BookXSLTTFName, run.PartId, TCheckProblemKind::PartFailed);
        return;
    }
    if (!run.Page.KeptInputUsed) Report.OneParse = false;
    CheckRunLog(run.Page, run.PartId);
    for (const std::string& link : run.Refs.Links)
        CheckInternalLink(link, run.PartId);
    for (const std::string& file : run.Refs.Files)
        CheckReference(file, run.PartId);
}

void TBookCheck::CheckFailedRun(const TBookPage& run, const std::string& stylesheetUri, const std::string& partId,
                                TCheckProblemKind kind) {
    std::string file = OsPathOfFileUri(run.FailedUri);
    long line = run.FailedLine;
    long column = run.FailedColumn;
    if (file.empty()) {  // a place in no file
        file = OsPathOfFileUri(stylesheetUri);
        line = column = 0;
    }
    const std::string text = UnescapedErrorText(run.Html);
    const bool inBook = !run.FailedUri.empty() && OsPathOfFileUri(run.FailedUri) == OsPathOfFileUri(Book.BookXMLFName);
    if (inBook) BookXmlFaultTold = true;
    // A module the stylesheet imports that is no well-formed XML fails the run with a parser error.
    if (inBook || (line > 0 && text.rfind("XML parser", 0) == 0)) kind = TCheckProblemKind::NotParsed;
    const std::string what = kind == TCheckProblemKind::NotParsed
                                 ? (inBook ? "Файл книги не разобран: " : "Файл не разобран: ")
                             : kind == TCheckProblemKind::Contents
                                 ? "Оглавление не построено: ошибка преобразования: "
                                 : "Страница «" + partId + "» не построена: ";
    Add({kind, file, line, column, partId, what + (line > 0 ? WithoutPlace(text) : text)});
}

void TBookCheck::CheckRunLog(const TBookPage& run, const std::string& partId) {
    for (const TLogEntry& entry : run.Log) {
        if (!IsWarningLine(entry)) continue;
        TCheckProblem problem{TCheckProblemKind::PartWarning, "", 0, 0, partId, ""};
        PlaceOfLogLine(entry.Text, problem.File, problem.Line, problem.Column);
        if (problem.File.empty())
            problem.File = OsPathOfFileUri(partId.empty() ? Book.ServiceXSLTFile : Book.BookXSLTTFName);
        problem.Message = (partId.empty() ? "Предупреждение при построении оглавления: "
                                          : "Предупреждение при построении страницы «" + partId + "»: ") +
                          (problem.Line > 0 ? WithoutPlace(entry.Text) : entry.Text);
        Add(problem);
    }
}

void TBookCheck::CheckInternalLink(const std::string& link, const std::string& partId) {
    const TSplittedURI parts = SplitURI(link);
    if (Lower(parts.Host) != "showdoc") return;
    for (const TXSLTParameter& param : ParseQuery(parts.Query)) {
        if (param.Name != "DivID") continue;
        if (EntrySet.count(param.Value) > 0) return;
        const long line = BookXmlLineOf("DivID=" + param.Value);
        const std::string file = line > 0 ? OsPathOfFileUri(Book.BookXMLFName) : OsPathOfFileUri(Book.BookXSLTTFName);
        // An element that has the id is shown all the same (a breadcrumb's link to the book's
        // root, for one); the contents only cannot follow the reader there.
        if (IdLines.count(param.Value) > 0)
            Add({TCheckProblemKind::LinkNotInContents, file, line, 0, partId,
                 "Ссылка ведёт на раздел «" + param.Value +
                     "», которого нет в оглавлении: он показывается, но оглавление не отметит его."});
        else
            Add({TCheckProblemKind::BrokenLink, file, line, 0, partId,
                 "Ссылка ведёт на раздел «" + param.Value + "», которого нет ни в оглавлении, ни в книге."});
        return;
    }
}

// A reference with a scheme other than "file" (http, https, mailto, data, the viewer's own) is
// not a local file and is left alone: the check never reaches the network.
void TBookCheck::CheckReference(const std::string& reference, const std::string& partId) {
    std::string ref = Trimmed(reference);
    if (ref.empty() || ref.front() == '#') return;
    static const std::regex Scheme(R"(^([A-Za-z][A-Za-z0-9+.-]+):)");
    std::smatch match;
    if (std::regex_search(ref, match, Scheme)) {
        if (Lower(match[1].str()) != "file") return;
        ref = ref.substr(5);
        if (ref.rfind("//", 0) == 0) {
            const auto slash = ref.find('/', 2);
            ref = slash == std::string::npos ? std::string() : ref.substr(slash);
        }
    }
    ref = PercentDecoded(ref.substr(0, ref.find_first_of("?#")));
    if (ref.empty()) return;
    std::replace(ref.begin(), ref.end(), '\\', '/');
    // A relative reference is taken from the book's root, the base its pages are shown with.
    const auto [found, fresh] = FileVerdicts.try_emplace(ref);
    TFileVerdict& verdict = found->second;
    if (fresh) {
        const fs::path target = ref.front() == '/' ? fs::path(ref) : fs::path(ReadableRoot(Book)) / ref;
        verdict.Canonical = Canonical(target.string());
        // Opened as the page's request opens it: through a link that leads out, it is outside.
        verdict.Fault = PageScope->Open(target.lexically_normal().string()).Fault;
    }
    if (verdict.Fault == TReadFault::None) return;
    const fs::path& canonical = verdict.Canonical;
    const bool inside = verdict.Fault != TReadFault::Refused;
    // Looked up only for a fault: a search of a large book.xml for every good reference of
    // every page would cost more than making the pages.
    const long line = BookXmlLineOfReference(ref);
    const std::string file = line > 0 ? OsPathOfFileUri(Book.BookXMLFName) : OsPathOfFileUri(Book.BookXSLTTFName);
    if (!inside)
        Add({TCheckProblemKind::OutsideBook, file, line, 0, partId,
             "Страница ссылается на файл вне книги: " + canonical.string()});
    else
        Add({TCheckProblemKind::MissingResource, file, line, 0, partId,
             "Страница ссылается на несуществующий файл: " + canonical.string()});
}

// The line of book.xml whose attribute or url() gives the reference: the longest tail of its
// path that book.xml holds as a whole quoted or bracketed value (a template may put the
// book's root before it). 0 when none does: the template wrote the reference.
long TBookCheck::BookXmlLineOfReference(const std::string& ref) const {
    for (std::size_t from = 0; from < ref.size();) {
        const std::string tail = ref.substr(from);
        for (const auto& [open, close] : {std::pair{'"', '"'}, {'\'', '\''}, {'(', ')'}})
            if (const long line = BookXmlLineOf(open + tail + close); line > 0) return line;
        from = ref.find('/', from);
        if (from == std::string::npos) break;
        ++from;
    }
    return 0;
}

// The line of an element of book.xml that has the id. libxml2 keeps an element's line in 16
// bits: past line 65,535 it gives the line of the element's first text instead, which may be a
// line or more below; the element's start tag is the last place before that line's end that
// gives it the id.
long TBookCheck::BookXmlLineOfElement(xmlNodePtr element, const std::string& id) {
    const long line = xmlGetLineNo(element);
    if (line < 65535 || BookXmlText.empty()) return line;
    if (BookXmlLineStarts.empty()) {
        BookXmlLineStarts.push_back(0);
        for (std::size_t at = BookXmlText.find('\n'); at != std::string::npos; at = BookXmlText.find('\n', at + 1))
            BookXmlLineStarts.push_back(at + 1);
    }
    const std::size_t end = static_cast<std::size_t>(line) < BookXmlLineStarts.size()
                                ? BookXmlLineStarts[static_cast<std::size_t>(line)]
                                : BookXmlText.size();
    std::size_t found = std::string::npos;
    for (const char quote : {'"', '\''}) {
        const std::size_t at = BookXmlText.rfind(std::string("id=") + quote + id + quote, end);
        if (at != std::string::npos && (found == std::string::npos || at > found)) found = at;
    }
    if (found == std::string::npos) return line;
    return static_cast<long>(std::upper_bound(BookXmlLineStarts.begin(), BookXmlLineStarts.end(), found) -
                             BookXmlLineStarts.begin());
}

// The line of book.xml where text first appears; 0 when it does not.
long TBookCheck::BookXmlLineOf(const std::string& text) const {
    const std::size_t at = BookXmlText.find(text);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<long>(std::count(BookXmlText.begin(), BookXmlText.begin() + static_cast<long>(at), '\n'));
}

bool IsNote(TCheckProblemKind kind) {
    return kind == TCheckProblemKind::NoCaption || kind == TCheckProblemKind::LinkNotInContents;
}

std::string NotePrintable(const TCheckProblem& note) {
    TCheckProblem printed = note;
    printed.Message = "заметка: " + note.Message;
    return printed.Printable();
}

void TBookCheck::NoteRefusedReads(const TBookPage& run) {
    for (const std::string& path : run.RefusedReads)
        if (std::find(Report.RefusedReads.begin(), Report.RefusedReads.end(), path) == Report.RefusedReads.end())
            Report.RefusedReads.push_back(path);
}

void TBookCheck::Add(TCheckProblem problem) {
    if (!problem.File.empty()) problem.File = fs::path(problem.File).lexically_normal().string();
    // The same fault met again in another part (a link of the template on every page) is
    // told once, with the number of further parts.
    std::string key = std::to_string(static_cast<int>(problem.Kind)) + '\n' + problem.File + '\n' +
                      std::to_string(problem.Line) + '\n' + problem.Message;
    if (problem.Kind == TCheckProblemKind::PartFailed || problem.Kind == TCheckProblemKind::PartWarning) {
        const std::string quoted = "«" + problem.PartId + "»";
        for (std::size_t at = 0; (at = key.find(quoted, at)) != std::string::npos;) key.replace(at, quoted.size(), "«»");
    }
    std::vector<TCheckProblem>& list = IsNote(problem.Kind) ? Report.Notes : Report.Problems;
    const auto [it, added] = Seen.emplace(key, std::pair{&list, list.size()});
    if (added)
        list.push_back(std::move(problem));
    else if (!problem.PartId.empty() && problem.PartId != (*it->second.first)[it->second.second].PartId)
        ++RepeatedIn[it->second];
}
