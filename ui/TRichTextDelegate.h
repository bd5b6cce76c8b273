#pragma once
// Draws a list row as rich text: the HTML the item holds in HtmlRole, laid out to the row's
// width and cut at the row's height, which is the same for every row (a given number of lines).
// Only the rows on view are laid out, so a long list fills at once.
#include <QStyledItemDelegate>

class TRichTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int HtmlRole = Qt::UserRole + 1;

    TRichTextDelegate(int lines, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int Lines;
};
