// Import of plain files (a folder, Markdown, VS Code snippets) and export of a subtree as plain files.

#include "LibraryFormats.h"

#include "CCodeItem.h"
#include "CFileObject.h"
#include "CodeLibrary.h"
#include "DbStatement.h"
#include "FileName.h"
#include "FolderFormat.h"
#include "FormatLanguages.h"
#include "FormatRecord.h"
#include "ItemLanguage.h"
#include "LanguageGuess.h"
#include "ScratchRegistry.h"
#include "StorageValues.h"
#include "TrovellaError.h"
#include "WriteTarget.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FormatsInternal.h"

namespace LibraryFormats {

namespace {

// Free functions have no tr() of their own; this one gives the texts of this namespace one
// translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("LibraryFormats", text);
}

const QString Source = QStringLiteral("LibraryFormats");

[[noreturn]] void noLibrary()
{
    throw TrovellaError(ErrorNumber::FileFailure, Source, tr("No library is open."));
}

// A null cancel pointer means that the work cannot be cancelled. Cancelling is a throw, so the
// transactions and the scratch folder of the callers are cleared away on the same path as after a
// failure.
void checkCancel(const Progress& progress)
{
    if (progress.cancel && progress.cancel->load())
        throw TrovellaError(Cancelled, Source, tr("Cancelled."));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Formats by name

std::optional<Format> formatOfPath(const QString& path)
{
    const QFileInfo info(path);
    // Asked before the endings, so a folder named "notes.md" is still a folder.
    if (info.isDir())
        return Format::Folder;
    // Endings count in any case: "README.MD" is Markdown. The file need not exist, since only its
    // name is looked at from here on.
    const QString lower = info.fileName().toLower();
    if (lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown")))
        return Format::Markdown;
    // Any .json file is taken for snippets by its name alone; whether it holds some is left to the
    // reader.
    if (lower.endsWith(QLatin1String(".code-snippets")) || lower.endsWith(QLatin1String(".json")))
        return Format::VsCode;
    if (lower.endsWith(QLatin1String(".trv")))
        return Format::Exchange;
    return std::nullopt;
}

// Takes the names a user may type, without regard to case or outer blanks: " MD " gives Markdown.
// An unknown name gives no value, and the caller decides what that means.
std::optional<Format> formatFromName(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("folder"))
        return Format::Folder;
    if (lower == QLatin1String("markdown") || lower == QLatin1String("md"))
        return Format::Markdown;
    if (lower == QLatin1String("vscode") || lower == QLatin1String("code-snippets"))
        return Format::VsCode;
    if (lower == QLatin1String("trv") || lower == QLatin1String("exchange"))
        return Format::Exchange;
    return std::nullopt;
}

QString formatTitle(Format format)
{
    // Without a default branch, a compiler can warn when a new format is missing here. A value
    // outside the enumeration falls through to the empty text.
    switch (format) {
    case Format::Folder:
        return tr("Folder");
    case Format::Markdown:
        return tr("Markdown");
    case Format::VsCode:
        return tr("VS Code snippets");
    case Format::Exchange:
        return tr("Trovella Export");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Import

ImportReport importFrom(CodeLibrary& library, FormatReader& reader, const QString& sTargetKey,
                        const Progress& progress)
{
    const DbConnectionPtr db = library.connection();
    if (!db)
        noLibrary();
    ImportReport report;
    // Everything the import adds is in this one transaction. A throw before the commit, be it a
    // failure or a cancel, takes back the items, the stored files and the languages together.
    DbTransaction transaction(*db);
    if (progress.started)
        progress.started(reader.expectedCount());

    // The new key of the last item at each depth: a record at depth n goes under keys[n - 1].
    std::vector<QString> keys;
    // Stays null until the first record with a known language comes, so an import without
    // languages does not make the table.
    std::unique_ptr<DbStatement> setLanguage;
    // The library and the engine's files beside it, by device and inode: a link or a second hard link
    // to them is caught, and no path of the import is resolved step by step.
    const auto identity = [](const QString& path) -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat st
        {
        };
        // stat follows links, so a link to the library gives the identity of the library itself. A
        // path that cannot be looked up has no identity.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        // An inode number is unique only within its device, so both are compared.
        return std::pair{st.st_dev, st.st_ino};
    };
    const QString libraryFile = library.path();
    const auto isLibrary = [&](const QString& path) {
        const auto file = identity(path);
        // The test of file comes first because two missing values compare equal: without it, an
        // unreadable path would match a journal that is not there.
        return file &&
               (file == identity(libraryFile) || file == identity(libraryFile + QLatin1String("-journal")) ||
                file == identity(libraryFile + QLatin1String("-wal")));
    };
    FormatRecord record;
    qint64 done = 0;
    while (reader.next(record)) {
        checkCancel(progress);
        // A negative depth counts as the top. It is raised to 0 before the cast, which would turn
        // -1 into a huge number.
        const auto depth = size_t(std::max(0, record.depth));
        // A record may go at most one level below the one before it. With keys for depths 0 and 1,
        // the next may have depth 0, 1 or 2; depth 3 would have no parent to go under.
        if (depth > keys.size())
            throw TrovellaError(ErrorNumber::ExchangeFormat, Source,
                                tr("The item \"%1\" has no parent item.").arg(record.description));
        const QString parent = depth == 0 ? sTargetKey : keys[depth - 1];
        if (record.kind == FormatRecord::Kind::StoredFile) {
            // A stored file belongs to an item, and the top level, an empty key or "0", is none.
            // The file is reported as skipped and the import goes on.
            if (parent.isEmpty() || parent == QLatin1String("0")) {
                report.skipped.append(
                    {record.filePath, tr("is no text, and the top level of the library holds "
                                         "no stored files")});
                continue;
            }
            // The open library (a folder that holds it) changes while it is read: never stored in itself.
            if (isLibrary(record.filePath)) {
                report.skipped.append({record.filePath, tr("is the open library")});
                continue;
            }
            CFileObject file;
            file.Initialise(db, QString());
            // The file is tied to the item one level up. It adds nothing to keys, so no later
            // record can go under it.
            file.setCodeID(parent);
            file.setStoredFile(record.filePath);
            file.setDescription(record.description);
            file.Commit();
            ++report.storedFiles;
        } else {
            CCodeItem item;
            item.Initialise(db, QString());
            item.setCode(record.code);
            // An item without a description would stop a later export to an exchange file, so it
            // gets a name here.
            item.setDescription(record.description.isEmpty() ? tr("(no name)") : record.description);
            item.setExample(record.usage);
            item.setNotes(record.notes);
            item.setParentKey(parent);
            item.Commit();
            const QString key = item.Key();
            // A language the program does not know is dropped without a report; the item itself is
            // kept.
            if (!record.language.isEmpty() && LanguageGuess::isKnown(record.language)) {
                // The table is made with the first language, in this transaction; then one statement
                // prepared once, instead of the table check and three statements of each setChoice.
                if (!setLanguage) {
                    ItemLanguage::ensureTable(*db);
                    setLanguage = std::make_unique<DbStatement>(
                        *db, QStringLiteral(
                                 "INSERT OR REPLACE INTO ItemLanguages (ItemID, Language) VALUES (?, ?)"));
                }
                setLanguage->bind(1, key.toLongLong());
                setLanguage->bind(2, record.language);
                setLanguage->run();
            }
            // Forgets this depth and the deeper ones before adding the new key. With keys A, B, C,
            // a record D of depth 1 leaves A, D: a following record of depth 2 goes under D, not
            // under B.
            keys.resize(depth);
            keys.push_back(key);
            // Only the first item sets it; stored files do not count.
            if (report.firstKey.isEmpty())
                report.firstKey = key;
            ++report.items;
        }
        if (progress.stepDone)
            progress.stepDone(++done);
    }
    // Catches a cancel that came while the last record was stored. After the commit it would be
    // too late to take the import back.
    checkCancel(progress);
    // Inside the transaction, so that the items and their index entries are stored together or not
    // at all.
    library.indexChanges();
    transaction.commit();
    QList<Skipped> skipped;
    for (const FormatSkip& s : reader.skipped())
        skipped.append({s.path, s.reason});
    // What the reader passed over comes first, then what was refused here. The reader's list is
    // read only now, since it grows while records are read.
    report.skipped = skipped + report.skipped;
    report.shortened = reader.shortened();
    return report;
}

ImportReport importPath(CodeLibrary& library, const QString& sPath, const QString& sTargetKey,
                        const ImportOptions& options, const Progress& progress)
{
    if (!library.connection())
        noLibrary();
    // A format the caller names wins over the path, so a "notes.txt" can be read as Markdown.
    const std::optional<Format> format = options.format ? options.format : formatOfPath(sPath);
    if (!format) {
        // Only chooses the better message: a path without a known ending may be a wrong kind of
        // file or not there at all. A missing file with a known ending does not come here.
        if (!QFileInfo::exists(sPath))
            throw TrovellaError(ErrorNumber::FileNotFound, Source,
                                tr("\"%1\" is not there.").arg(QDir::toNativeSeparators(sPath)));
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("\"%1\" is no folder, Markdown file (.md), VS Code snippet file "
                               "(.code-snippets, .json) or Trovella Export (.trv).")
                                .arg(QDir::toNativeSeparators(sPath)));
    }
    ImportReport report;
    switch (*format) {
    case Format::Folder: {
        FolderReader reader(sPath, options.includeHidden);
        report = importFrom(library, reader, sTargetKey, progress);
        break;
    }
    case Format::Markdown:
    case Format::VsCode: {
        std::unique_ptr<FormatReader> reader = Internal::fileReader(*format, sPath);
        report = importFrom(library, *reader, sTargetKey, progress);
        break;
    }
    case Format::Exchange: {
        // Exchange files have an import of their own with its own transaction, so its two
        // callbacks are translated into this progress. They refer to local variables, which is
        // fine because importFile calls them only before it returns.
        CodeLibrary::ImportProgress steps;
        steps.started = [&](qint32 nCount) {
            if (progress.started)
                progress.started(nCount);
        };
        steps.recordDone = [&](qint32 i, const ExchangeRecord&, const QString& key) {
            // The throw passes through the record loop of the import and out of its transaction,
            // so a cancelled import leaves no items behind.
            checkCancel(progress);
            if (i == 1)
                report.firstKey = key;
            if (progress.stepDone)
                progress.stepDone(i);
        };
        const CodeLibrary::ImportResult result = library.importFile(sPath, sTargetKey, steps);
        report.items = result.imported;
        // A file that breaks off is no failure: the items read so far are kept and the gap is
        // reported as one skipped entry. With 7 of 10 items there, the text says "ends after 7 of
        // its 10 items".
        if (result.cutShort)
            report.skipped.append({sPath, tr("ends after %1 of its %2 items: the rest is missing")
                                              .arg(result.imported)
                                              .arg(result.count)});
        break;
    }
    }
    // Set last, because the report of importFrom replaces the whole structure above.
    report.format = *format;
    return report;
}

// Singular and plural are separate texts so that each can be translated. With 3 items, 1 stored
// file and 2 skipped entries: "Imported 3 items and 1 stored file. Skipped 2 entries."
QString importSummary(const ImportReport& report)
{
    QString text = report.items == 1 ? tr("Imported 1 item") : tr("Imported %1 items").arg(report.items);
    if (report.storedFiles > 0)
        text += report.storedFiles == 1 ? tr(" and 1 stored file")
                                        : tr(" and %1 stored files").arg(report.storedFiles);
    text += QLatin1Char('.');
    if (!report.skipped.isEmpty())
        text += QLatin1Char(' ') + (report.skipped.size() == 1
                                        ? tr("Skipped 1 entry.")
                                        : tr("Skipped %1 entries.").arg(report.skipped.size()));
    if (report.shortened > 0)
        text += QLatin1Char(' ') +
                (report.shortened == 1
                     ? tr("1 name was shortened to 50 characters (the full name is in the notes).")
                     : tr("%1 names were shortened to 50 characters (the full names are in the notes).")
                           .arg(report.shortened));
    return text;
}

// Built like importSummary, with the format named. For 3 snippets and 2 items left out: "Exported
// 3 items as VS Code snippets. 2 items without code were left out."
QString exportSummary(Format format, const ExportReport& report)
{
    QString text = report.items == 1 ? tr("Exported 1 item") : tr("Exported %1 items").arg(report.items);
    if (report.storedFiles > 0)
        text += report.storedFiles == 1 ? tr(" and 1 stored file")
                                        : tr(" and %1 stored files").arg(report.storedFiles);
    text += tr(" as %1.").arg(formatTitle(format));
    if (report.skipped > 0)
        text += QLatin1Char(' ') + (report.skipped == 1
                                        ? tr("1 item without code was left out.")
                                        : tr("%1 items without code were left out.").arg(report.skipped));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Export

namespace Internal {

// Loads the tree, the languages and the file names at once and fixes the order of the items. Their
// texts are left to read(), so that only one item's code need be in memory at a time.
SubtreeWalk::SubtreeWalk(CodeLibrary& library, const QString& sItemKey) : m_db(library.connection())
{
    if (!m_db)
        noLibrary();
    bool ok = false;
    const qint64 start = sItemKey.toLongLong(&ok);
    // Key "0" stands for the whole library. An empty key, other text and a negative number are
    // refused before any query runs.
    if (!ok || start < 0)
        throw TrovellaError(ErrorNumber::InvalidKey, Source,
                            tr("No code item has the key '%1'.").arg(sItemKey));
    // Begun before the first query and held until the walk is destroyed, so the tree, the names
    // and the texts that read() fetches later come from the same state of the library.
    m_transaction = std::make_unique<DbTransaction>(*m_db);

    QHash<qint64, std::vector<Node>> children;
    // The top level has no row of its own, so 0 counts as found from the start; even an empty
    // library can then be walked.
    bool found = start == 0;
    for (TreeRows rows = library.treeRows(); !rows.atEnd(); rows.next()) {
        Node node;
        node.id = rows.integer(0).value_or(0);
        // A row without a parent value is put with those of parent 0, at the top level.
        const qint64 parent = rows.integer(1).value_or(0);
        if (const auto text = rows.utf8(2))
            node.description = QString::fromUtf8(text->data(), text->size());
        if (node.id == start)
            found = true;
        children[parent].push_back(std::move(node));
    }
    // When a constructor throws, its class's destructor does not run, but members already made are
    // destroyed: m_transaction ends the transaction by itself.
    if (!found)
        throw TrovellaError(ErrorNumber::InvalidKey, Source,
                            tr("No code item has the key '%1'.").arg(sItemKey));

    // The tree's order: descriptions as the tree sorts them, then the keys.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                          : QLocale());
    // "Sort" and "sort" now compare as equal, which leaves their order to the keys below.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto it = children.begin(); it != children.end(); ++it)
        std::sort(it->begin(), it->end(), [&](const Node& a, const Node& b) {
            const int c = collator.compare(a.description, b.description);
            // std::sort does not keep equal elements in place; the key as the second criterion
            // gives items of the same name the same order in each export.
            return c != 0 ? c < 0 : a.id < b.id;
        });

    // Pre-order, without recursion: a tree may be thousands of levels deep.
    std::vector<std::pair<qint64, int>> stack; // id, depth
    auto pushChildren = [&](qint64 id, int depth) {
        const auto it = children.constFind(id);
        if (it == children.constEnd())
            return;
        // Pushed from last to first, as the stack gives back the newest entry first. Children 4,
        // 7, 9 go on as 9, 7, 4; then 4 is taken, and its own children come before 7.
        for (auto child = it->rbegin(); child != it->rend(); ++child)
            stack.emplace_back(child->id, depth);
    };
    QSet<qint64> seen; // a ParentID cycle left by another tool must not loop
    // For the whole library the top items start at depth 0, since 0 itself is no item. For a
    // subtree its root is the one item at depth 0.
    if (start == 0)
        pushChildren(0, 0);
    else
        stack.emplace_back(start, 0);
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        // With 5 and 6 as each other's parents and a start at 5, the order is 5, 6; the second 5
        // is dropped here and the loop ends.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        m_order.push_back({id, depth, children.contains(id) && !children.value(id).empty()});
        pushChildren(id, depth + 1);
    }
    m_wholeLibrary = start == 0;

    // The languages and the stored files' names of all items in one query each, not two per item.
    if (m_db->tableExists(ItemLanguage::TableName))
        for (DbStatement rows =
                 DbStatement::query(*m_db, QStringLiteral("SELECT ItemID, Language FROM ItemLanguages"));
             !rows.atEnd(); rows.next()) {
            const QString language = rows.text(1);
            // A stored language that is not known is treated as no choice, so read() falls back to
            // the name and the code.
            if (LanguageGuess::isKnown(language))
                m_languages.insert(rows.integer(0).value_or(0), language);
        }
    for (DbStatement rows =
             DbStatement::query(*m_db, QStringLiteral("SELECT ID, CodeID, Description FROM CodeFiles"));
         !rows.atEnd(); rows.next())
        m_files[rows.integer(1).value_or(0)].append({rows.text(0), rows.text(2)});
}

// Ends the read transaction. A failure is swallowed because a destructor that throws while another
// exception is under way ends the program.
SubtreeWalk::~SubtreeWalk()
{
    if (m_transaction) {
        try {
            m_transaction->rollback();
        } catch (...) {
            // Nothing was written in it.
        }
    }
}

SubtreeWalk::Item SubtreeWalk::read(const Entry& entry)
{
    // Prepared with the first item and used again for each later one, which spares parsing the SQL
    // every time.
    if (!m_itemQuery)
        m_itemQuery = std::make_unique<DbStatement>(
            *m_db, QStringLiteral("SELECT Description, Code, Notes, Example FROM CodeItems WHERE ID = ?"));
    DbStatement& query = *m_itemQuery;
    // The statement still stands on the row of the item before; SQLite takes new values only after
    // a reset.
    query.reset();
    query.bind(1, entry.id);
    if (!query.next())
        throw TrovellaError(
            ErrorNumber::NoCurrentRecord, Source,
            tr("The item with key %1 is no longer in the library; it may have been deleted by "
               "another program.")
                .arg(entry.id));
    Item item;
    item.key = QString::number(entry.id);
    item.depth = entry.depth;
    item.hasChildren = entry.hasChildren;
    item.description = query.text(0);
    // Text is copied as the bytes it is stored in, without a way through QString and back.
    if (const auto code = query.utf8(1))
        item.code = QByteArray(code->data(), code->size());
    else
        item.code = query.text(1).toUtf8(); // a number or a blob another program stored there
    item.notes = query.text(2);
    item.usage = query.text(3);
    // The user's choice; else what the name says ("sort.py"), which costs nothing; else the guess the
    // code pane shows, from the code's start as the guess reads it.
    item.language = m_languages.value(entry.id);
    if (item.language.isEmpty())
        item.language = FormatLanguages::fromFileName(item.description);
    // The cut at 16 KiB may split a character of several bytes. Only the guess sees that;
    // item.code stays whole.
    if (item.language.isEmpty())
        item.language = LanguageGuess::guess(QString::fromUtf8(item.code.left(16 * 1024)));
    return item;
}

// Turns the false of SaveToFile into a throw: the folder writer calls this through a function
// without a result, where a missing file would otherwise go unnoticed.
void SubtreeWalk::saveStoredFile(const QString& fileId, const QString& path)
{
    CFileObject file;
    file.Initialise(m_db, fileId);
    if (!file.SaveToFile(path))
        throw TrovellaError(
            ErrorNumber::NoCurrentRecord, Source,
            tr("A stored file is no longer in the library; it may have been deleted by another "
               "program."));
}

} // namespace Internal

namespace {

// A folder that cannot be opened answers false, as if it were full, so the export refuses it
// instead of going on.
bool emptyFolder(const QString& path)
{
    DIR* dir = ::opendir(FileName::encode(path).constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        // Every folder lists itself and its parent; any other name, hidden ones too, makes it not
        // empty.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// The folder export: everything goes into a hidden folder beside the target, flushed to disk, then
// renamed to the target in one step, so the target is either not there or whole.
ExportReport exportFolder(CodeLibrary& library, const QString& sItemKey, const QString& sPath,
                          const Progress& progress)
{
    // The target's name through its bytes (it need not be valid UTF-8); what the export writes inside
    // the hidden folder beside it goes through Qt's names.
    const QString target = FileName::absolute(sPath);
    const QFileInfo info(target);
    struct stat st;
    // lstat looks at a link itself, not at what it points to. So a link to an empty folder is
    // refused here, and the rename at the end never meets one.
    if (::lstat(FileName::encode(target).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw TrovellaError(ErrorNumber::FileFailure, Source,
                                tr("\"%1\" is there and is no folder; a folder export makes a new folder.")
                                    .arg(QDir::toNativeSeparators(target)));
        if (!emptyFolder(target))
            throw TrovellaError(
                ErrorNumber::FileFailure, Source,
                tr("The folder \"%1\" is not empty; a folder export writes only to a new or an "
                   "empty folder.")
                    .arg(QDir::toNativeSeparators(target)));
    } else {
        // Only for a name where lstat found nothing; a folder that is there has been tested above.
        WriteTarget::check(target, library.path(), Source);
    }
    const QString parent = info.absolutePath();
    // Here stat follows links, as the parent may well be a link to a folder.
    if (::stat(FileName::encode(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The folder \"%1\" is not there.").arg(QDir::toNativeSeparators(parent)));
    // The two encodings differ when Qt's names cannot carry the bytes of the path. The scratch
    // folder is made and filled through Qt, so it would miss such a parent.
    if (FileName::encode(parent) != QFile::encodeName(parent))
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("A folder export cannot be made in the folder \"%1\": its name is not valid "
                               "UTF-8. Choose a folder with another name.")
                                .arg(QDir::toNativeSeparators(parent)));
    // The hidden folder's name in Qt's reach; it takes the target's name at the end.
    const QString stem = FileName::encode(info.fileName()) == QFile::encodeName(info.fileName())
                             ? info.fileName()
                             : QStringLiteral("trovella-export");

    // Made before the scratch folder, so an unknown key leaves nothing on disk to clear away.
    Internal::SubtreeWalk walk(library, sItemKey);
    // Beside the target because rename() works only within one file system. Qt fills in the six X:
    // a target "Export" is built in ".Export.partial-" with six other characters after it. Until
    // auto-remove is turned off, a throw removes the folder with all it holds.
    QTemporaryDir scratch(parent + QStringLiteral("/.") + stem + QStringLiteral(".partial-XXXXXX"));
    if (!scratch.isValid())
        throw TrovellaError(ErrorNumber::FileFailure, Source,
                            tr("The folder \"%1\" cannot be written: %2")
                                .arg(QDir::toNativeSeparators(parent), scratch.errorString()));
    // Noted so that the next start removes it when this process is killed before the rename; the
    // marker tells that folder from anything else of that name by then.
    struct Note
    {
        QString handle;
        ~Note() { ScratchRegistry::forget(handle); }
    } note;
    // Only a folder that got its marker is remembered, as the next start could not recognise one
    // without it.
    if (ScratchRegistry::markFolder(scratch.path()))
        note.handle = ScratchRegistry::remember(scratch.path());

    ExportReport report;
    if (progress.started)
        progress.started(qint64(walk.entries().size()));
    // The second argument is true for a subtree, which has a single root item, and false for the
    // library, whose top level may hold many items.
    FolderWriter writer(scratch.path(), !walk.wholeLibrary());
    qint64 done = 0;
    for (const Internal::SubtreeWalk::Entry& entry : walk.entries()) {
        checkCancel(progress);
        Internal::SubtreeWalk::Item read = walk.read(entry);
        FolderWriter::Item item;
        item.depth = read.depth;
        item.description = std::move(read.description);
        item.code = std::move(read.code);
        item.notes = std::move(read.notes);
        item.usage = std::move(read.usage);
        item.language = std::move(read.language);
        // An item with children needs a folder for them to go into.
        item.asFolder = read.hasChildren;
        for (const Internal::SubtreeWalk::StoredFile& file : walk.storedFiles(entry.id)) {
            const QString id = file.id;
            // The content of a stored file is not loaded here: the writer gets a function and
            // calls it with the path it has chosen. The id is captured by value because the loop
            // variable is gone by then; walk outlives the writer.
            item.files.push_back(
                {file.description, [&walk, id](const QString& path) { walk.saveStoredFile(id, path); }});
        }
        report.storedFiles += qint64(item.files.size());
        writer.write(item);
        ++report.items;
        if (progress.stepDone)
            progress.stepDone(++done);
    }
    // Before the flush, so that whatever the writer still puts out is on disk too.
    writer.finish();
    // The last point where a cancel is heard. From here on the export runs to its end or fails.
    checkCancel(progress);

    // One flush of the whole file system instead of one per file, as `sync` after a copy does.
    const QByteArray native = QFile::encodeName(scratch.path());
    // syncfs() takes an open descriptor and flushes the file system it lies on; the folder itself
    // will do.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        // Read before close(), which may set errno anew. It tells of whichever call failed, open
        // or syncfs.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw TrovellaError(
            ErrorNumber::FileFailure, Source,
            tr("The folder \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), why));
    }
    ::close(fd);
    // Done before the rename, so the marker does not turn up in the finished export.
    ScratchRegistry::unmarkFolder(scratch.path());
    // A new folder's mode, not the scratch folder's private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(native.constData(), 0777 & ~mask);
    // rename() takes the place of an empty folder and refuses one that something filled meanwhile.
    if (::rename(native.constData(), FileName::encode(target).constData()) != 0) {
        // A failure here still leaves auto-remove on: the scratch folder goes and the target stays
        // as it was.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        throw TrovellaError(
            ErrorNumber::FileFailure, Source,
            tr("The folder \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), why));
    }
    // The folder now has the target's name and belongs to the user; the temporary one must not try
    // to remove anything any more.
    scratch.setAutoRemove(false);
    // The rename is an entry in the parent folder, so the parent is flushed as well. A failure is
    // passed over: the export is complete and in its place already.
    const int dirFd = ::open(FileName::encode(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return report;
}

} // namespace

// Sends the formats to their writers. Exchange leaves the switch by break and ends in the throw,
// because that export runs through CodeLibrary::ExchangeExport.
ExportReport exportSubtree(CodeLibrary& library, const QString& sItemKey, Format format, const QString& sPath,
                           const Progress& progress)
{
    if (!library.connection())
        noLibrary();
    switch (format) {
    case Format::Folder:
        return exportFolder(library, sItemKey, sPath, progress);
    case Format::Markdown:
    case Format::VsCode:
        return Internal::exportFile(library, sItemKey, format, sPath, progress);
    case Format::Exchange:
        break;
    }
    throw TrovellaError(
        ErrorNumber::FileFailure, Source,
        tr("The export as a Trovella Export file is the Edit menu's \"Export Code from Here\"."));
}

} // namespace LibraryFormats
