#include "CodeTreeModel.h"

#include "Database.h"
#include "TrovellaError.h"

#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

const QString RootKey = QStringLiteral("ROOT");

// Image codes of the keys every tree uses; setImageKeys may add others.
enum : quint8
{
    NoImage = 0,
    ViewBookmarks = 1,
    Folder = 2,
    Child = 3,
    OpenFolder = 4
};

constexpr qint32 DeadSlot = -2;
constexpr quint8 ExpandedBit = 1;
constexpr quint8 WideTextBit = 2; // the description is held as UTF-16, not as Latin-1

// Appends n values; the list grows geometrically and moves by realloc, so a large pool is not copied.
template <typename T> void appendValues(QList<T>& list, const T* values, qsizetype n)
{
    const qsizetype at = list.size();
    list.resize(at + n);
    std::copy_n(values, n, list.data() + at);
}

QString prefixedNumber(qint64 number)
{
    return QLatin1Char('C') + QString::number(number);
}

} // namespace

const QString CodeTreeModel::FillTreeStatement =
    QStringLiteral("select ID, ParentID, Description from codeitems");
const QString CodeTreeModel::DragFormat = QStringLiteral("TrovellaTree");

// The tree in parallel arrays, one entry per slot. Slot 0 is the root. A node's children are one run in
// the kids pool ([kidStart, kidStart + kidCount), room for kidCap); a run that outgrows its room moves
// to the end of the pool. Descriptions are runs of one UTF-16 pool. Both pools are compacted when more
// than half of them is left over from removed or moved runs.
struct CodeTreeModel::Nodes
{
    QList<qint64> id;
    QList<qint32> parent; // slot; -1 for the root, DeadSlot for a free slot
    QList<qint32> row;    // place among the parent's children
    QList<qint32> kidStart, kidCount, kidCap;
    QList<quint32> textStart; // bytes into the pool
    QList<qint32> textLength; // bytes
    QList<quint8> image, expandedImage, state;
    QList<qint32> kids;
    qsizetype kidWaste = 0;
    QList<char> text; // Latin-1 where every character fits, else UTF-16
    qsizetype textWaste = 0;
    QList<qint32> byId;                 // the items' slots in ascending order of their IDs
    QHash<qint32, QString> tagOverride; // where the tag is not "C" + the ID of the node's parent
    QList<qint32> freeSlots;
    bool hasRoot = false;
    int items = 0;

    qsizetype size() const { return id.size(); }
    bool alive(qint64 s) const { return s >= 0 && s < id.size() && parent[s] != DeadSlot; }

    bool wide(int s) const { return state[s] & WideTextBit; }

    QString textOf(int s) const
    {
        const char* bytes = text.constData() + textStart[s];
        if (!wide(s))
            return QString::fromLatin1(bytes, textLength[s]);
        QString t(textLength[s] / 2, Qt::Uninitialized);
        std::memcpy(t.data(), bytes, size_t(textLength[s]));
        return t;
    }

    qsizetype charsOf(int s) const { return wide(s) ? textLength[s] / 2 : textLength[s]; }

    // Writes the description as UTF-16 to out (room for charsOf(s)); returns its length.
    qsizetype decodeTo(char16_t* out, int s) const
    {
        const char* bytes = text.constData() + textStart[s];
        const qsizetype length = textLength[s];
        if (wide(s)) {
            std::memcpy(out, bytes, size_t(length));
            return length / 2;
        }
        for (qsizetype i = 0; i < length; ++i)
            out[i] = uchar(bytes[i]);
        return length;
    }

    // Bytes that t takes in the pool, and whether as UTF-16.
    static qsizetype bytesFor(QStringView t, bool& isWide)
    {
        isWide = std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() > 0xff; });
        return isWide ? 2 * t.size() : t.size();
    }

    static void write(char* to, QStringView t, bool isWide)
    {
        if (isWide)
            std::memcpy(to, t.utf16(), size_t(2 * t.size()));
        else
            std::transform(t.begin(), t.end(), to, [](QChar c) { return char(c.unicode()); });
    }

    quint32 appendText(QStringView t, bool& isWide)
    {
        const qsizetype bytes = bytesFor(t, isWide);
        if (quint64(text.size()) + quint64(bytes) > std::numeric_limits<quint32>::max())
            throw TrovellaError(7, QStringLiteral("CodeTreeModel"),
                                QStringLiteral("The descriptions of the library are too long to be shown"));
        const auto at = quint32(text.size());
        text.resize(at + bytes);
        write(text.data() + at, t, isWide);
        return at;
    }

    // The per-node arrays that the fill sets only once every row is read.
    void resizeShape(qsizetype n)
    {
        parent.resize(n);
        row.resize(n);
        kidStart.resize(n);
        kidCount.resize(n);
        kidCap.resize(n);
        image.resize(n);
        expandedImage.resize(n);
        state.resize(n);
    }

    int newSlot(qint64 itemId, QStringView t)
    {
        bool isWide = false;
        const quint32 at = appendText(t, isWide);
        int s;
        if (!freeSlots.isEmpty()) {
            s = freeSlots.takeLast();
            id[s] = itemId;
            textStart[s] = at;
            textLength[s] = qint32(text.size() - at);
        } else {
            s = int(id.size());
            id.append(itemId);
            textStart.append(at);
            textLength.append(qint32(text.size() - at));
            resizeShape(s + 1);
        }
        parent[s] = -1;
        row[s] = 0;
        kidStart[s] = 0;
        kidCount[s] = 0;
        kidCap[s] = 0;
        image[s] = NoImage;
        expandedImage[s] = NoImage;
        state[s] = isWide ? WideTextBit : 0;
        return s;
    }

    // The slot of an item ID, -1 for none. IDs are mostly dense, so the first guess is where the ID
    // would sit if they were, and only a miss searches the whole index.
    qint32 find(qint64 itemId) const
    {
        const qsizetype k = lowerBound(itemId);
        return k < byId.size() && id[byId[k]] == itemId ? byId[k] : -1;
    }

    qsizetype lowerBound(qint64 itemId) const
    {
        const qint32* ix = byId.constData();
        const qsizetype n = byId.size();
        auto before = [this](qint32 slot, qint64 v) { return id[slot] < v; };
        if (n == 0)
            return 0;
        const qint64 first = id[ix[0]];
        const qint64 last = id[ix[n - 1]];
        if (itemId <= first)
            return 0;
        if (itemId > last)
            return n;
        const auto guess = qsizetype(double(itemId - first) / double(last - first) * double(n - 1));
        if (id[ix[guess]] == itemId && (guess == 0 || id[ix[guess - 1]] < itemId))
            return guess;
        const qsizetype lo = std::max<qsizetype>(0, guess - 8);
        const qsizetype hi = std::min<qsizetype>(n, guess + 9);
        if (id[ix[lo]] < itemId && (hi == n || id[ix[hi - 1]] >= itemId))
            return std::lower_bound(ix + lo, ix + hi, itemId, before) - ix;
        return std::lower_bound(ix, ix + n, itemId, before) - ix;
    }

    qint32* runOf(int s) { return kids.data() + kidStart[s]; }
    const qint32* runOf(int s) const { return kids.constData() + kidStart[s]; }
};

CodeTreeModel::CodeTreeModel(QObject* parent) : QAbstractItemModel(parent), d(std::make_unique<Nodes>())
{
    m_imageKeys << QString() << QStringLiteral("VIEWBOOKMARKS") << QStringLiteral("FOLDER")
                << QStringLiteral("CHILD") << QStringLiteral("OPENFOLDER");
    setSortLocale(QLocale());
}

CodeTreeModel::~CodeTreeModel() = default;

void CodeTreeModel::setIconProvider(IconProvider provider)
{
    m_iconProvider = std::move(provider);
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

void CodeTreeModel::setSortLocale(const QLocale& locale)
{
    // The C locale compares code units, which would put every accented capital after "z".
    m_collator = QCollator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                           : locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Fill

QString CodeTreeModel::fill(DbConnection& db, const QString& sStatement)
{
    auto n = std::make_unique<Nodes>();
    QStringList problems;
    QHash<qint32, QString> oddTags; // a ParentID that is no integer keeps its own text in the tag
    QList<qint64> rowParent;        // ParentID as read; -1 when it has no value
    int missingValues = 0;
    {
        std::unique_ptr<DbRecordset> rs = db.openRecordset(sStatement, DbRecordsetKind::Snapshot);
        // Names resolved once; a missing one fails with the adapter's own report.
        auto indexOf = [&rs](const QString& sField) {
            const int i = rs->fieldIndex(sField);
            if (i < 0)
                rs->value(sField);
            return i;
        };
        const int idIndex = indexOf(QStringLiteral("ID"));
        const int parentIndex = indexOf(QStringLiteral("ParentID"));
        const int descriptionIndex = indexOf(QStringLiteral("Description"));

        bool isWide = false;
        n->id.append(0);
        n->textStart.append(n->appendText(u"Code Library", isWide));
        n->textLength.append(12);
        n->state.append(0);
        rowParent.append(-1);
        for (; !rs->isEof(); rs->moveNext()) {
            const std::optional<qint64> idNumber = rs->integerValue(idIndex);
            const std::optional<qint64> parentNumber = rs->integerValue(parentIndex);
            const QVariant id = idNumber ? QVariant() : rs->value(idIndex);
            const QVariant parentValue = parentNumber ? QVariant() : rs->value(parentIndex);
            const QVariant description = rs->value(descriptionIndex);
            const bool idNull = !idNumber && id.isNull();
            const bool parentNull = !parentNumber && parentValue.isNull();
            if (idNull || parentNull || description.isNull())
                ++missingValues;
            if (idNull)
                continue; // a row without a key cannot be shown or changed
            const auto slot = qint32(n->id.size());
            n->id.append(idNumber ? *idNumber : id.toLongLong());
            const QString sDescription = description.toString();
            const quint32 at = n->appendText(sDescription, isWide);
            n->textStart.append(at);
            n->textLength.append(qint32(n->text.size() - at));
            n->state.append(isWide ? WideTextBit : 0);
            if (parentNumber) {
                rowParent.append(*parentNumber);
            } else {
                rowParent.append(parentNull ? -1 : parentValue.toLongLong());
                oddTags.insert(slot, QLatin1Char('C') + (parentNull ? QString() : parentValue.toString()));
            }
        }
    }
    if (missingValues > 0)
        problems << QStringLiteral("%1 code item row(s) lack an ID, a ParentID or a Description")
                        .arg(missingValues);

    const qsizetype count = n->id.size();
    n->resizeShape(count);
    n->hasRoot = true;
    n->parent[0] = -1;
    n->image[0] = ViewBookmarks;
    qint32* parentOf = n->parent.data();
    // The index by ID. A table read in its key's order, as a plain scan reads it, is in order already;
    // otherwise sort it, equal IDs in the rows' order, so that the first row of an ID wins.
    n->byId.resize(count - 1);
    std::iota(n->byId.begin(), n->byId.end(), 1);
    {
        const qint64* ids = n->id.constData();
        qint32* ix = n->byId.data();
        auto idLess = [ids](qint32 a, qint32 b) { return ids[a] < ids[b]; };
        if (!std::is_sorted(ix, ix + (count - 1), idLess))
            std::stable_sort(ix, ix + (count - 1), idLess);
        qsizetype kept = 0;
        for (qsizetype k = 0; k < count - 1; ++k) {
            const qint32 s = ix[k];
            if (kept > 0 && ids[ix[kept - 1]] == ids[s]) {
                parentOf[s] = DeadSlot; // the same ID twice
                n->freeSlots.append(s);
                n->textWaste += n->textLength[s];
                continue;
            }
            ix[kept++] = s;
        }
        n->byId.resize(kept);
        n->items = int(kept);
    }

    int orphans = 0;
    QString firstOrphan;
    auto tagOf = [&](qint32 s) {
        const auto odd = oddTags.constFind(s);
        return odd != oddTags.constEnd() ? *odd : prefixedNumber(rowParent[s]);
    };
    for (qint32 s = 1; s < count; ++s) {
        if (parentOf[s] == DeadSlot)
            continue;
        const qint64 p = rowParent[s];
        parentOf[s] = 0;
        if (p == 0)
            continue;
        const qint32 ps = p > 0 ? n->find(p) : -1;
        if (ps < 0) {
            if (++orphans == 1)
                firstOrphan =
                    prefixedNumber(n->id[s]) + QStringLiteral(" (parent ") + tagOf(s) + QLatin1Char(')');
            continue;
        }
        parentOf[s] = ps;
    }

    // Walking up marks every node once: placed nodes end a walk, and a node met again on the same walk
    // closes a circle, which is broken there (that node hangs under the root).
    int circles = 0;
    QString firstCircle;
    {
        std::vector<quint8> seen(size_t(count), 0); // 0 not seen, 1 on the current walk, 2 placed
        std::vector<qint32> walk;
        seen[0] = 2;
        for (qint32 s = 1; s < count; ++s) {
            if (parentOf[s] == DeadSlot)
                continue;
            qint32 j = s;
            walk.clear();
            while (seen[size_t(j)] == 0) {
                seen[size_t(j)] = 1;
                walk.push_back(j);
                j = parentOf[j];
            }
            if (seen[size_t(j)] == 1) {
                parentOf[j] = 0;
                if (++circles == 1)
                    firstCircle = prefixedNumber(n->id[j]);
            }
            for (qint32 k : walk)
                seen[size_t(k)] = 2;
        }
    }
    if (orphans > 0)
        problems << QStringLiteral(
                        "Element not found: the parent of %1 code item(s) does not exist, first %2")
                        .arg(orphans)
                        .arg(firstOrphan);
    if (circles > 0)
        problems << QStringLiteral("%1 group(s) of code items are their own ancestors, first %2")
                        .arg(circles)
                        .arg(firstCircle);

    // Tags name the row's ParentID, which differs from the placement only for the nodes just mended.
    for (qint32 s = 1; s < count; ++s) {
        if (parentOf[s] == DeadSlot)
            continue;
        if (oddTags.contains(s) || rowParent[s] != n->id[parentOf[s]])
            n->tagOverride.insert(s, tagOf(s));
    }
    rowParent = {};
    oddTags.clear();

    // Children runs in slot order, that is the rows' order, which a stable sort keeps for equal texts.
    qint32* kidCount = n->kidCount.data();
    qint32* kidStart = n->kidStart.data();
    for (qint32 s = 1; s < count; ++s)
        if (parentOf[s] != DeadSlot)
            ++kidCount[parentOf[s]];
    qint32 at = 0;
    for (qint32 s = 0; s < count; ++s) {
        kidStart[s] = at;
        n->kidCap[s] = kidCount[s];
        at += kidCount[s];
        kidCount[s] = 0;
    }
    n->kids.resize(at);
    qint32* kids = n->kids.data();
    for (qint32 s = 1; s < count; ++s)
        if (parentOf[s] != DeadSlot)
            kids[kidStart[parentOf[s]] + kidCount[parentOf[s]]++] = s;
    // Each run is sorted on a copy that holds the texts' views beside the slots: the slots of siblings
    // lie anywhere in the arrays, their texts anywhere in the pool. Short runs, the most, need no buffer.
    struct Entry
    {
        QStringView text;
        qint32 slot;
    };
    std::vector<char16_t> scratch; // the run's texts as UTF-16
    auto less = [this](const Entry& a, const Entry& b) {
        const int c = m_collator.compare(a.text, b.text);
        return c != 0 ? c < 0 : a.text.compare(b.text, Qt::CaseSensitive) < 0;
    };
    std::vector<Entry> entries;
    qint32* rowOf = n->row.data();
    for (qint32 s = 0; s < count; ++s) {
        if (s > 0 && parentOf[s] == DeadSlot)
            continue;
        qint32* run = kids + kidStart[s];
        const qint32 k = kidCount[s];
        if (k > 1) {
            qsizetype total = 0;
            for (qint32 r = 0; r < k; ++r)
                total += n->charsOf(run[r]);
            if (qsizetype(scratch.size()) < total)
                scratch.resize(size_t(total));
            entries.resize(size_t(k));
            char16_t* out = scratch.data();
            for (qint32 r = 0; r < k; ++r) {
                const qsizetype length = n->decodeTo(out, run[r]);
                entries[size_t(r)] = {QStringView(out, length), run[r]};
                out += length;
            }
            if (k > 16) {
                std::stable_sort(entries.begin(), entries.end(), less);
            } else {
                for (qint32 i = 1; i < k; ++i) {
                    const Entry e = entries[size_t(i)];
                    qint32 j = i;
                    for (; j > 0 && less(e, entries[size_t(j - 1)]); --j)
                        entries[size_t(j)] = entries[size_t(j - 1)];
                    entries[size_t(j)] = e;
                }
            }
            for (qint32 r = 0; r < k; ++r)
                run[r] = entries[size_t(r)].slot;
        }
        for (qint32 r = 0; r < k; ++r)
            rowOf[run[r]] = r;
        if (s > 0)
            n->image[s] = k > 0 ? Folder : Child;
    }

    beginResetModel();
    d = std::move(n);
    forgetDrag();
    endResetModel();
    if (problems.isEmpty())
        return {};
    return problems.join(QStringLiteral("; ")) + QStringLiteral(". They are shown under the root.");
}

void CodeTreeModel::clear()
{
    beginResetModel();
    d = std::make_unique<Nodes>();
    forgetDrag();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------
// Lookup

int CodeTreeModel::slotOf(qint64 itemId) const
{
    if (!d->hasRoot)
        return -1;
    if (itemId == 0)
        return 0;
    return d->find(itemId);
}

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
    return createIndex(slot == 0 ? 0 : d->row[slot], 0, quintptr(slot));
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

QModelIndex CodeTreeModel::indexOfKey(QStringView sKey) const
{
    if (sKey.compare(RootKey, Qt::CaseInsensitive) == 0)
        return rootIndex();
    if (sKey.size() < 2 || sKey.front() != QLatin1Char('C'))
        return {};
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
// Changes

bool CodeTreeModel::less(int a, int b) const
{
    const QString ta = textOf(a);
    const QString tb = textOf(b);
    const int c = m_collator.compare(ta, tb);
    return c != 0 ? c < 0 : ta.compare(tb, Qt::CaseSensitive) < 0;
}

// Where slot goes among the children of parentSlot, after the equal ones, counting without the child at
// skipRow (-1: none).
int CodeTreeModel::sortedPosition(int parentSlot, int slot, int skipRow) const
{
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
    if (k == n.kidCap[parentSlot]) {
        const qint32 cap = std::max<qint32>(4, 2 * k);
        const auto start = qint32(n.kids.size());
        if (qint64(start) + cap > std::numeric_limits<qint32>::max())
            throw TrovellaError(7, QStringLiteral("CodeTreeModel"), QStringLiteral("The tree is too large"));
        n.kids.resize(start + cap);
        std::copy_n(n.kids.constData() + n.kidStart[parentSlot], k, n.kids.data() + start);
        n.kidWaste += n.kidCap[parentSlot];
        n.kidStart[parentSlot] = start;
        n.kidCap[parentSlot] = cap;
    }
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
    setText(s, sDescription);
    const int p = d->parent[s];
    const int from = d->row[s];
    const int to = sortedPosition(p, s, from);
    if (to != from) {
        const QModelIndex parentIndex = indexOfSlot(p);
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
    const int row = n.row[s];
    beginRemoveRows(indexOfSlot(p), row, row);
    eraseChild(p, row);
    const int dragSlot = slotOf(m_dragItemId);
    std::vector<qint64> removedIds; // the first few
    std::vector<qint32> pending{qint32(s)};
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
    if (s <= 0 || np < 0 || isWithin(newParentId, itemId))
        return false;
    Nodes& n = *d;
    const int op = n.parent[s];
    if (np != op) {
        // The arrays grow before the move is announced.
        n.kids.reserve(n.kids.size() + std::max<qint32>(4, 2 * n.kidCount[np]));
        if (!n.tagOverride.contains(s))
            n.tagOverride.insert(s, prefixedNumber(n.id[op]));
        const int from = n.row[s];
        const int to = sortedPosition(np, s, -1);
        beginMoveRows(indexOfSlot(op), from, from, indexOfSlot(np), to);
        eraseChild(op, from);
        insertChild(np, to, s);
        endMoveRows();
    }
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
    if (n.textWaste > Slack && n.textWaste > n.text.size() / 2) {
        QList<char> text;
        text.reserve(n.text.size() - n.textWaste);
        for (qsizetype s = 0; s < n.size(); ++s) {
            const quint32 at = quint32(text.size());
            appendValues(text, n.text.constData() + n.textStart[s], n.textLength[s]);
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
    for (int s = slotOf(itemId); s >= 0; s = d->parent[s])
        if (s == a)
            return true;
    return false;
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
    if (code == NoImage || !m_iconProvider)
        return {};
    if (m_icons.size() <= code) {
        m_icons.resize(code + 1);
        m_iconMade.resize(code + 1, false);
    }
    if (!m_iconMade[code]) {
        m_icons[code] = m_iconProvider(m_imageKeys.value(code));
        m_iconMade[code] = true;
    }
    return m_icons[code];
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QStringList CodeTreeModel::mimeTypes() const
{
    return {DragFormat};
}

QMimeData* CodeTreeModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes) {
        const int s = slotOf(index);
        if (s <= 0)
            continue; // the root cannot be dragged
        const QString sKey = prefixedNumber(d->id[s]);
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
    return m_dragData && slotOf(m_dragItemId) > 0 ? m_dragItemId : -1;
}

void CodeTreeModel::forgetDrag()
{
    m_dragData = nullptr;
    m_dragItemId = -1;
}

bool CodeTreeModel::dropAllowed(const QMimeData* data, Qt::DropAction action, const QModelIndex& parent) const
{
    if (action != Qt::MoveAction || !data || data != m_dragData.data() || !data->hasFormat(DragFormat))
        return false;
    const int dragged = slotOf(draggedItemId());
    const int target = slotOf(parent);
    return dragged > 0 && target >= 0 && target != dragged;
}

bool CodeTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                    const QModelIndex& parent) const
{
    return dropAllowed(data, action, parent);
}

bool CodeTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                 const QModelIndex& parent)
{
    const bool allowed = dropAllowed(data, action, parent);
    const qint64 itemId = m_dragItemId;
    forgetDrag(); // a drop ends the drag, whatever becomes of it
    if (!allowed)
        return false;
    const qint64 newParentId = itemIdOf(parent);
    if (isWithin(newParentId, itemId)) {
        Q_EMIT moveRefused(
            CycleError, QStringLiteral("A code item cannot be moved under itself or one of its own items."));
        return false;
    }
    Q_EMIT moveRequested(itemId, newParentId);
    return parentItemId(itemId) == newParentId;
}

Qt::DropActions CodeTreeModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions CodeTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// ---------------------------------------------------------------------------------------------
// The item model

QModelIndex CodeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row == 0 && d->hasRoot ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int p = slotOf(parent);
    if (p < 0 || row >= d->kidCount[p])
        return {};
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
