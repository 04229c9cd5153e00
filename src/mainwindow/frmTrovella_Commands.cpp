#include "frmTrovella.h"

#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"
#include "WindowCommands.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

const QString RootKey = QStringLiteral("ROOT");

} // namespace

// The sibling before the selected node, else its parent.
void frmTrovella::movePrevious()
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid())
        return;
    // From row 3 this gives row 2, from row 0 the parent. The first top-level node has no valid
    // parent, so the selection stays.
    const QModelIndex target =
        selected.row() > 0 ? selected.siblingAtRow(selected.row() - 1) : selected.parent();
    if (!target.isValid())
        return;
    tvCodeItems->setCurrentIndex(target);
    tvCodeItems->scrollTo(target);
    ShowCodeItem(nodeKey(target));
}

// The sibling after the selected node, else its first child.
void frmTrovella::moveNext()
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid())
        return;
    // Past the last row siblingAtRow() gives an invalid index, so the last sibling steps into its
    // first child. The filter model is asked because nodes are its indexes.
    QModelIndex target = selected.siblingAtRow(selected.row() + 1);
    if (!target.isValid())
        target = m_searchFilter->index(0, 0, selected);
    if (!target.isValid())
        return;
    tvCodeItems->setCurrentIndex(target);
    tvCodeItems->scrollTo(target);
    ShowCodeItem(nodeKey(target));
}

// The splitters do the layout; this gives them the wanted tree width and the bookmarks pane's share, in
// twips. The toolbar and the status bar are the window's own; the rules count them as part of the client
// area.
void frmTrovella::ArrangeControls(int treeWidth)
{
    const double outerWidth = Twips::fromPixelsX(frameGeometry().width(), this);
    double wanted = treeWidth;
    if (wanted < 1500)
        wanted = 1500;
    // Applied last, so it wins in a narrow window: with an outer width of 11000 a wish for 10000
    // becomes 9500, with 2500 the minimum of 1500 is cut to 1000.
    if (wanted > outerWidth - 1500)
        wanted = outerWidth - 1500;
    m_treeWidth = wanted;

    // isHidden() is true only for a bar hidden explicitly, so the bars count even before the
    // window is first shown, when isVisible() is still false.
    const double toolbarHeight = tbTools->isHidden() ? 0 : Twips::fromPixelsY(tbTools->height(), this);
    const double statusHeight = statusBar()->isHidden() ? 0 : Twips::fromPixelsY(statusBar()->height(), this);
    const double clientHeight = Twips::fromPixelsY(m_client->height(), this) + toolbarHeight + statusHeight;

    // A hidden bookmarks pane gets height 0; a shown one gets a quarter, so 1500 of 6000 twips.
    m_bookmarksHeight = 0;
    if (m_bookmarksVisible)
        m_bookmarksHeight = static_cast<int>(clientHeight / 4);

    // The splitters keep each pane at least as large as its contents need: on a very small window that
    // wins over these sizes.
    const int treePixels = qMax(1, Twips::toPixelsX(wanted, this));
    // Negative when the splitter is narrower than the tree's share, hence the floor of 1 below;
    // QSplitter would take a size of 0 as a collapsed pane.
    const int rest = m_treeSplitter->contentsRect().width() - m_treeSplitter->handleWidth() - treePixels;
    m_treeSplitter->setSizes({treePixels, qMax(1, rest)});
    const int bookmarksPixels = Twips::toPixelsY(m_bookmarksHeight, this);
    m_paneSplitter->setSizes({qMax(1, m_paneSplitter->height() - bookmarksPixels), bookmarksPixels});
}

void frmTrovella::Form_Resize()
{
    try {
        // Once shown, the tree's width is the one the user sees; before, the splitter has not laid it out.
        if (m_treeSplitter->isVisible())
            m_treeWidth = Twips::fromPixelsX(tvCodeItems->width(), this);
        // Rounded, since a plain cast would cut 3269.9 to 3269 and could narrow the tree a little
        // at each resize.
        ArrangeControls(static_cast<int>(std::lround(m_treeWidth)));
    } catch (...) {
    }
}

// The splitter's handle is the grip: a grey bar follows the pointer within the limits, the panes move
// when the button is let go.
bool frmTrovella::splitterEvent(QEvent* event)
{
    const auto barLeft = [this](double twips) {
        return m_treeSplitter->mapTo(this, QPoint(Twips::toPixelsX(twips, this), 0)).x();
    };
    // A true answer ends the event in eventFilter, so the QSplitterHandle never sees these mouse
    // events and cannot move the panes during the drag.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // The handle takes the mouse a little beyond its thin visible part: the bar starts at the tree's
        // edge.
        const QPoint gripTopLeft =
            m_treeSplitter->mapTo(this, QPoint(tvCodeItems->geometry().right() + 1, 0));
        picSplitter->setGeometry(gripTopLeft.x(), gripTopLeft.y(), qMax(1, Twips::toPixelsX(75, this)),
                                 qMax(1, imgSplitter->height() - Twips::toPixelsY(20, this)));
        picSplitter->show();
        picSplitter->raise();
        m_splitterMoving = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_splitterMoving)
            return true;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The pointer position is relative to the handle, which stays put during the drag. At 15
        // twips a pixel, a handle at 218 and a pointer at 30 give 248 pixels, or 3720 twips.
        double wanted = Twips::fromPixelsX(imgSplitter->x(), this) +
                        Twips::fromPixelsX(mouse->position().toPoint().x(), this);
        const double outerWidth = Twips::fromPixelsX(frameGeometry().width(), this);
        if (wanted < 1500)
            wanted = 1500;
        if (wanted > outerWidth - 1500)
            wanted = outerWidth - 1500;
        picSplitter->move(barLeft(wanted), picSplitter->y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_splitterMoving)
            return true;
        // The width comes from the bar, already limited, not from the pointer.
        const int left = m_treeSplitter->mapFrom(this, picSplitter->pos()).x();
        ArrangeControls(static_cast<int>(std::lround(Twips::fromPixelsX(left, this))));
        picSplitter->hide();
        m_splitterMoving = false;
        return true;
    }
    // Qt sends the second press of a double-click as this event, so it starts no drag and the
    // release after it finds m_splitterMoving false.
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

void frmTrovella::ShowBookmarkList(bool bShow)
{
    m_bookmarksVisible = bShow;
    ctlBookMarkList->setVisible(bShow);
    Form_Resize();
    m_commands->viewBookmarks->setChecked(bShow);
}

void frmTrovella::EnableUI(bool bEnable)
{
    m_commands->setLibraryOpen(bEnable);
    // Every command at first, as the window always did; a click in the tree narrows the item's commands.
    if (bEnable)
        m_commands->setItemSelected(true);
    // The open command stays in the File menu; the toolbar goes with the library.
    tbTools->setEnabled(bEnable);
    tvCodeItems->setEnabled(bEnable);
    mnuEdit->menuAction()->setEnabled(bEnable);
    mnuView->menuAction()->setEnabled(bEnable);
    saveDetailsText();
    if (bEnable)
        ctlCodeItemDetails->Initialise(m_session.library(), {});
    else
        ctlCodeItemDetails->Initialise(nullptr, {});
}

void frmTrovella::SetFlatStyles()
{
    for (QAction* action : tbTools->actions()) {
        // Separators have no QToolButton; the cast gives null and they are passed over.
        if (auto* button = qobject_cast<QToolButton*>(tbTools->widgetForAction(action)))
            button->setAutoRaise(true);
    }
    tvCodeItems->setMouseTracking(true);
    tvCodeItems->setAttribute(Qt::WA_Hover);
    tvCodeItems->setStyleSheet(
        QStringLiteral("QTreeView::item:hover:!selected { background: palette(midlight); }"));
}

void frmTrovella::ShowProgressBar(bool bShow)
{
    if (bShow) {
        // The panel's own layout keeps the bar inside it whatever the status bar does meanwhile.
        statusPanels[1]->layout()->addWidget(prgBar);
        prgBar->show();
        prgBar->setValue(1);
    } else {
        prgBar->hide();
        statusPanels[1]->layout()->removeWidget(prgBar);
        // addWidget() made the panel the bar's parent and removeWidget() does not undo that, so
        // the window takes it back.
        prgBar->setParent(this);
        prgBar->hide();
    }
}

void frmTrovella::ctlCodeItemDetails_ViewChanged(int CurrentView)
{
    m_commands->setPrintableView(CurrentView != 4);
}

void frmTrovella::ctlCodeItemDetails_RequestFileName(int DialogType, QString* sFilename,
                                                     const QString& sDialogTitle)
{
    // GetFileName works on local copies of the name and filter; only its return value reaches the
    // caller, even when empty.
    QString sName = sFilename ? *sFilename : QString();
    QString sFilter;
    const QString sChosen = GetFileName(DialogType, sName, sDialogTitle, sFilter);
    if (sFilename)
        *sFilename = sChosen;
}

// False comes only from SaveText() itself; an exception counts as done, so callers such as
// ctlBookMarkList_ViewBookMark go on.
bool frmTrovella::saveDetailsText()
{
    try {
        return ctlCodeItemDetails->SaveText();
    } catch (...) {
        return true;
    }
}
