#include "frmTrovella.h"

#include "CodeLibrary.h"
#include "CodeTree.h"
#include "WindowSearch.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include "frmAddBookmark.h"

#include <QSignalBlocker>

#include <algorithm>
#include <vector>

void frmTrovella::AddBookMark()
{
    try {
        const QModelIndex node = selectedNode();
        if (!node.isValid())
            return;
        const QString sKey = nodeKey(node);
        if (sKey == QLatin1String("ROOT"))
            return;

        const ItemRecord oCodeItem = openLibrary().item(sKey.mid(1));

        frmAddBookmark dialog(this);
        dialog.Initialise(m_session.library(), oCodeItem.Key(), oCodeItem.Description());
        dialog.showModal();
        if (!dialog.Cancelled()) {
            bookmarkList()->Initialise(m_session.library());
            // The node may have gone while the dialog was open; read the selection again.
            const QModelIndex selected = selectedNode();
            if (selected.isValid())
                bookmarkList()->FindBookmark(selected.data().toString());
        }
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::AddBookMark"));
    }
}

// Each step runs on its own: a step that fails does nothing and the next one still runs.
void frmTrovella::ctlBookMarkList_ViewBookMark(const QString& sCodeID)
{
    if (sCodeID.isEmpty() || !m_session.library())
        return;
    const ItemRecord oCodeItem = m_session.library()->bookmarkedItem(sCodeID);
    // Text of the item shown that cannot be saved keeps that item in the pane (the failure is reported).
    if (!saveDetailsText())
        return;
    m_search->endForChange(); // the bookmark's item may be no hit
    QPersistentModelIndex node;
    try {
        node = findNode(QStringLiteral("C") + oCodeItem.Key());
    } catch (...) {
    }

    if (node.isValid()) {
        try {
            std::vector<QModelIndex> ancestors;
            for (QModelIndex ancestor = node.parent(); ancestor.isValid(); ancestor = ancestor.parent())
                ancestors.push_back(ancestor);
            std::reverse(ancestors.begin(), ancestors.end()); // from the top down
            tree()->expandNodes(ancestors);
            tree()->scrollTo(node);
        } catch (...) {
        }
        try {
            // Selecting from here must not run the tree's own selection handling.
            const QSignalBlocker blocker(tree());
            tree()->setCurrentIndex(node);
            tree()->viewport()->update();
        } catch (...) {
        }
    }

    try {
        saveDetailsText();
        codeDetails()->Initialise(m_session.library(), oCodeItem);
    } catch (...) {
    }

    if (node.isValid()) {
        try {
            setStatusPanelText(1, node.data().toString());
        } catch (...) {
        }
    }
}

void frmTrovella::ctlBookMarkList_BookMarkRemoved(const QString&) {}
