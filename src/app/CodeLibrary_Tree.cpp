/*
 * Carries out the tree's edits and reads on the open library. Work on one item goes through a
 * CCodeItem that is initialised with the item's key, changed and then committed, while the tree's
 * rows come from one plain query and language choices are handed to ItemLanguage. Renaming and
 * deleting put their steps and the search index's update in one transaction. With no library open,
 * every edit throws error 91.
 */
#include "CodeLibrary.h"
#include "StorageValues.h"

#include <QCoreApplication>

#include "CCodeItem.h"
#include "ItemLanguage.h"
#include "TrovellaError.h"

namespace {

DbConnectionPtr require(const DbConnectionPtr& db)
{
    if (!db)
        throw TrovellaError(91, QStringLiteral("CodeLibrary"),
                            QCoreApplication::translate("CodeLibrary", "No library is open"));
    return db;
}

} // namespace

qint64 CodeLibrary::addItem(qint64 parentId, const QString& sDescription)
{
    CCodeItem oCodeItem;
    oCodeItem.Initialise(require(m_db), QString());
    oCodeItem.setDescription(sDescription);
    oCodeItem.setParentKey(QString::number(parentId));
    oCodeItem.Commit();
    // Read after Commit, since the record was initialised with an empty key.
    return oCodeItem.Key().toLongLong();
}

void CodeLibrary::renameItem(qint64 itemId, const QString& sDescription)
{
    DbTransaction transaction(*require(m_db));
    CCodeItem oCodeItem;
    oCodeItem.Initialise(m_db, QString::number(itemId));
    oCodeItem.setDescription(sDescription);
    oCodeItem.Commit();
    // Before the commit, so that index and description change together. It throws only when the
    // failure has already ended this transaction; after a lesser index failure the rename still
    // goes through.
    indexChanges();
    transaction.commit();
}

// Parents before their children, as the tree's walk gives them: each row goes with its bookmarks and
// stored files through its record object.
void CodeLibrary::deleteSubtree(const std::vector<qint64>& itemIds)
{
    const DbConnectionPtr oDB = require(m_db);
    DbTransaction transaction(*oDB);
    for (qint64 itemId : itemIds) {
        CCodeItem oCodeItem;
        oCodeItem.Initialise(oDB, QString::number(itemId));
        oCodeItem.Delete();
        oCodeItem.Commit();
    }
    ItemLanguage::forgetItems(*oDB, itemIds);
    indexChanges();
    transaction.commit();
}

void CodeLibrary::moveItem(qint64 itemId, qint64 newParentId)
{
    CCodeItem oCodeItem;
    oCodeItem.Initialise(require(m_db), QString::number(itemId));
    oCodeItem.setParentKey(QString::number(newParentId));
    oCodeItem.Commit();
}

QString CodeLibrary::itemCode(qint64 itemId)
{
    CCodeItem oCodeItem;
    oCodeItem.Initialise(require(m_db), QString::number(itemId));
    return oCodeItem.Code();
}

// Only the columns the tree shows: the result does not depend on the rows' order.
const QString CodeLibrary::TreeStatement = QStringLiteral("select ID, ParentID, Description from CodeItems");

TreeRows CodeLibrary::treeRows()
{
    return TreeRows::query(*require(m_db), TreeStatement);
}

QString CodeLibrary::languageChoice(const QString& sItemKey)
{
    // With no library open this gives an empty choice, where setLanguageChoice throws.
    return m_db ? ItemLanguage::choice(*m_db, sItemKey) : QString();
}

void CodeLibrary::setLanguageChoice(const QString& sItemKey, const QString& language)
{
    ItemLanguage::setChoice(*require(m_db), sItemKey, language);
}
