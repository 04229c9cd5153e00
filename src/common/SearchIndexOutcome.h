#pragma once

#include <QMetaType>
#include <QString>

// What a check or a build of a library's search index came to: made by storage's build
// (SearchIndexBuild::Outcome is this type) and reported up by the application layer's job, for the
// window's status line.
struct SearchIndexOutcome
{
    enum Kind
    {
        Ready,     // the index answers (built, or it was current)
        NoSpace,   // not built: the disk has too little free space (neededBytes, freeBytes)
        Failed,    // not built: description says why
        Cancelled, // given up on request
    };
    Kind kind = Ready;
    bool built = false;    // a build ran
    qint64 indexed = 0;    // noted items indexed afterwards
    bool repaired = false; // the notes' table or triggers were made again
    qint64 neededBytes = 0;
    qint64 freeBytes = 0;
    QString description;
};

Q_DECLARE_METATYPE(SearchIndexOutcome)
