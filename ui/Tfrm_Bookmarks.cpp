/*
 * A dialog listing one book's bookmarks from a TBookmarkStore through a TBookmarkListModel. Each
 * change to the store is followed by Refill, which reloads the model from Store.OfBook(Book) and
 * selects a row. A list row is not a store position: Rows->Positions() maps one to the other
 * before every store call. A rename made in the list's editor arrives through the model's
 * OnEdited, and RowEdited defers it to RenameSelected.
 */
#include "Tfrm_Bookmarks.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "ErrorGuard.h"
#include "TBookmarkListModel.h"

namespace {
QString U(const char* text) { return QString::fromUtf8(text); }
}  // namespace

Tfrm_Bookmarks::Tfrm_Bookmarks(TBookmarkStore& store, std::string book, QWidget* parent)
    : QDialog(parent), Store(store), Book(std::move(book)) {
    setObjectName(QStringLiteral("frm_Bookmarks"));
    setWindowTitle(U("Закладки"));
    resize(420, 300);
    Rows = new TBookmarkListModel(Store, this);
    lv_Bookmarks = new QListView(this);
    lv_Bookmarks->setObjectName(QStringLiteral("lv_Bookmarks"));
    lv_Bookmarks->setUniformItemSizes(true);
    lv_Bookmarks->setModel(Rows);
    // Only the edit key starts the editor, so a double-click opens the bookmark instead; the
    // Rename button calls edit directly.
    lv_Bookmarks->setEditTriggers(QAbstractItemView::EditKeyPressed);
    btn_Open = new QPushButton(U("Открыть"), this);
    btn_Rename = new QPushButton(U("Переименовать"), this);
    btn_Delete = new QPushButton(U("Удалить"), this);
    btn_Close = new QPushButton(U("Закрыть"), this);
    btn_Open->setObjectName(QStringLiteral("btn_Open"));
    btn_Rename->setObjectName(QStringLiteral("btn_Rename"));
    btn_Delete->setObjectName(QStringLiteral("btn_Delete"));
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Open->setDefault(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {btn_Open, btn_Rename, btn_Delete})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btn_Close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lv_Bookmarks, 1);
    layout->addLayout(buttons);

    connect(btn_Open, &QPushButton::clicked, this, Guarded([this] { OpenSelected(); }));
    connect(lv_Bookmarks, &QListView::activated, this, Guarded([this] { OpenSelected(); }));
    connect(btn_Rename, &QPushButton::clicked, this, Guarded([this] {
                if (lv_Bookmarks->currentIndex().isValid()) lv_Bookmarks->edit(lv_Bookmarks->currentIndex());
            }));
    connect(btn_Delete, &QPushButton::clicked, this, Guarded([this] { DeleteSelected(); }));
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    Rows->OnEdited = [this](int row, const QString& caption) { RunGuarded([&] { RowEdited(row, caption); }); };
    Refill(0);
}

void Tfrm_Bookmarks::Refill(int selectRow) {
    Rows->Show(Store.OfBook(Book));
    // Example: deleting row 4 of 5 refills with 4 rows and clamps the selection to 3. An empty
    // list selects nothing and disables the buttons.
    if (Count() > 0) SelectRow(std::clamp(selectRow, 0, Count() - 1));
    for (QPushButton* button : {btn_Open, btn_Rename, btn_Delete})
        button->setEnabled(Count() > 0);
}

int Tfrm_Bookmarks::Count() const { return Rows->rowCount(); }

QString Tfrm_Bookmarks::Caption(int row) const { return Rows->data(Rows->index(row), Qt::DisplayRole).toString(); }

void Tfrm_Bookmarks::SelectRow(int row) { lv_Bookmarks->setCurrentIndex(Rows->index(row)); }

int Tfrm_Bookmarks::SelectedRow() const {
    const int row = lv_Bookmarks->currentIndex().isValid() ? lv_Bookmarks->currentIndex().row() : -1;
    return row >= 0 && row < Count() ? row : -1;
}

void Tfrm_Bookmarks::OpenSelected() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Copied out of the store before the dialog closes and OnOpen runs.
    const TBookmark bookmark = Store.All()[Rows->Positions()[static_cast<std::size_t>(row)]];
    accept();
    if (OnOpen) OnOpen(bookmark);
}

void Tfrm_Bookmarks::RenameSelected(const QString& caption) {
    const int row = SelectedRow();
    if (row < 0) return;
    const QString trimmed = caption.trimmed();
    // The list shows the stored caption again, whether the change was made or refused.
    struct TRefill {
        Tfrm_Bookmarks* Self;
        int Row;
        // The destructor runs on every way out of this function, including an exception from
        // Rename, so the list shows the stored caption again. An empty caption is not stored and
        // the old one returns.
        ~TRefill() { Self->Refill(Row); }
    } refill{this, row};
    if (!trimmed.isEmpty()) Store.Rename(Rows->Positions()[static_cast<std::size_t>(row)], trimmed.toStdString());
}

void Tfrm_Bookmarks::RowEdited(int row, const QString& caption) {
    // Selected so that RenameSelected, run later, acts on the edited row.
    SelectRow(row);
    // Refilled later: the editor that sent the change still refers to the row.
    QMetaObject::invokeMethod(
        this, [this, caption] { RunGuarded([&] { RenameSelected(caption); }); }, Qt::QueuedConnection);
}

void Tfrm_Bookmarks::DeleteSelected() {
    const int row = SelectedRow();
    if (row < 0) return;
    Store.Remove(Rows->Positions()[static_cast<std::size_t>(row)]);
    // Refill keeps the selection at the same index, which is now the next bookmark, or the last if
    // the deleted one ended the list.
    Refill(row);
}
