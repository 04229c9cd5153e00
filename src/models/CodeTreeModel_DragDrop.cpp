// Drag and drop: the tree's own format, and a drop that asks the window to move the item.

#include "CodeTreeModel_p.h"

#include <QCoreApplication>

#include <QMimeData>
#include <QtEndian>

using namespace CodeTreeDetail;

// Carries one code item through a drag within the tree. Starting a drag packs the item's key and
// remembers both the data object and the item's ID; the drop checks compare against that
// remembered pair, not the packed bytes. An accepted drop changes nothing here: it emits a
// request, then looks at where the item ended up.
QStringList CodeTreeModel::mimeTypes() const
{
    return {DragFormat};
}

// Only the first index that is not the root is packed; further ones are ignored.
QMimeData* CodeTreeModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes) {
        const int s = slotOf(index);
        if (s <= 0)
            continue; // the root cannot be dragged
        const QString sKey = prefixedNumber(d->id[s]);
        // Two bytes per UTF-16 unit, low byte first: ID 12 gives "C12", six bytes.
        QByteArray bytes(sKey.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < sKey.size(); ++i)
            qToLittleEndian<quint16>(sKey[i].unicode(), bytes.data() + 2 * i);
        auto* data = new QMimeData;
        data->setData(DragFormat, bytes);
        if (m_dragTextProvider) {
            try {
                data->setText(m_dragTextProvider(d->id[s]));
            } catch (...) {
                // The drag inside the tree needs no text; another program gets none.
            }
        }
        m_dragData = data;
        m_dragItemId = d->id[s];
        return data;
    }
    return nullptr;
}

qint64 CodeTreeModel::draggedItemId() const
{
    // The item may have left the tree since the drag began, hence the second look-up.
    return m_dragData && slotOf(m_dragItemId) > 0 ? m_dragItemId : -1;
}

void CodeTreeModel::forgetDrag()
{
    m_dragData = nullptr;
    m_dragItemId = -1;
}

bool CodeTreeModel::dropAllowed(const QMimeData* data, Qt::DropAction action, const QModelIndex& parent) const
{
    // Comparing the pointers refuses data from any other source, even in the same format.
    if (action != Qt::MoveAction || !data || data != m_dragData.data() || !data->hasFormat(DragFormat))
        return false;
    const int dragged = slotOf(draggedItemId());
    const int target = slotOf(parent);
    return dragged > 0 && target >= 0 && target != dragged;
}

// Row and column are ignored, as siblings are ordered by their text.
bool CodeTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                    const QModelIndex& parent) const
{
    return dropAllowed(data, action, parent);
}

bool CodeTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                 const QModelIndex& parent)
{
    const bool allowed = dropAllowed(data, action, parent);
    // Copied first, because forgetDrag resets the member to -1.
    const qint64 itemId = m_dragItemId;
    forgetDrag(); // a drop ends the drag, whatever becomes of it
    if (!allowed)
        return false;
    const qint64 newParentId = itemIdOf(parent);
    // Checked only here, so hovering over a descendant still looks allowed and the drop reports
    // why not.
    if (isWithin(newParentId, itemId)) {
        Q_EMIT moveRefused(
            CycleError,
            QCoreApplication::translate("CodeTreeModel",
                                        "A code item cannot be moved under itself or one of its own items."));
        return false;
    }
    Q_EMIT moveRequested(itemId, newParentId);
    // True only if the item is under the new parent once the signal returns.
    return parentItemId(itemId) == newParentId;
}

Qt::DropActions CodeTreeModel::supportedDragActions() const
{
    // Copy can only serve targets elsewhere, since dropAllowed accepts nothing but a move.
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions CodeTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}
