// Changes the window makes after the library holds them, and the walks over the tree.

#include "CodeTreeModel_p.h"

#include <QCoreApplication>

#include <vector>

using namespace CodeTreeDetail;

bool CodeTreeModel::less(int a, int b) const
{
    const QString ta = textOf(a);
    const QString tb = textOf(b);
    const int c = m_collator.compare(ta, tb);
    // When the collator sees no difference the code units decide, so "ABC" goes before "abc" and
    // siblings keep a fixed order. Only identical texts are less in neither direction.
    return c != 0 ? c < 0 : ta.compare(tb, Qt::CaseSensitive) < 0;
}

// Where slot goes among the children of parentSlot, after the equal ones, counting without the child at
// skipRow (-1: none).
int CodeTreeModel::sortedPosition(int parentSlot, int slot, int skipRow) const
{
    // The binary search needs an ordered run, hence the sort first. With skipRow 2, place 1 reads
    // row 1 and place 2 reads row 3. renameItem needs this gap because the node still sits in the
    // run with its new text, possibly out of order.
    sortChildren(parentSlot);
    const qint32* run = d->runOf(parentSlot);
    const int k = d->kidCount[parentSlot] - (skipRow >= 0 ? 1 : 0);
    auto at = [&](int i) { return run[skipRow >= 0 && i >= skipRow ? i + 1 : i]; };
    int lo = 0, hi = k;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (less(slot, at(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void CodeTreeModel::insertChild(int parentSlot, int row, int slot)
{
    Nodes& n = *d;
    const qint32 k = n.kidCount[parentSlot];
    // A full run moves to the end of kids with double the room, at least 4: five children in a run
    // of five get ten places, and the five old ones count as waste until compactIfWasteful.
    if (k == n.kidCap[parentSlot]) {
        const qint32 cap = std::max<qint32>(4, 2 * k);
        const auto start = qint32(n.kids.size());
        if (qint64(start) + cap > std::numeric_limits<qint32>::max())
            throw TrovellaError(7, QStringLiteral("CodeTreeModel"),
                                QCoreApplication::translate("CodeTreeModel", "The tree is too large"));
        n.kids.resize(start + cap);
        std::copy_n(n.kids.constData() + n.kidStart[parentSlot], k, n.kids.data() + start);
        n.kidWaste += n.kidCap[parentSlot];
        n.kidStart[parentSlot] = start;
        n.kidCap[parentSlot] = cap;
    }
    // Taken after the growth, which may move the array. The children from row on shift up by one,
    // the last first so that none is overwritten, and then get their new row numbers.
    qint32* run = n.runOf(parentSlot);
    std::copy_backward(run + row, run + k, run + k + 1);
    run[row] = slot;
    n.kidCount[parentSlot] = k + 1;
    for (qint32 r = row; r <= k; ++r)
        n.row[run[r]] = r;
    n.parent[slot] = parentSlot;
}

void CodeTreeModel::eraseChild(int parentSlot, int row)
{
    Nodes& n = *d;
    qint32* run = n.runOf(parentSlot);
    const qint32 k = n.kidCount[parentSlot];
    // The freed place stays in the run's capacity for a later insert. The erased slot still names
    // its old parent until the caller relinks it or marks it dead.
    std::copy(run + row + 1, run + k, run + row);
    n.kidCount[parentSlot] = k - 1;
    for (qint32 r = row; r < k - 1; ++r)
        n.row[run[r]] = r;
}

void CodeTreeModel::setText(int slot, QStringView text)
{
    Nodes& n = *d;
    bool isWide = false;
    const qsizetype bytes = Nodes::bytesFor(text, isWide);
    // Text that fits is written over the old; longer text goes to the end of the buffer. Going
    // from 10 bytes to 6 wastes 4, going to 12 wastes the old 10.
    if (bytes <= n.textLength[slot]) {
        Nodes::write(n.text.data() + n.textStart[slot], text, isWide);
        n.textWaste += n.textLength[slot] - bytes;
    } else {
        const quint32 at = n.appendText(text, isWide);
        n.textWaste += n.textLength[slot];
        n.textStart[slot] = at;
    }
    n.textLength[slot] = qint32(bytes);
    n.state[slot] = isWide ? (n.state[slot] | WideTextBit) : (n.state[slot] & ~WideTextBit);
}

void CodeTreeModel::touch(int slot, const QList<int>& roles)
{
    const QModelIndex index = indexOfSlot(slot);
    Q_EMIT dataChanged(index, index, roles);
}

QModelIndex CodeTreeModel::addItem(qint64 itemId, qint64 parentId, const QString& sDescription)
{
    const int p = slotOf(parentId);
    if (p < 0 || itemId == 0 || slotOf(itemId) >= 0)
        return {};
    // The arrays grow before the rows are announced, so a failure to grow announces nothing.
    d->kids.reserve(d->kids.size() + std::max<qint32>(4, 2 * d->kidCount[p]));
    const int s = d->newSlot(itemId, sDescription);
    d->image[s] = Child;
    // The slot must hold its text by now, since the search compares it through less().
    const int row = sortedPosition(p, s, -1);
    d->byId.insert(d->lowerBound(itemId), s);
    beginInsertRows(indexOfSlot(p), row, row);
    insertChild(p, row, s);
    ++d->items;
    endInsertRows();
    if (p != 0) {
        d->image[p] = Folder;
        d->expandedImage[p] = Folder;
        touch(p, {Qt::DecorationRole, ImageRole, ExpandedImageRole});
    }
    return indexOfSlot(s);
}

bool CodeTreeModel::renameItem(qint64 itemId, const QString& sDescription)
{
    const int s = slotOf(itemId);
    if (s <= 0)
        return false;
    // Read before the text changes, while the siblings are still in the order that views know.
    const int from = rowOf(s);
    setText(s, sDescription);
    const int p = d->parent[s];
    const int to = sortedPosition(p, s, from);
    if (to != from) {
        const QModelIndex parentIndex = indexOfSlot(p);
        // Qt counts the target row with the moved row still in place, so a move down passes one
        // more: from 1 to final row 3 passes 4, and A B C D becomes A C D B.
        beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
        qint32* run = d->runOf(p);
        if (to > from)
            std::rotate(run + from, run + from + 1, run + to + 1);
        else
            std::rotate(run + to, run + from, run + from + 1);
        for (int r = std::min(from, to); r <= std::max(from, to); ++r)
            d->row[run[r]] = r;
        endMoveRows();
    }
    touch(s, {Qt::DisplayRole, Qt::EditRole});
    compactIfWasteful();
    return true;
}

bool CodeTreeModel::removeSubtree(qint64 itemId)
{
    const int s = slotOf(itemId);
    if (s <= 0)
        return false;
    Nodes& n = *d;
    const int p = n.parent[s];
    const int row = rowOf(s);
    beginRemoveRows(indexOfSlot(p), row, row);
    eraseChild(p, row);
    const int dragSlot = slotOf(m_dragItemId);
    std::vector<qint64> removedIds; // the first few
    std::vector<qint32> pending{qint32(s)};
    // Frees the subtree from an explicit stack. A node's children are pushed before its counts are
    // zeroed, and its id stays in place because lowerBound below still searches by it.
    while (!pending.empty()) {
        const qint32 x = pending.back();
        pending.pop_back();
        const qint32* run = n.runOf(x);
        pending.insert(pending.end(), run, run + n.kidCount[x]);
        if (removedIds.size() < 64)
            removedIds.push_back(n.id[x]);
        if (x == dragSlot)
            forgetDrag();
        n.tagOverride.remove(x);
        n.textWaste += n.textLength[x];
        n.kidWaste += n.kidCap[x];
        n.textLength[x] = 0;
        n.kidCount[x] = 0;
        n.kidCap[x] = 0;
        n.parent[x] = DeadSlot;
        n.freeSlots.append(x);
        --n.items;
    }
    // A few entries are erased where they are; a large subtree in one pass over the whole index.
    if (removedIds.size() < 64) {
        // Below 64 the list is complete; at 64 it may have been cut off, so the other branch goes
        // by the DeadSlot marks instead.
        for (qint64 removed : removedIds)
            n.byId.remove(n.lowerBound(removed));
    } else {
        n.byId.removeIf([&n](qint32 x) { return n.parent[x] == DeadSlot; });
    }
    endRemoveRows();
    if (p != 0 && n.kidCount[p] == 0) {
        n.image[p] = Child;
        touch(p, {Qt::DecorationRole, ImageRole});
    }
    compactIfWasteful();
    return true;
}

bool CodeTreeModel::moveSubtree(qint64 itemId, qint64 newParentId)
{
    const int s = slotOf(itemId);
    const int np = slotOf(newParentId);
    // isWithin also holds for the item itself, so a move under itself is refused along with one
    // into its subtree.
    if (s <= 0 || np < 0 || isWithin(newParentId, itemId))
        return false;
    Nodes& n = *d;
    const int op = n.parent[s];
    if (np != op) {
        // The arrays grow before the move is announced.
        n.kids.reserve(n.kids.size() + std::max<qint32>(4, 2 * n.kidCount[np]));
        // The first move stores the tag and later ones keep it: an item filled under 5, moved to 9
        // and then to 12, still has "C5".
        if (!n.tagOverride.contains(s))
            n.tagOverride.insert(s, prefixedNumber(n.id[op]));
        const int from = rowOf(s);
        const int to = sortedPosition(np, s, -1);
        beginMoveRows(indexOfSlot(op), from, from, indexOfSlot(np), to);
        eraseChild(op, from);
        insertChild(np, to, s);
        endMoveRows();
    }
    // Runs also when the item already hangs there. The collapsed image is left to setExpanded,
    // which sets Folder when the view reports a collapse.
    if (np != 0) {
        n.expandedImage[np] = OpenFolder;
        touch(np, {Qt::DecorationRole, ExpandedImageRole});
    }
    if (op != np && op != 0 && n.kidCount[op] == 0) {
        n.image[op] = Child;
        n.expandedImage[op] = Child;
        touch(op, {Qt::DecorationRole, ImageRole, ExpandedImageRole});
    }
    compactIfWasteful();
    return true;
}

void CodeTreeModel::compactIfWasteful()
{
    Nodes& n = *d;
    constexpr qsizetype Slack = 1 << 16;
    // Rewrites an array only when the waste passes both 65536 entries and half the array: with
    // 200000 bytes of text, 90000 wasted stay and 110000 are squeezed out. Callers run this last,
    // since run pointers taken earlier no longer hold.
    if (n.textWaste > Slack && n.textWaste > qsizetype(n.text.size()) / 2) {
        std::vector<char> text;
        text.reserve(n.text.size() - size_t(n.textWaste));
        // Dead slots are visited too; removeSubtree set their lengths to 0, so they copy nothing.
        for (qsizetype s = 0; s < n.size(); ++s) {
            const quint32 at = quint32(text.size());
            const char* from = n.text.data() + n.textStart[s];
            text.insert(text.end(), from, from + n.textLength[s]);
            n.textStart[s] = at;
        }
        n.text = std::move(text);
        n.textWaste = 0;
    }
    if (n.kidWaste > Slack && n.kidWaste > n.kids.size() / 2) {
        QList<qint32> kids;
        kids.reserve(n.kids.size() - n.kidWaste);
        for (qsizetype s = 0; s < n.size(); ++s) {
            const auto at = qint32(kids.size());
            appendValues(kids, n.kids.constData() + n.kidStart[s], n.kidCount[s]);
            n.kidStart[s] = at;
            // No spare room is kept, so the next insert under this node moves its run again.
            n.kidCap[s] = n.kidCount[s];
        }
        n.kids = std::move(kids);
        n.kidWaste = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Walks

std::vector<qint64> CodeTreeModel::subtreeIds(qint64 itemId) const
{
    std::vector<qint64> ids;
    const int s = slotOf(itemId);
    if (s < 0)
        return ids;
    std::vector<qint32> pending{qint32(s)};
    while (!pending.empty()) {
        const qint32 x = pending.back();
        pending.pop_back();
        if (x != 0)
            ids.push_back(d->id[x]);
        // Sorted before the run is read. The children are pushed last to first so that the first
        // is popped next: with A holding A1 beside B, the result is A, A1, B.
        sortChildren(x);
        const qint32* run = d->runOf(x);
        for (qint32 r = d->kidCount[x]; r > 0; --r)
            pending.push_back(run[r - 1]);
    }
    return ids;
}

qint64 CodeTreeModel::descendantCount(qint64 itemId) const
{
    const int s = slotOf(itemId);
    if (s < 0)
        return -1;
    qint64 count = 0;
    std::vector<qint32> pending{qint32(s)};
    while (!pending.empty()) {
        const qint32 x = pending.back();
        pending.pop_back();
        const qint32* run = d->runOf(x);
        // Order does not matter for a count, so nothing is sorted; adding up child counts leaves
        // the item itself out.
        count += d->kidCount[x];
        pending.insert(pending.end(), run, run + d->kidCount[x]);
    }
    return count;
}

bool CodeTreeModel::isWithin(qint64 itemId, qint64 ancestorId) const
{
    const int a = slotOf(ancestorId);
    if (a < 0)
        return false;
    // Ends above the root, whose parent has to be negative. An unknown item starts at -1 and gives
    // false.
    for (int s = slotOf(itemId); s >= 0; s = d->parent[s])
        if (s == a)
            return true;
    return false;
}
