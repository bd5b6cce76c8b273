/*
 * A line edit that narrows a QTreeWidget to the entries whose folded first-column caption holds
 * every typed word, together with the entries above them, which it opens. Each text change calls
 * Apply. The tree model's reset, insert and remove signals mark the flat entry list stale, so it
 * is read again before the next narrowing. Apply records each item's own expansion when a
 * narrowing begins and tracks in each entry what it hid and opened, so Restore undoes only those
 * changes. Escape is caught both as a shortcut override and as a key, so it empties the box
 * instead of reaching the window.
 */
#include "TContentsFilter.h"

#include <QKeyEvent>
#include <QTreeWidget>
#include <unordered_set>

#include "ErrorGuard.h"

TContentsFilter::TContentsFilter(QTreeWidget& tree, QWidget* parent) : QLineEdit(parent), Tree(tree) {
    setObjectName(QStringLiteral("ed_TOCFilter"));
    setPlaceholderText(QStringLiteral("Фильтр оглавления"));
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::textChanged, this, Guarded([this] { Apply(text()); }));
    // Entries added or removed (the contents made again) are read anew at the next key; a
    // filter in force is applied to the new tree.
    auto changed = [this] {
        // Read before Narrowed is reset: the entries are cleared here, so Apply must later record
        // expansion states afresh from the items as they now are.
        const bool wasNarrowed = Narrowed;
        Stale = true;
        Narrowed = false;
        Entries.clear();
        // Queued so Apply runs after the model has finished changing, not inside the model's own
        // signal.
        if (wasNarrowed)
            QMetaObject::invokeMethod(
                this, [this] { RunGuarded([this] { Apply(text()); }); }, Qt::QueuedConnection);
    };
    connect(Tree.model(), &QAbstractItemModel::modelReset, this, changed);
    connect(Tree.model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(Tree.model(), &QAbstractItemModel::rowsRemoved, this, changed);
}

QString TContentsFilter::Fold(const QString& text) {
    QString folded = text.toLower();
    // Only the lower-case letter needs replacing, because toLower has already turned the capital
    // into it.
    folded.replace(QChar(0x0451), QChar(0x0435));  // ё -> е
    return folded;
}

void TContentsFilter::ReadTree() {
    Entries.clear();
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        AddEntries(Tree.topLevelItem(i), -1);
    Stale = false;
}

// Entries go in preorder: a top item A with children B and C gives A=0 (parent -1), B=1 (parent
// 0), C=2 (parent 0). self is taken before the children are added so they can name it.
void TContentsFilter::AddEntries(QTreeWidgetItem* item, int parent) {
    const int self = static_cast<int>(Entries.size());
    // Visible starts true and Opened false, so Apply calls setHidden or setExpanded only where its
    // wish differs from that.
    Entries.push_back({item, Fold(item->text(0)), parent, true, false, false});
    for (int i = 0; i < item->childCount(); ++i)
        AddEntries(item->child(i), self);
}

void TContentsFilter::Apply(const QString& text) {
    // Example: "  Глава  Ёлки " folds and splits to "глава" and "елки"; each must occur somewhere
    // in the caption, in any order.
    const QStringList words = Fold(text).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        Restore();
        return;
    }
    if (Stale) ReadTree();
    // Expansion is recorded only when a narrowing begins, so later keystrokes don't take the
    // filter's own openings for the reader's.
    if (!Narrowed)
        for (TEntry& entry : Entries)
            entry.WasExpanded = entry.Item->isExpanded();

    // Children come after their parent: walking backwards, a kept entry keeps its parent open.
    std::vector<char> keep(Entries.size(), 0), open(Entries.size(), 0);
    // Unsigned count-down from the last index to 0. A parent's index is below its children's, so
    // keep is set on it before it is visited. If only C matches in A>B>C, C marks B, then B,
    // skipping its own test, marks A.
    for (std::size_t i = Entries.size(); i-- > 0;) {
        const TEntry& entry = Entries[i];
        if (!keep[i]) {
            bool all = true;
            for (const QString& word : words)
                if (!entry.Folded.contains(word)) {
                    all = false;
                    break;
                }
            keep[i] = all;
        }
        if (keep[i] && entry.Parent >= 0) keep[entry.Parent] = open[entry.Parent] = 1;
    }

    Tree.setUpdatesEnabled(false);
    Shown = 0;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        TEntry& entry = Entries[i];
        const bool visible = keep[i] != 0;
        if (visible != entry.Visible) entry.Item->setHidden(!visible);
        entry.Visible = visible;
        // An entry the reader had already expanded is never marked Opened, so Restore leaves it
        // open. One the filter opened earlier that no longer leads to a match is closed again.
        if (open[i] && !entry.Opened && !entry.WasExpanded) {
            entry.Item->setExpanded(true);
            entry.Opened = true;
        } else if (!open[i] && entry.Opened) {
            entry.Item->setExpanded(false);
            entry.Opened = false;
        }
        Shown += visible;
    }
    Narrowed = true;
    Tree.setUpdatesEnabled(true);
    // Scrolls only if the selected entry survived the filter.
    if (QTreeWidgetItem* current = Tree.currentItem(); current && !current->isHidden()) Tree.scrollToItem(current);
}

void TContentsFilter::Restore() {
    // Every blank text comes here, so a box that was never narrowed changes nothing.
    if (!Narrowed) return;
    // The branches the filter opened close again, except those above the selected entry.
    std::unordered_set<const QTreeWidgetItem*> aboveCurrent;
    QTreeWidgetItem* current = Tree.currentItem();
    // These ancestors stay expanded so the selected entry remains visible after restoring.
    for (const QTreeWidgetItem* item = current ? current->parent() : nullptr; item; item = item->parent())
        aboveCurrent.insert(item);
    Tree.setUpdatesEnabled(false);
    for (TEntry& entry : Entries) {
        if (!entry.Visible) entry.Item->setHidden(false);
        entry.Visible = true;
        if (entry.Opened && !aboveCurrent.count(entry.Item)) entry.Item->setExpanded(false);
        entry.Opened = false;
    }
    Narrowed = false;
    // With the whole tree shown again, every entry counts.
    Shown = Entries.size();
    Tree.setUpdatesEnabled(true);
    if (current) Tree.scrollToItem(current);
}

bool TContentsFilter::event(QEvent* event) {
    // Escape clears a box that holds text before the window's own Escape sees it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !text().isEmpty()) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TContentsFilter::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
