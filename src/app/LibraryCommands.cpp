/*
 * Runs a command against a library: opens it for reading or writing, turns an ID or tree path into
 * an item, searches, reads items, adds them and imports files. Each call after the opening works
 * on the connection of the CodeLibrary passed in, and a ReadSnapshot held around several of them
 * gives their reads one state. Paths are built by walking ParentID upwards and resolved by walking
 * the tree down from 0, the top level, which has no row of its own. Failures leave as
 * TrovellaError, with a number the caller can tell apart.
 */
#include "LibraryCommands.h"

#include "CCodeItem.h"
#include "DbStatement.h"
#include "ItemLanguage.h"
#include "LibraryFormats.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "SearchText.h"
#include "StorageValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <unordered_set>

namespace LibraryCommands {
namespace {

// Joins the names in pathBy and pathsOf and parts them again in resolveItem: both directions must
// use the same text, or a printed path no longer resolves.
const QString PathSeparator = QStringLiteral(" > ");
const QString Source = QStringLiteral("trovella");

// A column without a value gives a null QString. The length is passed along, so a zero byte within
// the text does not end it.
QString utf8Text(const DbStatement& rows, int column)
{
    const auto bytes = rows.utf8(column);
    return bytes ? QString::fromUtf8(bytes->data(), bytes->size()) : QString();
}

[[noreturn]] void notFound(const QString& what)
{
    throw TrovellaError(
        NotFound, Source,
        QCoreApplication::translate("LibraryCommands", "There is no item %1 in the library.").arg(what));
}

} // namespace

std::shared_ptr<CodeLibrary> openForReading(const QString& path)
{
    DbConnectionPtr db = DbConnection::openForReading(path);
    // The pages read where the file is mapped instead of copied: the rows of scattered items (each on a
    // page of its own) are most of a command's reading.
    sqlite3_exec(db->handle(), "PRAGMA mmap_size = 2147418112", nullptr, nullptr, nullptr);
    // Checked before a CodeLibrary is made around the connection, so a file of another kind is
    // refused before any library call runs on it.
    if (!LibrarySchema::looksLikeLibrary(*db))
        throw LibrarySchema::notALibrary(path, Source);
    // Search answers from the index as it stands, noted items read as they are (SearchIndex::find
    // looks for the index itself): nothing to check or build here.
    return std::make_shared<CodeLibrary>(std::move(db));
}

std::shared_ptr<CodeLibrary> openForWriting(const QString& path, LibraryLock& lock)
{
    std::shared_ptr<CodeLibrary> library = CodeLibrary::open(path, lock);
    library->CheckDBVersion();
    library->CheckCodeFilesTable();
    // A failure of the language table's check is dropped: the library still opens for the command.
    try {
        ItemLanguage::checkTable(*library->connection());
    } catch (...) {
    }
    // A short-lived writer does not build or count the index: its own items are indexed in their
    // transaction (indexChanges) when an index is there; whatever else is missing, the window's next
    // open builds in the background, as after any other program's change.
    return library;
}

namespace {

// The path by one statement, prepared once and bound anew for each step up.
QString pathBy(DbStatement& parentOf, qint64 itemId)
{
    QStringList parts;
    std::unordered_set<qint64> seen;
    // Climbs until the top level (0), a missing row or an ID met before; without the seen set,
    // items that are each other's ancestors would loop for ever. If 7 "C" lies under 3 "A" and 3
    // under 0, the result is "A > C".
    for (qint64 id = itemId; id != 0 && seen.insert(id).second;) {
        parentOf.reset();
        parentOf.bind(1, id);
        if (!parentOf.next())
            break;
        parts.prepend(utf8Text(parentOf, 1));
        id = parentOf.integer(0).value_or(0);
    }
    return parts.join(PathSeparator);
}

// The column order matters: both path builders read the parent as column 0 and the name as column
// 1.
const QString ParentOf = QStringLiteral("select ParentID, Description from CodeItems where ID = ?");

// The paths of many items at once: the tree is walked up a level at a time for all of them together,
// each level's items in the order of their IDs, so that shared ancestors are read once and the table's
// pages in order.
QHash<qint64, QString> pathsOf(CodeLibrary& library, const std::vector<qint64>& itemIds)
{
    struct Node
    {
        qint64 parent;
        QString name;
    };
    QHash<qint64, Node> nodes;
    DbStatement parentOf(*library.connection(), ParentOf);
    std::vector<qint64> level = itemIds;
    // With 7 and 9 both under 3, the first round reads 7 and 9 and notes 3 twice; sorting and
    // unique leave one 3 for the next round. IDs already in nodes are passed over, which also ends
    // the walk when parents form a circle.
    while (!level.empty()) {
        std::sort(level.begin(), level.end());
        level.erase(std::unique(level.begin(), level.end()), level.end());
        std::vector<qint64> above;
        for (const qint64 id : level) {
            if (id == 0 || nodes.contains(id))
                continue;
            parentOf.reset();
            parentOf.bind(1, id);
            if (!parentOf.next())
                continue;
            const qint64 parent = parentOf.integer(0).value_or(0);
            nodes.insert(id, {parent, utf8Text(parentOf, 1)});
            if (parent != 0 && !nodes.contains(parent))
                above.push_back(parent);
        }
        level.swap(above);
    }
    QHash<qint64, QString> paths;
    for (const qint64 itemId : itemIds) {
        QStringList parts;
        std::unordered_set<qint64> seen;
        // This second walk needs no statement, as every ancestor found is in nodes. ID 0 is never
        // put there, so the lookup of a top item's parent ends the loop; seen guards against
        // circles here too.
        for (auto it = nodes.constFind(itemId); it != nodes.constEnd() && seen.insert(it.key()).second;
             it = nodes.constFind(it->parent))
            parts.prepend(it->name);
        paths.insert(itemId, parts.join(PathSeparator));
    }
    return paths;
}

} // namespace

QString itemPath(CodeLibrary& library, qint64 itemId)
{
    DbStatement parentOf(*library.connection(), ParentOf);
    return pathBy(parentOf, itemId);
}

ReadSnapshot::ReadSnapshot(CodeLibrary& library) : m_db(library.connection())
{
    // Within a transaction of the caller's the statements share its read already.
    if (!m_db->inTransaction() && sqlite3_get_autocommit(m_db->handle())) {
        // A plain BEGIN takes no lock yet: the snapshot starts with the first read after it.
        m_db->execute(QStringLiteral("BEGIN"));
        m_begun = true;
    }
}

ReadSnapshot::~ReadSnapshot()
{
    // Ends the transaction only if this object began it, never the caller's. sqlite3_exec reports
    // failure by its return value, so nothing is thrown from the destructor.
    if (m_begun)
        sqlite3_exec(m_db->handle(), "COMMIT", nullptr, nullptr, nullptr);
}

bool fieldFromName(const QString& name, Field& field)
{
    // The match is exact and case-sensitive. Field::Any has no name here, so "any" answers false
    // and leaves field as it was.
    static const QHash<QString, Field> names = {{QStringLiteral("name"), Field::Name},
                                                {QStringLiteral("code"), Field::Code},
                                                {QStringLiteral("notes"), Field::Notes},
                                                {QStringLiteral("usage"), Field::Usage},
                                                {QStringLiteral("files"), Field::Files}};
    const auto it = names.constFind(name);
    if (it == names.constEnd())
        return false;
    field = *it;
    return true;
}

namespace {

// The line of the field's text where the first word stands, when the field holds every word.
std::optional<QString> lineInField(CodeLibrary& library, qint64 itemId, Field field, const QStringList& terms)
{
    QString text;
    if (field == Field::Files) {
        // One name a line, so the line search below answers with the name of a single file.
        text = library.storedFileNames(QString::number(itemId)).join(QLatin1Char('\n'));
    } else {
        const Item it = item(library, itemId);
        text = field == Field::Name    ? it.name
               : field == Field::Code  ? it.code
               : field == Field::Notes ? it.notes
                                       : it.usage;
    }
    const QString folded = SearchText::foldForSearch(text);
    // Words may stand anywhere in the field, in any order and within longer words. The terms are
    // compared as they come, so they must be folded already, and there must be at least one for
    // terms.first().
    for (const QString& term : terms)
        if (!folded.contains(term))
            return std::nullopt;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (SearchText::foldForSearch(line).contains(terms.first()))
            return line.trimmed();
    // Reached when the whole text holds the first word but no single line does; the field's first
    // line stands in.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

QList<FoundItem> find(CodeLibrary& library, const QString& userText, int limit, Field field)
{
    QList<FoundItem> found;
    // An empty query or a limit of 0 or less gives an empty list without a search.
    const SearchText::Query query = SearchText::parseQuery(userText);
    if (query.isEmpty() || limit <= 0)
        return found;
    // A field leaves out hits; the search's own order stays, so it is asked for every hit.
    const LibrarySearch::Result result =
        library.findItems(userText, field == Field::Any ? limit : std::numeric_limits<int>::max());
    for (const LibrarySearch::Hit& hit : result.hits) {
        QString line = hit.snippet;
        if (field != Field::Any) {
            const std::optional<QString> inField = lineInField(library, hit.id, field, query.terms);
            if (!inField)
                continue;
            line = *inField;
        }
        // The path stays empty until the hits are chosen, so that pathsOf can read them all
        // together and no path is built for a hit left out. With limit 2, hits 5, 8, 9, 12 and a
        // field that fails 5, the list is 8, 9 and the loop stops before 12.
        found.append({hit.id, QString(), line});
        if (found.size() >= limit)
            break;
    }
    std::vector<qint64> ids;
    ids.reserve(size_t(found.size()));
    for (const FoundItem& f : found)
        ids.push_back(f.id);
    const QHash<qint64, QString> paths = pathsOf(library, ids);
    for (FoundItem& f : found)
        f.path = paths.value(f.id);
    return found;
}

namespace {

struct TreeRow
{
    qint64 parent;
    QString name;
};

// Every item's parent and name, read once.
QHash<qint64, TreeRow> treeRows(CodeLibrary& library)
{
    QHash<qint64, TreeRow> rows;
    TreeRows tree = library.treeRows();
    DbStatement& reader = tree.statement();
    // The statement already stands on its first row, so atEnd is tested before next; calling next
    // first would lose that row.
    for (; !reader.atEnd(); reader.next()) {
        const auto id = reader.integer(0);
        if (!id)
            continue;
        rows.insert(*id, {reader.integer(1).value_or(0), utf8Text(reader, 2)});
    }
    return rows;
}

bool isDecimalId(const QString& text, qint64& id)
{
    // The largest qint64, 9223372036854775807, has 19 digits. Longer text is no ID, and a 19-digit
    // number above that is caught by toLongLong's ok.
    if (text.isEmpty() || text.size() > 19)
        return false;
    // toLongLong would also take a sign or surrounding blanks; such text is to be read as a path
    // instead.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    id = text.toLongLong(&ok);
    return ok;
}

} // namespace

qint64 resolveItem(CodeLibrary& library, const QString& idOrPath, QStringList* candidates)
{
    qint64 id = 0;
    // Digits are taken as an ID first, with no second try as a path: a top-level item named "2024"
    // must be named by its own ID.
    if (isDecimalId(idOrPath, id)) {
        DbStatement row = DbStatement::query(*library.connection(),
                                             QStringLiteral("select ID from CodeItems where ID = ?"), {id});
        if (row.atEnd())
            notFound(idOrPath);
        return id;
    }
    // A description may hold " > " itself: every way of reading the path is followed, level by level.
    const QHash<qint64, TreeRow> rows = treeRows(library);
    QHash<qint64, QList<qint64>> children;
    // An item whose parent has no row is placed at the top level. That agrees with itemPath, which
    // starts such an item's path at the highest row it finds.
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        children[rows.contains(it->parent) ? it->parent : 0].append(it.key());
    // A partial reading of the path: node is the item reached, and from is the offset where its
    // child's name must begin.
    struct Step
    {
        qint64 node;
        qsizetype from;
    };
    QList<Step> open{{0, 0}};
    QList<qint64> matches;
    while (!open.isEmpty()) {
        const Step step = open.takeLast();
        for (const qint64 child : children.value(step.node)) {
            const QString& name = rows[child].name;
            // For "A > B > C", a top item "A" ends at 1 and goes on from 4, while a top item "A >
            // B" ends at 5 and goes on from 8; a child "C" there ends at 9, the full length, and
            // matches. Each step passes at least the separator, so the search ends even with empty
            // names.
            if (QStringView(idOrPath).mid(step.from).startsWith(name)) {
                const qsizetype end = step.from + name.size();
                if (end == idOrPath.size())
                    matches.append(child);
                else if (QStringView(idOrPath).mid(end).startsWith(PathSeparator))
                    open.append({child, end + PathSeparator.size()});
            }
        }
    }
    if (matches.isEmpty())
        notFound(QLatin1Char('\'') + idOrPath + QLatin1Char('\''));
    if (matches.size() > 1) {
        // The hash yields children in no fixed order; sorting lists the candidates by rising ID on
        // every run.
        std::sort(matches.begin(), matches.end());
        // Candidates are filled before the throw, so the caller can show them when it catches
        // Ambiguous. They are appended to whatever the list holds.
        if (candidates)
            for (const qint64 match : matches)
                candidates->append(QString::number(match) + QLatin1Char('\t') + itemPath(library, match));
        throw TrovellaError(Ambiguous, Source,
                            QCoreApplication::translate("LibraryCommands",
                                                        "%n items have the path '%1'; name one by its ID.",
                                                        nullptr, int(matches.size()))
                                .arg(idOrPath));
    }
    return matches.first();
}

qint64 resolveParent(CodeLibrary& library, const QString& idOrPath, QStringList* candidates)
{
    // Handled before resolveItem, which would look for a row with ID 0 and report it as not found.
    if (idOrPath.isEmpty() || idOrPath == QLatin1String("0"))
        return 0;
    return resolveItem(library, idOrPath, candidates);
}

Item item(CodeLibrary& library, qint64 itemId)
{
    DbStatement row = DbStatement::query(
        *library.connection(),
        QStringLiteral("select ID, ParentID, Description, Code, Notes, Example from CodeItems where ID = ?"),
        {itemId});
    if (row.atEnd())
        notFound(QString::number(itemId));
    Item it;
    it.id = itemId;
    it.parentId = row.integer(1).value_or(0);
    it.name = utf8Text(row, 2);
    it.code = utf8Text(row, 3);
    it.notes = utf8Text(row, 4);
    it.usage = utf8Text(row, 5);
    // The file names come from a further read after the row's. Hold a ReadSnapshot around the call
    // if both must show the same state.
    it.files = library.storedFileNames(QString::number(itemId));
    return it;
}

qint64 addItem(CodeLibrary& library, const NewItem& item)
{
    const DbConnectionPtr db = library.connection();
    // The parent is looked up before anything is written, so a wrong ID is reported as not found
    // and no item is left under a missing parent. 0 has no row and skips the test.
    if (item.parentId != 0) {
        DbStatement row =
            DbStatement::query(*db, QStringLiteral("select ID from CodeItems where ID = ?"), {item.parentId});
        if (row.atEnd())
            notFound(QString::number(item.parentId));
    }
    DbTransaction transaction(*db);
    CCodeItem oCodeItem;
    oCodeItem.Initialise(db, QString());
    oCodeItem.setDescription(item.name);
    oCodeItem.setParentKey(QString::number(item.parentId));
    oCodeItem.setCode(item.code);
    oCodeItem.setNotes(item.notes);
    oCodeItem.setExample(item.usage);
    oCodeItem.Commit();
    // The key is taken after Commit has written the item, since the language choice is stored
    // under it.
    const QString key = oCodeItem.Key();
    if (!item.language.isEmpty())
        ItemLanguage::setChoice(*db, key, item.language);
    // Must come before commit, so that the item and its index entry are written together or not at
    // all.
    library.indexChanges();
    transaction.commit();
    return key.toLongLong();
}

Imported importFile(CodeLibrary& library, const QString& path, const QString& format, qint64 parentId)
{
    Imported result;
    // The exchange format has an importer of its own in CodeLibrary, whose result alone can set
    // cutShort; skipped stays empty on this way.
    if (format == QLatin1String("exchange")) {
        const CodeLibrary::ImportResult r = library.importFile(path, QString::number(parentId));
        result.imported = r.imported;
        result.count = r.count;
        result.cutShort = r.cutShort;
        return result;
    }
    LibraryFormats::ImportOptions options;
    options.format = LibraryFormats::formatFromName(format);
    // An unknown name is refused here: an empty format in the options would mean choosing one by
    // the path.
    if (!options.format)
        throw TrovellaError(
            ErrorNumber::FileFailure, Source,
            QCoreApplication::translate("LibraryCommands", "Unknown format '%1'.").arg(format));
    const LibraryFormats::ImportReport report =
        LibraryFormats::importPath(library, path, QString::number(parentId), options);
    // The report counts in 64 bits and the result in 32, so a larger number is held at the qint32
    // maximum instead of wrapping to a wrong one. count is set equal, as these formats announce no
    // total to compare with.
    result.imported = qint32(std::min<qint64>(report.items, std::numeric_limits<qint32>::max()));
    result.count = result.imported;
    for (const LibraryFormats::Skipped& skipped : report.skipped)
        result.skipped << skipped.path + QStringLiteral(": ") + skipped.reason;
    return result;
}

} // namespace LibraryCommands
