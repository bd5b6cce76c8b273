/*
 * Turns a book's state and its transformation runs into what the reader is told: what failed, the
 * file at fault and the cause. A stylesheet that gave no text is opened again to tell missing,
 * unreadable, too large or empty apart. A failed run names its file from FailedUri, FailedLine and
 * FailedColumn, and its escaped error text is given back.
 */
#include "BookFailures.h"

#include <QString>

#include "BookDescriptor.h"
#include "BookFolders.h"
#include "FileUri.h"
#include "OsFiles.h"
#include "PathRules.h"

namespace {

// Why a stylesheet file gave no text: missing, or there but not readable as a stylesheet.
TReadFault FaultOfFile(const std::string& uri) {
    // A file over MaxStylesheetBytes counts as TooLarge, the limit LoadTextFromUri reads with.
    // None means the file is there and readable, so an empty text means an empty file.
    const TOpenedFile file = OpenRegularFile(OsPathOfFileUri(uri));
    if (file.Fault != TReadFault::None) return file.Fault;
    return file.Size > MaxStylesheetBytes ? TReadFault::TooLarge : TReadFault::None;
}

// Any fault but Missing counts as existing, an unreadable file included.
bool FileExists(const std::string& uri) { return FaultOfFile(uri) != TReadFault::Missing; }

// The file a failed run names as the place of its error, as "path:line:column" (each of line and
// column where known); the stylesheet the run was given when the error names no file.
std::string FileAtFault(const TBookPage& run, const std::string& stylesheetUri) {
    const std::string file = ShownPath(OsPathOfFileUri(run.FailedUri));
    if (file.empty()) return ShownPathOfUri(stylesheetUri);  // no "file:" URI
    if (run.FailedLine <= 0) return file;
    const std::string place = file + ":" + std::to_string(run.FailedLine);
    return run.FailedColumn > 0 ? place + ":" + std::to_string(run.FailedColumn) : place;
}

}  // namespace

// The failure page escapes the text as a whole.
std::string UnescapedErrorText(const std::string& errorText) {
    // Only these two entities are turned back; any other entity stays as it is.
    return QString::fromStdString(errorText).replace("&lt;", "<").replace("&gt;", ">").toStdString();
}

std::optional<TBookFailure> IntegrityFailureOf(const TBookInfo& book) {
    const std::string problem = RootPathProblem(book);
    if (problem.empty()) return std::nullopt;
    return TBookFailure{"Книга не открыта: недопустимая корневая папка.", ToOsPath(book.RootPath), problem};
}

TBookFailure ContentsFailureOf(const TBookInfo& book, const TBookPage& contentsRun) {
    // The checks run in order and the first that holds is the cause: no book.xml, then an empty
    // service stylesheet, then a failed run. If none holds, the run succeeded but gave no section.
    if (!FileExists(book.BookXMLFName)) return {"Не найден файл книги.", ShownPathOfUri(book.BookXMLFName), ""};
    if (book.ServiceXSLT.empty()) {
        const TReadFault fault = FaultOfFile(book.ServiceXSLTFile);
        return {fault == TReadFault::Missing ? "Не найдена служебная таблица стилей."
                : fault == TReadFault::None  ? "Служебная таблица стилей пуста."
                                             : "Служебная таблица стилей не прочитана: " + ReadFaultText(fault) + ".",
                ShownPathOfUri(book.ServiceXSLTFile), ""};
    }
    // When a run is not Ok, its Html holds the error text.
    if (!contentsRun.Ok)
        return {"Оглавление не построено: ошибка преобразования.", FileAtFault(contentsRun, book.ServiceXSLTFile),
                UnescapedErrorText(contentsRun.Html)};
    return {"Служебная таблица стилей не дала ни одного раздела оглавления.", ShownPathOfUri(book.ServiceXSLTFile), ""};
}

std::optional<TBookFailure> TemplateFailureOf(const TBookInfo& book) {
    if (!book.BookXSLTT.empty()) return std::nullopt;
    const TReadFault fault = FaultOfFile(book.BookXSLTTFName);
    return TBookFailure{fault == TReadFault::Missing ? "Не найден шаблон страницы."
                        : fault == TReadFault::None  ? "Шаблон страницы пуст."
                                                     : "Шаблон страницы не прочитан: " + ReadFaultText(fault) + ".",
                        ShownPathOfUri(book.BookXSLTTFName), ""};
}

std::optional<TBookFailure> PartFailureOf(const TBookInfo& book, const TBookPage& partRun) {
    // A failed run with no FailedUri gives nothing here, so its own text is shown as the page.
    if (partRun.Ok || partRun.FailedUri.empty()) return std::nullopt;
    return TBookFailure{"Страница не построена: ошибка преобразования.", FileAtFault(partRun, book.BookXSLTTFName),
                        UnescapedErrorText(partRun.Html)};
}
