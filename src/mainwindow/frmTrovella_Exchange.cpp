// Export of a subtree to an exchange file and import of one under any item.

#include "frmTrovella.h"

#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "SearchPane.h"
#include "WindowSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <limits>
#include <vector>

namespace {

const QString RootKey = QStringLiteral("ROOT");
QString exchangeFilter()
{
    return frmTrovella::tr("Trovella Export") + QStringLiteral("|*.trv");
}

bool isRoot(const QModelIndex& node)
{
    return frmTrovella::nodeKey(node).compare(RootKey, Qt::CaseInsensitive) == 0;
}

// The number of nodes below node, on all levels.
qint32 CountDescendants(const CodeTreeModel& tree, const QModelIndex& node)
{
    return qint32(
        std::min<qint64>(tree.descendantCount(tree.itemIdOf(node)), std::numeric_limits<qint32>::max()));
}

// Hands a progress bar the values it can show. Setting a value costs a few microseconds (a signal, an
// accessibility event, a repaint when the bar grows), more than an item's own work, while the bar
// shows a few hundred steps at most: a value reaches the bar when it has moved a thousandth of the
// range, and the last one always does.
class ProgressSteps
{
public:
    explicit ProgressSteps(QProgressBar* bar)
        : m_bar(bar), m_value(bar->value()),
          m_step(std::max(1, (bar->maximum() - bar->minimum() + 999) / 1000))
    {}
    int value() const { return m_value; }
    void setValue(int value)
    {
        m_value = value;
        if (value >= m_bar->maximum() || value < m_bar->value() || value - m_bar->value() >= m_step)
            m_bar->setValue(value);
    }

private:
    QProgressBar* m_bar;
    int m_value;
    int m_step;
};

// One record per item in pre-order from node (the tree's walk: each node before its descendants,
// siblings in the tree's order).
void WriteExportRecords(const CodeTreeModel& tree, const QModelIndex& node, CodeLibrary::ExchangeExport& file,
                        QProgressBar* prgBar)
{
    std::vector<qint64> ids = tree.subtreeIds(tree.itemIdOf(node));
    if (isRoot(node))
        ids.insert(ids.begin(), 0); // the root counts one step of the bar, as a node of the walk
    ProgressSteps progress(prgBar);
    for (const qint64 itemId : ids) {
        // The last advances would pass the maximum; they are dropped, as the bar cannot show them.
        if (progress.value() < prgBar->maximum())
            progress.setValue(progress.value() + 1);

        if (itemId != 0) {
            const qint64 parentId = tree.parentItemId(itemId);
            file.writeItem(QString::number(itemId),
                           parentId == 0 ? RootKey : QLatin1Char('C') + QString::number(parentId));
        }
    }
}

} // namespace

// Writes the selected node's subtree (the whole library from the root) to a file the user names. The
// file is replaced whole at the end: a failure on the way leaves any old file as it was and no partial
// one behind, and is reported with the cursor, the status text and the progress bar put back.
void frmTrovella::ExportCodeItems()
{
    // The whole subtree, whatever a search shows of it.
    const QModelIndex startNode = modelIndexOf(selectedNode());
    if (!startNode.isValid())
        return;
    QString sFilename;
    QString sFilter = exchangeFilter();
    QString sPath = GetFileName(1, sFilename, tr("Export Data To File :"), sFilter);
    if (sPath.isEmpty())
        return;
    // A new name without an extension gets ".trv", as a new library gets ".mdb": the file is then known
    // for what it is. A name that is there already (the dialog asked about it) is taken as chosen.
    if (QFileInfo(sPath).suffix().isEmpty() && !QFileInfo(sPath).exists() && !QFileInfo(sPath).isSymLink()) {
        sPath += QStringLiteral(".trv");
        if (QFileInfo::exists(sPath) &&
            Interaction::message(
                tr("\"%1\" already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(sPath)),
                ErrorText::productName(), Interaction::Buttons::YesNo, Interaction::Icon::Question,
                Interaction::Answer::No, this) != Interaction::Answer::Yes)
            return;
    }

    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    QProgressBar* bar = progressBar();
    try {
        if (!library())
            throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"),
                                tr("No library is open."));
        const qint32 nCount = CountDescendants(*treeModel(), startNode) + (isRoot(startNode) ? 0 : 1);
        CodeLibrary::ExchangeExport file(*library(), sPath, nCount);
        bar->setMinimum(1);
        bar->setMaximum(std::max<qint32>(nCount, 1));
        bar->setValue(1);
        setStatusPanelText(1, tr("Exporting Code Items...."));
        // Draws the status text; input waits until the export is done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ShowProgressBar(true);

        WriteExportRecords(*treeModel(), startNode, file, bar);
        // The bytes are in a temporary file so far: declining leaves any old file as it was and no
        // new one.
        if (const qint32 nReplaced = file.finish(); nReplaced > 0) {
            oCursor.Restore();
            ShowProgressBar(false);
            setStatusPanelText(1, QString());
            const QString sQuestion =
                nReplaced == 1
                    ? tr("1 item contains characters that the exchange file cannot hold; they will "
                         "be written as '?'. Export anyway?")
                    : tr("%1 items contain characters that the exchange file cannot hold; they will "
                         "be written as '?'. Export anyway?")
                          .arg(nReplaced);
            if (Interaction::message(sQuestion, ErrorText::productName(), Interaction::Buttons::YesNo,
                                     Interaction::Icon::Question, Interaction::Answer::No,
                                     this) != Interaction::Answer::Yes)
                return;
        }
        file.commit();

        oCursor.Restore();
        ShowProgressBar(false);
        const QString sShown = QDir::toNativeSeparators(sPath);
        setStatusPanelText(1, nCount == 1 ? tr("Exported 1 item to \"%1\".").arg(sShown)
                                          : tr("Exported %1 items to \"%2\".").arg(nCount).arg(sShown));
    } catch (...) {
        const TrovellaError e = caughtError();
        oCursor.Restore();
        ShowProgressBar(false);
        setStatusPanelText(1, QString());
        Interaction::message(ErrorText::standard(e, QStringLiteral(" frmTrovella::ExportCodeItems")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    }
}

// Adds every item of a file the user names under the selected node, with new keys, in one
// transaction: any failure rolls back every row of this import and is reported; the tree is then left
// as it was.
void frmTrovella::ImportCodeItems()
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid())
        return;
    QString sFilename;
    QString sFilter = exchangeFilter();
    const QString sPath = GetFileName(0, sFilename, tr("Import Data From File :"), sFilter);
    if (sPath.isEmpty())
        return;

    const QString sTargetKey = isRoot(selected) ? QStringLiteral("0") : nodeKey(selected).mid(1);
    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    QProgressBar* bar = progressBar();
    std::unique_ptr<ProgressSteps> progress;
    CodeLibrary::ImportProgress steps;
    steps.started = [&](qint32 nCount) {
        bar->setMinimum(1);
        bar->setMaximum(std::max<qint32>(nCount, 1));
        setStatusPanelText(1, tr("Importing Items...."));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ShowProgressBar(true);
        progress = std::make_unique<ProgressSteps>(bar);
    };
    steps.recordDone = [&](qint32 i, const ExchangeRecord&, const QString&) { progress->setValue(i); };
    CodeLibrary::ImportResult result;
    try {
        if (!library())
            throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"),
                                tr("No library is open."));
        result = library()->importFile(sPath, sTargetKey, steps);
        ShowProgressBar(false);
        setStatusPanelText(1, QString());
    } catch (...) {
        const TrovellaError e = caughtError();
        oCursor.Restore();
        ShowProgressBar(false);
        setStatusPanelText(1, QString());
        Interaction::message(
            QString::number(e.number()) + QLatin1Char(' ') + e.description() + QLatin1Char(' ') + e.source() +
                QStringLiteral("\r\n\r\nfrmTrovella::ImportCodeItems"),
            QString(), Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok, this);
        return;
    }
    const qint32 nImported = result.imported;
    const qint32 nCount = result.count;

    FillTree();
    if (sTargetKey != QLatin1String("0") && !sTargetKey.isEmpty()) {
        const QModelIndex target = findNode(QStringLiteral("C") + sTargetKey);
        if (target.isValid()) {
            tree()->setCurrentIndex(target);
            tree()->setNodeExpanded(target, true);
            tree()->scrollTo(target);
        }
    }
    m_search->refresh();
    oCursor.Restore();
    if (result.cutShort) {
        // The whole items before the end are in the library; the user must know the rest is missing.
        // Fewer items were read than the file counts, so only these sentences arise.
        QString sText;
        if (nImported == 0 && nCount == 1)
            sText = tr("The file ended after %1 of its 1 item: it is cut short inside its first item, so "
                       "nothing was imported.")
                        .arg(nImported);
        else if (nImported == 0)
            sText = tr("The file ended after %1 of its %2 items: it is cut short inside its first item, so "
                       "nothing was imported.")
                        .arg(nImported)
                        .arg(nCount);
        else if (nImported == 1)
            sText =
                tr("The file ended after %1 of its %2 items: it is cut short. Imported the 1 item it holds "
                   "whole; the rest is missing.")
                    .arg(nImported)
                    .arg(nCount);
        else
            sText = tr("The file ended after %1 of its %2 items: it is cut short. Imported the %3 items it "
                       "holds whole; the rest is missing.")
                        .arg(nImported)
                        .arg(nCount)
                        .arg(nImported);
        Interaction::message(sText, ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::Warning, Interaction::Answer::Ok, this);
        return;
    }
    Interaction::message(tr("Successfully imported %1 Code snippets.").arg(nImported),
                         ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Information,
                         Interaction::Answer::Ok, this);
}
