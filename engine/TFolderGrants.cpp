/*
 * Keeps the reader's answers to books that ask for extra folders, each book's answers tied to a
 * SHA-256 stamp of its descriptor's bytes. Load fills Entries from the JSON file through FromJson,
 * and Save writes Entries back through ToJson. Apply and Answer look answers up under the
 * descriptor's current stamp, and Record puts a new answer at the front. Entries stays most recent
 * first and is capped at MaxBooks both when loaded and when recorded; a book whose stamp no longer
 * matches counts as unanswered.
 */
#include "TFolderGrants.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>

#include "BookFolders.h"
#include "Log.h"
#include "OsFiles.h"
#include "PathRules.h"
#include "RecentDocs.h"
#include "TPlaceStore.h"

namespace {

constexpr const char* GrantsFileName = "folder-access.json";
// The size cap passed to ReadWholeFile when a descriptor is stamped (16 << 20 bytes). It is
// separate from MaxFileBytes, which caps the grants file itself.
constexpr std::uintmax_t MaxDescriptorBytes = 16u << 20;

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The stamp of a descriptor's bytes as they are now.
std::string StampOf(const std::string& descriptor) {
    const std::optional<std::string> bytes = ReadWholeFile(ToOsPath(descriptor), MaxDescriptorBytes);
    if (!bytes) return "-";  // an answer is still kept, though a change cannot be told
    // A hex SHA-256 of the whole descriptor, so any change to its bytes gives a new stamp and
    // Answer no longer matches the old entry.
    return QCryptographicHash::hash(QByteArray::fromStdString(*bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

TFolderGrants::TFolderGrants(std::string osPath) : OsPath(std::move(osPath)) {}

std::string TFolderGrants::PathIn(const TSettings& settings) {
    // replace_filename keeps the directory of the places path and swaps only its last component,
    // so d/x.json becomes d/folder-access.json.
    return std::filesystem::path(TPlaceStore::PathIn(settings)).replace_filename(GrantsFileName).string();
}

void TFolderGrants::Load() {
    // Cleared first, so a missing or unreadable file leaves an empty store rather than what was
    // loaded before.
    Entries.clear();
    // With an empty path the store lives in memory only, and nothing is read.
    if (OsPath.empty()) return;
    TReadFault fault = TReadFault::None;
    const std::optional<std::string> bytes = ReadWholeFile(OsPath, MaxFileBytes, fault);
    // A missing file is the normal first run and is not logged; every other fault is.
    if (fault == TReadFault::Missing) return;
    if (!bytes) {
        WriteLog("Ответы о доступе к папкам не загружены из " + OsPath + ": " + ReadFaultText(fault) + ".",
                 TLogLevel::Warning);
        return;
    }
    FromJson(*bytes);
}

void TFolderGrants::FromJson(const std::string& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    // doc.object() is empty for a non-object document, so root can be built before the isObject
    // check rejects it.
    const QJsonObject root = doc.object();
    // A version other than FormatVersion, including a missing one read as 0, rejects the whole
    // file.
    if (!doc.isObject() || root.value(QLatin1String("version")).toInt(0) != FormatVersion ||
        !root.value(QLatin1String("books")).isArray()) {
        WriteLog("Ответы о доступе к папкам в " + OsPath + " не прочитаны: файл повреждён или новее программы.",
                 TLogLevel::Warning);
        return;
    }
    for (const QJsonValue item : root.value(QLatin1String("books")).toArray()) {
        // Capped like Record caps it, so a larger file cannot grow Entries past MaxBooks.
        if (Entries.size() == MaxBooks) break;
        const QJsonObject object = item.toObject();
        TEntry entry{object.value(QLatin1String("book")).toString().toStdString(),
                     object.value(QLatin1String("descriptor")).toString().toStdString(),
                     {}};
        const QJsonObject folders = object.value(QLatin1String("folders")).toObject();
        for (auto it = folders.begin(); it != folders.end(); ++it)
            if (it.value().isBool()) entry.Folders[it.key().toStdString()] = it.value().toBool();
        // Entries without a book key or a stamp are dropped.
        if (!entry.Book.empty() && !entry.Stamp.empty()) Entries.push_back(std::move(entry));
    }
}

std::optional<bool> TFolderGrants::Answer(const std::string& book, const std::string& stamp,
                                          const std::string& folder) const {
    // An empty stamp never matches any entry.
    if (stamp.empty()) return std::nullopt;
    for (const TEntry& entry : Entries) {
        if (entry.Book != book) continue;
        // The first entry for the book decides: a different stamp means the descriptor changed
        // since the answers, so the reader must be asked again.
        if (entry.Stamp != stamp) return std::nullopt;
        const auto found = entry.Folders.find(folder);
        if (found == entry.Folders.end()) return std::nullopt;
        return found->second;
    }
    return std::nullopt;
}

std::string TFolderGrants::Apply(TBookInfo& book) const {
    // Key and stamp are taken once, so every lookup in this call sees the descriptor as it was at
    // the start.
    const std::string key = RecentDocKey(book.DescriptorFile);
    const std::string stamp = StampOf(book.DescriptorFile);
    std::vector<std::string> refused;
    // Each allowed folder restarts the scan of FoldersToAsk, while refused keeps denied folders
    // from being looked at again in later passes.
    for (bool more = true; more;) {
        more = false;
        for (const std::string& folder : FoldersToAsk(book)) {
            if (std::find(refused.begin(), refused.end(), folder) != refused.end()) continue;
            const std::optional<bool> answer = Answer(key, stamp, folder);
            // The first unanswered folder is returned at once; folders allowed before it stay in
            // AllowedFolders.
            if (!answer) return folder;
            if (!*answer) {
                refused.push_back(folder);
                continue;
            }
            // A folder allowed may hold what was asked for after it: asked again from the start.
            book.AllowedFolders.push_back(folder);
            more = true;
            break;
        }
    }
    return {};
}

void TFolderGrants::Record(const std::string& descriptor, const std::string& folder, bool allowed) {
    const std::string book = RecentDocKey(descriptor);
    // The stamp is taken when the answer is given, so a later change to the descriptor makes this
    // answer stale.
    const std::string stamp = StampOf(descriptor);
    TEntry entry{book, stamp, {}};
    const auto found = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& e) { return e.Book == book; });
    if (found != Entries.end()) {
        // Old answers carry over only while the stamp still matches; otherwise the entry starts
        // empty and the former answers are dropped.
        if (found->Stamp == stamp) entry.Folders = std::move(found->Folders);
        Entries.erase(found);
    }
    entry.Folders[folder] = allowed;
    // Inserted at the front so the order stays most recent first, and resize drops the least
    // recent books.
    Entries.insert(Entries.begin(), std::move(entry));
    if (Entries.size() > MaxBooks) Entries.resize(MaxBooks);
}

std::string TFolderGrants::ToJson() const {
    QJsonArray books;
    for (const TEntry& entry : Entries) {
        QJsonObject folders;
        for (const auto& [folder, allowed] : entry.Folders)
            folders.insert(Text(folder), allowed);
        QJsonObject object;
        object.insert(QLatin1String("book"), Text(entry.Book));
        // The stamp is stored under "descriptor", the same key FromJson reads it from.
        object.insert(QLatin1String("descriptor"), Text(entry.Stamp));
        object.insert(QLatin1String("folders"), folders);
        books.append(object);
    }
    QJsonObject root;
    root.insert(QLatin1String("version"), FormatVersion);
    root.insert(QLatin1String("books"), books);
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

bool TFolderGrants::Save() const {
    // A memory-only store has nothing to write, which counts as success.
    if (OsPath.empty()) return true;
    std::error_code ec;
    // The error is ignored here: if the folder cannot be made, opening the file fails and is
    // logged below.
    std::filesystem::create_directories(std::filesystem::path(OsPath).parent_path(), ec);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(OsPath)));
    const std::string bytes = ToJson();
    if (file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit())
        return true;
    WriteLog("Ответы о доступе к папкам не сохранены в " + OsPath + ": " + file.errorString().toStdString(),
             TLogLevel::Error);
    return false;
}
