/*
 * Paints each list row in two steps. First the style draws the row's background and selection with
 * the text removed. Then the row's HtmlRole HTML is laid out in a QTextDocument as wide as the row
 * less the margins and drawn clipped to the row. sizeHint gives every row the same height from
 * Lines, which a view with uniform item sizes relies on.
 */
#include "TRichTextDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {
constexpr int Margin = 3;
}

TRichTextDelegate::TRichTextDelegate(int lines, QObject* parent) : QStyledItemDelegate(parent), Lines(lines) {}

void TRichTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();  // the background and the selection only; the text is drawn below
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setDocumentMargin(0);
    document.setHtml(index.data(HtmlRole).toString());
    // With Margin 3, a 200×60 row gives an area inset 3 at the sides and 1 at top and bottom (3/2
    // is 1): 194×58.
    const QRect area = option.rect.adjusted(Margin, Margin / 2, -Margin, -Margin / 2);
    document.setTextWidth(area.width());
    QAbstractTextDocumentLayout::PaintContext context;
    const bool selected = option.state & QStyle::State_Selected;
    context.palette = option.palette;
    // Plain text takes the highlighted colour on a selected row; spans with their own colour keep
    // it.
    context.palette.setColor(QPalette::Text,
                             option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    context.clip = QRectF(0, 0, area.width(), area.height());
    painter->save();
    painter->translate(area.topLeft());
    painter->setClipRect(context.clip);
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

// No width of its own: the row takes the list's width and the text wraps to it.
QSize TRichTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {1, option.fontMetrics.lineSpacing() * Lines + Margin};
}
