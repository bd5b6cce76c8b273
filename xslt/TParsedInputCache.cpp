/*
 * Keeps one parsed book document, the whitespace-stripped copies made from it, deep copies of
 * stylesheet modules, key tables built over those documents and compiled stylesheets, all guarded
 * by one mutex. Nothing is reused until stat shows the file still has the same device, inode, size
 * and nanosecond modification time. FindOrParse lets only one caller parse at a time through the
 * Parsing flag and the ParseEnded condition. ParseAndKeep parses outside the lock and stores the
 * result only when the file did not change during the parse. Runs hold shared pointers, so a
 * document dropped here stays alive for runs still reading it.
 */
#include "TParsedInputCache.h"

#include <algorithm>
#include <chrono>

#include <sys/stat.h>

#include "LibxsltShortcuts.h"

namespace {

// Sets of key tables kept per document: one for each run that may go on at the same time.
constexpr std::size_t MaxKeyTableSets = 4;
// Compiled stylesheets kept at most; all are dropped when one more comes.
constexpr std::size_t MaxKeptStylesheets = 8;

// A shared document from an owned one, ready to be read by runs on several threads.
TSharedDoc Share(XmlDoc doc) {
    // A null document stays null, and PrepareSharedInput is skipped for it.
    if (doc) PrepareSharedInput(doc.get());
    return TSharedDoc(doc.release(), XmlDocDeleter());
}

// A file that is gone, unreadable or no longer regular never counts as the same, so a vanished
// file always invalidates what was kept for it.
bool SameFile(const std::string& osPath, const TFileIdentity& identity) {
    const std::optional<TFileIdentity> now = IdentityOfFile(osPath);
    return now && *now == identity;
}

}  // namespace

namespace {

// Directories, pipes and other non-regular files get no identity, so nothing read from them is
// ever kept; the time folds into one count, e.g. 12 s and 5 ns give 12000000005.
std::optional<TFileIdentity> IdentityOf(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino, info.st_size,
                         static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

}  // namespace

std::optional<TFileIdentity> IdentityOfFile(const std::string& osPath) {
    struct stat info {};
    // A failing stat, such as for a missing file or a denied directory, yields no identity rather
    // than an error.
    if (::stat(osPath.c_str(), &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

// Uses fstat, so the identity is that of the file actually opened, even if the path has since been
// renamed or replaced.
std::optional<TFileIdentity> IdentityOfOpenFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

TSharedDoc TParsedInputCache::FindOrParse(const std::string& osPath, const std::function<XmlDoc()>& parse,
                                          const TStopToken& stop, bool& found) {
    // Cleared first so that the stop, parse and exception paths all leave it false; only the
    // kept-document return sets it.
    found = false;
    {
        std::unique_lock lock(Mutex);
        // Waits in short steps: a stop has no way to wake this wait.
        while (Parsing && !stop.Tripped())
            ParseEnded.wait_for(lock, std::chrono::milliseconds(20));
        // A tripped stop returns null without taking the Parsing flag, so another waiting caller
        // can still become the parser.
        if (stop.Tripped()) return nullptr;
        // Runs with Mutex held, and may drop a stale input before this caller decides to parse.
        if (TSharedDoc kept = KeptIfUnchanged(osPath)) {
            found = true;
            return kept;
        }
        // Set before the lock is released so later callers wait; ParseAndKeep clears it on success
        // and the catch below clears it on failure.
        Parsing = true;
    }
    TSharedDoc parsed;
    try {
        parsed = ParseAndKeep(osPath, parse);
    } catch (...) {
        const std::lock_guard lock(Mutex);
        Parsing = false;
        ParseEnded.notify_all();
        throw;
    }
    return parsed;
}

// Expects Mutex held by the caller.
TSharedDoc TParsedInputCache::KeptIfUnchanged(const std::string& osPath) {
    // A request for another path returns null but leaves the kept book in place; only ParseAndKeep
    // replaces it, and only after a parse that can be kept.
    if (!Pristine || osPath != Path) return nullptr;
    if (!SameFile(osPath, Identity)) {
        // Same path but changed file: the document, its copies and its key tables all go, since
        // none of them matches the file any more.
        DropInput();
        return nullptr;
    }
    return Pristine;
}

// Parses outside the lock, so that the other runs may go on with what they hold.
TSharedDoc TParsedInputCache::ParseAndKeep(const std::string& osPath, const std::function<XmlDoc()>& parse) {
    // Taken before the parse; a file that is missing or not regular at this point gives no
    // identity, so its document is used but never kept.
    const std::optional<TFileIdentity> before = IdentityOfFile(osPath);
    XmlDoc doc = parse();
    // A file that changed while it was read is used for this run only.
    const bool keep = doc && before && SameFile(osPath, *before);
    // Shared outside the lock because PrepareSharedInput may take time on a large document.
    TSharedDoc shared = Share(std::move(doc));
    const std::lock_guard lock(Mutex);
    if (keep) {
        // The previous book's copies and key tables are dropped before the new document takes its
        // place, so none of them can be matched against the new one.
        DropInput();
        Path = osPath;
        Identity = *before;
        Pristine = shared;
    }
    // Cleared even when the document was not kept, so waiters wake, find nothing kept and may
    // parse again themselves.
    Parsing = false;
    ParseEnded.notify_all();
    return shared;
}

TSharedDoc TParsedInputCache::StrippableCopy(const TSharedDoc& pristine, const std::string& rulesKey,
                                             const std::function<void(xmlDocPtr)>& strip) {
    const std::lock_guard lock(Mutex);
    // Refuses a document that has been replaced meanwhile, so no stripped copy of a stale book is
    // ever stored beside the new one.
    if (!pristine || pristine != Pristine) return nullptr;
    TSharedDoc& copy = Copies[rulesKey];
    if (!copy) {
        // The 1 asks libxml2 for a recursive copy; strip runs under the lock, so concurrent
        // requests for the same rules wait and then share the one finished copy.
        XmlDoc made(xmlCopyDoc(Pristine.get(), 1));
        // The map entry made above stays empty, so the next request for these rules tries the copy
        // again.
        if (!made) return nullptr;
        strip(made.get());
        copy = Share(std::move(made));
    }
    return copy;
}

XmlDoc TParsedInputCache::CopyOfModule(const std::string& uri, const std::string& osPath) {
    const std::lock_guard lock(Mutex);
    const auto kept = Modules.find(uri);
    if (kept == Modules.end()) return nullptr;
    // A changed module file loses its entry, so the next read parses it afresh and may keep it
    // again.
    if (!SameFile(osPath, kept->second.Identity)) {
        Modules.erase(kept);
        return nullptr;
    }
    // A deep copy: the caller owns and may change or free it without touching the kept module.
    return XmlDoc(xmlCopyDoc(kept->second.Doc.get(), 1));
}

void TParsedInputCache::KeepModule(const std::string& uri, const std::string& osPath, const TFileIdentity& read,
                                   const xmlDoc& doc) {
    // Checks the file against the identity taken when it was read; copying happens outside the
    // lock.
    if (!SameFile(osPath, read)) return;
    XmlDoc copy(xmlCopyDoc(const_cast<xmlDoc*>(&doc), 1));
    const std::lock_guard lock(Mutex);
    // A later module under the same URI replaces the earlier one; a failed copy keeps nothing.
    if (copy) Modules[uri] = {osPath, read, std::move(copy)};
}

std::optional<XsltKeyTables> TParsedInputCache::TakeKeyTables(xmlDocPtr doc, const std::string& definitions) {
    const std::lock_guard lock(Mutex);
    const auto [first, last] = Keys.equal_range(doc);
    // The first set for these definitions is taken out and erased, so two runs going on at once
    // never share one set of tables.
    const auto kept = std::find_if(first, last, [&](const auto& entry) { return entry.second.Definitions == definitions; });
    if (kept == last) return std::nullopt;
    XsltKeyTables tables = std::move(kept->second.Tables);
    Keys.erase(kept);
    return tables;
}

void TParsedInputCache::KeepKeyTables(xmlDocPtr doc, const std::string& definitions, XsltKeyTables tables) {
    const std::lock_guard lock(Mutex);
    // Tables over a document that is neither the pristine one nor one of its copies are not kept;
    // they are freed when the parameter goes out of scope.
    if (!Holds(doc)) return;
    const auto [first, last] = Keys.equal_range(doc);
    std::size_t sets = 0;
    // Sets built for other key definitions over the same document are freed, leaving only sets for
    // the definitions now in use.
    for (auto entry = first; entry != last;) {
        if (entry->second.Definitions != definitions) {
            entry = Keys.erase(entry);
        } else {
            ++sets;
            ++entry;
        }
    }
    // Beyond four sets the tables are freed: with four already kept for these definitions, a fifth
    // run's tables are not stored.
    if (sets < MaxKeyTableSets) Keys.emplace(doc, TKeyTables{definitions, std::move(tables)});
}

void TParsedInputCache::SetKeepsStylesheets(bool keep) {
    const std::lock_guard lock(Mutex);
    KeepingStylesheets = keep;
    // Turning keeping off also frees the stylesheets already kept, so none outlives the setting.
    if (!keep) Stylesheets.clear();
}

bool TParsedInputCache::KeepsStylesheets() const {
    const std::lock_guard lock(Mutex);
    return KeepingStylesheets;
}

SharedStylesheet TParsedInputCache::FindStylesheet(const std::string& key) const {
    const std::lock_guard lock(Mutex);
    const auto kept = Stylesheets.find(key);
    return kept != Stylesheets.end() ? kept->second : nullptr;
}

void TParsedInputCache::KeepStylesheet(const std::string& key, SharedStylesheet style) {
    const std::lock_guard lock(Mutex);
    if (!KeepingStylesheets) return;
    // At the limit everything goes at once, so the count drops from 8 to 1; emplace leaves an
    // existing entry under the same key untouched.
    if (Stylesheets.size() >= MaxKeptStylesheets) Stylesheets.clear();
    Stylesheets.emplace(key, std::move(style));
}

size_t TParsedInputCache::KeptKeyTables() const {
    const std::lock_guard lock(Mutex);
    return Keys.size();
}

// Expects Mutex held; a null pointer never matches, even though a failed strip copy leaves a null
// entry in Copies.
bool TParsedInputCache::Holds(xmlDocPtr doc) const {
    if (doc == nullptr) return false;
    if (doc == Pristine.get()) return true;
    return std::any_of(Copies.begin(), Copies.end(), [doc](const auto& copy) { return copy.second.get() == doc; });
}

// With no book kept the answer is false, so an empty cache never claims a result can be reused.
bool TParsedInputCache::Unchanged() const {
    const std::lock_guard lock(Mutex);
    if (!Pristine || !SameFile(Path, Identity)) return false;
    for (const auto& [uri, module] : Modules)
        if (!SameFile(module.OsPath, module.Identity)) return false;
    return true;
}

void TParsedInputCache::Clear() {
    const std::lock_guard lock(Mutex);
    Modules.clear();
    Stylesheets.clear();
    DropInput();
}

// Expects Mutex held. Key tables go first, as the Keys field requires them to be freed before the
// documents; modules and stylesheets are left alone.
void TParsedInputCache::DropInput() {
    Keys.clear();
    Copies.clear();
    Pristine.reset();
    Path.clear();
    Identity = {};
}

// Returns copies of the paths, so the caller may use them without holding the lock.
std::vector<std::string> TParsedInputCache::ModuleFiles() const {
    const std::lock_guard lock(Mutex);
    std::vector<std::string> files;
    for (const auto& [uri, module] : Modules)
        files.push_back(module.OsPath);
    return files;
}
