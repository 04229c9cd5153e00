/*
 * Turns a folder tree into a pre-order stream of records, and makes file names out of item
 * descriptions. next() hands out records from the m_ready queue and, while it is empty, calls
 * step(), which deals with one entry of the innermost open folder on m_stack. A sub-folder goes to
 * enter(), which pushes a Level and queues the folder's own item before any of its entries; a
 * regular file goes to takeFile(). Both consult the manifest entries kept in the Level, and
 * entries that cannot be taken are reported through skip() while the walk goes on.
 */
#include "FolderFormat.h"

#include "FileName.h"
#include "FormatLanguages.h"
#include "TextDetect.h"
#include "TrovellaError.h"
#include "Windows1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FolderFormat", text);
}

const QString Source = QStringLiteral("FolderFormat");
// readFile() holds a manifest whole in memory, so this bounds it. A larger one is reported, and
// its folder is read as plain files.
constexpr qint64 LargestManifest = 256 * 1024 * 1024;

// The entries of a folder through their bytes: Qt's listing drops a name that is not valid UTF-8, and
// its file could not be opened by the name it gives. Sorted as QDir::Name sorts.
QStringList listNames(const QString& path)
{
    QStringList names;
    // A folder that cannot be opened gives an empty list, not an error; the constructor and step()
    // test access before a folder gets here.
    if (DIR* dir = ::opendir(FileName::encode(path).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Other names with a leading dot stay in the list: enter() looks for the manifest in
            // it, and step() reports the hidden ones it passes over.
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << FileName::decode(QByteArray(entry->d_name));
        }
        ::closedir(dir);
    }
    // readdir() promises no order. This one also decides between entries of equal manifest order,
    // because enter() sorts stably on top of it.
    names.sort();
    return names;
}

// A name as an item's description shows it: one that is not valid UTF-8 is read as the legacy code
// page, as a text file of such bytes is.
QString shownName(const QString& name)
{
    const QByteArray bytes = FileName::encode(name);
    if (TextDetect::isUtf8(bytes.constData(), bytes.size()))
        return name;
    // One codec per thread, built at the first name that needs it and kept for later ones.
    static thread_local Windows1252Codec codec;
    return codec.decode(bytes);
}

bool isNotesFileName(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("readme.md") || lower == QLatin1String("notes.md");
}

// The file's text: UTF-8 as it is, else the legacy code page; a manifest's item is read as UTF-8 even
// with NUL bytes in it, as the export wrote it.
QString textOf(const QByteArray& bytes, bool* isText)
{
    // The text is returned whatever the encoding, so a caller has to look at isText before using
    // it.
    const TextDetect::Decoded decoded = TextDetect::decode(bytes);
    *isText = decoded.encoding != TextDetect::Encoding::Binary;
    return decoded.text;
}

// Cuts a name longer than Formats::LongestName and counts it in shortenedCount, keeping a short
// extension so that the file's type still shows. The extension may take 11 characters with its
// dot, as ".properties" does; a longer one is cut with the rest. A dot at position 0 starts no
// extension.
QString storedFileName(const QString& name, qint64* shortenedCount)
{
    if (name.size() <= Formats::LongestName)
        return name;
    ++*shortenedCount;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && name.size() - dot <= 11) {
        const QString ext = name.mid(dot);
        return Formats::shortened(name.left(dot), Formats::LongestName - ext.size()) + ext;
    }
    return Formats::shortened(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

namespace FolderFormat {

// The steps build on each other: characters are replaced, the end is trimmed, an empty result is
// filled, then a leading dot and device names are changed, and the length is cut last. "a/b: c."
// becomes "a_b_ c". Different descriptions can give the same name, so a caller has to number
// clashes itself.
QString safeFileName(const QString& description)
{
    QString name;
    name.reserve(description.size());
    for (const QChar c : description) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' || u == '"' ||
            u == '<' || u == '>' || u == '|')
            name += QLatin1Char('_');
        else
            name += c;
    }
    // Windows drops trailing blanks and dots; a name of only those would vanish.
    while (!name.isEmpty() && (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))))
        name.chop(1);
    // Has to follow the trimming: "", "." and ".." all arrive here empty and become "_".
    if (name.isEmpty())
        name = QStringLiteral("_");
    // ".git" becomes "_.git", which a listing does not hide.
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    static const QStringList Devices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
        QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
        QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    // Windows reserves a device name in any case and with any extension, so only the part before
    // the first dot is compared: "con.txt" becomes "con_.txt".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    if (Devices.contains(stem, Qt::CaseInsensitive))
        name.insert(stem.size(), QLatin1Char('_'));
    // Room for an extension and a number within the 255 bytes a name may take.
    constexpr qsizetype LongestBytes = 120;
    if (name.toUtf8().size() > LongestBytes) {
        // The limit counts UTF-8 bytes, not characters, so the name is copied one whole character
        // at a time until the next would not fit. Of 50 euro signs at 3 bytes each, 40 are kept,
        // exactly 120 bytes.
        QString cut;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < name.size(); ++i) {
            // A character outside the basic plane takes two QChars; they are measured and copied
            // together, since half a pair is no valid text.
            const qsizetype width = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const qsizetype size = name.mid(i, width).toUtf8().size();
            if (bytes + size > LongestBytes)
                break;
            cut += name.mid(i, width);
            bytes += size;
            i += width - 1;
        }
        name = cut;
    }
    return name;
}

} // namespace FolderFormat

// ---------------------------------------------------------------------------------------------
// Reading

struct FolderReader::Level
{
    QString path;
    std::pair<quint64, quint64> identity; // device, inode
    int depth = 0;                        // of the items this folder's entries become
    QStringList names;
    // The next of names to deal with; step() moves it on.
    qsizetype index = 0;
    // enter() also adds an entry for the file it took as the folder's notes, so that takeFile()
    // does not make an item of it.
    QHash<QString, QJsonObject> entries; // the manifest's, by file name
};

// Checks the root up front, so that a wrong path fails before any record is read. stat() follows
// links, so the root may itself be a link to a folder.
FolderReader::FolderReader(const QString& path, bool includeHidden)
    : m_root(FileName::absolute(path)), m_includeHidden(includeHidden)
{
    const QByteArray native = FileName::encode(m_root);
    struct stat st
    {
    };
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && !S_ISDIR(st.st_mode))
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("\"%1\" is a file, not a folder; a folder import reads a folder.")
                                .arg(QDir::toNativeSeparators(path)));
    if (!exists)
        throw TrovellaError(ErrorNumber::FileNotFound, Source,
                            tr("The folder \"%1\" is not there.").arg(QDir::toNativeSeparators(path)));
    // Listing a folder needs the read right, and reaching what is in it needs the search right
    // (X_OK).
    if (::access(native.constData(), R_OK | X_OK) != 0)
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The folder \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));
    // Kept with its links resolved, because insideRoot() compares it with link targets that are
    // resolved too.
    m_rootCanonical = FileName::canonical(m_root);
}

// Defined here, where Level is complete: the unique_ptrs in m_stack need its full definition to
// delete it.
FolderReader::~FolderReader() = default;

qint64 FolderReader::expectedCount()
{
    // Entries, as a listing sees them: only for the progress bar, so links are not followed.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (m_includeHidden)
        filters |= QDir::Hidden;
    // Starts at 1 for the root folder. The count stops at ten million, which bounds the walk made
    // before the import itself; on a larger tree the result is just a lower bound.
    qint64 n = 1;
    QDirIterator it(m_root, filters, QDirIterator::Subdirectories);
    while (it.hasNext() && n < 10'000'000) {
        it.next();
        ++n;
    }
    return n;
}

bool FolderReader::isAncestor(std::pair<quint64, quint64> identity) const
{
    // m_stack holds the chain of open folders from the root to the current one, and finished
    // folders have left it. A folder reached twice side by side is therefore read twice; only one
    // that would contain itself is refused.
    for (const auto& level : m_stack)
        if (level->identity == identity)
            return true;
    return false;
}

bool FolderReader::insideRoot(const QString& canonical) const
{
    // The slash keeps a sibling with the same beginning out: with the root "/a/b", "/a/b/c" is
    // inside and "/a/bc" is not.
    return canonical == m_rootCanonical || canonical.startsWith(m_rootCanonical + QLatin1Char('/'));
}

// Returns false with the reason in why, worded to follow the path in a skip() message. A file of
// exactly limit bytes is still read.
bool FolderReader::readFile(const QString& path, qint64 limit, QByteArray& bytes, QString& why)
{
    const QByteArray native = FileName::encode(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the process's controlling one. The type is tested
    // afterwards.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = tr("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st
    {
    };
    bool ok = false;
    // Asks the open descriptor, not the path, so type and size are those of the very file that is
    // read, even if the path has been replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = tr("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        why = tr("is no regular file (a named pipe, a device or a socket)");
    } else if (st.st_size > limit) {
        why = tr("is too large (%1 bytes)").arg(st.st_size);
    } else {
        // The size is taken once, after the limit was tested, so bytes appended during the read
        // are left out and the buffer cannot outgrow the limit.
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        ok = true;
        while (got < bytes.size()) {
            // read() may return fewer bytes than asked for, so the loop goes on from got until the
            // buffer is full or the file ends; a call interrupted by a signal is simply repeated.
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = tr("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                ok = false;
                break;
            }
            if (n == 0)
                break; // shorter now than when it was looked at
            got += n;
        }
        // Drops the unfilled end, which would otherwise be passed on as content when the file got
        // shorter.
        bytes.resize(got);
    }
    ::close(fd);
    return ok;
}

// Queues the files that a manifest entry lists as belonging to its item. Call it right after
// queuing that item, with a depth one greater than the item's.
void FolderReader::queueStoredFiles(Level& level, const QJsonObject& entry, int depth)
{
    const QJsonArray files = entry.value(QLatin1String("files")).toArray();
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        const QString fileName = file.value(QLatin1String("file")).toString();
        // A manifest may name files of its own folder only: a name with a slash, or "." or "..",
        // could point elsewhere and is passed over.
        if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String("..") ||
            fileName == QLatin1String("."))
            continue;
        const QString path = level.path + QLatin1Char('/') + fileName;
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink())
            continue; // gone since the export, or replaced: the listing reports it as what it is now
        if (info.size() > Formats::LargestStoredFile) {
            skip(path, tr("is too large to store (%1 bytes; a stored file holds at most 1,000,000,000)")
                           .arg(info.size()));
            continue;
        }
        FormatRecord record;
        record.kind = FormatRecord::Kind::StoredFile;
        record.depth = depth;
        QString name = file.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            name = fileName;
        record.description = storedFileName(name, &m_shortened);
        // Only the path goes into the record, so a file of up to 1,000,000,000 bytes takes no
        // memory in the queue.
        record.filePath = path;
        m_ready.push_back(std::move(record));
    }
}

// Opens a folder: lists it, reads its manifest, pushes its Level and queues its item. Its entries
// are left to later step() calls, which is what puts a folder's item ahead of everything in it.
void FolderReader::enter(const QString& path, std::pair<quint64, quint64> identity, const QString& name,
                         int depth)
{
    auto level = std::make_unique<Level>();
    level->path = path;
    level->identity = identity;
    level->names = listNames(path);

    QJsonObject self;
    bool hasManifest = false;
    // The manifest is looked up whether or not hidden entries were asked for, as its own name
    // starts with a dot.
    if (level->names.contains(FolderFormat::ManifestName)) {
        QByteArray bytes;
        QString why;
        QJsonParseError error{};
        const QString manifestPath = path + QLatin1Char('/') + FolderFormat::ManifestName;
        if (readFile(manifestPath, LargestManifest, bytes, why)) {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (doc.isObject()) {
                // Any JSON object counts as a manifest, even one without "self"; at the root that
                // lack is what marks a written library.
                hasManifest = true;
                self = doc.object().value(QLatin1String("self")).toObject();
                for (const QJsonValue& value : doc.object().value(QLatin1String("entries")).toArray()) {
                    const QJsonObject entry = value.toObject();
                    level->entries.insert(entry.value(QLatin1String("file")).toString(), entry);
                }
            }
        }
        if (!hasManifest)
            skip(manifestPath, tr("is no folder description this program can read; the folder was read as "
                                  "plain files"));
    }

    // The items in the order they were written, which keeps the order of items of one name.
    if (!level->entries.isEmpty())
        std::stable_sort(level->names.begin(), level->names.end(), [&](const QString& a, const QString& b) {
            // Entries without an order get INT_MAX and go last, in name order. With order 2 for
            // "a", 1 for "b" and none for "c", the result is b, a, c.
            return level->entries.value(a).value(QLatin1String("order")).toInteger(INT_MAX) <
                   level->entries.value(b).value(QLatin1String("order")).toInteger(INT_MAX);
        });

    // A written library's folder has no item of its own: its entries are the top items.
    const bool ownItem = !(hasManifest && depth == 0 && m_stack.empty() && self.isEmpty());
    // The root's item has depth 0 and its entries depth 1; in a written library the entries
    // themselves are at depth 0.
    level->depth = ownItem ? depth + 1 : depth;
    // Taken before the move below. The Level stays where it is on the heap when its unique_ptr
    // moves or m_stack grows, so the reference remains valid.
    Level& current = *level;
    m_stack.push_back(std::move(level));
    if (!ownItem)
        return;

    FormatRecord record;
    record.depth = depth;
    if (!self.isEmpty()) {
        record.description = self.value(QLatin1String("description")).toString();
        record.notes = self.value(QLatin1String("notes")).toString();
        record.usage = self.value(QLatin1String("usage")).toString();
        record.language = self.value(QLatin1String("language")).toString();
        const QString codeFile = self.value(QLatin1String("code")).toString();
        // The code file has to be in this folder's own listing, which also rules out a name that
        // contains a path.
        if (!codeFile.isEmpty() && current.names.contains(codeFile)) {
            QByteArray bytes;
            QString why;
            if (readFile(path + QLatin1Char('/') + codeFile, Formats::LargestText, bytes, why))
                record.code = QString::fromUtf8(bytes);
            else
                skip(path + QLatin1Char('/') + codeFile, why);
        }
    }
    // Reached without a manifest description. The name then comes from the folder, and the notes
    // from the first readable notes file in list order: "README.md" comes before "notes.md", but
    // "readme.md" after it, as capitals sort first.
    if (record.description.isEmpty()) {
        record.description = fitName(name.isEmpty() ? QStringLiteral("_") : shownName(name), &record.notes);
        for (const QString& entry : current.names) {
            if (!isNotesFileName(entry) || current.entries.contains(entry))
                continue;
            QByteArray bytes;
            QString why;
            bool isText = false;
            if (!readFile(path + QLatin1Char('/') + entry, Formats::LargestText, bytes, why))
                continue; // listed as a file of the folder when met
            const QString text = textOf(bytes, &isText);
            if (!isText)
                continue;
            record.notes = record.notes.isEmpty() ? text : record.notes + QStringLiteral("\n\n") + text;
            // Any kind other than "item" makes takeFile() pass over the file. Without this entry
            // the text would come in twice, as the folder's notes and as an item.
            current.entries.insert(entry, QJsonObject{{QStringLiteral("kind"), QStringLiteral("notes")}});
            // One notes file is taken; a second one becomes an ordinary item.
            break;
        }
    }
    m_ready.push_back(std::move(record));
    queueStoredFiles(current, self, depth + 1);
}

// Makes a record of one regular file: an item as the manifest describes it, else an item from its
// text, else a stored file of the folder's item.
void FolderReader::takeFile(Level& level, const QString& name, const QString& path)
{
    const bool described = level.entries.contains(name);
    const QJsonObject entry = level.entries.value(name);
    if (described && entry.value(QLatin1String("kind")).toString() != QLatin1String("item"))
        return; // the folder's code, notes or stored file: taken with the item it belongs to

    const qint64 size = FileName::size(path);
    if (size > Formats::LargestStoredFile) {
        skip(path,
             tr("is too large to store (%1 bytes; a stored file holds at most 1,000,000,000)").arg(size));
        return;
    }
    QByteArray bytes;
    QString why;
    // A file too large for an item's text is never read whole here: its bytes are streamed when stored.
    const bool tooLargeForText = size > Formats::LargestText;
    // For a file too large for text, the limit 0 makes readFile() open and check it without
    // reading its bytes. The refusal for size is then expected, while any other reason still skips
    // the file.
    if (!readFile(path, tooLargeForText ? 0 : Formats::LargestText, bytes, why)) {
        // The two cases are told apart by how the reason begins, so this text has to stay the
        // beginning of the one readFile() gives, in translations too.
        if (!tooLargeForText || !why.startsWith(tr("is too large"))) {
            skip(path, why);
            return;
        }
    }

    // A described item's content is its code, so a file too large for that is reported and not
    // turned into a stored file.
    if (!entry.isEmpty() && tooLargeForText) {
        skip(path, tr("is too large for the code of an item (%1 bytes; at most 16 MB)").arg(size));
        return;
    }
    if (!entry.isEmpty()) {
        FormatRecord record;
        record.depth = level.depth;
        record.notes = entry.value(QLatin1String("notes")).toString();
        record.description = entry.value(QLatin1String("description")).toString();
        if (record.description.isEmpty())
            record.description = fitName(shownName(name), &record.notes);
        record.usage = entry.value(QLatin1String("usage")).toString();
        record.language = entry.value(QLatin1String("language")).toString();
        record.code = QString::fromUtf8(bytes);
        m_ready.push_back(std::move(record));
        // Stored files follow their item directly and lie one level below it.
        queueStoredFiles(level, entry, level.depth + 1);
        return;
    }

    bool isText = false;
    QString text;
    if (!tooLargeForText)
        text = textOf(bytes, &isText);
    bytes.clear();
    FormatRecord record;
    if (isText) {
        record.depth = level.depth;
        record.description = fitName(shownName(name), &record.notes);
        record.code = std::move(text);
        record.language = FormatLanguages::fromFileName(shownName(name));
    } else {
        // Stored with the folder's item; at the top of a written library there is none.
        if (level.depth == 0 && m_stack.size() == 1 && m_stack.front()->depth == 0) {
            skip(path, tr("is no text, and the folder it is in has no item to store it with"));
            return;
        }
        // level.depth is one more than the depth of the folder's item, so the file gets the same
        // depth as that item's children.
        record.kind = FormatRecord::Kind::StoredFile;
        record.depth = level.depth;
        record.description = storedFileName(shownName(name), &m_shortened);
        record.filePath = path;
    }
    m_ready.push_back(std::move(record));
}

// Deals with one entry, or closes one finished folder. True means that there may be more to do,
// not that a record was queued; false means that the root itself is closed.
bool FolderReader::step()
{
    if (m_stack.empty())
        return false;
    Level& level = *m_stack.back();
    if (level.index >= level.names.size()) {
        m_stack.pop_back();
        return !m_stack.empty();
    }
    // The index moves on before anything is tested, so each early return below leaves the entry
    // behind and it is not met again.
    const QString name = level.names.at(level.index++);
    if (name == FolderFormat::ManifestName)
        return true;
    const QString path = level.path + QLatin1Char('/') + name;
    const bool described = level.entries.contains(name);
    // An entry the manifest describes is read even if its name starts with a dot, because it
    // belongs to the written tree.
    if (name.startsWith(QLatin1Char('.')) && !m_includeHidden && !described) {
        skip(path, tr("is hidden"));
        return true;
    }
    const QByteArray native = FileName::encode(path);
    // The system takes no longer path; without this, the entry would look gone.
    if (native.size() >= PATH_MAX) {
        skip(path, tr("lies too deep: its path is longer than the %1 bytes the system takes").arg(PATH_MAX));
        return true;
    }
    struct stat st
    {
    };
    // lstat() looks at a link itself, not at its target, so that links can be checked before they
    // are followed.
    if (::lstat(native.constData(), &st) != 0) {
        skip(path, tr("is gone"));
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        // Only a link is resolved: a path of thousands of folders takes as many steps to resolve.
        const QString target = FileName::canonical(path);
        // This stat() overwrites st with the target's data, so the tests below for folder, loop
        // and regular file judge what the link leads to.
        if (target.isEmpty() || ::stat(native.constData(), &st) != 0) {
            skip(path, tr("is a link to nothing"));
            return true;
        }
        if (!insideRoot(target)) {
            skip(path, tr("is a link that leads out of the folder"));
            return true;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        // A link or a bind mount can lead back to a folder that holds it.
        const std::pair<quint64, quint64> identity{quint64(st.st_dev), quint64(st.st_ino)};
        // Tested before enter(), which would otherwise push the same folder again and again
        // without end.
        if (isAncestor(identity)) {
            skip(path, tr("is a link back to a folder that holds it (a loop)"));
            return true;
        }
        if (::access(native.constData(), R_OK | X_OK) != 0) {
            skip(path, tr("is a folder that cannot be read"));
            return true;
        }
        enter(path, identity, name, level.depth);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        skip(path, tr("is no regular file (a named pipe, a device or a socket)"));
        return true;
    }
    takeFile(level, name, path);
    return true;
}

bool FolderReader::next(FormatRecord& record)
{
    // The root is opened at the first call, not in the constructor, and looked at again because it
    // may have gone since then.
    if (!m_started) {
        m_started = true;
        struct stat st
        {
        };
        if (::stat(FileName::encode(m_root).constData(), &st) != 0)
            throw TrovellaError(
                ErrorNumber::FileFailure, Source,
                tr("The folder \"%1\" cannot be read.").arg(QDir::toNativeSeparators(m_root)));
        // The root's item is named after the last part of the path; where that is empty, enter()
        // uses "_".
        enter(m_root, {quint64(st.st_dev), quint64(st.st_ino)}, m_root.section(QLatin1Char('/'), -1), 0);
    }
    // One step may queue nothing, for a skipped entry or a closed folder, or several records, for
    // an item with its stored files. Stepping only while the queue is empty keeps no more than one
    // entry's records waiting. After the end, further calls return false again.
    while (m_ready.empty())
        if (!step())
            return false;
    record = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}
