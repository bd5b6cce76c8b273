#include "TBookSession.h"

#include <algorithm>
#include <utility>

#include "BookDescriptor.h"
#include "BookFailures.h"
#include "FileUri.h"
#include "PathRules.h"
#include "Log.h"
#include "ServiceActions.h"

namespace {

// The first count characters of a UTF-8 text.
std::string LeftChars(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

void AddInReadingOrder(const std::vector<TContentsItem>& items, std::vector<std::string>& order) {
    for (const TContentsItem& item : items) {
        order.push_back(CutDivId(item.DivID));
        AddInReadingOrder(item.Children, order);
    }
}

}  // namespace

TBookSession::TBookSession(TBookInfo& book, const TSettings& settings, QObject* parent)
    : QObject(parent), Record(book), Settings(settings) {
    AheadTimer.setSingleShot(true);
    connect(&AheadTimer, &QTimer::timeout, this, &TBookSession::MakeNeighboursAhead);
    connect(&Watch, &TBookWatch::Changed, this, &TBookSession::BookFilesChanged);
}

TBookSession::~TBookSession() {
    blockSignals(true);
    BookSearch.blockSignals(true);
    LibrarySearch.blockSignals(true);
    Abandon();
    Pool.Shutdown();  // before the members its jobs answer to go
}

void TBookSession::SetPending(bool& flag, bool pending) {
    const bool wasBusy = Busy();
    flag = pending;
    if (Busy() == wasBusy) return;
    LibrarySearch.Hold(Busy());  // no book is indexed while the reader waits
    emit BusyChanged(Busy());
    if (!Busy()) StartIndexWhenIdle();
}

void TBookSession::Open(const TOpenRequest& request) {
    const std::string fullPath = FindDescriptor(request.Path, Settings);
    if (fullPath.empty()) {
        emit Refused("Документ не найден.", request.Path);
        return;
    }
    if (const std::string fault = DescriptorFault(fullPath); !fault.empty()) {
        emit Refused(fault, fullPath);
        return;
    }
    Close();
    SetBookDefaults(Record, Settings);
    Record.DescriptorFile = fullPath;
    ReadBookDescriptor(Record, Settings);
    Record.Opened = false;

    WriteLog("Проверка целостности книги...");
    if (!CheckBookIntegrity()) {
        WriteLog("Проверка целостности завершена неудачно.");
        return;
    }
    WriteLog("Проверка целостности завершена удачно.");
    TOpenRequest opening = request;
    opening.Path = fullPath;
    if (!AllowFolders(opening)) return;
    BuildTOC(std::move(opening));
    // The first page's key tables are built from the same parse while the contents is made.
    KeysStop = Pool.Submit(
        TTransformationPool::TPriority::Ahead,
        [book = Record](const TStopToken& stop) mutable { PrepareBookPartKeys(book, stop); }, {}, "ключи страниц");
}

// The folders the reader let the book read beyond its own go into its record; false when one
// is still to be asked for.
bool TBookSession::AllowFolders(const TOpenRequest& request) {
    if (const std::string asked = Grants().Apply(Record); !asked.empty()) {
        WriteLog("Книга просит доступ к папке " + asked + ".");
        emit FolderAccessAsked(request, asked);
        return false;
    }
    for (const std::string& folder : Record.AllowedFolders)
        WriteLog("Книге разрешено читать папку " + folder + ".");
    return true;
}

void TBookSession::AnswerFolderAccess(const TOpenRequest& request, const std::string& folder, bool allowed) {
    Grants().Record(request.Path, folder, allowed);
    Grants().Save();
    WriteLog(std::string(allowed ? "Читатель разрешил" : "Читатель не разрешил") + " книге доступ к папке " + folder +
             ".");
    Open(request);
}

TFolderGrants& TBookSession::Grants() {
    if (!FolderAnswers) {
        // Without the program's state the answers last as long as this run.
        FolderAnswers = std::make_unique<TFolderGrants>(Settings.UseSettings == 1 ? TFolderGrants::PathIn(Settings)
                                                                                  : std::string());
        FolderAnswers->Load();
    }
    return *FolderAnswers;
}

// A root wider than the book's own folder would open the whole disk to its pages.
bool TBookSession::CheckBookIntegrity() {
    const std::optional<TBookFailure> failure = IntegrityFailureOf(Record);
    if (failure) emit Failed(*failure);
    return !failure;
}

void TBookSession::BuildTOC(std::optional<TOpenRequest> opening) {
    WriteLog("Формирование оглавления...");
    ContentsStop.Trip();  // a contents run before is superseded, and its answer dropped
    ContentsStop = TStopToken();
    const TAnswerDesk::TTicket ticket = Desk.Supersede(ContentsLane);
    SetPending(ContentsPending, true);
    const auto job = [this, ticket, opening = std::move(opening), book = Record](const TStopToken& stop) mutable {
        // The reader's runs log as they go: the pane shows a long run under way.
        auto run = std::make_shared<TBookPage>(RunServiceAction(TServiceAction::MakeTOC, book, {stop, false}));
        const TRootTitle root = ReadRootTitle(OsPathOfFileUri(book.BookXMLFName), stop);
        ticket.Post([this, opening, run, root] {
            SetPending(ContentsPending, false);
            ContentsEnded(*run, opening, root);
        });
    };
    Pool.Submit(TTransformationPool::TPriority::Reader, job, ContentsStop, "оглавление");
}

void TBookSession::LoadTOCFromXml(const TBookPage& run) {
    Toc = {};
    Order.clear();
    if (run.Html.empty()) return;
    WriteLog("Буфер трансформации не пуст.");
    WriteLog("*** sData:" + LeftChars(run.Html, 225) + "...");
    WriteLog("Загрузка данных в XML-объект...");
    Toc = ReadContents(run.Html);
    if (!Toc.Parsed) {
        WriteLog("Ошибка загрузки данных.", TLogLevel::Error);
        return;
    }
    WriteLog("Загрузка данных успешна.");
    AddInReadingOrder(Toc.Items, Order);
}

// The steps of an open after its contents: the tree, then the book open, then its part.
void TBookSession::ContentsEnded(const TBookPage& run, const std::optional<TOpenRequest>& opening,
                                 const TRootTitle& root) {
    LoadTOCFromXml(run);
    BookTitle = BookTitleOf(SearchEntriesOf(Toc), root, Record.DescriptorFile);
    if (Toc.Parsed) {
        emit ContentsMade(Toc);
        emit NavigationChanged();
    }
    WriteLog("Формирование оглавления завершено.");
    if (!Toc.Parsed || Toc.Items.empty()) emit Failed(ContentsFailureOf(Record, run));
    if (!Toc.Parsed || !Toc.Error.empty()) return;
    // New contents may name other parts: the index follows them (an unchanged one is reused).
    IndexDue = OpenNow || opening;
    if (opening) ContentsOpened(*opening);
    StartIndexWhenIdle();
}

void TBookSession::ContentsOpened(TOpenRequest shown) {
    Record.Opened = true;
    OpenNow = true;
    int scrollY = 0;
    if (shown.Part.empty()) {
        if (const std::optional<TPlace> place = PlaceToRestore()) {
            shown.Part = place->Part;
            scrollY = place->Scroll;
            WriteLog("Восстановлено место чтения: раздел " + place->Part + ", прокрутка " + std::to_string(scrollY) + ".");
        }
    }
    emit Opened(shown);
    if (OpenNow) WatchBook();
    if (!OpenNow || shown.Part.empty()) return;  // closed on its open, or the window shows the first entry
    const std::string part = CutDivId(shown.Part);
    // A part the book no longer has: the first entry, as an open without one.
    const bool exists = std::find(Order.begin(), Order.end(), part) != Order.end();
    History.Visit(exists ? part : FirstPart());
    RequestPart(exists ? part : FirstPart(), exists ? scrollY : 0);
    emit NavigationChanged();
}

// The book's index is built once the reader's first page is made: it would slow that page down.
void TBookSession::StartIndexWhenIdle() {
    if (!IndexDue || Busy() || !OpenNow) return;
    IndexDue = false;
    BookSearch.Start(Record, Toc);
}

std::string TBookSession::FirstPart() const { return Order.empty() ? std::string() : Order.front(); }

void TBookSession::Close() {
    const bool wasOpen = OpenNow;
    Drop();
    if (wasOpen) emit Closed();
}

// Stops and forgets all work on the book, keeping the place the reader left it at.
void TBookSession::Drop() {
    if (OpenNow) KeepPlace();
    OpenNow = false;
    IndexDue = false;
    PageRunning = false;
    WaitingRun = 0;
    Desk.EndBookSession();  // every answer still due for this book is dropped
    for (const TStopToken* stop : {&PageStop, &ContentsStop, &KeysStop, &CheckStop})
        stop->Trip();
    AheadTimer.stop();
    Ahead.Clear();
    SetPending(PagePending, false);
    SetPending(ContentsPending, false);
    Current.clear();
    History.Clear();
    Toc = {};
    Order.clear();
    BookTitle.clear();
    BookSearch.Drop();
    Watch.Clear();
    DropParsedInput(Record);
    emit NavigationChanged();
}

void TBookSession::Abandon() {
    Drop();
    for (const TLane lane : {ListLane, DescribeLane, LibraryLane})
        Desk.Supersede(lane, false);
    LibrarySearch.Stop();
    Pool.StopAll();
}

void TBookSession::ShowPart(const std::string& divId) {
    History.Visit(CutDivId(divId));
    RequestPart(divId, 0);
    emit NavigationChanged();
}

bool TBookSession::GoBack() {
    const std::optional<THistoryEntry> entry = History.GoBack();
    if (entry) RequestPart(entry->DivID, entry->ScrollY);
    emit NavigationChanged();
    return entry.has_value();
}

bool TBookSession::GoForward() {
    const std::optional<THistoryEntry> entry = History.GoForward();
    if (entry) RequestPart(entry->DivID, entry->ScrollY);
    emit NavigationChanged();
    return entry.has_value();
}

std::string TBookSession::NextPart() const {
    const auto at = std::find(Order.begin(), Order.end(), Current);
    return at == Order.end() || at + 1 == Order.end() ? std::string() : *(at + 1);
}

std::string TBookSession::PreviousPart() const {
    const auto at = std::find(Order.begin(), Order.end(), Current);
    return at == Order.end() || at == Order.begin() ? std::string() : *(at - 1);
}

void TBookSession::KeepScroll(int scrollY) {
    // While a page is being made the one on view is still the entry before.
    if (!PagePending) History.KeepScroll(scrollY);
}

void TBookSession::RequestPart(const std::string& divId, int scrollY) {
    PageStop.Trip();  // the request before is superseded
    PageStop = TStopToken();
    AheadTimer.stop();
    Current = CutDivId(divId);
    CurrentScroll = scrollY;
    const unsigned request = ++PageRequest;
    if (const std::optional<TBookFailure> failure = TemplateFailureOf(Record)) {
        SetPending(PagePending, false);
        emit Failed(*failure);
        return;
    }
    SetPending(PagePending, true);
    const unsigned session = Desk.BookSession();
    const bool ahead = Ahead.Take(Current, Record, [this, request, session](std::optional<TBookPage> page) {
        if (session != Desk.BookSession() || request != PageRequest) return;
        if (page)
            Answer(request, *page);
        else
            RunPart(request);
    });
    if (!ahead) RunPart(request);
}

void TBookSession::RunPart(unsigned request) {
    if (PageRunning) {  // its stopped end comes first
        WaitingRun = request;
        return;
    }
    PageRunning = true;
    // Every run's end is taken while the book is open (the next run waits for it); only the
    // newest request's page is shown.
    const TAnswerDesk::TTicket ticket = Desk.Ticket(PageLane);
    const auto run = [this, ticket, request, divId = Current, book = Record](const TStopToken& stop) mutable {
        auto page = std::make_shared<TBookPage>(BuildBookPart(divId, book, {stop, false}));
        ticket.Post([this, request, page] {
            PageRunning = false;
            const unsigned waiting = std::exchange(WaitingRun, 0);
            if (waiting != 0 && waiting == PageRequest) RunPart(waiting);
            if (request == PageRequest) Answer(request, *page);  // else a later request answers
        });
    };
    Pool.Submit(TTransformationPool::TPriority::Reader, run, PageStop, "страница");
}

void TBookSession::Answer(unsigned request, const TBookPage& page) {
    SetPending(PagePending, false);
    if (request != PageRequest) return;
    if (const std::optional<TBookFailure> failure = PartFailureOf(Record, page)) {
        emit Failed(*failure);
        return;
    }
    WatchRunFiles(page);
    emit PartMade(Current, page, CurrentScroll);
    if (page.Ok) AheadTimer.start(AheadDelayMs);
}

// The entries before and after the one on view, in the contents' order.
void TBookSession::MakeNeighboursAhead() {
    if (Record.BookXSLTT.empty() || Current.empty()) return;
    std::vector<std::string> parts;
    for (const std::string& part : {NextPart(), PreviousPart()})
        if (!part.empty() && part != Current) parts.push_back(part);
    Ahead.MakeAhead(parts, Record);
}

void TBookSession::Stop() {
    PageStop.Trip();
    Ahead.StopAwaited();  // the request then runs with its tripped token and says it stopped
    ContentsStop.Trip();
}

void TBookSession::ReloadTemplate() { LoadBookTemplate(Record); }

void TBookSession::ReloadService() { LoadServiceStylesheet(Record); }

void TBookSession::ReloadContents() {
    LoadServiceStylesheet(Record);
    BuildTOC(std::nullopt);
}

// The list is read from what the program keeps of each book; a stop (the window closing)
// ends it between two books.
void TBookSession::ListBooks() {
    const TAnswerDesk::TTicket ticket = Desk.Supersede(ListLane, false);
    Pool.Submit(
        TTransformationPool::TPriority::Background,
        [this, ticket, settings = Settings](const TStopToken& stop) {
            auto books = std::make_shared<std::vector<TBookEntry>>(::ListBooks(settings, stop));
            if (!stop.Tripped()) ticket.Post([this, books] { emit BooksListed(*books); });
        },
        {}, "список книг");
}

void TBookSession::DescribeBooks(const std::vector<std::string>& descriptors) {
    const TAnswerDesk::TTicket ticket = Desk.Ticket(DescribeLane, false);
    Pool.Submit(
        TTransformationPool::TPriority::Background,
        [this, ticket, descriptors, settings = Settings](const TStopToken& stop) {
            auto books = std::make_shared<std::vector<TBookEntry>>();
            for (const std::string& descriptor : descriptors)
                if (!stop.Tripped()) books->push_back(DescribeBook(descriptor, settings, stop));
            if (!stop.Tripped()) ticket.Post([this, books] { emit BooksDescribed(*books); });
        },
        {}, "названия книг");
}

void TBookSession::SetSearchScope(TSearchScope scope) {
    if (scope == Scope) return;
    Scope = scope;
    if (Scope == TSearchScope::AllBooks)
        RefreshLibrary();
    else
        LibrarySearch.Stop();  // the books indexed stay for the next time
    emit SearchScopeChanged(Scope);
}

void TBookSession::RefreshLibrary() {
    if (Scope != TSearchScope::AllBooks) return;
    const TAnswerDesk::TTicket ticket = Desk.Supersede(LibraryLane, false);
    Pool.Submit(
        TTransformationPool::TPriority::Background,
        [this, ticket, settings = Settings](const TStopToken& stop) {
            auto books = std::make_shared<std::vector<std::string>>(ListBookPaths(settings));
            if (stop.Tripped()) return;
            ticket.Post([this, books] {
                if (Scope == TSearchScope::AllBooks) LibrarySearch.Start(*books);
            });
        },
        {}, "список книг для поиска");
}

TPlaceStore* TBookSession::Places() {
    if (Settings.UseSettings != 1) return nullptr;  // the reader keeps no state of the program
    if (!PlaceRecords) {
        PlaceRecords = std::make_unique<TPlaceStore>(TPlaceStore::PathIn(Settings));
        PlaceRecords->Load();
    }
    return PlaceRecords.get();
}

std::optional<TPlace> TBookSession::PlaceToRestore() {
    TPlaceStore* places = Places();
    if (!places || !places->Restore()) return std::nullopt;
    return places->Find(Record.DescriptorFile);
}

void TBookSession::KeepPlace() {
    const std::optional<THistoryEntry> entry = History.Current();
    TPlaceStore* places = Places();
    if (!places || !entry || entry->DivID != Current) return;
    places->Record(Record.DescriptorFile, {entry->DivID, entry->ScrollY, 0});
    places->Save();
}

bool TBookSession::RestoresPlaces() {
    TPlaceStore* places = Places();
    return places && places->Restore();
}

void TBookSession::SetRestoresPlaces(bool restore) {
    if (TPlaceStore* places = Places()) {
        places->SetRestore(restore);
        places->Save();
    }
}

bool TBookSession::WatchesFiles() {
    if (!WatchSwitch) WatchSwitch = Places() ? Places()->Watch() : true;
    return *WatchSwitch;
}

void TBookSession::SetWatchesFiles(bool watch) {
    WatchSwitch = watch;
    if (TPlaceStore* places = Places()) {
        places->SetWatch(watch);
        places->Save();
    }
    if (!watch)
        Watch.Clear();
    else if (OpenNow)
        WatchBook();
}

void TBookSession::WatchBook() {
    Watch.Clear();
    if (!WatchesFiles()) return;
    Watch.Watch(ToOsPath(Record.DescriptorFile), TBookFileKind::Descriptor);
    Watch.Watch(OsPathOfFileUri(Record.BookXMLFName), TBookFileKind::BookXml);
    Watch.Watch(OsPathOfFileUri(Record.BookXSLTTFName), TBookFileKind::Template);
    Watch.Watch(OsPathOfFileUri(Record.ServiceXSLTFile), TBookFileKind::Service);
}

// The modules a run imported and the files it read with document() feed the pages as the
// template does.
void TBookSession::WatchRunFiles(const TBookPage& page) {
    if (!OpenNow || !WatchesFiles()) return;
    for (const TFileRead& read : page.Reads)
        Watch.Watch(read.OsPath, TBookFileKind::Template);
    if (Record.ParsedInput)
        for (const std::string& module : Record.ParsedInput->ModuleFiles())
            Watch.Watch(module, TBookFileKind::Template);
}

void TBookSession::WatchPageFile(const std::string& osPath) {
    if (OpenNow && WatchesFiles()) Watch.Watch(osPath, TBookFileKind::PageFile);
}

// Does what the reload action of each saved file does, then shows the part on view again where
// the reader is on it; a descriptor saved opens the book again at that part.
void TBookSession::BookFilesChanged(const std::vector<TChangedFile>& files) {
    if (!OpenNow) return;
    bool descriptor = false, contents = false, stylesheet = false;
    std::string names;
    for (const TChangedFile& file : files) {
        names += (names.empty() ? "" : ", ") + file.OsPath;
        descriptor |= file.Kind == TBookFileKind::Descriptor;
        contents |= file.Kind == TBookFileKind::BookXml || file.Kind == TBookFileKind::Service;
        stylesheet |= file.Kind == TBookFileKind::Template;
    }
    const std::string part = Current;
    const std::optional<THistoryEntry> entry = History.Current();
    const int scrollY = entry && entry->DivID == part ? entry->ScrollY : 0;
    if (descriptor) {
        WriteLog("Файлы книги сохранены (" + names + "): книга открывается заново.");
        Open({Record.DescriptorFile, false, part});
        return;
    }
    WriteLog("Файлы книги сохранены (" + names + "): " +
             (contents ? "оглавление и страница строятся заново." : "страница строится заново."));
    if (contents) {
        LoadServiceStylesheet(Record);
        BuildTOC(std::nullopt);
    }
    if (stylesheet) LoadBookTemplate(Record);
    if (!part.empty()) RequestPart(part, scrollY);
}

// The check belongs to the open book: its reports carry the book's session, and closing the
// book stops it.
void TBookSession::CheckBook() {
    StopCheck();
    CheckStop = TStopToken();
    const TAnswerDesk::TTicket ticket = Desk.Supersede(CheckLane);
    const auto job = [this, ticket, descriptor = Record.DescriptorFile, settings = Settings,
                      allowed = Record.AllowedFolders](const TStopToken& stop) {
        TBookCheck check(descriptor, settings, &Pool, {}, allowed);
        auto report = std::make_shared<TBookCheckReport>(check.Run(stop, [this, ticket](std::size_t done,
                                                                                        std::size_t total) {
            ticket.Post([this, done, total] { emit CheckProgress(static_cast<int>(done), static_cast<int>(total)); });
        }));
        ticket.Post([this, report] { emit CheckEnded(*report); });
    };
    Pool.Submit(TTransformationPool::TPriority::Background, job, CheckStop, "проверка книги");
}

void TBookSession::StopCheck() { CheckStop.Trip(); }
