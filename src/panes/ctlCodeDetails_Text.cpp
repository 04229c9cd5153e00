// How an edit of the box reaches the stored text: only what the user changed.

#include "ctlCodeDetails.h"

#include <algorithm>

namespace {

// Whether stored[at] is half of a surrogate pair without its other half: the box cannot hold it and
// shows U+FFFD in its place.
bool loneSurrogateAt(const QString& stored, qsizetype at)
{
    const QChar c = stored.at(at);
    if (c.isHighSurrogate())
        return at + 1 >= stored.size() || !stored.at(at + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return at == 0 || !stored.at(at - 1).isHighSurrogate();
    return false;
}

bool sameAsStored(const QString& stored, qsizetype s, QChar boxChar)
{
    return boxChar == stored.at(s) || (boxChar == QChar::ReplacementCharacter && loneSurrogateAt(stored, s));
}

} // namespace

QString ctlCodeDetails::editedText(const QString& stored, const QString& box)
{
    // The untouched start and end: the same characters, the end not reaching back into the start.
    // Runs of equal units are found a block at a time; only where they differ is a unit looked at.
    const char16_t* const sp = reinterpret_cast<const char16_t*>(stored.constData());
    const char16_t* const bp = reinterpret_cast<const char16_t*>(box.constData());
    qsizetype b = 0, s = 0;
    // Whether the untouched parts hold a character the box shows in place of one it cannot hold.
    bool replaced = false;
    while (b < box.size() && s < stored.size()) {
        const qsizetype run = std::min(box.size() - b, stored.size() - s);
        const auto [bm, sm] = std::mismatch(bp + b, bp + b + run, sp + s);
        s += bm - (bp + b);
        b = bm - bp;
        if (b == box.size() || s == stored.size() || !sameAsStored(stored, s, box.at(b)))
            break;
        replaced = true;
        ++b;
        ++s;
    }
    qsizetype bEnd = box.size(), sEnd = stored.size();
    while (bEnd > b && sEnd > s) {
        const qsizetype run = std::min(bEnd - b, sEnd - s);
        const auto [bm, sm] =
            std::mismatch(std::make_reverse_iterator(bp + bEnd), std::make_reverse_iterator(bp + bEnd - run),
                          std::make_reverse_iterator(sp + sEnd));
        const qsizetype same = bm - std::make_reverse_iterator(bp + bEnd);
        bEnd -= same;
        sEnd -= same;
        if (bEnd == b || sEnd == s || !sameAsStored(stored, sEnd - 1, box.at(bEnd - 1)))
            break;
        replaced = true;
        --bEnd;
        --sEnd;
    }
    if (b == bEnd && s == sEnd)
        return stored;
    // Around the edit the box holds the stored text unit for unit: the result is the box's text, which
    // a 10 MB text need not be copied into.
    if (!replaced)
        return box;

    // What lies between is the box's: what the user typed or pasted, with the line ends the box gave it
    // (the stored text's own, CodeEditor), and what the box kept of the text between two edits.
    QString result;
    result.reserve(s + (bEnd - b) + (stored.size() - sEnd));
    result += QStringView(stored).left(s);
    result += QStringView(box).mid(b, bEnd - b);
    result += QStringView(stored).mid(sEnd);
    return result;
}
