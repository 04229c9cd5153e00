// Opening, creating and choosing a library; the file dialog; a library handed over by another start.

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
            ChooseDatabase();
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

void frmTrovella::ChooseDatabase()
{
    QString sFilename;
    QString sFilter = tr("Trovella Files") + QStringLiteral("|*.mdb");
    const QString sChosen = GetFileName(0, sFilename, tr("Select a Trovella Database"), sFilter);
    if (sChosen.isEmpty())
        return;
    openChosenLibrary(sChosen);
}

void frmTrovella::NewDatabase()
{
    Interaction::FileRequest request;
    request.save = true;
    request.title = tr("New Trovella Database");
    request.directory = m_lastDialogDirectory;
    request.filter = Interaction::qtFilterFromPipeFilter(tr("Trovella Files") + QStringLiteral("|*.mdb"));
    // A file there is refused below, never replaced: a question about replacing it would mislead.
    request.confirmOverwrite = false;
    QString sPath = Interaction::fileName(request, this);
    if (sPath.isEmpty())
        return;
    if (QFileInfo(sPath).suffix().isEmpty())
        sPath += QStringLiteral(".mdb");
    const QString shown = QDir::toNativeSeparators(sPath);
    auto refuse = [this](const QString& sText) {
        Interaction::message(sText, ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::Warning, Interaction::Answer::Ok, this);
    };
    const QString exists =
        tr("'%1' already exists. A new library is never written over a file; choose another name.")
            .arg(shown);
    const QFileInfo target(sPath);
    if (target.exists() || target.isSymLink()) {
        refuse(exists);
        return;
    }
    try {
        if (!CodeLibrary::createEmptyLibrary(sPath)) { // something appeared there meanwhile
            refuse(exists);
            return;
        }
    } catch (...) {
        const TrovellaError e = caughtError();
        refuse(
            tr("The library '%1' could not be created: %2 Nothing was changed.").arg(shown, e.description()));
        return;
    }
    openChosenLibrary(sPath);
}

void frmTrovella::OpenRecentLibrary(const QString& sPath)
{
    if (FileName::exists(sPath) && !FileName::isFile(sPath)) {
        // A folder or a pipe in its place now: the entry names no library any more.
        RecentLibraries::remove(sPath);
        rebuildRecentMenu();
        Interaction::message(tr("'%1' is no longer a library file. It has been removed from the list of "
                                "recent libraries.")
                                 .arg(QDir::toNativeSeparators(sPath)),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Warning,
                             Interaction::Answer::Ok, this);
        return;
    }
    if (!FileName::exists(sPath)) {
        RecentLibraries::remove(sPath);
        rebuildRecentMenu();
        Interaction::message(tr("The library '%1' no longer exists. It has been removed from the "
                                "list of recent libraries.")
                                 .arg(QDir::toNativeSeparators(sPath)),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Warning,
                             Interaction::Answer::Ok, this);
        return;
    }
    openChosenLibrary(sPath);
}

void frmTrovella::ReloadLibrary()
{
    if (!m_libraryPath.isEmpty())
        openChosenLibrary(m_libraryPath);
}

bool frmTrovella::openChosenLibrary(const QString& sChosen)
{
    // What is plainly no library (nothing there, a folder, a pipe, a file of another kind) is refused
    // before the open library is left.
    try {
        CodeLibrary::checkLibraryFile(sChosen);
    } catch (...) {
        Interaction::message(ErrorText::withoutRoutine(caughtError()), QString(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
        if (!m_session.connection())
            showNoLibraryCaption();
        return false;
    }
    if (!ctlCodeItemDetails->SaveOrDiscardText())
        return false;
    DoUnload();
    m_libraryPath = sChosen;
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
    m_requestedLibrary = sPath; // a later request replaces one still waiting
    openRequestedLibraryWhenIdle();
}

bool frmTrovella::isBusyForRequests() const
{
    // A switch in the middle of the load sequence, a question, a drag or an export would pull the library
    // away from under it.
    return !m_loaded || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QGuiApplication::overrideCursor() || m_dragDrop->dragNode().isValid();
}

void frmTrovella::openRequestedLibraryWhenIdle()
{
    if (m_requestedLibrary.isEmpty() || m_unloaded)
        return;
    if (isBusyForRequests()) {
        if (!m_requestTimer) {
            m_requestTimer = new QTimer(this);
            m_requestTimer->setSingleShot(true);
            m_requestTimer->setInterval(200);
            connect(m_requestTimer, &QTimer::timeout, this, &frmTrovella::openRequestedLibraryWhenIdle);
        }
        m_requestTimer->start();
        return;
    }
    openHandedLibrary(std::exchange(m_requestedLibrary, QString()));
}

bool frmTrovella::openHandedLibrary(const QString& sPath)
{
    bringToFront();
    const QString canonical = QFileInfo(sPath).canonicalFilePath();
    auto isOpen = [this, &canonical] {
        return m_session.connection() && !canonical.isEmpty() &&
               canonical == QFileInfo(m_session.openedPath()).canonicalFilePath();
    };
    if (isOpen())
        return true;
    try {
        openChosenLibrary(sPath);
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::OpenRequestedLibrary"));
    }
    return isOpen();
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
