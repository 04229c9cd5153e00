#pragma once

// The code tree model's own nodes and helpers, shared by its files (fill, changes, drag and drop, the
// item-model interface). Not for other classes.

#include "CodeTreeModel.h"

#include "TrovellaError.h"
#include <QCoreApplication>

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace CodeTreeDetail {

inline const QString RootKey = QStringLiteral("ROOT");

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
constexpr quint8 SortedBit = 4;   // the node's children are in the tree's order, their rows known

// Appends n values; the list grows geometrically and moves by realloc, so a large pool is not copied.
template <typename List, typename T> void appendValues(List& list, const T* values, qsizetype n)
{
    const auto at = qsizetype(list.size());
    list.resize(at + n);
    std::copy_n(values, n, list.data() + at);
}

inline QString prefixedNumber(qint64 number)
{
    return QLatin1Char('C') + QString::number(number);
}

} // namespace CodeTreeDetail

// The tree in parallel arrays, one entry per slot. Slot 0 is the root. A node's children are one run in
// the kids pool ([kidStart, kidStart + kidCount), room for kidCap); a run that outgrows its room moves
// to the end of the pool. A run is put in order only when its rows are first needed (SortedBit); until
// then it holds the children in the rows' order and their row numbers mean nothing. Descriptions are
// runs of one byte pool. Both pools are compacted when more than half of them is left over from
// removed or moved runs.
struct CodeTreeModel::Nodes
{
    // Appended to once per row by the fill: plain vectors, which append without a check for sharing.
    std::vector<qint64> id;
    QList<qint32> parent; // slot; -1 for the root, DeadSlot for a free slot
    QList<qint32> row;    // place among the parent's children, once the parent's run is in order
    QList<qint32> kidStart, kidCount, kidCap;
    std::vector<quint32> textStart; // bytes into the pool
    std::vector<qint32> textLength; // bytes
    std::vector<quint8> state;
    QList<quint8> image, expandedImage;
    QList<qint32> kids;
    qsizetype kidWaste = 0;
    std::vector<char> text; // Latin-1 where every character fits, else UTF-16
    qsizetype textWaste = 0;
    QList<qint32> byId;                 // the items' slots in ascending order of their IDs
    QHash<qint32, QString> tagOverride; // where the tag is not "C" + the ID of the node's parent
    QList<qint32> freeSlots;
    bool hasRoot = false;
    int items = 0;

    qsizetype size() const { return qsizetype(id.size()); }
    bool alive(qint64 s) const { return s >= 0 && s < size() && parent[s] != CodeTreeDetail::DeadSlot; }

    bool wide(int s) const { return state[s] & CodeTreeDetail::WideTextBit; }
    bool sorted(int s) const { return state[s] & CodeTreeDetail::SortedBit; }

    QString textOf(int s) const
    {
        const char* bytes = text.data() + textStart[s];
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
        const char* bytes = text.data() + textStart[s];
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

    // Where bytes more at the end of the pool start; refuses a pool that would outgrow its offsets.
    quint32 textEnd(qsizetype bytes) const
    {
        if (quint64(text.size()) + quint64(bytes) > std::numeric_limits<quint32>::max())
            throw TrovellaError(
                7, QStringLiteral("CodeTreeModel"),
                QCoreApplication::translate("CodeTreeModel",
                                            "The descriptions of the library are too long to be shown"));
        return quint32(text.size());
    }

    // Latin-1 bytes as they are.
    quint32 appendLatin1(const char* bytes, qsizetype n)
    {
        const quint32 at = textEnd(n);
        text.insert(text.end(), bytes, bytes + n);
        return at;
    }

    quint32 appendText(QStringView t, bool& isWide)
    {
        const quint32 at = textEnd(bytesFor(t, isWide));
        text.resize(text.size() + size_t(isWide ? 2 * t.size() : t.size()));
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
            id.push_back(itemId);
            textStart.push_back(at);
            textLength.push_back(qint32(text.size() - at));
            resizeShape(s + 1);
        }
        parent[s] = -1;
        row[s] = 0;
        kidStart[s] = 0;
        kidCount[s] = 0;
        kidCap[s] = 0;
        image[s] = CodeTreeDetail::NoImage;
        expandedImage[s] = CodeTreeDetail::NoImage;
        state[s] = quint8((isWide ? CodeTreeDetail::WideTextBit : 0) | CodeTreeDetail::SortedBit);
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
