/*
 * A dialog driven by calls in order: Started, then Progress any number of times, then Ended;
 * BookClosed may come at any point. Problems keeps a copy of the listed entries row for row with
 * the list. Activating a row hands that entry to OnShowProblem, while the Stop button only calls
 * OnStop.
 */
#include "Tfrm_BookCheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString U(const char* text) { return QString::fromUtf8(text); }
}  // namespace

Tfrm_BookCheck::Tfrm_BookCheck(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_BookCheck"));
    setWindowTitle(U("Проверка книги"));
    resize(640, 360);
    pb_Check = new QProgressBar(this);
    pb_Check->setObjectName(QStringLiteral("pb_Check"));
    btn_Stop = new QPushButton(U("Остановить"), this);
    btn_Stop->setObjectName(QStringLiteral("btn_Stop"));
    lbl_Summary = new QLabel(this);
    lbl_Summary->setObjectName(QStringLiteral("lbl_Summary"));
    lbl_Summary->setWordWrap(true);
    lv_Problems = new QListWidget(this);
    lv_Problems->setObjectName(QStringLiteral("lv_Problems"));
    auto* line = new QHBoxLayout;
    line->addWidget(pb_Check, 1);
    line->addWidget(btn_Stop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(lbl_Summary);
    layout->addWidget(lv_Problems, 1);
    connect(btn_Stop, &QPushButton::clicked, this, [this] {
        if (OnStop) OnStop();
    });
    connect(lv_Problems, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = lv_Problems->row(item);
        // Guards against a row outside Problems, such as one activated as the list is being
        // refilled.
        if (OnShowProblem && row >= 0 && static_cast<std::size_t>(row) < Problems.size())
            OnShowProblem(Problems[static_cast<std::size_t>(row)]);
    });
}

void Tfrm_BookCheck::Started() {
    Problems.clear();
    lv_Problems->clear();
    pb_Check->setRange(0, 0);  // busy until the number of parts is known
    pb_Check->show();
    btn_Stop->setEnabled(true);
    lbl_Summary->setText(U("Книга проверяется..."));
}

void Tfrm_BookCheck::Progress(int done, int total) {
    // Example: total 40 and done 10 show a quarter. A total of 0 keeps the range 0..0 and so the
    // busy bar.
    pb_Check->setRange(0, total);
    pb_Check->setValue(done);
}

void Tfrm_BookCheck::Ended(const TBookCheckReport& report) {
    pb_Check->hide();
    btn_Stop->setEnabled(false);
    // The problems, then the notes: what the viewer shows all the same.
    Problems = report.Problems;
    // The order matters: a list row's index is used to find its entry in Problems.
    Problems.insert(Problems.end(), report.Notes.begin(), report.Notes.end());
    for (const TCheckProblem& problem : Problems)
        lv_Problems->addItem(QString::fromStdString(IsNote(problem.Kind) ? NotePrintable(problem) : problem.Printable()));
    // An unchecked book gets only that sentence; a stopped check gets its counts after a prefix.
    QString summary = !report.Checked  ? U("Книгу нельзя проверить.")
                      : report.Stopped ? U("Проверка остановлена. ")
                                       : QString();
    if (report.Checked)
        summary += U("Замечаний: %1, заметок: %2, разделов проверено: %3.")
                       .arg(report.Problems.size())
                       .arg(report.Notes.size())
                       .arg(report.PartCount);
    lbl_Summary->setText(summary);
}

void Tfrm_BookCheck::BookClosed() {
    Problems.clear();
    lv_Problems->clear();
    pb_Check->hide();
    btn_Stop->setEnabled(false);
    lbl_Summary->setText(U("Проверенная книга закрыта."));
}
