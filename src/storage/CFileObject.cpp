#include "CFileObject.h"

#include <QCoreApplication>

#include "Database.h"
#include "DbKey.h"
#include "DurableFile.h"
#include "FileName.h"
#include "WriteTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const QString FileSource = QStringLiteral("CFileObject");
const QString FileColumn = QStringLiteral("File");

constexpr qint64 ChunkSize = 16384;
constexpr qint64 WriteBufferSize = 256 * 1024;

QDateTime wholeSeconds(QDateTime dt)
{
    // The library keeps seconds; so does the object, so that what it holds is what was stored.
    return dt.isValid() ? dt.addMSecs(-dt.time().msec()) : dt;
}

[[noreturn]] void fileFailure(qint32 number, const QString& description)
{
    throw TrovellaError(number, FileSource, description);
}

// The size of the Description column, which the engine itself enforces.
constexpr qsizetype LongestDescription = 50;

// The engine refuses a name over the column's size in its own terms; the user is told which name it was
// and why. Any other failure passes unchanged.
TrovellaError inUserWords(const TrovellaError& e, const QString& description)
{
    const qsizetype characters = description.toUcs4().size(); // as the engine counts them
    if (e.number() != SQLITE_CONSTRAINT_CHECK || characters <= LongestDescription)
        return e;
    return TrovellaError(
        e.number(), e.source(),
        QCoreApplication::translate("CFileObject",
                                    "The file name \"%1\" has %2 characters; names of more than %3 "
                                    "characters cannot be stored. Rename the file, or a copy of it, and "
                                    "add it again.")
            .arg(description)
            .arg(characters)
            .arg(LongestDescription));
}

} // namespace

// The dates are kept by Initialise and written only by an insert, together with the bytes; the loader
// never reads File.
const RecordTable& CFileObject::codeFiles()
{
    using C = RecordColumn;
    constexpr unsigned DateFlags = C::Date | C::KeptByInitialise | C::WrittenByClass;
    static const RecordTable table(QStringLiteral("CFileObject"),
                                   QStringLiteral("select * from codefiles where id = ?"),
                                   QStringLiteral("select * from codefiles where id = ?"),
                                   {QStringLiteral("delete from codefiles where id = ?")},
                                   {{QStringLiteral("id"), C::Key},
                                    {QStringLiteral("codeid")},
                                    {QStringLiteral("description")},
                                    {QStringLiteral("DateAdded"), DateFlags, QDateTime()},
                                    {QStringLiteral("OrigDateTime"), DateFlags, QDateTime()}},
                                   RecordTable::CommitAfterDeleteUpdates);
    return table;
}

CFileObject::CFileObject() : CRecordObject(codeFiles()) {}

void CFileObject::setStoredFile(const QString& sFilename)
{
    // An existing row was read, so its description is set: new contents replace the stored ones.
    if (!text(DescriptionColumn).isEmpty())
        m_contentsReplaced = true;
    m_storedFile = sFilename;
    setText(DescriptionColumn, descriptionFromPath(sFilename));
}

bool CFileObject::SaveToFile(const QString& sFilename)
{
    GetAttributes();
    const QString routine = QStringLiteral("::CFileObject_SaveToFile");
    try {
        DbConnection& db = database(FileSource);
        auto set =
            db.openRecordset(QStringLiteral("select file from codefiles where id = ?"), {dbKey(Key())});
        if (set->isBof() && set->isEof())
            return false;
        WriteTarget::check(sFilename, db.path(), FileSource);
        const qint64 size = set->fieldSize(FileColumn);
        const QString cannotWrite =
            QCoreApplication::translate("CFileObject", "The file \"%1\" cannot be written: %2");
        // The old file stays whole until the new one is complete: a full disk or a row that goes away
        // meanwhile must not cost the user the file they agreed to replace.
        replaceFileDurably(sFilename, FileSource, [&](QIODevice& out) {
            // Pieces are gathered into a small buffer so that the disk sees a few large writes.
            std::vector<char> buffer(WriteBufferSize);
            qint64 filled = 0;
            auto flushBuffer = [&] {
                if (filled > 0 && out.write(buffer.data(), filled) != filled)
                    fileFailure(ErrorNumber::FileFailure,
                                cannotWrite.arg(QDir::toNativeSeparators(sFilename), out.errorString()));
                filled = 0;
            };
            auto writePiece = [&](qint64 offset, qint64 length) {
                const QByteArray piece = set->getChunk(FileColumn, offset, length);
                if (piece.size() != length)
                    fileFailure(ErrorNumber::FileFailure,
                                QCoreApplication::translate("CFileObject",
                                                            "The stored file could not be read whole."));
                if (filled + length > WriteBufferSize)
                    flushBuffer();
                std::memcpy(buffer.data() + filled, piece.constData(), size_t(length));
                filled += length;
            };
            for (qint64 i = 0; i < size / ChunkSize; ++i)
                writePiece(i * ChunkSize, ChunkSize);
            if (size % ChunkSize)
                writePiece((size / ChunkSize) * ChunkSize, size % ChunkSize);
            flushBuffer();
        });
        set->close();
        return true;
    } catch (const TrovellaError& e) {
        throw e.withSource(e.source() + routine);
    }
}

void CFileObject::Initialise(DbConnectionPtr oDB, const QString& sKey)
{
    m_contentsReplaced = false;
    CRecordObject::Initialise(std::move(oDB), sKey);
}

QString CFileObject::descriptionFromPath(const QString& path)
{
    // The display name is the file name itself; the path serves when it names no file.
    const QString fileName = QFileInfo(path).fileName();
    const QString name = fileName.isEmpty() ? path : fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    const QString extension = fileName.mid(dot + 1);
    if (!name.contains(QLatin1Char('.') + extension))
        return name + QLatin1Char('.') + extension;
    return name;
}

void CFileObject::writeOwnColumns(DbRecordset& set, bool inserting)
{
    if (inserting) {
        store(DateAddedColumn, wholeSeconds(QDateTime::currentDateTime()));
        // The dates go in before the bytes (StoreFileContents sets them as soon as it knows the file's
        // time), so that the row is written once and the bytes are streamed into it.
        StoreFileContents(set, true);
    } else if (m_contentsReplaced) {
        StoreFileContents(set, false);
    }
}

TrovellaError CFileObject::explainWriteFailure(const TrovellaError& e) const
{
    return inUserWords(e, stored(DescriptionColumn).toString());
}

void CFileObject::StoreFileContents(DbRecordset& set, bool withDates)
{
    if (m_storedFile.isEmpty())
        fileFailure(ErrorNumber::FileNotFound,
                    QCoreApplication::translate("CFileObject", "No file was given to store."));
    // Through the name's bytes: Qt cannot open a name that is not valid UTF-8.
    const QByteArray native = FileName::encode(m_storedFile);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0)
        fileFailure(ErrorNumber::FileNotFound,
                    QCoreApplication::translate("CFileObject", "File not found: '%1'.").arg(m_storedFile));
    if (S_ISDIR(st.st_mode))
        fileFailure(ErrorNumber::FileFailure,
                    QCoreApplication::translate("CFileObject",
                                                "'%1' is a folder, not a file; only files can be stored.")
                        .arg(m_storedFile));
    if (!S_ISREG(st.st_mode))
        fileFailure(ErrorNumber::FileFailure,
                    QCoreApplication::translate("CFileObject",
                                                "'%1' is not a regular file; only files can be stored.")
                        .arg(m_storedFile));
    QFile in;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : in.errorString();
        if (fd >= 0)
            ::close(fd);
        fileFailure(ErrorNumber::FileFailure,
                    QCoreApplication::translate("CFileObject", "The file '%1' cannot be read: %2")
                        .arg(m_storedFile, why));
    }
    store(FileDateColumn, wholeSeconds(QDateTime::fromSecsSinceEpoch(st.st_mtime)));
    if (withDates) {
        set.setValue(QStringLiteral("origdatetime"), stored(FileDateColumn));
        set.setValue(QStringLiteral("dateadded"), stored(DateAddedColumn));
    }
    const qint64 length = in.size();
    set.reserveLongBinary(FileColumn, length);
    auto appendPiece = [&](qint64 size) {
        const QByteArray piece = in.read(size);
        if (piece.size() != size)
            fileFailure(ErrorNumber::FileFailure,
                        QCoreApplication::translate(
                            "CFileObject",
                            "The file '%1' could not be read whole; it may have changed while it was "
                            "being stored.")
                            .arg(m_storedFile));
        set.appendChunk(FileColumn, piece);
    };
    if (length % ChunkSize)
        appendPiece(length % ChunkSize);
    for (qint64 i = 0; i < length / ChunkSize; ++i)
        appendPiece(ChunkSize);
    in.close();
}
