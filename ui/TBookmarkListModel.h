#pragma once
// The rows of the bookmarks window: the bookmarks of one book as the store holds them, read
// only as the view shows them, so a list of any length is on view at once. An edited caption
// is handed to OnEdited (the store is changed by the window, not here).
#include <QAbstractListModel>
#include <functional>
#include <vector>

#include "TBookmarkStore.h"

class TBookmarkListModel : public QAbstractListModel {
    Q_OBJECT
public:
    TBookmarkListModel(const TBookmarkStore& store, QObject* parent = nullptr);

    // Shows these positions of the store, in order.
    void Show(std::vector<std::size_t> positions);
    const std::vector<std::size_t>& Positions() const { return Rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    std::function<void(int row, const QString& caption)> OnEdited;

private:
    const TBookmarkStore& Store;
    std::vector<std::size_t> Rows;  // row -> position in the store
};
