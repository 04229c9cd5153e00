#include "CodeTree.h"

#include "Twips.h"
#include "frmTrovella.h"

#include "Icons.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <sys/mman.h>
#include <ucontext.h>

namespace {

// A stack for the view's work, on the GUI thread itself: the view lays out each open level by a call
// of its own (some 300 bytes a level), so a chain of open nodes a few ten thousand deep would overflow
// the thread's 8 MB. 256 MB hold some 800,000 open levels, more than the view could lay out in an
// hour (its layout grows with the square of the open depth). The pages are reserved, and backed by
// memory only as deep as a layout reaches.
constexpr size_t ViewStackBytes = size_t(256) << 20;
constexpr size_t ViewStackGuardBytes = 64 * 1024;

struct ViewStackCall
{
    const std::function<void()>* work = nullptr;
    std::exception_ptr failure;
};

bool g_onViewStack = false;
void* g_viewStack = nullptr;

void viewStackEntry(unsigned high, unsigned low)
{
    auto* call = reinterpret_cast<ViewStackCall*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
    try {
        (*call->work)();
    } catch (...) {
        call->failure = std::current_exception(); // thrown again on the caller's stack
    }
}

// Runs work on the view's stack; directly when already there (a nested event loop), or when no stack
// could be reserved.
void onViewStack(const std::function<void()>& work)
{
    if (g_onViewStack) {
        work();
        return;
    }
    if (!g_viewStack) {
        void* p = mmap(nullptr, ViewStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (p == MAP_FAILED) {
            work();
            return;
        }
        mprotect(p, ViewStackGuardBytes, PROT_NONE); // an overflow faults rather than writes elsewhere
        g_viewStack = p;
    }
    ViewStackCall call;
    call.work = &work;
    ucontext_t caller;
    ucontext_t callee;
    getcontext(&callee);
    callee.uc_stack.ss_sp = g_viewStack;
    callee.uc_stack.ss_size = ViewStackBytes;
    callee.uc_link = &caller;
    const auto address = reinterpret_cast<std::uintptr_t>(&call);
    makecontext(&callee, reinterpret_cast<void (*)()>(viewStackEntry), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
    g_onViewStack = true;
    swapcontext(&caller, &callee);
    g_onViewStack = false;
    if (call.failure)
        std::rethrow_exception(call.failure);
}

// Deletes a node that is out of the tree with everything below it: the deepest levels first, each
// node childless by the time it goes, so no destructor meets a child.
void deleteDetached(QTreeWidgetItem* top)
{
    std::vector<QTreeWidgetItem*> levels{top}; // breadth first: every node after its parent
    for (size_t k = 0; k < levels.size(); ++k)
        for (int i = 0; i < levels[k]->childCount(); ++i)
            levels.push_back(levels[k]->child(i));
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        qDeleteAll((*it)->takeChildren());
    delete top;
}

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

// The label editor: descriptions are at most 50 characters, and the window decides whether an edit
// reaches the library (an empty text or the root's label never does).
class LabelDelegate : public QStyledItemDelegate
{
public:
    LabelDelegate(frmTrovella* owner, CodeTree* tree)
        : QStyledItemDelegate(tree), m_owner(owner), m_tree(tree)
    {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(50);
            line->setAccessibleName(QStringLiteral("Code item description"));
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = m_tree->itemFromIndex(index);
        if (!line || !node || frmTrovella::nodeKey(node) == QLatin1String("ROOT"))
            return;
        bool cancel = false;
        const QString text = line->text();
        m_owner->tvCodeItems_AfterLabelEdit(cancel, text);
        if (!cancel)
            model->setData(index, text, Qt::EditRole);
    }

private:
    frmTrovella* m_owner;
    CodeTree* m_tree;
};

} // namespace

CodeTree::CodeTree(frmTrovella* owner, QWidget* parent) : QTreeWidget(parent), m_owner(owner)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(false); // the main window starts drags itself
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setItemDelegate(new LabelDelegate(owner, this));
    setUniformRowHeights(true); // large libraries: no per-row size queries
    setAccessibleName(QStringLiteral("Code tree"));

    // Deep and long items scroll sideways: the column is as wide as the rows in the pane need. Only those
    // rows are measured, so the cost does not grow with the library.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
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
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, fitSoon);
    connect(m, &QAbstractItemModel::rowsRemoved, this, fitSoon);
    connect(m, &QAbstractItemModel::dataChanged, this, fitSoon);
    connect(m, &QAbstractItemModel::layoutChanged, this, fitSoon);
    connect(m, &QAbstractItemModel::modelReset, this, fitSoon);
}

CodeTree::~CodeTree()
{
    deleteAllNodes();
    // The base classes still signal while they go, when this part is gone.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

bool CodeTree::event(QEvent* event)
{
    bool handled = false;
    onViewStack([&] { handled = QTreeWidget::event(event); });
    return handled;
}

bool CodeTree::viewportEvent(QEvent* event)
{
    bool handled = false;
    onViewStack([&] { handled = QTreeWidget::viewportEvent(event); });
    if (event->type() == QEvent::Resize)
        m_fitTimer->start();
    return handled;
}

void CodeTree::doItemsLayout()
{
    onViewStack([this] { QTreeWidget::doItemsLayout(); });
}

void CodeTree::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    onViewStack([&] {
        QTreeWidget::scrollTo(index, hint);
        scrollSideways(index);
    });
}

void CodeTree::setNodeExpanded(QTreeWidgetItem* node, bool expanded)
{
    if (node)
        onViewStack([&] { node->setExpanded(expanded); });
}

void CodeTree::expandNodes(const std::vector<QTreeWidgetItem*>& nodes)
{
    if (std::all_of(nodes.begin(), nodes.end(),
                    [](const QTreeWidgetItem* node) { return node->isExpanded(); }))
        return;
    // With a layout pending, opening a node only records it; the one layout follows.
    scheduleDelayedItemsLayout();
    for (QTreeWidgetItem* node : nodes)
        node->setExpanded(true);
    executeDelayedItemsLayout();
}

// The view keeps a persistent index per open node, and every removal walks each of them up to the
// removed rows' parent: with thousands of open levels that is a walk of thousands of steps for each of
// thousands of nodes. So the record is dropped at once, the node taken out, and the other nodes
// reopened, which costs one step per node. Nothing is shown closed meanwhile, so nobody hears of it.
std::vector<QTreeWidgetItem*> CodeTree::detachNode(QTreeWidgetItem* node)
{
    std::vector<QTreeWidgetItem*> openBelow;
    std::vector<QTreeWidgetItem*> openElsewhere;
    std::vector<std::pair<QTreeWidgetItem*, bool>> pending; // node, whether below the detached one
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        pending.emplace_back(topLevelItem(i), topLevelItem(i) == node);
    while (!pending.empty()) {
        const auto [current, below] = pending.back();
        pending.pop_back();
        if (current->childCount() == 0)
            continue;
        if (current->isExpanded())
            (below ? openBelow : openElsewhere).push_back(current);
        for (int i = current->childCount() - 1; i >= 0; --i)
            pending.emplace_back(current->child(i), below || current->child(i) == node);
    }
    if (!openBelow.empty() || !openElsewhere.empty()) {
        const QSignalBlocker quiet(this);
        collapseAll(); // leaves a layout pending, so reopening only records the nodes
    }
    if (QTreeWidgetItem* parent = node->parent())
        parent->takeChild(parent->indexOfChild(node));
    else
        takeTopLevelItem(indexOfTopLevelItem(node));
    {
        const QSignalBlocker quiet(this);
        scheduleDelayedItemsLayout();
        for (QTreeWidgetItem* open : openElsewhere)
            open->setExpanded(true);
    }
    return openBelow;
}

void CodeTree::deleteNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    for (QTreeWidgetItem* up = m_dropHighlight; up; up = up->parent())
        if (up == node)
            setDropHighlight(nullptr);
    if (node->treeWidget() == this)
        detachNode(node);
    deleteDetached(node);
}

void CodeTree::deleteAllNodes()
{
    {
        // Every node goes: the record of open nodes is dropped at once.
        const QSignalBlocker quiet(this);
        collapseAll();
    }
    m_dropHighlight = nullptr;
    while (topLevelItemCount() > 0)
        deleteDetached(takeTopLevelItem(topLevelItemCount() - 1));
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

QVariant CodeNode::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case CodeTree::KeyRole:
            return m_key;
        case CodeTree::TagRole:
            return m_tag;
        case CodeTree::ImageRole:
            return m_image;
        case CodeTree::ExpandedImageRole:
            return m_expandedImage;
        case Qt::DecorationRole: {
            // isExpanded asks the view; only nodes that have an expanded picture need it.
            const QString& key = !m_expandedImage.isEmpty() && isExpanded() ? m_expandedImage : m_image;
            return key.isEmpty() ? QVariant() : QVariant(CodeTree::imageListIcon(key));
        }
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void CodeNode::setData(int column, int role, const QVariant& value)
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            m_text = value.toString();
            emitDataChanged();
            return;
        case CodeTree::KeyRole:
            m_key = value.toString();
            return;
        case CodeTree::TagRole:
            m_tag = value.toString();
            return;
        case CodeTree::ImageRole:
            m_image = value.toString();
            emitDataChanged();
            return;
        case CodeTree::ExpandedImageRole:
            m_expandedImage = value.toString();
            emitDataChanged();
            return;
        case Qt::DecorationRole:
            return; // the picture follows the image keys
        default:
            break;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

QIcon CodeTree::imageListIcon(const QString& key)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, Icons::icon(key));
    return *it;
}

void CodeTree::setNodeImage(QTreeWidgetItem* node, const QString& imageKey)
{
    node->setData(0, ImageRole, imageKey);
    refreshNodeIcon(node);
}

void CodeTree::setNodeExpandedImage(QTreeWidgetItem* node, const QString& imageKey)
{
    node->setData(0, ExpandedImageRole, imageKey);
    refreshNodeIcon(node);
}

QString CodeTree::nodeImage(const QTreeWidgetItem* node)
{
    return node->data(0, ImageRole).toString();
}

QString CodeTree::nodeExpandedImage(const QTreeWidgetItem* node)
{
    return node->data(0, ExpandedImageRole).toString();
}

void CodeTree::refreshNodeIcon(QTreeWidgetItem* node)
{
    if (auto* codeNode = dynamic_cast<CodeNode*>(node)) {
        codeNode->imageChanged();
        return;
    }
    QString key = nodeExpandedImage(node);
    if (key.isEmpty() || !node->isExpanded())
        key = nodeImage(node);
    node->setIcon(0, key.isEmpty() ? QIcon() : imageListIcon(key));
}

void CodeTree::setDropHighlight(QTreeWidgetItem* node)
{
    if (m_dropHighlight == node)
        return;
    m_dropHighlight = node;
    viewport()->update();
}

void CodeTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseDown(buttonMask(event->button()), shiftMask(event->modifiers()),
                                   qRound(Twips::fromPixelsX(p.x(), this)),
                                   qRound(Twips::fromPixelsY(p.y(), this)));
    // A right press does not select: the pop-up menu acts on the node selected before it.
    if (event->button() != Qt::RightButton)
        QTreeWidget::mousePressEvent(event);
}

void CodeTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseMove(buttonMask(event->buttons()), shiftMask(event->modifiers()),
                                   qRound(Twips::fromPixelsX(p.x(), this)),
                                   qRound(Twips::fromPixelsY(p.y(), this)));
    // Qt's own rubber-band and drag start stay off; hover tracking still needs the base class.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
}

void CodeTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseUp(buttonMask(event->button()), shiftMask(event->modifiers()),
                                 qRound(Twips::fromPixelsX(p.x(), this)),
                                 qRound(Twips::fromPixelsY(p.y(), this)));
}

void CodeTree::keyPressEvent(QKeyEvent* event)
{
    // Moving the selection with the keyboard shows the item, as a click does.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (!after || after == before)
        return;
    try {
        m_owner->tvCodeItems_NodeClick(after);
    } catch (...) {
        m_owner->reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
    }
}

void CodeTree::keyReleaseEvent(QKeyEvent* event)
{
    int code = event->key();
    if (code == Qt::Key_Delete)
        code = 46;
    else if (code == Qt::Key_Insert)
        code = 45;
    QTreeWidget::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        m_owner->tvCodeItems_KeyUp(code, shiftMask(event->modifiers()));
}

void CodeTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Accept the enter so that moves keep arriving; each move decides the effect.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CodeTree::dragMoveEvent(QDragMoveEvent* event)
{
    // Only a drag from this tree offers the tree's format, whatever the data of another source says.
    static const QMimeData nothingOffered;
    const QMimeData* data = event->source() == this ? event->mimeData() : &nothingOffered;
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragOver(data, qRound(Twips::fromPixelsX(p.x(), this)),
                                                       qRound(Twips::fromPixelsY(p.y(), this)));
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
    static const QMimeData nothingOffered;
    const QMimeData* data = event->source() == this ? event->mimeData() : &nothingOffered;
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragDrop(data, qRound(Twips::fromPixelsX(p.x(), this)),
                                                       qRound(Twips::fromPixelsY(p.y(), this)));
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CodeTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_dropHighlight && itemFromIndex(index) == m_dropHighlight) {
        QStyleOptionViewItem highlighted = option;
        highlighted.state |= QStyle::State_Selected;
        QTreeWidget::drawRow(painter, highlighted, index);
        return;
    }
    QTreeWidget::drawRow(painter, option, index);
}
