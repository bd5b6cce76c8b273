#include "BookFolders.h"

#include <filesystem>
#include <system_error>

#include "FileUri.h"
#include "PathRules.h"
#include "ProgramFolders.h"

namespace {

// Shared DTDs and published stylesheets (DocBook's among them) that books may build on.
const char* const SystemXmlFolders[] = {"/usr/share/xml", "/usr/share/sgml"};

// An absolute path with its existing part resolved through the file system (links, "." and
// "..") and the rest lexically, without a trailing "/"; "" when it cannot be resolved.
std::string Resolved(const std::string& osPath) {
    if (osPath.empty() || osPath[0] != '/') return {};
    std::error_code error;
    std::string resolved = std::filesystem::weakly_canonical(osPath, error).lexically_normal().string();
    if (error) return {};
    while (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return resolved;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the descriptor and the one above it, resolved.
std::string FolderAboveDescriptor(const TBookInfo& book) {
    return ParentOf(ParentOf(Resolved(ToOsPath(book.DescriptorFile))));
}

bool InsideAny(const std::vector<std::string>& folders, const std::string& path) {
    for (const std::string& folder : folders)
        if (TReadScope::Contains(Resolved(folder), path)) return true;
    return false;
}

// A root every book may read without asking: within the folder above its descriptor, or within
// the program's data folder, which every book reads anyway (a book there without a RootPath of
// its own has that folder as its root).
bool RootNeedsNoAnswer(const TBookInfo& book, const std::string& root) {
    return TReadScope::Contains(FolderAboveDescriptor(book), root) ||
           (!book.ProgramDataPath.empty() && TReadScope::Contains(Resolved(ToOsPath(book.ProgramDataPath)), root));
}

// The stylesheets the descriptor names, as OS paths.
std::vector<std::string> StylesheetFiles(const TBookInfo& book) {
    return {OsPathOfFileUri(book.BookXSLTTFName), OsPathOfFileUri(book.ServiceXSLTFile)};
}

}  // namespace

bool IsTooBroadFolder(const std::string& osPath) {
    const std::string folder = Resolved(osPath);
    if (folder.empty() || folder == "/") return true;
    const std::string home = Resolved(HomeFolder());
    return !home.empty() && TReadScope::Contains(folder, home);
}

std::string RootPathProblem(const TBookInfo& book) {
    const std::string root = ToOsPath(book.RootPath);
    if (IsTooBroadFolder(root))
        return "Корневая папка книги (RootPath) не может быть корнем файловой системы, домашней папкой "
               "пользователя или папкой, в которой они лежат: книга получила бы доступ ко всем файлам.";
    if (!book.DescriptorFile.empty() &&
        !TReadScope::Contains(Resolved(root), Resolved(ToOsPath(book.DescriptorFile))))
        return "Корневая папка книги (RootPath) должна содержать её описатель.";
    return {};
}

std::string ReadableRoot(const TBookInfo& book) {
    const std::string root = Resolved(ToOsPath(book.RootPath));
    const std::string above = FolderAboveDescriptor(book);
    if (root.empty() || book.DescriptorFile.empty() || RootNeedsNoAnswer(book, root) ||
        InsideAny(book.AllowedFolders, root))
        return root;
    return above;
}

std::vector<std::string> FoldersToAsk(const TBookInfo& book) {
    std::vector<std::string> asked;
    const auto ask = [&](const std::string& folder) {
        if (folder.empty() || IsTooBroadFolder(folder) || InsideAny(asked, folder) ||
            InsideAny(book.AllowedFolders, folder))
            return;
        asked.push_back(folder);
    };
    const std::string root = Resolved(ToOsPath(book.RootPath));
    if (!book.DescriptorFile.empty() && !RootNeedsNoAnswer(book, root)) ask(root);
    const std::vector<std::string> own = {ReadableRoot(book), Resolved(ToOsPath(book.ProgramDataPath)),
                                          SystemXmlFolders[0], SystemXmlFolders[1]};
    for (const std::string& file : StylesheetFiles(book)) {
        const std::string resolved = Resolved(file);
        // A file that is not there includes nothing: its folder is not asked for.
        if (resolved.empty() || !IsRegularFile(resolved) || InsideAny(own, resolved)) continue;
        ask(ParentOf(resolved));
    }
    return asked;
}

std::shared_ptr<const TReadScope> BookReadScope(const TBookInfo& book) {
    auto scope = std::make_shared<TReadScope>();
    if (!book.RootPath.empty()) {
        const std::string root = ReadableRoot(book);
        if (!root.empty() && !IsTooBroadFolder(root)) scope->AddFolder(root);
    }
    for (const std::string& file :
         {OsPathOfFileUri(book.BookXMLFName), OsPathOfFileUri(book.BookXSLTTFName), OsPathOfFileUri(book.ServiceXSLTFile)})
        if (!file.empty()) scope->AddFile(file);
    for (const std::string& folder : book.AllowedFolders)
        if (!IsTooBroadFolder(folder)) scope->AddFolder(folder);
    if (!book.ProgramDataPath.empty() && !IsTooBroadFolder(ToOsPath(book.ProgramDataPath)))
        scope->AddFolder(ToOsPath(book.ProgramDataPath));
    for (const char* folder : SystemXmlFolders)
        scope->AddSystemFolder(folder);
    return scope;
}
