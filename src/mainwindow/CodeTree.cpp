#include "CodeTree.h"

#include "CodeTreeModel.h"
#include "CodeTreeStack.h"
#include "Twips.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Button and shift masks in the handlers' terms: left 1, right 2, middle 4; shift 1, ctrl 2, alt 4.
int buttonMask(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

int shiftMask(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}

// The label editor: descriptions are at most 50 characters.
class LabelDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(50);
            line->setAccessibleName(QCoreApplication::translate("CodeTree", "Code item description"));
        }
        return editor;
    }
};

// Only a drag of this tree offers the tree's format, whatever the data of another source says.
const QMimeData* offeredBy(const QDropEvent* event, const QWidget* tree)
{
    static const QMimeData nothingOffered;
    return event->source() == tree ? event->mimeData() : &nothingOffered;
}

// Below this many open nodes the view's own bookkeeping of a removal or move costs nothing worth saving.
constexpr int ManyOpenNodes = 256;

} // namespace

CodeTree::CodeTree(QWidget* parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setDragEnabled(false); // drags are started by whoever listens to the mouse signals
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDragDropOverwriteMode(true);
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setItemDelegate(new LabelDelegate(this));
    setUniformRowHeights(true); // large libraries: no per-row size queries
    setAccessibleName(tr("Code tree"));

    // Deep and long items scroll sideways: the column is as wide as the rows in the pane need. Only those
    // rows are measured, so the cost does not grow with the library.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setResizeContentsPrecision(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &CodeTree::fitColumn);
    auto fitSoon = [this] { m_fitTimer->start(); };
    connect(this, &QTreeView::expanded, this, fitSoon);
    connect(this, &QTreeView::collapsed, this, fitSoon);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, fitSoon);
}

CodeTree::~CodeTree()
{
    // The base classes still signal while they go, when this part is gone.
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

void CodeTree::setModel(QAbstractItemModel* model)
{
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    QTreeView::setModel(model);
    m_watched = model;
    if (!model)
        return;
    auto fitSoon = [this] { m_fitTimer->start(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, fitSoon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, fitSoon);
    connect(model, &QAbstractItemModel::rowsMoved, this, fitSoon);
    connect(model, &QAbstractItemModel::dataChanged, this, fitSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, fitSoon);
    connect(model, &QAbstractItemModel::modelReset, this, fitSoon);
}

bool CodeTree::event(QEvent* event)
{
    bool handled = false;
    CodeTreeStack::run([&] { handled = QTreeView::event(event); });
    return handled;
}

bool CodeTree::viewportEvent(QEvent* event)
{
    bool handled = false;
    CodeTreeStack::run([&] { handled = QTreeView::viewportEvent(event); });
    if (event->type() == QEvent::Resize)
        m_fitTimer->start();
    return handled;
}

void CodeTree::doItemsLayout()
{
    CodeTreeStack::run([this] { QTreeView::doItemsLayout(); });
}

void CodeTree::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    CodeTreeStack::run([&] {
        QTreeView::scrollTo(index, hint);
        scrollSideways(index);
    });
}

void CodeTree::setNodeExpanded(const QModelIndex& index, bool expanded)
{
    if (index.isValid())
        CodeTreeStack::run([&] { setExpanded(index, expanded); });
}

void CodeTree::expandNodes(const std::vector<QModelIndex>& nodes)
{
    if (std::all_of(nodes.begin(), nodes.end(),
                    [this](const QModelIndex& index) { return isExpanded(index); }))
        return;
    // With a layout pending, opening a node only records it; the one layout follows.
    scheduleDelayedItemsLayout();
    for (const QModelIndex& index : nodes)
        expand(index);
    executeDelayedItemsLayout();
}

void CodeTree::changeKeepingOpenNodes(const std::function<void()>& change)
{
    // The view may show the tree through a proxy (the search's filter): nodes are the view's, IDs the
    // tree's.
    QAbstractItemModel* shown = model();
    auto* proxy = qobject_cast<QAbstractProxyModel*>(shown);
    auto* m = qobject_cast<CodeTreeModel*>(proxy ? proxy->sourceModel() : shown);
    if (!m) {
        change();
        return;
    }
    const auto idOf = [m, proxy](const QModelIndex& node) {
        return m->itemIdOf(proxy ? proxy->mapToSource(node) : node);
    };
    const auto nodeOf = [m, proxy](qint64 itemId) {
        const QModelIndex index = m->indexOfItem(itemId);
        return proxy ? proxy->mapFromSource(index) : index;
    };
    // Only open nodes lead to open nodes: the walk stays within what the view has laid out.
    const auto openNodes = [this, shown, &idOf](size_t enough) {
        std::vector<qint64> open;
        std::vector<QModelIndex> pending;
        for (int r = shown->rowCount() - 1; r >= 0; --r)
            pending.push_back(shown->index(r, 0));
        while (!pending.empty() && open.size() < enough) {
            const QModelIndex current = pending.back();
            pending.pop_back();
            if (!isExpanded(current))
                continue;
            open.push_back(idOf(current));
            for (int r = shown->rowCount(current) - 1; r >= 0; --r)
                pending.push_back(shown->index(r, 0, current));
        }
        return open;
    };
    if (openNodes(ManyOpenNodes + 1).size() <= size_t(ManyOpenNodes)) {
        change();
        return;
    }
    // By ID, so that nodes the change removes are simply not found again.
    const std::vector<qint64> open = openNodes(std::numeric_limits<size_t>::max());
    {
        const QSignalBlocker quiet(this);
        collapseAll(); // drops the persistent index of every open node at once
    }
    auto reopen = qScopeGuard([&] {
        const QSignalBlocker quiet(this);
        // With a layout pending, opening a node only records it.
        scheduleDelayedItemsLayout();
        for (qint64 itemId : open) {
            const QModelIndex index = nodeOf(itemId);
            if (index.isValid())
                expand(index);
        }
    });
    change();
}

void CodeTree::fitColumn()
{
    const int content = sizeHintForColumn(0);
    const int width = std::max(content, viewport()->width());
    if (columnWidth(0) != width) {
        setColumnWidth(0, width);
        updateGeometries(); // the scroll range now, not on the view's next turn
    }
}

// The base class scrolls up and down to a row, and sideways only to the column's start. A row whose
// text lies right of the pane is brought in: its whole text when it fits, else its start, always with
// the expand mark before it.
void CodeTree::scrollSideways(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    fitColumn();
    QScrollBar* bar = horizontalScrollBar();
    const QRect rect = visualRect(index);
    if (rect.isEmpty())
        return;
    const int offset = bar->value();
    const int start = offset + rect.left() - indentation();
    const int end = offset + rect.left() + sizeHintForIndex(index).width();
    const int pane = viewport()->width();
    int value = offset;
    if (start < offset || end > offset + pane)
        value = (end - start <= pane && start >= offset) ? end - pane : start;
    bar->setValue(value);
}

void CodeTree::setDropHighlight(const QModelIndex& index)
{
    if (m_dropHighlight == index)
        return;
    m_dropHighlight = index;
    viewport()->update();
}

QPoint CodeTree::twipsOf(const QPoint& pixels) const
{
    return {qRound(Twips::fromPixelsX(pixels.x(), this)), qRound(Twips::fromPixelsY(pixels.y(), this))};
}

void CodeTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = twipsOf(event->position().toPoint());
    Q_EMIT mousePressed(buttonMask(event->button()), shiftMask(event->modifiers()), p.x(), p.y());
    // A right press does not select: the pop-up menu acts on the node selected before it.
    if (event->button() != Qt::RightButton)
        QTreeView::mousePressEvent(event);
}

void CodeTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = twipsOf(event->position().toPoint());
    Q_EMIT mouseMoved(buttonMask(event->buttons()), shiftMask(event->modifiers()), p.x(), p.y());
    // Qt's own rubber-band and drag start stay off; hover tracking still needs the base class.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void CodeTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const QPoint p = twipsOf(event->position().toPoint());
    Q_EMIT mouseReleased(buttonMask(event->button()), shiftMask(event->modifiers()), p.x(), p.y());
}

void CodeTree::keyPressEvent(QKeyEvent* event)
{
    // Moving the selection with the keyboard shows the item, as a click does.
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before)
        Q_EMIT nodeSelectedByKey(after);
}

void CodeTree::keyReleaseEvent(QKeyEvent* event)
{
    int code = event->key();
    if (code == Qt::Key_Delete)
        code = 46;
    else if (code == Qt::Key_Insert)
        code = 45;
    QTreeView::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        Q_EMIT keyReleased(code, shiftMask(event->modifiers()));
}

void CodeTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Accept the enter so that moves keep arriving; each move decides the effect.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CodeTree::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint p = twipsOf(event->position().toPoint());
    bool move = false;
    Q_EMIT dragMovedOver(offeredBy(event, this), p.x(), p.y(), &move);
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CodeTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void CodeTree::dropEvent(QDropEvent* event)
{
    const QPoint p = twipsOf(event->position().toPoint());
    bool move = false;
    Q_EMIT dropped(offeredBy(event, this), p.x(), p.y(), &move);
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CodeTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_dropHighlight.isValid() && index == m_dropHighlight) {
        QStyleOptionViewItem highlighted = option;
        highlighted.state |= QStyle::State_Selected;
        QTreeView::drawRow(painter, highlighted, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);
}
