#pragma once
// The box above the contents tree: as one types, the tree shows only the entries whose caption
// holds every typed word (case and "ё"/"е" folded) and the entries above them, opened so the
// matches can be seen. Rows are hidden, never rebuilt; the captions are folded once per filling
// of the tree. Escape or an empty box gives the whole tree back as it was, the selection kept.
#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class TContentsFilter : public QLineEdit {
    Q_OBJECT
public:
    explicit TContentsFilter(QTreeWidget& tree, QWidget* parent = nullptr);

    // Narrows the tree to the entries holding text's words; blank text shows the whole tree.
    void Apply(const QString& text);
    // While the tree is narrowed: how many entries it shows (matches and those above them).
    std::size_t ShownCount() const { return Shown; }
    // The form captions and words are compared in: lower case, "ё" as "е".
    static QString Fold(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TEntry {
        QTreeWidgetItem* Item;
        QString Folded;  // the caption, folded
        int Parent;      // index of the entry above, -1 at the top
        bool Visible;    // as the filter last left it
        bool Opened;     // opened by the filter to show a match below it
        bool WasExpanded;
    };
    void ReadTree();
    void AddEntries(QTreeWidgetItem* item, int parent);
    void Restore();

    QTreeWidget& Tree;
    std::vector<TEntry> Entries;  // depth first: an entry's parent comes before it
    bool Stale = true;            // the tree has changed since the entries were read
    bool Narrowed = false;        // some rows are hidden
    std::size_t Shown = 0;
};
