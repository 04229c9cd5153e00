#pragma once

// A folder of plain files as a subtree of code items.
//
// Reading any folder: the folder and every sub-folder become an item named after it; a text file
// becomes an item whose code is its text and whose language comes from its name; a file that is no
// text (NUL bytes, neither UTF-8 nor Windows-1252) or larger than Formats::LargestText is stored with
// its folder's item; a folder's README.md or notes.md becomes its notes. Hidden entries are skipped
// unless asked for; a symbolic link is followed only to a place inside the folder that is not one of
// its own parents; pipes, devices, sockets and unreadable entries are listed in skipped().
//
// A folder written by FolderWriter also holds in each folder a hidden manifest (ManifestName) with
// what plain files cannot say: the items' exact descriptions, notes, usage texts and languages, and
// which stored files belong to which item; read back, it gives the same tree.

#include "FormatRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace FolderFormat {
inline const QString ManifestName = QStringLiteral(".trovella-folder.json");
// A name every file system here takes for that description: characters no file name may hold
// replaced, names that are special ("", ".", "..", a leading dot that would hide it, Windows' device
// names) changed, at most 120 bytes of UTF-8.
QString safeFileName(const QString& description);
} // namespace FolderFormat

class FolderReader : public FormatReader
{
public:
    // Throws FileNotFound (53) when nothing is there, FileFailure (75) for a file or a folder that
    // cannot be read.
    FolderReader(const QString& path, bool includeHidden);
    ~FolderReader() override;

    bool next(FormatRecord& record) override;
    qint64 expectedCount() override;

private:
    struct Level;
    // identity: the folder's device and inode, which tell a loop through links or bind mounts.
    void enter(const QString& path, std::pair<quint64, quint64> identity, const QString& name, int depth);
    bool step();
    void takeFile(Level& level, const QString& name, const QString& path);
    void queueStoredFiles(Level& level, const QJsonObject& entry, int depth);
    bool isAncestor(std::pair<quint64, quint64> identity) const;
    bool insideRoot(const QString& canonical) const;
    // The file's bytes, or why it cannot be read; a pipe or device is never opened so that it blocks.
    bool readFile(const QString& path, qint64 limit, QByteArray& bytes, QString& why);

    QString m_root;
    QString m_rootCanonical;
    bool m_includeHidden;
    std::vector<std::unique_ptr<Level>> m_stack;
    std::deque<FormatRecord> m_ready;
    bool m_started = false;
};

// Writes items in pre-order into a folder that must exist and be empty (the caller's hidden folder).
// Each item: with children (or as the start item of a subtree) a folder of its own; otherwise a file
// holding its code, with a Markdown file of its notes and usage beside it; its stored files beside
// its code. Names are FolderFormat::safeFileName, numbered " (2)", " (3)" where they clash.
// Failures are thrown as FileFailure (75) naming the path.
class FolderWriter
{
public:
    // Writes one stored file's bytes to the path given.
    using StoredFileWriter = std::function<void(const QString& path)>;
    struct StoredFile
    {
        QString name;
        StoredFileWriter write;
    };
    struct Item
    {
        int depth = 0; // 0: the top items
        QString description;
        QByteArray code; // UTF-8
        QString notes;
        QString usage;
        QString language; // a LanguageGuess id
        bool asFolder = false;
        std::vector<StoredFile> files;
    };

    // asFolderRoot: the folder itself stands for the one item at depth 0 (a subtree's start item),
    // else the items at depth 0 are entries of it (the whole library).
    FolderWriter(const QString& folder, bool asFolderRoot);
    ~FolderWriter();
    void write(const Item& item);
    // Writes the manifests still open. Nothing is flushed to disk here: the caller syncs the folder.
    void finish();
    qint64 filesWritten() const { return m_files; }

private:
    struct Dir;
    void closeTo(int depth);
    QString writeText(Dir& dir, const QString& wanted, const QString& text);
    QString writeBytes(Dir& dir, const QString& wanted, const QByteArray& bytes);
    void writeFile(const QString& path, const QByteArray& bytes);

    bool m_asFolderRoot;
    std::vector<std::unique_ptr<Dir>> m_dirs;
    qint64 m_files = 0;
};

// Notes and usage as the Markdown file beside an item's code shows them.
QString folderNotesMarkdown(const QString& description, const QString& notes, const QString& usage);
