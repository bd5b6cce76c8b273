// The viewer: one running copy per user, the start-up sequence, the event loop, an orderly end.
// "tomeria [DESCRIPTOR]" opens that book; while a copy runs, the book is handed to it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <iostream>

#include "AppLogo.h"
#include "BrowserLoad.h"
#include "CaughtErrorText.h"
#include "DocumentArgument.h"
#include "EngineSwitches.h"
#include "ErrorGuard.h"
#include "GlobalVars.h"
#include "Log.h"
#include "Notice.h"
#include "OsFiles.h"
#include "ProgramFolders.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "TInstanceChannel.h"
#include "Tfrm_Main.h"

namespace {

const char* const SecondCopyMessage = "Одна копия программы \"tomeria\" уже запущена!";
const char* const Usage =
    "Использование: tomeria [ОПИСАТЕЛЬ]\n"
    "       tomeria --help | --version\n"
    "\n"
    "Просмотрщик книг. Без параметров открывает то, что задано в установках\n"
    "(\"Действие при запуске\"). ОПИСАТЕЛЬ - путь к описателю книги (файл .tmr или\n"
    "intro.ini) или URI file://; относительный путь берётся от текущей папки. Если\n"
    "программа уже запущена, книга открывается в её окне, а эта копия завершается.\n"
    "\n"
    "  --help, -h   эта справка\n"
    "  --version    версия программы\n"
    "\n"
    "Поиск и проверка книги из командной строки - у программы tomeria-render\n"
    "(лежит рядом с tomeria):\n"
    "  tomeria-render ОПИСАТЕЛЬ --search ЗАПРОС  поиск по книге\n"
    "  tomeria-render --all --search ЗАПРОС      поиск по всем книгам списка книг\n"
    "  tomeria-render --check ОПИСАТЕЛЬ          проверка всей книги (как \"Проверить\n"
    "                                            книгу\" в меню \"Сервис\")\n"
    "  tomeria-render ОПИСАТЕЛЬ РАЗДЕЛ           страница раздела, как её покажет\n"
    "                                            просмотрщик\n"
    "  tomeria-render --help                     всё о них\n"
    "\n"
    "Код выхода: 0 - программа завершена или книга передана запущенной копии;\n"
    "1 - ошибка; 2 - программа уже запущена, а указанная книга не найдена или\n"
    "параметр неизвестен.\n";
constexpr int HandOverTimeoutMs = 20000;  // the running copy may still be starting
constexpr int ExitBadArgument = 2;

// The book of the command line; Given is false when there is none.
struct TCommandLine {
    bool Given = false;
    bool Help = false;
    bool Version = false;
    TDocumentArgument Doc;
};

// Read before the application object exists: help and the version need no display.
TCommandLine ReadCommandLine(int argc, char** argv) {
    TCommandLine line;
    if (argc < 2) return line;
    const QString first = QString::fromLocal8Bit(argv[1]);
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h")) {
        line.Help = true;
        return line;
    }
    if (first == QStringLiteral("--version")) {
        line.Version = true;
        return line;
    }
    line.Given = true;
    if (first.startsWith(QLatin1Char('-')))
        line.Doc.Error = "Неизвестный параметр \"" + first.toStdString() + "\". " + Usage;
    else
        line.Doc = ResolveDocumentArgument(first, QDir::currentPath());
    return line;
}

void ShowError(const std::string& message) {
    std::cerr << message << std::endl;
    QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), QString::fromStdString(message));
}

}  // namespace

int main(int argc, char** argv) {
    const TCommandLine commandLine = ReadCommandLine(argc, argv);
    if (commandLine.Help || commandLine.Version) {
        std::cout << (commandLine.Help ? Usage : std::string(ApplicationTitle) + "\n");
        return 0;
    }
    TSingleInstance instance("tomeria_by_orvald_kestin");
    const bool lockFolder = instance.FolderError().empty();
    if (!lockFolder) std::cerr << instance.FolderError() << std::endl;
    const bool first = instance.TryAcquire();
    // A second copy whose book is not there says so where it was started and ends: the running
    // copy is not asked, and no window of this one waits for a click.
    if (!first && commandLine.Given && !commandLine.Doc.Error.empty()) {
        std::cerr << "tomeria: " << commandLine.Doc.Error << std::endl;
        return ExitBadArgument;
    }

    // A signal from the moment this copy holds the lock is acted on once the window is up.
    if (first) InstallTerminationSignalHandlers();
    RaiseOpenFileLimit();      // a search across many books holds many indexes open
    ConfineBrowserEngine();    // before the application object exists
    EnableBrowserAccessibility();
    RegisterBrowserSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tomeria"));
    InstallQtTranslations(app);  // before the first browser: the engine takes the locale then
    InstallAppIcon();
    const QString socketPath =
        lockFolder ? InstanceSocketPath(QFile::decodeName(instance.LockPath().c_str())) : QString();
    if (!first) {
        // Neither the settings nor the log are touched on this path.
        if (commandLine.Given &&
            SendDocumentToRunningCopy(socketPath, QString::fromStdString(commandLine.Doc.Path), HandOverTimeoutMs))
            return 0;
        ShowError(SecondCopyMessage);
        return 1;
    }
    TInstanceServer server(socketPath);
    const bool listening = lockFolder && server.Listen();

    InitDefaultSettings(DefaultSettings);
    ApplyProgramFolders(DefaultSettings, IsFolderWritable(DefaultSettings.ProgramDir), UserFoldersFromEnvironment());
    Settings = DefaultSettings;

    Tfrm_Main frm(Settings, DefaultSettings, BookInfo);  // created hidden; its pages go before the application object
    frm.hide();
    frm.InstallLogSink();
    frm.InstallLayoutCapture();
    WriteLog("Загруженных копии нет.");

    bool closed = false;
    QObject::connect(&frm, &Tfrm_Main::Closed, &app, [&] {
        closed = true;
        QApplication::quit();
    });
    // Books handed over during start-up wait until the window is up.
    std::vector<std::string> handedOver;
    bool ready = false;
    QObject::connect(&server, &TInstanceServer::DocumentReceived, &frm, [&](const QString& path) {
        if (!ready) {
            handedOver.push_back(path.toStdString());
            return;
        }
        RunGuarded([&] { frm.OpenHandedOverBook(path.toStdString()); });
    });

    int rc = 0;
    // Watched from the start: a signal during start-up, its welcome screen included, ends it too.
    CloseOnTerminationSignals(frm);
    try {
        // What follows start-up runs once the start document has been answered.
        RunStartUpSequence(frm, commandLine.Doc.Path, [&] {
            RunGuarded([&] {
                if (!lockFolder)
                    ShowNotice(&frm, QString::fromStdString(instance.FolderError()));  // logged there too
                else if (!listening)
                    WriteLog("Передача книг от других копий недоступна: " + server.ErrorText().toStdString(),
                             TLogLevel::Error);
                if (!commandLine.Doc.Error.empty()) {
                    std::cerr << commandLine.Doc.Error << std::endl;
                    ShowNotice(&frm, QString::fromStdString(commandLine.Doc.Error));
                }
                ready = true;
                for (const std::string& path : handedOver)
                    if (!closed) frm.OpenHandedOverBook(path);  // it would show the window again
                WriteLog("Application.Run");
                if (TerminationRequested()) frm.close();
            });
        });
        if (!closed)  // the window may have been closed while the start document opened
            rc = app.exec();
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        rc = 1;
    }
    instance.Release();
    try {
        CloseLog();
    } catch (...) {
        // The log itself is gone; the cause goes where the program's other last words go.
        std::cerr << "tomeria: " << CaughtErrorText() << std::endl;
    }
    return rc;
}
