// Writing a folder of plain files: FolderWriter and the notes file it writes beside an item's code.

#include "FolderFormat.h"

#include "FormatLanguages.h"
#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A free function cannot use QObject::tr, so the context is fixed here; folderNotesMarkdown passes
// the same one.
QString tr(const char* text)
{
    return QCoreApplication::translate("FolderFormat", text);
}

const QString Source = QStringLiteral("FolderFormat");

} // namespace

// Each part ends in exactly the line break it brings or, lacking one, in an added one, so the
// blank line before the next part stays right. The usage heading is translated and so depends on
// the program's language.
QString folderNotesMarkdown(const QString& description, const QString& notes, const QString& usage)
{
    QString text = QStringLiteral("# ") + description + QStringLiteral("\n");
    if (!notes.isEmpty())
        text += QStringLiteral("\n") + notes + (notes.endsWith(QLatin1Char('\n')) ? "" : "\n");
    if (!usage.isEmpty())
        text += QStringLiteral("\n## ") + QCoreApplication::translate("FolderFormat", "Usage") +
                QStringLiteral("\n\n") + usage + (usage.endsWith(QLatin1Char('\n')) ? "" : "\n");
    return text;
}

// One folder that is still being filled. Its entries gather in memory, and the manifest is written
// when closeTo leaves the folder or finish ends the run.
struct FolderWriter::Dir
{
    QString path;
    // Depth of the items written straight into this folder: a folder made for an item at depth 2
    // has 3.
    int childDepth = 0;
    QSet<QString> used; // lower case: the folder may be copied to a file system that ignores case
    // The item the folder itself stands for; empty for a root that is no item, and then left out
    // of the manifest.
    QJsonObject self;
    QJsonArray entries;
    qint64 order = 0; // of the next item written here

    void add(const QString& file, QJsonObject entry)
    {
        entry.insert(QStringLiteral("file"), file);
        entries.append(entry);
    }

    // The folder's manifest as it is written to disk.
    QByteArray manifest() const
    {
        QJsonObject manifest{{QStringLiteral("format"), QStringLiteral("trovella-folder")},
                             {QStringLiteral("version"), 1},
                             {QStringLiteral("entries"), entries}};
        if (!self.isEmpty())
            manifest.insert(QStringLiteral("self"), self);
        return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    }

    // Picks a free name and reserves it at once, so every file or folder made here must go through
    // this. With "a.py" taken, "A.py" becomes "A (2).py".
    QString unique(const QString& wanted)
    {
        QString stem = wanted;
        QString ext;
        const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
        // A dot at the very start begins no extension: a second ".bashrc" becomes ".bashrc (2)".
        if (dot > 0) {
            stem = wanted.left(dot);
            ext = wanted.mid(dot);
        }
        QString name = wanted;
        // The manifest's name counts as taken from the start, because that file is written last
        // and writeFile refuses a path that exists.
        for (int n = 2; used.contains(name.toLower()) || name == FolderFormat::ManifestName; ++n)
            name = stem + QStringLiteral(" (%1)").arg(n) + ext;
        used.insert(name.toLower());
        return name;
    }
};

FolderWriter::FolderWriter(const QString& folder, bool asFolderRoot) : m_asFolderRoot(asFolderRoot)
{
    auto root = std::make_unique<Dir>();
    root->path = folder;
    // With asFolderRoot the item at depth 0 describes the folder itself, so the first items inside
    // it have depth 1.
    root->childDepth = asFolderRoot ? 1 : 0;
    m_dirs.push_back(std::move(root));
}

// Defined here because destroying the Dir objects needs their complete type.
FolderWriter::~FolderWriter() = default;

void FolderWriter::writeFile(const QString& path, const QByteArray& bytes)
{
    // Straight to the system: a new file each, never one that is there.
    auto fail = [&path] {
        // errno is read when the message is built, so call this right after the failing system
        // call.
        throw TrovellaError(
            ErrorNumber::FileFailure, Source,
            tr("The file \"%1\" cannot be written: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    };
    // O_EXCL makes an existing path an error instead of overwriting it, and O_NOFOLLOW refuses a
    // symbolic link as the last part. The process's umask narrows the mode 0666.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        fail();
    qsizetype done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from what is done; a call
    // interrupted by a signal is repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop might never end. close() can change errno, so
        // the value for the message is saved around it.
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            fail();
        }
        done += n;
    }
    // Some file systems report a failed write only on closing, so the file counts as written only
    // after this.
    if (::close(fd) != 0)
        fail();
    ++m_files;
}

QString FolderWriter::writeText(Dir& dir, const QString& wanted, const QString& text)
{
    return writeBytes(dir, wanted, text.toUtf8());
}

// Returns the name really used, which can differ from the wanted one. The caller has to enter it
// in the manifest.
QString FolderWriter::writeBytes(Dir& dir, const QString& wanted, const QByteArray& bytes)
{
    const QString name = dir.unique(wanted);
    writeFile(dir.path + QLatin1Char('/') + name, bytes);
    return name;
}

// Leaves the folders too deep for an item at this depth, deepest first. With open folders of
// childDepth 0, 1 and 2, closeTo(1) writes and drops the last one.
void FolderWriter::closeTo(int depth)
{
    while (m_dirs.size() > 1 && m_dirs.back()->childDepth > depth) {
        const Dir& dir = *m_dirs.back();
        writeFile(dir.path + QLatin1Char('/') + FolderFormat::ManifestName, dir.manifest());
        m_dirs.pop_back();
    }
}

void FolderWriter::write(const Item& item)
{
    closeTo(item.depth);
    // An item may only go where a folder is open for its depth. A child of an item written without
    // asFolder therefore fails: at childDepth 0, depth 1 is refused.
    if (item.depth + 1 < m_dirs.back()->childDepth || item.depth > m_dirs.back()->childDepth)
        throw TrovellaError(ErrorNumber::FileFailure, Source, tr("The items are not in tree order."));
    const QString base = FolderFormat::safeFileName(item.description);
    // "sort.py" stays "sort.py": a name that already ends in an extension of its language gets no second.
    const QString nameLanguage = FormatLanguages::fromFileName(base);
    // "sort.py" in Python, or with no language, keeps its name; the same name with language shell
    // becomes "sort.py.sh".
    const QString ext = !nameLanguage.isEmpty() && (nameLanguage == item.language || item.language.isEmpty())
                            ? QString()
                            : QLatin1Char('.') + FormatLanguages::extensionFor(item.language);

    // Each stored file is listed twice: in the item's "files" with its original name beside the
    // name on disk, and as a folder entry of its own.
    auto storedFiles = [&](Dir& dir) {
        QJsonArray files;
        for (const StoredFile& file : item.files) {
            const QString name = dir.unique(FolderFormat::safeFileName(file.name));
            file.write(dir.path + QLatin1Char('/') + name);
            ++m_files;
            files.append(QJsonObject{{QStringLiteral("name"), file.name}, {QStringLiteral("file"), name}});
            dir.add(name, QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")}});
        }
        return files;
    };
    // The manifest keeps the texts as given, since the file name made from the description can
    // differ from it.
    QJsonObject texts{{QStringLiteral("description"), item.description},
                      {QStringLiteral("notes"), item.notes},
                      {QStringLiteral("usage"), item.usage},
                      {QStringLiteral("language"), item.language}};

    const bool isRoot = m_asFolderRoot && item.depth == 0;
    if (isRoot || item.asFolder) {
        Dir* dir = m_dirs.back().get();
        if (!isRoot) {
            auto sub = std::make_unique<Dir>();
            sub->path = dir->path + QLatin1Char('/') + dir->unique(base);
            sub->childDepth = item.depth + 1;
            // mkdir makes one level and fails when the folder exists, so nothing is merged into an
            // older folder.
            if (!QDir().mkdir(sub->path))
                throw TrovellaError(
                    ErrorNumber::FileFailure, Source,
                    tr("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(sub->path)));
            // The parent's entry and order number must be taken before dir is pointed at the new
            // folder.
            dir->add(sub->path.section(QLatin1Char('/'), -1),
                     QJsonObject{{QStringLiteral("kind"), QStringLiteral("folder")},
                                 {QStringLiteral("order"), dir->order++}});
            m_dirs.push_back(std::move(sub));
            dir = m_dirs.back().get();
        } else {
            dir->childDepth = 1;
        }
        // A folder item without code gets no code file and no "code" key.
        if (!item.code.isEmpty()) {
            const QString name = writeBytes(*dir, base + ext, item.code);
            texts.insert(QStringLiteral("code"), name);
            dir->add(name, QJsonObject{{QStringLiteral("kind"), QStringLiteral("code")}});
        }
        if (!item.notes.isEmpty() || !item.usage.isEmpty()) {
            // The code is named first: a Markdown item called "README" takes "README.md", and its
            // notes go to "README (2).md".
            const QString name = writeText(*dir, QStringLiteral("README.md"),
                                           folderNotesMarkdown(item.description, item.notes, item.usage));
            dir->add(name, QJsonObject{{QStringLiteral("kind"), QStringLiteral("notes")}});
        }
        texts.insert(QStringLiteral("files"), storedFiles(*dir));
        // Only kept here; it reaches the disk with the folder's manifest, after the items below
        // have been written.
        dir->self = texts;
        return;
    }

    Dir& dir = *m_dirs.back();
    // Written even when the code is empty, because this file's name is what the item's entry hangs
    // on.
    const QString codeName = writeBytes(dir, base + ext, item.code);
    if (!item.notes.isEmpty() || !item.usage.isEmpty()) {
        const QString name = writeText(dir, base + QStringLiteral(".md"),
                                       folderNotesMarkdown(item.description, item.notes, item.usage));
        dir.add(name, QJsonObject{{QStringLiteral("kind"), QStringLiteral("notes")}});
    }
    texts.insert(QStringLiteral("kind"), QStringLiteral("item"));
    texts.insert(QStringLiteral("order"), dir.order++);
    texts.insert(QStringLiteral("files"), storedFiles(dir));
    dir.add(codeName, texts);
}

// Call once, after the last write. Depth -1 lies below every childDepth, so all folders but the
// root are closed.
void FolderWriter::finish()
{
    closeTo(-1);
    // The root's manifest last: closeTo keeps the root.
    const Dir& dir = *m_dirs.front();
    writeFile(dir.path + QLatin1Char('/') + FolderFormat::ManifestName, dir.manifest());
}
