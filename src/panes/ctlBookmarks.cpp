#include "ctlBookmarks.h"

#include "BookmarkSource.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "ListHelpers.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

// Designed layout of the pane, in twips.
constexpr int DesignWidth = 5235;
constexpr int DesignHeight = 3060;
constexpr int LabelTop = -15, LabelHeight = 315;

// Once resized: the list 15 twips from the left, the label 15 further, 15 twips between them.
constexpr int ListIndent = 15, LabelIndent = 15, ListGap = 15;

// Whole-word start of a row's text, ignoring letter case as a report-style list's own item search does:
// the text is sCodeName itself or goes on with a character that cannot belong to the same word.
bool startsWithWholeWord(const QString& text, const QString& sCodeName)
{
    if (!text.startsWith(sCodeName, Qt::CaseInsensitive))
        return false;
    if (text.size() == sCodeName.size())
        return true;
    const QChar next = text.at(sCodeName.size());
    return !(next.isLetterOrNumber() || next == QLatin1Char('_'));
}

// Sorting is by text, ascending, without regard to letter case; equal texts keep a fixed order.
class BookmarkRow : public QTreeWidgetItem
{
public:
    BookmarkRow() : QTreeWidgetItem(UserType) {}

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString a = text(column);
        const QString b = other.text(column);
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    }
};

// The list control: a click with the left button and a move of the selection by keyboard count as
// the user selecting a row; selecting from code (FindBookmark) does not.
class BookmarkList : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

Q_SIGNALS:
    void rowChosen(QTreeWidgetItem* item);
    void rightButtonReleased(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = itemAt(event->position().toPoint());
        QTreeWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QTreeWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) {
            QTreeWidgetItem* item = itemAt(event->position().toPoint());
            if (item && item == m_pressed)
                Q_EMIT rowChosen(item);
        } else if (event->button() == Qt::RightButton) {
            Q_EMIT rightButtonReleased(event->globalPosition().toPoint());
        }
        m_pressed = nullptr;
    }

    // A right click opens the pop-up on release; the Menu key (keyboard users) opens it at the current row.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        if (event->reason() != QContextMenuEvent::Keyboard)
            return;
        const QTreeWidgetItem* row = currentItem();
        const QPoint at = row ? visualItemRect(row).center() : QPoint(4, 4);
        Q_EMIT rightButtonReleased(viewport()->mapToGlobal(at));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        QTreeWidgetItem* before = currentItem();
        QTreeWidget::keyPressEvent(event);
        QTreeWidgetItem* after = currentItem();
        if (after && after != before && after->isSelected())
            Q_EMIT rowChosen(after);
    }

    void keyboardSearch(const QString& search) override
    {
        QTreeWidgetItem* before = currentItem();
        QTreeWidget::keyboardSearch(search);
        QTreeWidgetItem* after = currentItem();
        if (after && after != before && after->isSelected())
            Q_EMIT rowChosen(after);
    }

private:
    QTreeWidgetItem* m_pressed = nullptr;
};

} // namespace

struct ctlBookmarks::Impl
{
    std::shared_ptr<BookmarkSource> source;
    QLabel* Label1 = nullptr;
    BookmarkList* lvBookMarks = nullptr;
    QMenu* mnuPopup = nullptr;
    QAction* mnuRemoveBookMark = nullptr;
    int sortColumn = -1; // none until a header is clicked; never reset afterwards
    bool resizing = false;
};

ctlBookmarks::ctlBookmarks(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    QFont paneFont(QStringLiteral("Verdana"));
    paneFont.setPointSizeF(9.75);
    setFont(paneFont);

    d->Label1 = new QLabel(tr(" Bookmarks :"), this);
    d->Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont(QStringLiteral("Verdana"));
    labelFont.setPointSizeF(12);
    labelFont.setBold(true);
    d->Label1->setFont(labelFont);
    d->Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->Label1->setAutoFillBackground(true);
    QPalette labelPalette = d->Label1->palette();
    labelPalette.setColor(QPalette::Window, palette().color(QPalette::Dark));
    labelPalette.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    d->Label1->setPalette(labelPalette);

    d->lvBookMarks = new BookmarkList(this);
    QTreeWidget* lv = d->lvBookMarks;
    lv->setObjectName(QStringLiteral("lvBookMarks"));
    lv->setAccessibleName(tr("Bookmarks"));
    lv->setRootIsDecorated(false);
    lv->setItemsExpandable(false);
    lv->setUniformRowHeights(true);
    lv->setAllColumnsShowFocus(true);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setContextMenuPolicy(Qt::DefaultContextMenu); // contextMenuEvent: only the Menu key opens it there
    lv->setItemDelegate(new CodeModule::ListCellDelegate(lv)); // cheap cell sizes for AutoSizeColumns
    lv->setColumnCount(2);
    lv->setHeaderLabels({tr("Code Section"), tr("Bookmark Description")});
    lv->header()->setSectionsClickable(true);
    lv->header()->setSortIndicatorShown(false);
    lv->header()->setStretchLastSection(false);

    d->mnuPopup = new QMenu(this);
    d->mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    d->mnuRemoveBookMark = d->mnuPopup->addAction(tr("&Remove Bookmark"));
    d->mnuRemoveBookMark->setObjectName(QStringLiteral("mnuRemoveBookMark"));

    connect(lv->header(), &QHeaderView::sectionClicked, this, &ctlBookmarks::lvBookMarks_ColumnClick);
    connect(d->lvBookMarks, &BookmarkList::rowChosen, this, &ctlBookmarks::lvBookMarks_ItemClick);
    connect(d->lvBookMarks, &BookmarkList::rightButtonReleased, this,
            [this](const QPoint& globalPos) { lvBookMarks_MouseUp(Qt::RightButton, globalPos); });
    connect(d->mnuRemoveBookMark, &QAction::triggered, this, &ctlBookmarks::mnuRemoveBookMark_Click);

    // The label over the list, both as wide as the pane; the label at least as high as designed and as
    // high as its text needs.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Twips::toPixelsX(ListIndent, this), 0, 0, 0);
    column->setSpacing(Twips::toPixelsY(ListGap, this));
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(Twips::toPixelsX(LabelIndent, this), 0, 0, 0);
    labelRow->addWidget(d->Label1);
    column->addLayout(labelRow);
    column->addWidget(lv, 1);
    Twips::atLeast(d->Label1, 0, LabelTop + LabelHeight);
    resize(Twips::toPixelsX(DesignWidth, this), Twips::toPixelsY(DesignHeight, this));
}

ctlBookmarks::~ctlBookmarks() = default;

QTreeWidget* ctlBookmarks::list() const
{
    return d->lvBookMarks;
}

std::shared_ptr<BookmarkSource> ctlBookmarks::source() const
{
    return d->source;
}

void ctlBookmarks::Initialise(std::shared_ptr<BookmarkSource> oSource)
{
    QTreeWidget* lv = d->lvBookMarks;
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->source = std::move(oSource);

    // The rows are read in full before the list is touched: a failing query or field read leaves the
    // list as it was, and the list takes all rows in one insertion rather than one at a time.
    QList<QTreeWidgetItem*> rows;
    auto dropRows = qScopeGuard([&rows] { qDeleteAll(rows); });
    if (d->source) {
        const QList<BookmarkEntry> entries = d->source->bookmarks();
        rows.reserve(entries.size());
        for (const BookmarkEntry& entry : entries) {
            auto* row = new BookmarkRow;
            rows.append(row);
            row->setData(0, KeyRole, QString(QStringLiteral("B") + entry.sId));
            row->setText(0, entry.sItemDescription);
            row->setData(0, TagRole, QString(QStringLiteral("C") + entry.sCodeId));
            QString sText = entry.sDescription;
            CodeModule::ReplaceAll(sText, QStringLiteral("\r\n"), QStringLiteral(" "));
            row->setText(1, sText);
        }
    }

    lv->setUpdatesEnabled(false);
    auto resumeDrawing = qScopeGuard([lv] { lv->setUpdatesEnabled(true); });
    lv->clear();
    dropRows.dismiss();
    lv->addTopLevelItems(rows);
    if (d->sortColumn >= 0 && !rows.isEmpty())
        lv->sortItems(d->sortColumn, Qt::AscendingOrder);
    resumeDrawing.dismiss();
    lv->setUpdatesEnabled(true);
    if (d->source)
        CodeModule::AutoSizeColumns(lv, true);
}

void ctlBookmarks::Terminate()
{
    d->lvBookMarks->clear();
    d->source.reset();
}

void ctlBookmarks::FindBookmark(const QString& sCodeName)
{
    QTreeWidget* lv = d->lvBookMarks;
    const int count = lv->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = lv->topLevelItem(i);
        if (startsWithWholeWord(row->text(0), sCodeName)) {
            lv->scrollToItem(row);
            lv->setCurrentItem(row);
            return;
        }
    }
}

void ctlBookmarks::lvBookMarks_ColumnClick(int column)
{
    d->sortColumn = column;
    d->lvBookMarks->header()->setSortIndicatorShown(true);
    d->lvBookMarks->sortItems(column, Qt::AscendingOrder);
}

void ctlBookmarks::lvBookMarks_ItemClick(QTreeWidgetItem* Item)
{
    if (Item)
        OpenBookmark(Item);
}

void ctlBookmarks::OpenBookmark(QTreeWidgetItem* Item)
{
    const QString sCodeID = Item->data(0, TagRole).toString().mid(1);
    if (sCodeID.isEmpty()) {
        Interaction::message(tr("No Related Code !"), QString(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
        return;
    }
    try {
        Q_EMIT ViewBookMark(sCodeID);
    } catch (const TrovellaError& e) {
        Interaction::message(ErrorText::standard(e, QStringLiteral(" ctlBookmarks::OpenBookmark")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    }
}

bool ctlBookmarks::lvBookMarks_MouseUp(Qt::MouseButton Button, const QPoint& globalPos)
{
    if (Button != Qt::RightButton || d->lvBookMarks->topLevelItemCount() == 0)
        return false;
    // popup, not exec: the menu does not hold a modal loop of its own.
    d->mnuPopup->popup(globalPos);
    return true;
}

void ctlBookmarks::mnuRemoveBookMark_Click()
{
    const QList<QTreeWidgetItem*> selected = d->lvBookMarks->selectedItems();
    if (selected.isEmpty())
        return;
    const QString sRowKey = selected.first()->data(0, KeyRole).toString();
    const QString sBookmarkID = sRowKey.mid(1);
    const QString sCodeID = selected.first()->data(0, TagRole).toString().mid(1);

    try {
        if (!d->source)
            return;
        d->source->removeBookmark(sBookmarkID);
    } catch (const TrovellaError& e) {
        // The bookmark is still in the library, so its row stays too.
        Interaction::message(ErrorText::standard(e, QStringLiteral(" ctlBookmarks::mnuRemoveBookMark_Click")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
        return;
    }

    Q_EMIT BookMarkRemoved(sCodeID);

    // Looked up again by key: the host's handler may have refilled the list meanwhile.
    QTreeWidget* lv = d->lvBookMarks;
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        if (lv->topLevelItem(i)->data(0, KeyRole).toString() == sRowKey) {
            delete lv->takeTopLevelItem(i);
            break;
        }
    }
}

void ctlBookmarks::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void ctlBookmarks::UserControl_Resize()
{
    if (d->resizing)
        return;
    d->resizing = true;
    auto clearGuard = qScopeGuard([this] { d->resizing = false; });

    // The layout places label and list; the last column fills what the list is given.
    CodeModule::AutoSizeLastColumn(d->lvBookMarks);
}

#include "ctlBookmarks.moc"
