#pragma once

#include <QWidget>
#include <memory>

class BookmarkSource;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

// The list of every bookmark of the library, with the description of its item. The class keeps the
// design's name, which its reports print (" ctlBookmarks::OpenBookmark").
class ctlBookmarks : public QWidget
{
    Q_OBJECT
public:
    explicit ctlBookmarks(QWidget* parent = nullptr);
    ~ctlBookmarks() override;

    // Keeps the library's bookmarks (may be none: the list stays empty) and fills the list afresh.
    // Failures reach the caller.
    void Initialise(std::shared_ptr<BookmarkSource> oSource);
    void Terminate();
    // Selects the first row of that item's description, if any; raises nothing.
    void FindBookmark(const QString& sCodeName);

    // Item data roles of a row (column 0): key "B" + bookmark ID, tag "C" + item ID.
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int TagRole = Qt::UserRole + 2;

    // The list, for tests; they reach the other controls by their object names.
    QTreeWidget* list() const;
    std::shared_ptr<BookmarkSource> source() const;

    // The event handlers; the controls call them, tests may too.
    // Sorts ascending by that column (0 "Code Section", 1 "Bookmark Description"), now and after every fill.
    void lvBookMarks_ColumnClick(int column);
    // Raises ViewBookMark with the row's item key, or says "No Related Code !" when its tag holds no ID.
    void lvBookMarks_ItemClick(QTreeWidgetItem* Item);
    // Right button released over the list: shows the pop-up at globalPos when the list has rows.
    // Answers whether it was shown.
    bool lvBookMarks_MouseUp(Qt::MouseButton Button, const QPoint& globalPos);
    // Deletes the selected row's bookmark from the library and that row from the list.
    void mnuRemoveBookMark_Click();

Q_SIGNALS:
    void ViewBookMark(const QString& sCodeID);
    void BookMarkRemoved(const QString& sCodeID);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenBookmark(QTreeWidgetItem* Item);
    void UserControl_Resize();

    struct Impl;
    std::unique_ptr<Impl> d;
};
