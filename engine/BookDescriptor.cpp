#include "BookDescriptor.h"

#include <stdexcept>

#include "FileUri.h"
#include "OsFiles.h"
#include "IniFile.h"
#include "Log.h"
#include "PathRules.h"
#include "SplitURI.h"
#include "TextRules.h"
#include "Transformation.h"
#include "sabutils.h"

namespace {

bool IsRootedPath(const std::string& path) {
    return !ExtractFileDrive(path).empty() || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool IsExistingFile(const std::string& path) { return IsRegularFile(ToOsPath(path)); }

// Every CR and LF goes, so CR LF, LF and a lone CR all end a line; places learns where each
// line began in what is left.
void RemoveLineBreaks(std::string& text, TTextPlaces* places) {
    std::vector<std::size_t> lineStarts{0};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            text[kept++] = c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lineStarts.push_back(kept);
    }
    text.resize(kept);
    if (places) *places = TTextPlaces::OfLines(text, lineStarts);
}

// The program's data folder as the descriptor rules form it (not normalised).
std::string ProgramDataFolder(const TSettings& settings) {
    return ResolvePath(settings.ProgramDir, settings.WorkPath) + settings.DataPath;
}

// A relative service stylesheet is looked for in the book root first, then in the
// program's data folder, so a book may ship its own and the default name finds the
// program's stylesheet. Rooted paths stay as they are.
std::string LocateServiceStylesheet(const std::string& file, const TBookInfo& book, const TSettings& settings) {
    if (IsRootedPath(file)) return file;
    const std::string inRoot = ResolvePath(book.RootPath, file);
    if (IsExistingFile(NormalizeFilePath(inRoot))) return inRoot;
    return ResolvePath(ProgramDataFolder(settings), file);
}

std::string FileUri(const std::string& path) { return FileUriOfPath(NormalizeFilePath(path)); }

}  // namespace

// A work folder chosen as an absolute path is not appended to the program folder.
std::string DataFolder(const TSettings& settings) {
    return NormalizeFolder(ResolvePath(settings.ProgramDir, settings.WorkPath + settings.DataPath));
}

std::string FindDescriptor(const std::string& path, const TSettings& settings) {
    const std::string fullPath = ResolvePath(DataFolder(settings), ExtractFilePath(path)) + ExtractFileName(path);
    return IsExistingFile(fullPath) ? fullPath : std::string();
}

void SetBookDefaults(TBookInfo& book, const TSettings& settings) {
    book.RootPath = ResolvePath(settings.ProgramDir, settings.WorkPath + settings.DataPath);
    book.ProgramDataPath = DataFolder(settings);
    book.AllowedFolders.clear();
    book.ShemesPath = "shemes\\";
    book.DataPath = "data\\";
    book.BookXMLFName = "book.xml";
    book.BookXSLTTFName = "book.xsltt";
    book.ServiceXSLTFile = settings.ServiceXSLTFile;
    book.TOCisExpanded = true;
    book.TemplateParams.clear();
    book.Opened = false;
    book.MemoryBudget = TransformMemoryBudget(settings);
    book.ParsedInput = std::make_shared<TParsedInputCache>();
}

namespace {
const std::string BasicSection = "BasicParams";
const std::string NoBasicSection = "Файл не является описателем книги: в нём нет раздела [BasicParams].";
}  // namespace

std::string DescriptorFault(const std::string& path) {
    return TIniFile(ToOsPath(path)).SectionExists(BasicSection) ? std::string() : NoBasicSection;
}

void ReadBookDescriptor(TBookInfo& book, const TSettings& settings) {
    const TIniFile descriptor(ToOsPath(book.DescriptorFile));
    if (!descriptor.SectionExists(BasicSection)) throw std::runtime_error(NoBasicSection + " " + book.DescriptorFile);
    ReadBookDescriptorFrom(descriptor, book, settings);
    LoadServiceStylesheet(book);
    LoadBookTemplate(book);
}

void ReadBookDescriptorFrom(const TIniFile& ini, TBookInfo& book, const TSettings& settings) {
    static const std::string Basic = "BasicParams";
    const std::string descriptorFolder = ExtractFilePath(book.DescriptorFile);

    book.RootPath = ResolvePath(descriptorFolder, ini.ReadString(Basic, "RootPath", book.RootPath));
    book.ShemesPath = ini.ReadString(Basic, "ShemesPath", book.ShemesPath);
    book.DataPath = ini.ReadString(Basic, "DataPath", book.DataPath);
    book.BookXMLFName = ini.ReadString(Basic, "BookXMLFName", book.BookXMLFName);
    book.BookXSLTTFName = ini.ReadString(Basic, "BookXSLTTFName", book.BookXSLTTFName);
    book.ServiceXSLTFile = ini.ReadString(Basic, "ServiceXSLTFile", book.ServiceXSLTFile);
    if (book.ServiceXSLTFile.empty()) book.ServiceXSLTFile = ProgramDataFolder(settings) + settings.ServiceXSLTFile;
    book.TOCisExpanded = ini.ReadBool(Basic, "TOCisExpanded", book.TOCisExpanded);
    book.TemplateParams = ReadTemplateParams(ini, book);

    book.BookXMLFName = FileUri(ResolvePath(book.RootPath + book.DataPath, book.BookXMLFName));
    book.BookXSLTTFName = FileUri(ResolvePath(book.RootPath + book.ShemesPath, book.BookXSLTTFName));
    book.ServiceXSLTFile = FileUri(LocateServiceStylesheet(book.ServiceXSLTFile, book, settings));
}

TXSLTParameters ReadTemplateParams(const TIniFile& descriptor, const TBookInfo& book) {
    WriteLog("Чтение дополнительных параметров книги...");
    TXSLTParameters params;
    for (const std::string& key : descriptor.ReadSection("TemplateVariables"))
        params.push_back({key, descriptor.ReadString("TemplateVariables", key, "")});
    WriteLog("*** Переменная: BookInfo.RootPath=" + book.RootPath);
    for (const std::string& key : descriptor.ReadSection("TemplatePaths")) {
        const std::string value =
            NormalizeFolder(ResolvePath(book.RootPath, descriptor.ReadString("TemplatePaths", key, "")));
        params.push_back({key, value});
        WriteLog("*** Переменная: " + key + "=" + value);
    }
    params.push_back({"RootPath", book.RootPath});
    WriteLog("Чтение дополнительных параметров завершено.");
    return params;
}

// Reloading a stylesheet also reads book.xml again at the next transformation.
void LoadServiceStylesheet(TBookInfo& book) {
    book.ServiceXSLT = LoadTextFromUri(book.ServiceXSLTFile, &book.ServiceXSLTPlaces);
    DropParsedInput(book);
}

void LoadBookTemplate(TBookInfo& book) {
    book.BookXSLTT = LoadTextFromUri(book.BookXSLTTFName, &book.BookXSLTTPlaces);
    DropParsedInput(book);
}

void DropParsedInput(TBookInfo& book) { book.ParsedInput = std::make_shared<TParsedInputCache>(); }

// A file that is there but cannot be read as a regular file of a sensible size leaves the text
// empty with its reason logged (the failure the reader is shown names it); an error of the
// system while reading ends the operation with the file named.
std::string LoadTextFromUri(const std::string& uri, TTextPlaces* places) {
    if (places) *places = {};
    WriteLog("Загрузка документа из файла");
    WriteLog("URI: " + uri);
    WriteLog("Разбор URI...");
    if (SplitURI(uri).Scheme != "file") return {};
    WriteLog("Обнаружен протокол доступа к локальному файлу. ");
    const std::string osPath = OsPathOfFileUri(uri);
    const TOpenedFile file = OpenRegularFile(osPath);
    if (file.Fault == TReadFault::Missing) {
        WriteLog("Документ не найден.");
        return {};
    }
    WriteLog("Открытие файлового потока...");
    if (file.Fault == TReadFault::Unreadable)
        throw std::runtime_error("Файл не открывается: " + osPath + " (" + ReadFaultText(file.Fault) + ")");
    WriteLog("Считывание данных...");
    TReadFault fault = file.Fault;
    std::optional<std::string> text = ReadOpenedFile(file, MaxStylesheetBytes, fault);
    if (fault == TReadFault::Unreadable)
        throw std::runtime_error("Файл не читается: " + osPath + " (" + ReadFaultText(fault) + ")");
    if (!text) {
        WriteLog("Документ не прочитан: " + osPath + " (" + ReadFaultText(fault) + ").", TLogLevel::Error);
        return {};
    }
    RemoveLineBreaks(*text, places);
    WriteLog("Считывание завершено.");
    WriteLog("Поток закрыт.");
    return std::move(*text);
}
