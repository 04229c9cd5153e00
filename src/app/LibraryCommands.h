#pragma once

#include "CodeLibrary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class LibraryLock;

// What the command line does to a library, as plain calls over CodeLibrary: the window's search, an
// item named by its ID or its tree path, its texts, a new item with its texts. No widgets, no display.
namespace LibraryCommands {

// Opens the library at path only to read it: nothing is written to it, its index or its backup, and
// search answers from the index as it stands. A file that is no library is refused (26).
std::shared_ptr<CodeLibrary> openForReading(const QString& path);
// Opens it to change it, as the window does: the library lock first (a library open elsewhere is
// refused, 3045), then the schema's checks. The search index is taken as it stands: the command's own
// items go into it when there is one; it is never built or counted here.
std::shared_ptr<CodeLibrary> openForWriting(const QString& path, LibraryLock& lock);

// The path of an item as the search list shows it: the descriptions from the top, " > " between them.
QString itemPath(CodeLibrary& library, qint64 itemId);

// One read of the library for all of a command's statements: they see one state of it, and the
// file's lock is taken once instead of once a statement. A writer waits for it as for any reader.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(CodeLibrary& library);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    std::shared_ptr<DbConnection> m_db;
    bool m_begun = false;
};

enum class Field
{
    Any,
    Name,
    Code,
    Notes,
    Usage,
    Files
};
// "name", "code", "notes", "usage", "files"; false for anything else.
bool fieldFromName(const QString& name, Field& field);

struct FoundItem
{
    qint64 id = 0;
    QString path;
    QString line; // the line of the first match, as the search list shows it
};
// The window's hits for userText, in its order, at most limit of them; with a field, only items that
// hold every word in that field.
QList<FoundItem> find(CodeLibrary& library, const QString& userText, int limit, Field field = Field::Any);

// An item named by its decimal ID or its tree path. Throws (number NotFound or Ambiguous) when none
// or more than one item answers; an ambiguous path's candidates are in `candidates` (ID TAB path).
constexpr qint32 NotFound = 3021;
constexpr qint32 Ambiguous = 3022;
qint64 resolveItem(CodeLibrary& library, const QString& idOrPath, QStringList* candidates = nullptr);
// 0 for "0" or an empty path: the top level.
qint64 resolveParent(CodeLibrary& library, const QString& idOrPath, QStringList* candidates = nullptr);

struct Item
{
    qint64 id = 0;
    qint64 parentId = 0;
    QString name;
    QString code;
    QString notes;
    QString usage;
    QStringList files;
};
Item item(CodeLibrary& library, qint64 itemId);

struct NewItem
{
    qint64 parentId = 0;
    QString name;
    QString code;
    QString notes;
    QString usage;
    QString language; // empty: guessed from the code, as the window does
};
// Adds the item with its texts in one transaction (all or nothing); answers its ID.
qint64 addItem(CodeLibrary& library, const NewItem& item);

struct Imported
{
    qint32 imported = 0;
    qint32 count = 0;
    bool cutShort = false; // an exchange file that ended before its count
    QStringList skipped;   // files left out of a folder import, "path: reason"
};
// Imports the file (or folder) at path in the format named ("exchange", "folder", "markdown",
// "vscode") under parentId, all or nothing.
Imported importFile(CodeLibrary& library, const QString& path, const QString& format, qint64 parentId);

} // namespace LibraryCommands
