#include "frmTrovella.h"

#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

const QString RootKey = QStringLiteral("ROOT");

void notYet(QWidget* parent)
{
    Interaction::message(QStringLiteral("This will be implemented in a later version"),
                         ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::Information,
                         Interaction::Answer::Ok, parent);
}

} // namespace

void frmTrovella::runMenuCommand(const QString& sRoutine, void (frmTrovella::*command)())
{
    try {
        (this->*command)();
    } catch (...) {
        reportCaught(sRoutine);
    }
}

void frmTrovella::tbTools_ButtonClick(QAction* Button)
{
    try {
        const QString sWord = Button ? Button->data().toString().toUpper() : QString();
        if (sWord == QLatin1String("OPENDB"))
            ChooseDatabase();
        else if (sWord == QLatin1String("PRINT"))
            PrintShownItem();
        else if (sWord == QLatin1String("FIND"))
            notYet(this);
        else if (sWord == QLatin1String("NEW"))
            AddCode();
        else if (sWord == QLatin1String("VIEWBOOKMARKS"))
            ShowBookmarkList(!m_bookmarksVisible);
        else if (sWord == QLatin1String("BOOKMARK"))
            AddBookMark();
        else if (sWord == QLatin1String("DELETE"))
            DeleteCodeItem();
        else if (sWord == QLatin1String("PREVIOUS"))
            movePrevious();
        else if (sWord == QLatin1String("NEXT"))
            moveNext();
        else if (sWord == QLatin1String("SETTINGS"))
            ShowSettings();
    } catch (...) {
        const TrovellaError e = caughtError();
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmTrovella::tbTools_ButtonClick"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
    }
}

// The sibling before the selected node, else its parent.
void frmTrovella::movePrevious()
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid())
        return;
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
    QModelIndex target = selected.siblingAtRow(selected.row() + 1);
    if (!target.isValid())
        target = m_treeModel->index(0, 0, selected);
    if (!target.isValid())
        return;
    tvCodeItems->setCurrentIndex(target);
    tvCodeItems->scrollTo(target);
    ShowCodeItem(nodeKey(target));
}

// Lays the panes out in twips. The toolbar and the status bar are the window's own; the rules count
// them as part of the client area, so the central widget starts at the toolbar's height.
void frmTrovella::ArrangeControls(int treeWidth)
{
    const double outerWidth = Twips::fromPixelsX(frameGeometry().width(), this);
    double wanted = treeWidth;
    if (wanted < 1500)
        wanted = 1500;
    if (wanted > outerWidth - 1500)
        wanted = outerWidth - 1500;

    const double toolbarHeight = tbTools->isHidden() ? 0 : Twips::fromPixelsY(tbTools->height(), this);
    const double statusHeight = statusBar()->isHidden() ? 0 : Twips::fromPixelsY(statusBar()->height(), this);
    const double clientWidth = Twips::fromPixelsX(m_client->width(), this);
    const double clientHeight = Twips::fromPixelsY(m_client->height(), this) + toolbarHeight + statusHeight;

    m_bookmarksHeight = 0;
    if (m_bookmarksVisible)
        m_bookmarksHeight = static_cast<int>(clientHeight / 4);

    // Client coordinates to the central widget's: its top is the toolbar's bottom.
    auto place = [this](QWidget* w, double left, double top, double width, double height) {
        if (width < 0 || height < 0)
            return; // too small a window: that control keeps its place
        w->setGeometry(Twips::toPixelsX(left, this), Twips::toPixelsY(top, this),
                       Twips::toPixelsX(width, this), Twips::toPixelsY(height, this));
    };

    const double treeTop = toolbarHeight;
    const double treeHeight = clientHeight - (toolbarHeight + statusHeight + m_bookmarksHeight);
    place(imgSplitter, wanted, 0, 150, Twips::fromPixelsY(imgSplitter->height(), this));
    place(tvCodeItems, 0, treeTop - toolbarHeight, wanted, treeHeight);
    const double actualTree = Twips::fromPixelsX(tvCodeItems->width(), this);
    place(ctlCodeItemDetails, wanted + 25, treeTop - toolbarHeight, clientWidth - (actualTree + 50),
          treeHeight);
    if (m_bookmarksVisible)
        place(ctlBookMarkList, 0, treeTop - toolbarHeight + treeHeight, clientWidth, m_bookmarksHeight);
    place(imgSplitter, wanted, treeTop - toolbarHeight, 150, treeHeight);
}

void frmTrovella::Form_Resize()
{
    try {
        ArrangeControls(static_cast<int>(std::lround(Twips::fromPixelsX(tvCodeItems->width(), this))));
    } catch (...) {
    }
}

bool frmTrovella::splitterEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QRect grip = imgSplitter->geometry();
        picSplitter->setGeometry(grip.x(), grip.y(), qMax(1, grip.width() / 2),
                                 qMax(1, grip.height() - Twips::toPixelsY(20, this)));
        picSplitter->show();
        picSplitter->raise();
        m_splitterMoving = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_splitterMoving)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        double wanted = Twips::fromPixelsX(imgSplitter->x(), this) +
                        Twips::fromPixelsX(mouse->position().toPoint().x(), this);
        const double outerWidth = Twips::fromPixelsX(frameGeometry().width(), this);
        if (wanted < 1500)
            wanted = 1500;
        if (wanted > outerWidth - 1500)
            wanted = outerWidth - 1500;
        picSplitter->move(Twips::toPixelsX(wanted, this), picSplitter->y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_splitterMoving)
            return false;
        ArrangeControls(static_cast<int>(std::lround(Twips::fromPixelsX(picSplitter->x(), this))));
        picSplitter->hide();
        m_splitterMoving = false;
        return true;
    }
    default:
        return false;
    }
}

void frmTrovella::ShowBookmarkList(bool bShow)
{
    m_bookmarksVisible = bShow;
    ctlBookMarkList->setVisible(bShow);
    Form_Resize();
    menuItem(QStringLiteral("mnuViewBookMarks"))->setChecked(bShow);
    toolbarButton(QStringLiteral("VIEWBOOKMARKS"))->setChecked(bShow);
}

void frmTrovella::EnableUI(bool bEnable)
{
    for (QAction* button : tbTools->actions())
        button->setEnabled(bEnable);
    tbTools->setEnabled(bEnable);
    tvCodeItems->setEnabled(bEnable);
    mnuEdit->menuAction()->setEnabled(bEnable);
    mnuView->menuAction()->setEnabled(bEnable);
    saveDetailsText();
    if (bEnable)
        ctlCodeItemDetails->Initialise(m_db, nullptr);
    else
        ctlCodeItemDetails->Initialise(nullptr, nullptr);
}

void frmTrovella::SetFlatStyles()
{
    for (QAction* action : tbTools->actions()) {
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
        prgBar->setParent(statusBar());
        prgBar->setGeometry(statusPanels[1]->geometry().adjusted(1, 1, -1, -1));
        prgBar->show();
        prgBar->raise();
        prgBar->setValue(1);
    } else {
        prgBar->hide();
        prgBar->setParent(this);
        prgBar->hide();
    }
}

void frmTrovella::ctlCodeItemDetails_ViewChanged(int CurrentView)
{
    if (QAction* print = toolbarButton(QStringLiteral("PRINT")))
        print->setEnabled(CurrentView != 4);
}

void frmTrovella::ctlCodeItemDetails_RequestFileName(int DialogType, QString* sFilename,
                                                     const QString& sDialogTitle)
{
    QString sName = sFilename ? *sFilename : QString();
    QString sFilter;
    const QString sChosen = GetFileName(DialogType, sName, sDialogTitle, sFilter);
    if (sFilename)
        *sFilename = sChosen;
}

bool frmTrovella::saveDetailsText()
{
    try {
        return ctlCodeItemDetails->SaveText();
    } catch (...) {
        return true;
    }
}
