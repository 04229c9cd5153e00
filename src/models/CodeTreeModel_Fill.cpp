// The fill: the whole tree from one read of the library's rows, and each node's children put in order
// when their rows are first needed.

#include "CodeLibrary.h"
#include "CodeTreeModel_p.h"
#include "TreeRows.h"

#include <QCoreApplication>

#include <QStringDecoder>

#include <numeric>
#include <vector>

using namespace CodeTreeDetail;

namespace {

// Whether every byte is ASCII, that is the UTF-8 text is its own Latin-1.
bool isAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    quint64 any = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i)
        any |= uchar(p[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

} // namespace

QString CodeTreeModel::fill(CodeLibrary& library)
{
    return fill(library.treeRows());
}

// The fill's phases, in order. Only the first reads rows; the others work on the arrays it made.
struct CodeTreeModel::Fill
{
    std::unique_ptr<Nodes> n = std::make_unique<Nodes>();
    std::vector<qint64> rowParent;  // ParentID as read; -1 when it has no value
    QHash<qint32, QString> oddTags; // a ParentID that is no integer keeps its own text in the tag
    int missingValues = 0;
    int orphans = 0;
    QString firstOrphan;
    int circles = 0;
    QString firstCircle;

    // Each text on its own, as QString::fromUtf8 decodes it.
    QStringDecoder fromUtf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    std::vector<QChar> decoded; // a description that is not ASCII, as UTF-16

    void readRows(TreeRows& rows);
    // A slot for a row read (the root: ID 0, no ParentID); its description as the engine gave it.
    void addNode(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag, QByteArrayView utf8);
    void addNode(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag, QStringView text);
    void store(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag, quint32 textAt,
               bool isWide);
    void indexById();
    void linkParents();
    void breakCircles();
    void keepTags();
    void buildChildRuns();
    QString report() const;

    QString tagOf(qint32 s) const
    {
        const auto odd = oddTags.constFind(s);
        return odd != oddTags.constEnd() ? *odd : prefixedNumber(rowParent[size_t(s)]);
    }
};

// The root and one slot per row with an ID: ID, description, ParentID as read. The shape (parents,
// children) is left to the later phases. The only phase that reads: a failure leaves the model as it
// was.
void CodeTreeModel::Fill::readRows(TreeRows& rows)
{
    // Names resolved once; a missing one fails with the adapter's own report.
    const int idColumn = rows.column(u"ID");
    const int parentColumn = rows.column(u"ParentID");
    const int descriptionColumn = rows.column(u"Description");

    //: The caption of the tree's root, above every code item.
    const QString rootText = QCoreApplication::translate("CodeTreeModel", "Code Library");
    addNode(0, -1, {}, rootText);
    for (; !rows.atEnd(); rows.next()) {
        // Integers and texts straight from the engine; only a value of another type (a real, a blob,
        // a text where a number belongs) is read as the record sets read it.
        qint64 itemId = 0;
        bool idNull = false;
        if (const std::optional<qint64> number = rows.integer(idColumn))
            itemId = *number;
        else if (!(idNull = rows.isNull(idColumn)))
            itemId = rows.value(idColumn).toLongLong();
        qint64 parentId = -1;
        bool parentNull = false;
        std::optional<QString> oddTag;
        if (const std::optional<qint64> number = rows.integer(parentColumn)) {
            parentId = *number;
        } else if ((parentNull = rows.isNull(parentColumn))) {
            oddTag = QStringLiteral("C");
        } else {
            const QVariant value = rows.value(parentColumn);
            parentId = value.toLongLong();
            oddTag = QLatin1Char('C') + value.toString();
        }
        const std::optional<QByteArrayView> utf8 = rows.utf8(descriptionColumn);
        const bool descriptionNull = !utf8 && rows.isNull(descriptionColumn);
        if (idNull || parentNull || descriptionNull)
            ++missingValues;
        if (idNull)
            continue; // a row without a key cannot be shown or changed
        if (utf8)
            addNode(itemId, parentId, oddTag, *utf8);
        else
            addNode(itemId, parentId, oddTag,
                    descriptionNull ? QString() : rows.value(descriptionColumn).toString());
    }
}

void CodeTreeModel::Fill::addNode(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag,
                                  QByteArrayView utf8)
{
    if (isAscii(utf8)) {
        store(itemId, parentId, oddTag, n->appendLatin1(utf8.data(), utf8.size()), false);
        return;
    }
    decoded.resize(size_t(utf8.size())); // UTF-16 never takes more units than UTF-8 bytes
    const QChar* end = fromUtf8.appendToBuffer(decoded.data(), utf8);
    addNode(itemId, parentId, oddTag, QStringView(decoded.data(), end - decoded.data()));
}

void CodeTreeModel::Fill::addNode(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag,
                                  QStringView text)
{
    bool isWide = false;
    const quint32 at = n->appendText(text, isWide);
    store(itemId, parentId, oddTag, at, isWide);
}

void CodeTreeModel::Fill::store(qint64 itemId, qint64 parentId, const std::optional<QString>& oddTag,
                                quint32 textAt, bool isWide)
{
    const auto slot = qint32(n->id.size());
    n->id.push_back(itemId);
    n->textStart.push_back(textAt);
    n->textLength.push_back(qint32(n->text.size() - textAt));
    n->state.push_back(isWide ? WideTextBit : 0);
    rowParent.push_back(parentId);
    if (oddTag)
        oddTags.insert(slot, *oddTag);
}

// The index by ID. A table read in its key's order, as a plain scan reads it, is in order already;
// otherwise sort it, equal IDs in the rows' order, so that the first row of an ID wins.
void CodeTreeModel::Fill::indexById()
{
    const qsizetype count = n->size();
    n->resizeShape(count);
    n->hasRoot = true;
    n->parent[0] = -1;
    n->image[0] = ViewBookmarks;
    qint32* parentOf = n->parent.data();
    n->byId.resize(count - 1);
    std::iota(n->byId.begin(), n->byId.end(), 1);
    const qint64* ids = n->id.data();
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

// Each node under its ParentID's node; under the root when that does not exist.
void CodeTreeModel::Fill::linkParents()
{
    const qsizetype count = n->size();
    qint32* parentOf = n->parent.data();
    for (qint32 s = 1; s < count; ++s) {
        if (parentOf[s] == DeadSlot)
            continue;
        const qint64 p = rowParent[size_t(s)];
        parentOf[s] = 0;
        if (p == 0)
            continue;
        const qint32 ps = p > 0 ? n->find(p) : -1;
        if (ps < 0) {
            if (++orphans == 1)
                //: A code item whose parent is missing: its key and the parent's key.
                firstOrphan = QCoreApplication::translate("CodeTreeModel", "%1 (parent %2)")
                                  .arg(prefixedNumber(n->id[size_t(s)]), tagOf(s));
            continue;
        }
        parentOf[s] = ps;
    }
}

// Walking up marks every node once: placed nodes end a walk, and a node met again on the same walk
// closes a circle, which is broken there (that node hangs under the root).
void CodeTreeModel::Fill::breakCircles()
{
    const qsizetype count = n->size();
    qint32* parentOf = n->parent.data();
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
                firstCircle = prefixedNumber(n->id[size_t(j)]);
        }
        for (qint32 k : walk)
            seen[size_t(k)] = 2;
    }
}

// Tags name the row's ParentID, which differs from the placement only for the nodes just mended.
void CodeTreeModel::Fill::keepTags()
{
    const qsizetype count = n->size();
    const qint32* parentOf = n->parent.constData();
    for (qint32 s = 1; s < count; ++s) {
        if (parentOf[s] == DeadSlot)
            continue;
        if (oddTags.contains(s) || rowParent[size_t(s)] != n->id[size_t(parentOf[s])])
            n->tagOverride.insert(s, tagOf(s));
    }
    rowParent = {};
    oddTags.clear();
}

// Children runs in slot order, that is the rows' order, which the sort keeps for equal texts. A run is
// sorted only when its rows are first asked for: a collapsed node needs only its count.
void CodeTreeModel::Fill::buildChildRuns()
{
    const qsizetype count = n->size();
    const qint32* parentOf = n->parent.constData();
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
    quint8* state = n->state.data();
    for (qint32 s = 0; s < count; ++s) {
        if (s > 0 && parentOf[s] == DeadSlot)
            continue;
        const qint32 k = kidCount[s];
        if (k <= 1) {
            state[s] |= SortedBit;
            if (k == 1)
                n->row[kids[kidStart[s]]] = 0;
        }
        if (s > 0)
            n->image[s] = k > 0 ? Folder : Child;
    }
}

// Empty, or what was mended for the window's report.
QString CodeTreeModel::Fill::report() const
{
    QStringList problems;
    if (missingValues > 0)
        problems << QCoreApplication::translate("CodeTreeModel",
                                                "%1 code item row(s) lack an ID, a ParentID or a Description")
                        .arg(missingValues);
    if (orphans > 0)
        problems << QCoreApplication::translate(
                        "CodeTreeModel",
                        "Element not found: the parent of %1 code item(s) does not exist, first %2")
                        .arg(orphans)
                        .arg(firstOrphan);
    if (circles > 0)
        problems << QCoreApplication::translate("CodeTreeModel",
                                                "%1 group(s) of code items are their own ancestors, first %2")
                        .arg(circles)
                        .arg(firstCircle);
    if (problems.isEmpty())
        return {};
    return QCoreApplication::translate("CodeTreeModel", "%1. They are shown under the root.")
        .arg(problems.join(QStringLiteral("; ")));
}

QString CodeTreeModel::fill(TreeRows rows)
{
    Fill f;
    f.readRows(rows);
    f.indexById();
    f.linkParents();
    f.breakCircles();
    f.keepTags();
    f.buildChildRuns();
    const QString report = f.report();

    beginResetModel();
    d = std::move(f.n);
    forgetDrag();
    endResetModel();
    return report;
}

void CodeTreeModel::clear()
{
    beginResetModel();
    d = std::make_unique<Nodes>();
    forgetDrag();
    endResetModel();
}

// Puts the children of slot in the tree's order and numbers their rows. Nothing outside has seen those
// rows yet (every index of a child is made after this), so nothing is announced. The run is sorted on a
// copy that holds the texts' views beside the slots: the slots of siblings lie anywhere in the arrays,
// their texts anywhere in the pool.
void CodeTreeModel::sortChildren(int slot) const
{
    Nodes& n = *d;
    if (n.sorted(slot))
        return;
    qint32* run = n.runOf(slot);
    const qint32 k = n.kidCount[slot];
    struct Entry
    {
        QStringView text;
        qint32 slot;
    };
    auto less = [this](const Entry& a, const Entry& b) {
        const int c = m_collator.compare(a.text, b.text);
        return c != 0 ? c < 0 : a.text.compare(b.text, Qt::CaseSensitive) < 0;
    };
    if (k > 1) {
        qsizetype total = 0;
        for (qint32 r = 0; r < k; ++r)
            total += n.charsOf(run[r]);
        std::vector<char16_t> scratch(static_cast<size_t>(total)); // the run's texts as UTF-16
        std::vector<Entry> entries(static_cast<size_t>(k));
        char16_t* out = scratch.data();
        for (qint32 r = 0; r < k; ++r) {
            const qsizetype length = n.decodeTo(out, run[r]);
            entries[size_t(r)] = {QStringView(out, length), run[r]};
            out += length;
        }
        std::stable_sort(entries.begin(), entries.end(), less);
        for (qint32 r = 0; r < k; ++r)
            run[r] = entries[size_t(r)].slot;
    }
    qint32* rowOf = n.row.data();
    for (qint32 r = 0; r < k; ++r)
        rowOf[run[r]] = r;
    n.state[slot] |= SortedBit;
}

int CodeTreeModel::rowOf(int slot) const
{
    if (slot <= 0)
        return 0;
    sortChildren(d->parent[slot]);
    return d->row[slot];
}
