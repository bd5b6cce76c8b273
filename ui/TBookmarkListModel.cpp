/*
 * Presents chosen bookmarks of a TBookmarkStore as a list: Show sets which store positions are
 * rows, data reads each row's caption and part id from the store whenever asked, and an edit goes
 * to OnEdited rather than being written, so the store stays the one holder of the text.
 */
#include "TBookmarkListModel.h"

TBookmarkListModel::TBookmarkListModel(const TBookmarkStore& store, QObject* parent)
    : QAbstractListModel(parent), Store(store) {}

// Resets the whole view, so any selection or open editor is dropped; the positions must stay valid
// store indexes until the next call.
void TBookmarkListModel::Show(std::vector<std::size_t> positions) {
    beginResetModel();
    Rows = std::move(positions);
    endResetModel();
}

int TBookmarkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

QVariant TBookmarkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= Rows.size()) return {};
    const TBookmark& bookmark = Store.All()[Rows[static_cast<std::size_t>(index.row())]];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(bookmark.Caption);
    if (role == Qt::ToolTipRole) return QString::fromStdString(bookmark.PartId);
    return {};
}

Qt::ItemFlags TBookmarkListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

bool TBookmarkListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    if (OnEdited) OnEdited(index.row(), value.toString());
    return false;  // the row shows what the store holds once the window has changed it
}
