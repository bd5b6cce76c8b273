// The search pane and the contents filter as a reader types, on the real main window offscreen.
//
//   bench_search_pane --book DESCRIPTOR [--runs N]
//
// Typing: from the end of the typing pause (the pane's RunSearch, which the pause's timer
// calls) until the answer is listed and the list painted; the query runs on the search's
// worker. Beside it, in the same run, the same query asked synchronously of the book's index
// (the bare query, the reference), and a query asked while another is under way (the first
// one's answer dropped) until the second is shown.
// Contents filter: each keystroke of a few phrases typed letter by letter into the box above
// the contents, from the key to the tree laid out and painted (and the filter's own part, the
// match and the rows hidden, before the tree's layout); then Escape giving the tree back.
// Beside it, the tree's own search of a caption (QTreeWidget::findItems, what Ctrl+F does in
// the contents) for the same text.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "BrowserLoad.h"
#include "GlobalVars.h"
#include "LibUnit.h"
#include "TBookSession.h"
#include "TContentsFilter.h"
#include "TSearchPane.h"
#include "Tfrm_Main.h"

namespace {

QElapsedTimer Clock;

double Ms(qint64 ns) { return double(ns) / 1e6; }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU time of this thread: what a keystroke costs even when another process takes the core.
qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Runs the event loop until done() holds or ms have passed; whether it holds.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        QEventLoop pause;
        QTimer::singleShot(1, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return done();
}

// Waits (bounded) for the pane to list the answer of its newest query, then paints the list.
bool WaitShown(TSearchPane& pane, int ms = 10000) {
    bool shown = false;
    QEventLoop loop;
    QObject::connect(&pane, &TSearchPane::ResultsShown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (pane.Searching()) loop.exec();
    pane.lv_SearchResults->repaint();
    return shown || !pane.Searching();
}

int Run(const std::string& descriptor, int runs) {
    InitDefaultSettings(DefaultSettings);
    DefaultSettings.UseSettings = 0;
    DefaultSettings.SettingsPath = "\\nonexistent\\tomeria-bench.ini";
    DefaultSettings.ShowWelcomeScreen = false;
    Settings = DefaultSettings;
    Tfrm_Main frm(Settings, DefaultSettings, BookInfo);
    frm.resize(1000, 700);
    frm.show();
    frm.OpenBook(descriptor);
    TBookSearch& search = frm.Session().Search();
    if (!WaitUntil([&] { return frm.tv_TOC->topLevelItemCount() > 0 && !frm.Session().Busy(); }, 300000)) {
        std::fprintf(stderr, "the book did not open: %s\n", descriptor.c_str());
        return 1;
    }
    std::fprintf(stderr, "waiting for the index...\n");
    if (!WaitUntil([&] { return search.Ready() && !search.Building(); }, 600000)) {
        std::fprintf(stderr, "no index: %s\n", search.Failure().c_str());
        return 1;
    }
    int entries = 0;
    for (QTreeWidgetItemIterator it(frm.tv_TOC); *it; ++it)
        ++entries;
    std::printf("book: %s, %d contents entries; medians of %d runs\n\n", descriptor.c_str(), entries, runs);

    // Typing into the search pane.
    TSearchPane& pane = *frm.ts_Search;
    const char* const queries[] = {"шаблон",      "книга страница", "переменная -глава", "\"таблица шрифт\"",
                                   "viewer XSLT", "стил",           "преобразования",    "отсутствующееслово"};
    std::vector<double> shownAll, bareAll, supersededAll;
    std::printf("%-22s %10s %10s %12s %7s\n", "query", "shown", "bare", "superseding", "hits");
    for (const char* query : queries) {
        const QString text = QString::fromUtf8(query);
        std::vector<double> shown, bare, superseded;
        for (int r = 0; r < runs; ++r) {
            pane.ed_Search->setText(text);
            qint64 t0 = Clock.nsecsElapsed();
            pane.RunSearch();  // what the pause's timer calls
            if (!WaitShown(pane)) return 1;
            shown.push_back(Ms(Clock.nsecsElapsed() - t0));

            t0 = Clock.nsecsElapsed();
            search.Search(query, 100, "<b style='background:#ffe680'>", "</b>");
            bare.push_back(Ms(Clock.nsecsElapsed() - t0));

            pane.ed_Search->setText(QString::fromUtf8("книга"));
            pane.RunSearch();
            pane.ed_Search->setText(text);
            t0 = Clock.nsecsElapsed();
            pane.RunSearch();
            if (!WaitShown(pane)) return 1;
            superseded.push_back(Ms(Clock.nsecsElapsed() - t0));
        }
        std::printf("%-22s %8.1fms %8.1fms %10.1fms %7d\n", query, Median(shown), Median(bare), Median(superseded),
                    pane.lv_SearchResults->count());
        shownAll.push_back(Median(shown));
        bareAll.push_back(Median(bare));
        supersededAll.push_back(Median(superseded));
    }
    std::printf("%-22s %8.1fms %8.1fms %10.1fms\n\n", "median of the queries", Median(shownAll), Median(bareAll),
                Median(supersededAll));

    // Typing into the contents filter.
    TContentsFilter& filter = *frm.ed_TOCFilter;
    frm.tv_TOC->expandAll();  // the worst case for the tree's layout: every row can be shown
    frm.tv_TOC->repaint();
    const char* const phrases[] = {"шаблон переменная", "глава 75", "xslt docbook", "ёлка"};
    std::vector<double> keys, firstKeys, escapes, reference, filtered, keyCpu;
    for (int r = 0; r < runs; ++r)
        for (const char* phrase : phrases) {
            const QString whole = QString::fromUtf8(phrase);
            for (int n = 1; n <= whole.size(); ++n) {
                const qint64 t0 = Clock.nsecsElapsed(), cpu0 = ThreadCpuNs();
                filter.setText(whole.left(n));
                filtered.push_back(Ms(Clock.nsecsElapsed() - t0));
                frm.tv_TOC->repaint();
                (n == 1 ? firstKeys : keys).push_back(Ms(Clock.nsecsElapsed() - t0));
                keyCpu.push_back(Ms(ThreadCpuNs() - cpu0));
            }
            qint64 t0 = Clock.nsecsElapsed();
            filter.clear();
            frm.tv_TOC->repaint();
            escapes.push_back(Ms(Clock.nsecsElapsed() - t0));
            t0 = Clock.nsecsElapsed();
            frm.tv_TOC->findItems(whole, Qt::MatchContains | Qt::MatchRecursive);
            reference.push_back(Ms(Clock.nsecsElapsed() - t0));
        }
    std::printf("contents filter, per keystroke (key to tree painted), %zu keys\n", keys.size() + firstKeys.size());
    std::printf("  first key of a phrase            %8.1fms median %8.1fms max\n", Median(firstKeys), Max(firstKeys));
    std::printf("  the keys after it                %8.1fms median %8.1fms max\n", Median(keys), Max(keys));
    std::printf("  every key, CPU time of the thread    %8.1fms median %8.1fms max\n", Median(keyCpu), Max(keyCpu));
    std::printf("  of a key: the filter before layout %8.1fms median %8.1fms max\n", Median(filtered), Max(filtered));
    std::vector<double> wall = keys;
    wall.insert(wall.end(), firstKeys.begin(), firstKeys.end());
    const auto over = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double ms) { return ms >= 50; });
    };
    std::printf("  keys of 50 ms or more: %ld wall, %ld CPU\n", long(over(wall)), long(over(keyCpu)));
    std::printf("  Escape (whole tree back)         %8.1fms median %8.1fms max\n", Median(escapes), Max(escapes));
    std::printf("  reference: tree's findItems      %8.1fms median\n", Median(reference));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Clock.start();
    std::string descriptor;
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--book") && i + 1 < argc)
            descriptor = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_search_pane --book DESCRIPTOR [--runs N]\n");
            return 2;
        }
    }
    if (descriptor.empty()) {
        std::fprintf(stderr, "usage: bench_search_pane --book DESCRIPTOR [--runs N]\n");
        return 2;
    }
    RegisterBrowserSchemes();
    QApplication app(argc, argv);
    return Run(descriptor, runs);
}
