// Opening a library and showing it; the file dialog the parts share; requests of other starts handed to
// LibraryOpening.

#include "frmTrovella.h"

#include "AppPaths.h"
#include "CSettings.h"
#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "DefaultLibrary.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "LibraryOpening.h"
#include "ScratchFiles.h"
#include "SearchPane.h"
#include "SettingsStore.h"
#include "TreeDragDrop.h"
#include "Twips.h"
#include "WindowSearch.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// Characters of the stored version that the caption shows at most.
constexpr qsizetype MaxCaptionVersion = 100;

} // namespace

bool frmTrovella::OpenCodeDatabase()
{
    try {
        m_session.close();
        if (m_libraryPath.isEmpty()) {
            m_session.release();
            // The open-library command opens (and reports) the chosen file itself; opening it a second
            // time here would only repeat a failure's report.
            m_opening->choose();
            if (!m_session.connection())
                showNoLibraryCaption();
            return m_session.connection() != nullptr;
        }
        const LibrarySession::Opened opened = m_session.openForUse(m_libraryPath);
        showLibraryCaption(opened.version);
        // A library whose own tables could not be put right still opens (its items shown in the guessed
        // language).
        if (!opened.repairFailure.isEmpty())
            setStatusPanelText(1, tr("The program's own tables in this library could not be repaired: %1")
                                      .arg(opened.repairFailure));
        rebuildRecentMenu();
        m_search->setLibrary(m_libraryPath, m_session.openedIdentity());
        // The search index is checked and built by the search pane's job once the window shows.
        return true;
    } catch (...) {
        const TrovellaError e = caughtError();
        m_session.abandon(); // done already unless the window's own steps failed
        showNoLibraryCaption();
        Interaction::message(ErrorText::withoutRoutine(e), QString(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
    }
    return false;
}

void frmTrovella::showNoLibraryCaption()
{
    //: The window's caption while no library is open.
    setWindowTitle(tr("Trovella Tool (no library open)"));
}

void frmTrovella::showLibraryCaption(QString sVersion)
{
    if (sVersion.isNull())
        return;
    // The version is any text another program may have stored; a caption of megabytes is more than the
    // window system takes.
    if (sVersion.size() > MaxCaptionVersion) {
        qsizetype keep = MaxCaptionVersion - 1;
        if (sVersion.at(keep - 1).isHighSurrogate())
            --keep;
        sVersion = sVersion.left(keep) + QChar(0x2026);
    }
    //: The window's caption: the library's path and its schema version.
    setWindowTitle(tr("Trovella Tool (%1 - DB Version %2)").arg(m_libraryPath, sVersion));
}

bool frmTrovella::switchToLibrary(const QString& sPath)
{
    if (!ctlCodeItemDetails->SaveOrDiscardText())
        return false;
    DoUnload();
    m_libraryPath = sPath;
    if (OpenCodeDatabase()) {
        ClearTree();
        FillTree();
        ctlBookMarkList->Initialise(m_session.library());
        EnableUI(true);
        return true;
    }
    EnableUI(false);
    return false;
}

void frmTrovella::OpenRequestedLibrary(const QString& sPath)
{
    m_opening->request(sPath);
}

bool frmTrovella::isBusyForRequests() const
{
    // A switch in the middle of the load sequence, a question, a drag or an export would pull the library
    // away from under it.
    return !m_loaded || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QGuiApplication::overrideCursor() || m_dragDrop->dragNode().isValid();
}

bool frmTrovella::openHandedLibrary(const QString& sPath)
{
    return m_opening->openHanded(sPath);
}

void frmTrovella::bringToFront()
{
    show();
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QString frmTrovella::GetFileName(int DialogType, QString& sFilename, const QString& sDialogTitle,
                                 QString& sFilter)
{
    try {
        if (sFilter.isEmpty())
            sFilter = tr("All Files") + QStringLiteral("|*.*");
        Interaction::FileRequest request;
        request.save = DialogType != 0;
        request.title = sDialogTitle;
        request.fileName = sFilename;
        request.directory = m_lastDialogDirectory;
        request.filter = Interaction::qtFilterFromPipeFilter(sFilter);
        request.confirmOverwrite = request.save;
        const QString sChosen = Interaction::fileName(request, this);
        if (sChosen.isEmpty())
            return {}; // cancelled: no message
        sFilename = sChosen;
        return sChosen;
    } catch (...) {
        const TrovellaError e = caughtError();
        Interaction::message(QString::number(e.number()) + QLatin1Char(' ') + e.source() + QLatin1Char(' ') +
                                 e.description(),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Critical,
                             Interaction::Answer::Ok, this);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Controls

// The search index brought up to date by step, behind the wait cursor and the progress bar when there
// are many items to index. A library whose index cannot be built is used all the same; search reads
// every item then, and the status bar says so.
void frmTrovella::updateSearchIndex(
    const std::function<bool(const std::function<void(qint64, qint64)>&)>& step)
{
    constexpr qint64 QuietItems = 2000;
    std::optional<CWaitCursor> cursor;
    const bool indexed = step([&](qint64 done, qint64 total) {
        if (total <= QuietItems)
            return;
        if (!cursor) {
            cursor.emplace();
            cursor->SetCursor(CWaitCursor::Hourglass);
            progressBar()->setRange(0, int(std::min<qint64>(total, INT_MAX)));
            setStatusPanelText(1, tr("Indexing items for search...."));
            ShowProgressBar(true);
        }
        progressBar()->setValue(int(std::min<qint64>(done, INT_MAX)));
    });
    if (cursor) {
        ShowProgressBar(false);
        setStatusPanelText(1, QString());
    }
    if (!indexed)
        setStatusPanelText(1, tr("Search reads every item: the search index is not available"));
}
