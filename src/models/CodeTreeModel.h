#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class CodeLibrary;
class TreeRows;
class QMimeData;

// The code tree of a library: one row "Code Library" (key "ROOT", bold) at the top, every code item
// below it (key "C" + ID, tag "C" + the row's ParentID, "C0" for the top level), each node's children
// in the locale's case-insensitive order. One column. The model runs no SQL of its own: the fill reads
// the rows the application layer (or a test) gives it.
//
// The nodes live in flat arrays indexed by a slot number, which is also each index's internalId:
// no object per node, no recursion over the tree's depth anywhere (fill, sort, walks, removal,
// destruction), so a chain of any depth costs what a flat list of the same size costs. A removed
// node's slot is reused later, never renumbered, so persistent indexes need no remapping.
//
// The model never writes the library. The window changes the library first and then tells the model
// (addItem, renameItem, removeSubtree, moveSubtree); a label edit or a drop only asks for the change
// through renameRequested and moveRequested.
//
// The view owns the expanded state; it reports it through setExpanded (connect the view's expanded
// and collapsed signals), which keeps the images as the tree shows them: a folder opens and shuts.
class CodeTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1, // "ROOT" or "C" + ID
        TagRole,                    // "C" + the row's ParentID; none for the root
        ImageRole,         // image-list key of the collapsed node: "VIEWBOOKMARKS", "FOLDER", "CHILD"
        ExpandedImageRole, // image-list key while expanded; empty: ImageRole in both states
        ItemIdRole         // the item's ID as qint64; 0 for the root
    };

    // The tree's own drag format; the data is the dragged node's key as UTF-16LE, no terminator.
    static const QString DragFormat;
    // Failure number of a drop under the dragged item itself or one of its descendants.
    static constexpr qint32 CycleError = 35614;

    // The picture of an image-list key; the model asks once per key and keeps the answer.
    using IconProvider = std::function<QIcon(const QString& imageKey)>;

    explicit CodeTreeModel(QObject* parent = nullptr);
    ~CodeTreeModel() override;

    // Without a provider DecorationRole is empty (tests under QCoreApplication).
    void setIconProvider(IconProvider provider);
    // The text a drag offers to other programs (an editor, the desktop) besides the tree's own format:
    // the item's code, asked for once when a drag starts. Without a provider, or when it fails, a drag
    // offers the tree's format alone.
    using DragTextProvider = std::function<QString(qint64 itemId)>;
    void setDragTextProvider(DragTextProvider provider);
    // Siblings are ordered by this locale, without regard to case; the C locale orders as English
    // does, so "Ärger" comes before "Zoo" everywhere. Takes effect at the next fill and change.
    void setSortLocale(const QLocale& locale);

    // Replaces the whole tree by the rows read (columns ID, ParentID, Description, found by name, in
    // any order of rows), in one model reset. A row without an ID is left out; the same ID twice keeps
    // the first row; a row whose parent does not exist, or whose parents run in a circle (the circle is
    // broken at one node), is shown under the root. Returns an empty text, or the description of those
    // problems for the window's report ("...; ... They are shown under the root."): the tree is whole
    // either way. A failure of the read throws (TrovellaError) and leaves the model as it was.
    // Each node's children are put in order when their rows are first asked for.
    QString fill(TreeRows rows);
    // The library's code items, as the application layer reads them (CodeLibrary::treeRows).
    QString fill(CodeLibrary& library);
    // No rows at all, not even the root.
    void clear();

    // Lookup. Item IDs are found in an index of the slots sorted by ID (4 bytes an item, no hashing at
    // the fill: a table scan delivers the rows in ID order), probed first where a dense ID would lie,
    // so a lookup is one or two probes in the usual library; the root stands for ID 0.
    QModelIndex rootIndex() const;
    QModelIndex indexOfItem(qint64 itemId) const;
    // The index whose internalId() is node, invalid once that node is gone: for a proxy that keeps
    // the tree's node numbers in its own indexes and so maps any node in one step.
    QModelIndex indexOfNode(quintptr node) const;
    QModelIndex indexOfKey(QStringView sKey) const; // "ROOT" (any case) or "C" + ID
    // -1 for an invalid index, 0 for the root.
    qint64 itemIdOf(const QModelIndex& index) const;
    QString keyOf(const QModelIndex& index) const;
    bool contains(qint64 itemId) const; // 0 (the root) counts while the tree has its root
    // The ID of the node the item hangs under: 0 for the root, -1 for an unknown item or the root.
    qint64 parentItemId(qint64 itemId) const;
    QString description(qint64 itemId) const;
    int itemCount() const; // code items, the root not counted

    // Changes, called after the library holds them. Each refuses (returns false or an invalid index,
    // changes nothing and emits nothing) an unknown item or parent.
    // A new leaf ("CHILD") among its siblings in sorted order; the parent, unless it is the root,
    // becomes a folder ("FOLDER" for both images). Refuses an ID the tree has.
    QModelIndex addItem(qint64 itemId, qint64 parentId, const QString& sDescription);
    // New text; the node moves to its sorted place among its siblings (one row move).
    bool renameItem(qint64 itemId, const QString& sDescription);
    // Removes the item with its subtree in one row removal. A parent left without children, unless it
    // is the root, shows "CHILD" (the window collapses it).
    bool removeSubtree(qint64 itemId);
    // Moves the item with its subtree under newParentId (0: top level) at its sorted place, one row
    // move. Refuses a new parent inside the item's own subtree. The new parent, unless it is the root,
    // opens as "OPENFOLDER"; an old parent left without children (not the new parent, not the root)
    // shows "CHILD" in both states. The node's tag keeps the old parent, as the fill gave it.
    bool moveSubtree(qint64 itemId, qint64 newParentId);

    // Walks, all without recursion. The subtree's item IDs in pre-order, each node before its
    // descendants and children in the tree's order: the export's record order. For the root, every
    // item (the root has no row); for an item, the item itself first.
    std::vector<qint64> subtreeIds(qint64 itemId) const;
    // Nodes below the item on all levels; -1 for an unknown item.
    qint64 descendantCount(qint64 itemId) const;
    // Whether itemId is ancestorId or lies below it (walks up from itemId).
    bool isWithin(qint64 itemId, qint64 ancestorId) const;

    // The view's expanded state: an item folder opens ("OPENFOLDER") when expanded and shuts
    // ("FOLDER") when collapsed; the root keeps "VIEWBOOKMARKS"; a leaf keeps "CHILD".
    void setExpanded(const QModelIndex& index, bool expanded);
    bool isExpanded(const QModelIndex& index) const;
    // Sets both image-list keys of a node ("" for none), for rules of the window's own.
    bool setImageKeys(const QModelIndex& index, const QString& sImage, const QString& sExpandedImage);

    // Drag and drop: the drag node is the item of the data the model made last (mimeData), for as long
    // as that data exists (the drag owns it). Only that data may drop: another window's or another
    // program's, even in the tree's format, is refused. A drop onto the dragged node itself or onto
    // empty space is refused; onto its own descendant it is refused with moveRefused (the window shows
    // the description); otherwise moveRequested asks the window to move the item, and the drop counts
    // as done when the item is under the target afterwards. The target is the node dropped on: give
    // the view setDragDropOverwriteMode(true) so that a drop always lands on a node. A drag may copy
    // its text to another program; a drop on the tree only moves.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // The item being dragged, -1 when no drag of this model runs.
    qint64 draggedItemId() const;
    void forgetDrag();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::EditRole with a text on an item emits renameRequested and changes nothing: the window
    // renames in the library and then calls renameItem. Everything else is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Refused: a view that clears the dragged rows after a move must not wipe their texts.
    bool setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void moveRequested(qint64 itemId, qint64 newParentId);
    void moveRefused(qint32 number, const QString& sDescription);
    void renameRequested(qint64 itemId, const QString& sDescription);

private:
    struct Nodes;
    friend struct Nodes;
    struct Fill; // the fill's phases, CodeTreeModel_Fill.cpp

    int slotOf(qint64 itemId) const;            // -1 when unknown
    int slotOf(const QModelIndex& index) const; // -1 for an invalid index
    QModelIndex indexOfSlot(int slot) const;
    // The node's place among its siblings, putting the siblings in order first.
    int rowOf(int slot) const;
    // Puts the node's children in order once; see CodeTreeModel_Fill.cpp.
    void sortChildren(int slot) const;
    QString textOf(int slot) const;
    bool less(int a, int b) const; // sibling order
    int sortedPosition(int parentSlot, int slot, int skipRow) const;
    void insertChild(int parentSlot, int row, int slot);
    void eraseChild(int parentSlot, int row);
    void setText(int slot, QStringView text);
    void touch(int slot, const QList<int>& roles);
    quint8 imageCode(const QString& key);
    QIcon iconOf(quint8 code) const;
    bool dropAllowed(const QMimeData* data, Qt::DropAction action, const QModelIndex& parent) const;
    void compactIfWasteful();

    std::unique_ptr<Nodes> d;
    QCollator m_collator;
    IconProvider m_iconProvider;
    DragTextProvider m_dragTextProvider;
    QStringList m_imageKeys; // image code -> key; code 0 is "no image"
    mutable std::vector<QIcon> m_icons;
    mutable std::vector<bool> m_iconMade;
    mutable QPointer<QMimeData> m_dragData;
    mutable qint64 m_dragItemId = -1;
};
