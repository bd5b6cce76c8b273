#pragma once
// The "Список" window of the bookmarks: the open book's bookmarks, to open, rename and delete.
// Every change goes to the store at once. The rows are read as they come on view, so a book
// with a great many bookmarks opens its list at once.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "TBookmarkStore.h"

class QListView;
class QPushButton;
class TBookmarkListModel;

class Tfrm_Bookmarks : public QDialog {
    Q_OBJECT
public:
    Tfrm_Bookmarks(TBookmarkStore& store, std::string book, QWidget* parent = nullptr);

    // Shows the part of the selected bookmark (through OnOpen) and closes the window.
    void OpenSelected();
    // Gives the selected bookmark a new caption; an empty one is refused.
    void RenameSelected(const QString& caption);
    void DeleteSelected();

    // Called with the bookmark to show; set by the main window.
    std::function<void(const TBookmark& bookmark)> OnOpen;

    // The rows shown, the caption of one, and the row selected (-1: none).
    int Count() const;
    QString Caption(int row) const;
    void SelectRow(int row);

    QListView* lv_Bookmarks = nullptr;
    QPushButton* btn_Open = nullptr;
    QPushButton* btn_Rename = nullptr;
    QPushButton* btn_Delete = nullptr;
    QPushButton* btn_Close = nullptr;

private:
    void Refill(int selectRow);
    void RowEdited(int row, const QString& caption);
    int SelectedRow() const;

    TBookmarkStore& Store;
    std::string Book;
    TBookmarkListModel* Rows = nullptr;
};
