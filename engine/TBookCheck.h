#pragma once
// Checks a whole book for its author: the descriptor, the files it names, the contents and
// every page the contents lead to, with the place of each problem found. No widgets: a window
// runs it on a worker, the renderer from the command line.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SharedPartStylesheet.h"
#include "TBookInfo.h"
#include "TContents.h"
#include "TReadScope.h"
#include "TSettings.h"
#include "TStopToken.h"
#include "TTransformationPool.h"
#include "Transformation.h"

struct _xmlNode;

enum class TCheckProblemKind {
    Descriptor,       // no descriptor, or a key naming a file that is not there
    NotParsed,        // book.xml or a stylesheet is no well-formed XML
    Contents,         // the contents could not be made
    PartFailed,       // a part's page was not made
    TimedOut,         // a run (the contents or a part) outlasted the time limit
    PartWarning,      // a part's run (or the contents run) logged a warning or an xsl:message
    BrokenLink,       // an internal link to an id that no contents entry and no element of book.xml has
    MissingResource,  // a local file a page refers to is not there
    OutsideBook,      // a local file a page refers to lies outside the folders the book may read
    DuplicateId,      // an id given twice in book.xml
    // Notes: what the viewer shows all the same, told without failing the check.
    NoCaption,           // a contents entry without a caption: the contents show its id
    LinkNotInContents,   // an internal link to an element's id that no contents entry has
};

// Whether the check tells a finding of this kind as a note rather than a problem.
bool IsNote(TCheckProblemKind kind);

struct TCheckProblem {
    TCheckProblemKind Kind = TCheckProblemKind::Descriptor;
    std::string File;  // OS path; "" when no file is at fault
    long Line = 0;     // 0 when unknown
    long Column = 0;   // 0 when unknown
    std::string PartId;
    std::string Message;  // UTF-8, for the author

    // "file:line:column: message"; an unknown column or line is left out with its colon.
    std::string Printable() const;
};

// A note as printed: its place, "заметка: " and its message ("file:line: заметка: message").
std::string NotePrintable(const TCheckProblem& note);

struct TPartTime {
    std::string PartId;
    std::chrono::milliseconds Time{0};
};

struct TBookCheckReport {
    bool Checked = false;  // false when the descriptor could not be read at all
    bool Stopped = false;  // the stop token ended the check before every part was made
    std::vector<TCheckProblem> Problems;
    std::vector<TCheckProblem> Notes;  // the findings IsNote tells of
    std::size_t PartCount = 0;       // parts made
    std::vector<TPartTime> Slowest;  // the five slowest parts, slowest first
    std::chrono::milliseconds ContentsTime{0};
    bool OneParse = true;  // every part was made over the parse the contents run kept
    // Files the runs were not let read (outside the folders the book may read), each once.
    std::vector<std::string> RefusedReads;
};

// Parts made so far and parts to make.
using TCheckProgress = std::function<void(std::size_t done, std::size_t total)>;

class TBookCheck {
public:
    // The parts are made on pool's background workers; without one, on workers of the check's own.
    // Each run (the contents, a part) that outlasts runTimeLimit is stopped and told as a problem
    // of its own; the check goes on with the next part. 0: no limit.
    // allowedFolders: the folders beyond its own the reader let the book read.
    TBookCheck(std::string descriptorFile, TSettings settings, TTransformationPool* pool = nullptr,
               std::chrono::seconds runTimeLimit = {}, std::vector<std::string> allowedFolders = {});
    TBookCheckReport Run(const TStopToken& stop, const TCheckProgress& progress = {});

private:
    bool ReadDescriptor();
    void CheckDescriptorFiles();
    bool CheckStylesheetParses(const std::string& uri, const std::string& expandedText, const TTextPlaces& places);
    TContents MakeContents(const TStopToken& stop);
    void CheckIds(const TStopToken& stop);
    TSharedDoc ParseUnkept(const std::string& path);
    void CheckCaptions(const std::vector<TContentsItem>& items);
    // A part's run as the check reads it; made on a worker thread.
    struct TPartRun;
    void CheckParts(const TStopToken& stop, const TCheckProgress& progress);
    std::vector<TPartRun> RunParts(std::size_t from, std::size_t to, const TStopToken& stop) const;
    TPartRun RunPart(const std::string& divId, const TStopToken& stop) const;
    // Runs run with a stop of its own, which the check's stop trips, and the time limit; whether
    // the time ran out.
    bool RunWatched(const TStopToken& stop, const std::function<void(const TStopToken&)>& run) const;
    void AddTimeout(const std::string& stylesheetUri, const std::string& what, const std::string& partId);
    void CheckPart(const TPartRun& run);
    void CheckFailedRun(const TBookPage& run, const std::string& stylesheetUri, const std::string& partId,
                        TCheckProblemKind kind);
    void CheckRunLog(const TBookPage& run, const std::string& partId);
    void CheckReference(const std::string& reference, const std::string& partId);
    void CheckInternalLink(const std::string& link, const std::string& partId);
    // Adds a problem; one already reported for another part (same kind, place and message)
    // is counted there instead.
    void Add(TCheckProblem problem);
    void NoteRefusedReads(const TBookPage& run);
    long BookXmlLineOfReference(const std::string& ref) const;
    long BookXmlLineOf(const std::string& text) const;
    long BookXmlLineOfElement(_xmlNode* element, const std::string& id);

    TTransformationPool* Pool;
    std::string DescriptorFile;
    TSettings Settings;
    std::chrono::seconds RunTimeLimit;
    std::vector<std::string> AllowedFolders;
    TBookInfo Book;
    std::shared_ptr<const TReadScope> PageScope;  // what a page of the book may load
    TBookCheckReport Report;
    // A finding's key -> its list (Report.Problems or Report.Notes) and index there.
    std::map<std::string, std::pair<std::vector<TCheckProblem>*, std::size_t>> Seen;
    std::map<std::pair<std::vector<TCheckProblem>*, std::size_t>, std::size_t> RepeatedIn;  // -> further parts
    std::map<std::string, long> IdLines;  // ids of book.xml -> line of their first element
    std::vector<std::string> Entries;      // the contents entries' ids, each once, in order
    TSharedPartStylesheet PartSheet;       // compiled once for all parts, where the template allows
    std::set<std::string> EntrySet;
    // What the disk says of a file the pages refer to, looked up once for all the pages.
    struct TFileVerdict {
        std::filesystem::path Canonical;
        TReadFault Fault = TReadFault::None;  // Refused: outside the folders a page may read
    };
    std::map<std::string, TFileVerdict> FileVerdicts;  // by the reference as resolved
    std::string BookXmlText;
    std::vector<std::size_t> BookXmlLineStarts;  // made when a line past 65,535 is looked up
    bool TemplateParses = true;
    bool BookXmlFaultTold = false;
};
