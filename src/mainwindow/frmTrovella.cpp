#include "frmTrovella.h"

#include "AppPaths.h"
#include "CSettings.h"
#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "DefaultLibrary.h"
#include "ErrorText.h"
#include "FileName.h"
#include "Icons.h"
#include "Interaction.h"
#include "RecentLibraries.h"
#include "ScratchFiles.h"
#include "ScratchRegistry.h"
#include "SearchPane.h"
#include "SessionEnd.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "WindowCommands.h"
#include "WindowPlacement.h"
#include "WindowPrinting.h"
#include "WindowSearch.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

frmTrovella::frmTrovella(QWidget* parent) : QMainWindow(parent)
{
    buildUi();
}

// The option flags write themselves back here, at program end.
frmTrovella::~frmTrovella() = default;

// ---------------------------------------------------------------------------------------------
// Failures

TrovellaError frmTrovella::caughtError()
{
    try {
        throw;
    } catch (const TrovellaError& e) {
        return e;
    } catch (const std::exception& e) {
        return TrovellaError(51, QStringLiteral("Trovella"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return TrovellaError(51, QStringLiteral("Trovella"), tr("Internal error"));
    }
}

void frmTrovella::reportCaught(const QString& sRoutine)
{
    const TrovellaError e = caughtError();
    Interaction::message(ErrorText::standard(e, sRoutine), ErrorText::productName(), Interaction::Buttons::Ok,
                         Interaction::Icon::None, Interaction::Answer::Ok, this);
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void frmTrovella::Form_Load()
{
    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    try {
        // The drag format is the MIME type "TrovellaTree" (TreeDragDrop); nothing to register.
        m_settings = std::make_unique<CSettings>();
        LoadLastDatabasePath();
        // Copies left by killed backups would stay for ever; the library's own are removed once it is open.
        ScratchFiles::removeStaleBackups(AppPaths::besideProgram(QStringLiteral("codebackup.mdb")));
        // and those of exports (PDF, folders, stored files) that a kill cut short, wherever they were.
        ScratchRegistry::removeLeftovers();
        DoStartUp();
        SetFlatStyles();
        SetupSysTrayIcon();
        if (OpenCodeDatabase()) {
            FillTree();
            ctlBookMarkList->Initialise(m_session.library());
            ctlCodeItemDetails->Initialise(m_session.library(), {});
            ShowBookmarkList(m_bookmarksVisible);
            EnableUI(true);
        } else {
            EnableUI(false);
            ShowBookmarkList(true);
        }
    } catch (...) {
        const TrovellaError e = caughtError();
        oCursor.Restore();
        Interaction::message(ErrorText::standard(e, QStringLiteral(" frmTrovella::Form_Load")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
        // Commands need a library; without one they stay out of reach.
        if (!m_session.connection()) {
            try {
                EnableUI(false);
            } catch (...) {
            }
        }
    }
    m_loaded = true;
}

void frmTrovella::Form_Unload()
{
    try {
        saveDetailsText();
        ClearTree();
        ctlBookMarkList->Terminate();
        ctlCodeItemDetails->Terminate();
        RemoveSysTrayIcon();
        m_session.close();
        DoUnload();
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::Form_Unload"));
    }
    // Only now: the exit compaction has put its new file in place under the library's name.
    m_session.release();
}

void frmTrovella::LoadLastDatabasePath()
{
    if (!m_startLibrary.isEmpty()) {
        // Remembered as a library chosen in the program is, once it opened (OpenCodeDatabase).
        m_libraryPath = FileName::exists(m_startLibrary) ? m_startLibrary : QString();
        return;
    }
    QString sPath = FileName::fromSetting(SettingsStore::readText(QStringLiteral("LastDB")));
    if (sPath.isEmpty()) {
        sPath = AppPaths::besideProgram(QStringLiteral("Trovella.mdb"));
        // An installed copy starts with no library in its per-user folder: give it an empty one.
        DefaultLibrary::createIfMissing(sPath);
        SettingsStore::writeText(QStringLiteral("LastDB"), sPath);
        SettingsStore::sync();
    }
    // Through the bytes: a name that is not valid UTF-8 is there all the same.
    m_libraryPath = FileName::exists(sPath) ? sPath : QString();
}

void frmTrovella::DoStartUp()
{
    const double left = SettingsStore::readNumber(QStringLiteral("MainLeft"), 2055);
    const double top = SettingsStore::readNumber(QStringLiteral("MainTop"), 2175);
    const double width = SettingsStore::readNumber(QStringLiteral("MainWidth"), 11000);
    const double height = SettingsStore::readNumber(QStringLiteral("MainHeight"), 6210);
    const QRect saved(Twips::toPixelsX(left), Twips::toPixelsY(top), qMax(1, Twips::toPixelsX(width)),
                      qMax(1, Twips::toPixelsY(height)));
    // Shown inside the screen; the settings keep what was saved unless the user moves the window.
    const QRect outer = WindowPlacement::fitted(saved, WindowPlacement::availableFor(saved));
    move(outer.topLeft());
    // Before the first show the frame is unknown; the outer size is applied again once it is.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(qMax(1, outer.width() - frameExtra.width()), qMax(1, outer.height() - frameExtra.height()));
    m_outerSizePending = !isVisible();

    const double treeWidth = SettingsStore::readNumber(QStringLiteral("TreeWidth"), 3270);
    m_treeWidth = treeWidth;
    ArrangeControls(static_cast<int>(std::lround(treeWidth)));
    m_restored = {true, outer, left, top, width, height, Twips::toPixelsX(m_treeWidth), m_treeWidth};

    m_bookmarksVisible = SettingsStore::readBool(QStringLiteral("ViewBookMarks"), true);

    m_commands->setItemSelected(false);

    if (m_settings->BackupDatabaseAtStart()) {
        const QString sBackup = AppPaths::besideProgram(QStringLiteral("codebackup.mdb"));
        // The previous backup goes only once its successor is complete: when the library cannot be
        // copied (or has gone), the old backup may be the last good copy there is. A backup that cannot
        // be made is told, and the library still opens: it may be the very file the user needs now.
        if (!m_libraryPath.isEmpty()) {
            try {
                replaceBackup(m_libraryPath, sBackup);
            } catch (...) {
                reportCaught(QStringLiteral(" frmTrovella::DoStartUp"));
            }
        } else
            Interaction::message(tr("Cannot find the last opened database : "), ErrorText::productName(),
                                 Interaction::Buttons::Ok, Interaction::Icon::Information,
                                 Interaction::Answer::Ok, this);
    }
}

void frmTrovella::replaceBackup(const QString& sLibrary, const QString& sBackup)
{
    CodeLibrary::replaceBackup(sLibrary, sBackup);
}

void frmTrovella::applyRestoredOuterSize()
{
    if (!m_outerSizePending || !m_restored.valid)
        return;
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    if (frameExtra.width() <= 0 && frameExtra.height() <= 0)
        return; // no frame known yet (or none at all)
    m_outerSizePending = false;
    resize(qMax(1, m_restored.outerPixels.width() - frameExtra.width()),
           qMax(1, m_restored.outerPixels.height() - frameExtra.height()));
}

void frmTrovella::saveLayout()
{
    if (!isMinimized()) {
        const QRect outer = frameGeometry();
        // An unchanged window writes back exactly what it read: no drift by pixel rounding.
        const bool same = m_restored.valid && outer == m_restored.outerPixels;
        SettingsStore::writeNumber(QStringLiteral("MainLeft"),
                                   same ? m_restored.left : Twips::fromPixelsX(outer.x(), this));
        SettingsStore::writeNumber(QStringLiteral("MainTop"),
                                   same ? m_restored.top : Twips::fromPixelsY(outer.y(), this));
        SettingsStore::writeNumber(QStringLiteral("MainWidth"),
                                   same ? m_restored.width : Twips::fromPixelsX(outer.width(), this));
        SettingsStore::writeNumber(QStringLiteral("MainHeight"),
                                   same ? m_restored.height : Twips::fromPixelsY(outer.height(), this));
        const bool sameTree = m_restored.valid && tvCodeItems->width() == m_restored.treePixels;
        SettingsStore::writeNumber(QStringLiteral("TreeWidth"),
                                   sameTree ? m_restored.treeWidth
                                            : Twips::fromPixelsX(tvCodeItems->width(), this));
    }
    SettingsStore::writeBool(QStringLiteral("ViewBookMarks"), m_bookmarksVisible);
    SettingsStore::sync();
}

void frmTrovella::DoUnload()
{
    try {
        m_search->releaseLibrary(); // its connection must not hold the file any more
        if (m_settings && m_settings->SaveFormLayout())
            saveLayout();
        saveDetailsText();
        ctlBookMarkList->Terminate();
        ctlCodeItemDetails->Terminate();
        if (m_settings && m_settings->CompactDatabaseOnExit() && !SessionEnd::urgent())
            compactOnExit();
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::DoUnload"));
    }
}

// The exit compaction. A leftover "dbbackup.mdb" is never deleted: an earlier run may have left the
// only copy of a library there. The library itself is replaced only by its complete compacted copy.
void frmTrovella::compactOnExit()
{
    m_session.compactOnExit(m_libraryPath, AppPaths::besideProgram(QStringLiteral("dbbackup.mdb")));
}

void frmTrovella::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        // Typed text that cannot be saved goes only when the user says so.
        if (!ctlCodeItemDetails->SaveOrDiscardText()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
        Form_Unload();
    }
    event->accept();
}

void frmTrovella::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

bool frmTrovella::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgSplitter)
        return splitterEvent(event) || QMainWindow::eventFilter(watched, event);
    if ((watched == m_client || watched == m_treeSplitter) && event->type() == QEvent::Resize)
        Form_Resize();
    if (watched == this && m_outerSizePending &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
        applyRestoredOuterSize();
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Opening a library
