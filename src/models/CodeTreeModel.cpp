/*
 * Answers lookups and the view's questions from the flat arrays in Nodes. An item ID, key or index
 * is first turned into a slot number by slotOf, the arrays are read at that slot, and indexOfSlot
 * leads back to an index. Slot 0 is the root and -1 means no node, so a negative slot is ruled out
 * before an array is touched. Asking for a child or a row number may sort that parent's children
 * on the way, even in a const call. Item texts and parents are not changed here: an edit only goes
 * out as renameRequested.
 */
#include "CodeTreeModel_p.h"

#include <QFont>
#include <QLocale>

using namespace CodeTreeDetail;

const QString CodeTreeModel::DragFormat = QStringLiteral("TrovellaTree");

CodeTreeModel::CodeTreeModel(QObject* parent) : QAbstractItemModel(parent), d(std::make_unique<Nodes>())
{
    // A key's position in this list is its image code, so the order has to agree with NoImage,
    // ViewBookmarks, Folder, Child and OpenFolder as the nodes store them.
    m_imageKeys << QString() << QStringLiteral("VIEWBOOKMARKS") << QStringLiteral("FOLDER")
                << QStringLiteral("CHILD") << QStringLiteral("OPENFOLDER");
    setSortLocale(QLocale());
}

CodeTreeModel::~CodeTreeModel() = default;

void CodeTreeModel::setIconProvider(IconProvider provider)
{
    m_iconProvider = std::move(provider);
    // Both vectors go together: a flag left in m_iconMade would vouch for an icon of the previous
    // provider.
    m_icons.clear();
    m_iconMade.clear();
    if (d->hasRoot)
        Q_EMIT dataChanged(rootIndex(), rootIndex(), {Qt::DecorationRole});
    // Item rows repaint as the view next asks; a provider is set before the first fill.
}

void CodeTreeModel::setDragTextProvider(DragTextProvider provider)
{
    m_dragTextProvider = std::move(provider);
}

// Runs already marked as sorted keep their order, because sortChildren returns early for them.
void CodeTreeModel::setSortLocale(const QLocale& locale)
{
    // The C locale compares code units, which would put every accented capital after "z".
    m_collator = QCollator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                           : locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Lookup

int CodeTreeModel::slotOf(qint64 itemId) const
{
    if (!d->hasRoot)
        return -1;
    // The index by ID is filled from slot 1 on and does not hold the root, so ID 0 has to be
    // answered before find.
    if (itemId == 0)
        return 0;
    return d->find(itemId);
}

// Indexes of other models, a proxy's included, give -1 and must be mapped first. A plain index
// kept across a removal is caught by the alive test only until its slot is reused; then it names
// the new node, so keep a persistent index or the item ID instead.
int CodeTreeModel::slotOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return -1;
    const quintptr s = index.internalId();
    return d->alive(qint64(s)) ? int(s) : -1;
}

QModelIndex CodeTreeModel::indexOfSlot(int slot) const
{
    if (slot < 0)
        return {};
    // rowOf sorts the siblings first, so the row put into the index is already the final one.
    return createIndex(rowOf(slot), 0, quintptr(slot));
}

QString CodeTreeModel::textOf(int slot) const
{
    return d->textOf(slot);
}

QModelIndex CodeTreeModel::rootIndex() const
{
    return indexOfSlot(d->hasRoot ? 0 : -1);
}

QModelIndex CodeTreeModel::indexOfItem(qint64 itemId) const
{
    return indexOfSlot(slotOf(itemId));
}

QModelIndex CodeTreeModel::indexOfNode(quintptr node) const
{
    // The range is tested before the casts, since a larger number could turn negative or be cut
    // down to some other node's slot.
    return node <= quintptr(std::numeric_limits<qint32>::max()) && d->alive(qint64(node))
               ? indexOfSlot(int(node))
               : QModelIndex();
}

QModelIndex CodeTreeModel::indexOfKey(QStringView sKey) const
{
    if (sKey.compare(RootKey, Qt::CaseInsensitive) == 0)
        return rootIndex();
    if (sKey.size() < 2 || sKey.front() != QLatin1Char('C'))
        return {};
    // The number is turned back into a key and compared, so that only the exact spelling is found:
    // "C007" parses as 7, but the key of 7 is "C7", and the text is refused.
    bool ok = false;
    const qint64 itemId = sKey.mid(1).toLongLong(&ok);
    // "C0" is no node's key: the root's is "ROOT".
    if (!ok || itemId == 0 || prefixedNumber(itemId) != sKey)
        return {};
    return indexOfItem(itemId);
}

qint64 CodeTreeModel::itemIdOf(const QModelIndex& index) const
{
    const int s = slotOf(index);
    return s < 0 ? -1 : d->id[s];
}

QString CodeTreeModel::keyOf(const QModelIndex& index) const
{
    const int s = slotOf(index);
    if (s < 0)
        return {};
    return s == 0 ? RootKey : prefixedNumber(d->id[s]);
}

bool CodeTreeModel::contains(qint64 itemId) const
{
    return slotOf(itemId) >= 0;
}

qint64 CodeTreeModel::parentItemId(qint64 itemId) const
{
    const int s = slotOf(itemId);
    // The root is cut off together with unknown items, because its parent entry is -1 and would
    // index before the array.
    return s <= 0 ? -1 : d->id[d->parent[s]];
}

QString CodeTreeModel::description(qint64 itemId) const
{
    const int s = slotOf(itemId);
    return s < 0 ? QString() : textOf(s);
}

int CodeTreeModel::itemCount() const
{
    return d->items;
}

// ---------------------------------------------------------------------------------------------
// View state and images

void CodeTreeModel::setExpanded(const QModelIndex& index, bool expanded)
{
    const int s = slotOf(index);
    if (s < 0)
        return;
    quint8& state = d->state[s];
    state = expanded ? (state | ExpandedBit) : (state & ~ExpandedBit);
    // Opening writes only the expanded image and closing only the plain one; data chooses between
    // them by ExpandedBit. A leaf records the bit but keeps its images.
    if (s != 0 && d->kidCount[s] > 0) {
        if (expanded)
            d->expandedImage[s] = OpenFolder;
        else
            d->image[s] = Folder;
    }
    touch(s, {Qt::DecorationRole, ImageRole, ExpandedImageRole});
}

bool CodeTreeModel::isExpanded(const QModelIndex& index) const
{
    const int s = slotOf(index);
    return s >= 0 && (d->state[s] & ExpandedBit);
}

quint8 CodeTreeModel::imageCode(const QString& key)
{
    if (key.isEmpty())
        return NoImage;
    qsizetype code = m_imageKeys.indexOf(key);
    if (code < 0) {
        // Codes must fit a quint8: with 255 keys in the list a new one gets code 255, with 256 it
        // falls back to NoImage. Keys are appended and never reordered here, as nodes hold their
        // positions.
        if (m_imageKeys.size() > std::numeric_limits<quint8>::max())
            return NoImage;
        code = m_imageKeys.size();
        m_imageKeys.append(key);
    }
    return quint8(code);
}

bool CodeTreeModel::setImageKeys(const QModelIndex& index, const QString& sImage,
                                 const QString& sExpandedImage)
{
    const int s = slotOf(index);
    if (s < 0)
        return false;
    d->image[s] = imageCode(sImage);
    d->expandedImage[s] = imageCode(sExpandedImage);
    touch(s, {Qt::DecorationRole, ImageRole, ExpandedImageRole});
    return true;
}

QIcon CodeTreeModel::iconOf(quint8 code) const
{
    // Returning before the cache is touched keeps a missing provider from being remembered as an
    // empty icon.
    if (code == NoImage || !m_iconProvider)
        return {};
    if (m_icons.size() <= code) {
        m_icons.resize(code + 1);
        m_iconMade.resize(code + 1, false);
    }
    // The flag, not the icon, tells whether the provider was asked, so a null icon is cached too
    // and not requested at each repaint.
    if (!m_iconMade[code]) {
        m_icons[code] = m_iconProvider(m_imageKeys.value(code));
        m_iconMade[code] = true;
    }
    return m_icons[code];
}

// ---------------------------------------------------------------------------------------------
// The item model

QModelIndex CodeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    // The invalid parent is the level above the root, whose single row is the root itself.
    if (!parent.isValid())
        return row == 0 && d->hasRoot ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int p = slotOf(parent);
    if (p < 0 || row >= d->kidCount[p])
        return {};
    // A row number means nothing until the run is in order, so the sort must come before the run
    // is read.
    sortChildren(p);
    return createIndex(row, 0, quintptr(d->runOf(p)[row]));
}

QModelIndex CodeTreeModel::parent(const QModelIndex& child) const
{
    const int s = slotOf(child);
    return s <= 0 ? QModelIndex() : indexOfSlot(d->parent[s]);
}

int CodeTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return d->hasRoot ? 1 : 0;
    const int p = slotOf(parent);
    // The count needs no sorted run, so a node that is never opened is not sorted for it.
    return p < 0 ? 0 : d->kidCount[p];
}

int CodeTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

bool CodeTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant CodeTreeModel::data(const QModelIndex& index, int role) const
{
    const int s = slotOf(index);
    if (s < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return textOf(s);
    case KeyRole:
        return s == 0 ? RootKey : prefixedNumber(d->id[s]);
    case TagRole: {
        if (s == 0)
            return {};
        // Only tags that differ from the parent's ID are stored. A row with ParentID 99, where no
        // item 99 exists, hangs under the root but keeps "C99" instead of "C0".
        const auto it = d->tagOverride.constFind(s);
        return it != d->tagOverride.constEnd() ? *it : prefixedNumber(d->id[d->parent[s]]);
    }
    case ImageRole:
        return m_imageKeys.value(d->image[s]);
    case ExpandedImageRole:
        return m_imageKeys.value(d->expandedImage[s]);
    case ItemIdRole:
        return d->id[s];
    case Qt::DecorationRole: {
        // An expanded bit left on a node without children does not count as open, and an open node
        // without an expanded image falls back to its plain one.
        const bool open = (d->state[s] & ExpandedBit) && d->kidCount[s] > 0;
        const QIcon icon = iconOf(open && d->expandedImage[s] != NoImage ? d->expandedImage[s] : d->image[s]);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
        if (s == 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

bool CodeTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int s = slotOf(index);
    if (s <= 0 || role != Qt::EditRole || value.typeId() != QMetaType::QString)
        return false;
    // A directly connected slot may already have changed the tree when this returns, so the slot
    // number must not be used afterwards.
    Q_EMIT renameRequested(d->id[s], value.toString());
    return false;
}

bool CodeTreeModel::setItemData(const QModelIndex&, const QMap<int, QVariant>&)
{
    return false;
}

Qt::ItemFlags CodeTreeModel::flags(const QModelIndex& index) const
{
    const int s = slotOf(index);
    if (s < 0)
        return Qt::NoItemFlags;
    // The root takes drops, which is how an item gets to the top level, but can be neither dragged
    // nor renamed.
    const Qt::ItemFlags common = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    return s == 0 ? common : common | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QHash<int, QByteArray> CodeTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(TagRole, "tag");
    names.insert(ImageRole, "image");
    names.insert(ExpandedImageRole, "expandedImage");
    names.insert(ItemIdRole, "itemId");
    return names;
}
