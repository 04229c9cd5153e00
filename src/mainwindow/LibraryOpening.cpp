/*
 * Brings requests for a library from the menu, the recent list, reload and another start down to
 * openChosen. That function checks the file while the old library is still open, then has the
 * window switch. A request from another start first waits in m_requested until the window is free,
 * polled by a single-shot timer. What can be refused early is told in a message box, and the open
 * library is left alone.
 */
#include "LibraryOpening.h"

#include "CodeLibrary.h"
#include "ErrorText.h"
#include "FileName.h"
#include "Interaction.h"
#include "RecentLibraries.h"
#include "frmTrovella.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <utility>

// The window is the QObject parent as well as a plain reference, so this object must not be used
// beyond the window's life.
LibraryOpening::LibraryOpening(frmTrovella& window) : QObject(&window), m_window(window) {}

void LibraryOpening::choose()
{
    QString sFilename;
    QString sFilter = QCoreApplication::translate("frmTrovella", "Trovella Files") + QStringLiteral("|*.mdb");
    const QString sChosen = m_window.GetFileName(
        0, sFilename, QCoreApplication::translate("frmTrovella", "Select a Trovella Database"), sFilter);
    if (sChosen.isEmpty())
        return;
    openChosen(sChosen);
}

void LibraryOpening::createNew()
{
    Interaction::FileRequest request;
    request.save = true;
    request.title = QCoreApplication::translate("frmTrovella", "New Trovella Database");
    request.directory = m_window.m_lastDialogDirectory;
    request.filter = Interaction::qtFilterFromPipeFilter(
        QCoreApplication::translate("frmTrovella", "Trovella Files") + QStringLiteral("|*.mdb"));
    // A file there is refused below, never replaced: a question about replacing it would mislead.
    request.confirmOverwrite = false;
    QString sPath = Interaction::fileName(request, &m_window);
    if (sPath.isEmpty())
        return;
    // Done before the existence check, which must see the final name: "tools" becomes "tools.mdb",
    // while "tools.old" keeps its suffix.
    if (QFileInfo(sPath).suffix().isEmpty())
        sPath += QStringLiteral(".mdb");
    const QString shown = QDir::toNativeSeparators(sPath);
    auto refuse = [this](const QString& sText) {
        Interaction::message(sText, ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::Warning, Interaction::Answer::Ok, &m_window);
    };
    const QString exists =
        QCoreApplication::translate(
            "frmTrovella",
            "'%1' already exists. A new library is never written over a file; choose another name.")
            .arg(shown);
    const QFileInfo target(sPath);
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked
    // too; a dangling link also counts as taken.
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
        const TrovellaError e = frmTrovella::caughtError();
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        refuse(QCoreApplication::translate("frmTrovella", "The library '%1' could not be created: %2 Nothing "
                                                          "was changed.")
                   .arg(shown, e.description()));
        return;
    }
    openChosen(sPath);
}

void LibraryOpening::openRecent(const QString& sPath)
{
    // Doubles as the flag: it stays empty while the path still names a file.
    QString sGone;
    if (FileName::exists(sPath) && !FileName::isFile(sPath))
        // A folder or a pipe in its place now: the entry names no library any more.
        sGone = QCoreApplication::translate("frmTrovella", "'%1' is no longer a library file. It has been "
                                                           "removed from the list of recent libraries.");
    else if (!FileName::exists(sPath))
        sGone = QCoreApplication::translate("frmTrovella", "The library '%1' no longer exists. It has been "
                                                           "removed from the list of recent libraries.");
    if (sGone.isEmpty()) {
        openChosen(sPath);
        return;
    }
    // The entry goes and the menu is rebuilt before the message, so what the text says is already
    // true while it is on screen.
    RecentLibraries::remove(sPath);
    m_window.rebuildRecentMenu();
    Interaction::message(sGone.arg(QDir::toNativeSeparators(sPath)), ErrorText::productName(),
                         Interaction::Buttons::Ok, Interaction::Icon::Warning, Interaction::Answer::Ok,
                         &m_window);
}

void LibraryOpening::reload()
{
    const QString sPath = m_window.currentLibraryPath();
    if (!sPath.isEmpty())
        openChosen(sPath);
}

bool LibraryOpening::openChosen(const QString& sPath)
{
    // What is plainly no library (nothing there, a folder, a pipe, a file of another kind) is refused
    // before the open library is left.
    try {
        CodeLibrary::checkLibraryFile(sPath);
    } catch (...) {
        Interaction::message(ErrorText::withoutRoutine(frmTrovella::caughtError()), QString(),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             &m_window);
        // With a library still open nothing has changed and its caption stays; without one the
        // caption must say so.
        if (!m_window.library())
            m_window.showNoLibraryCaption();
        return false;
    }
    // Outside the try: what the switch throws goes on to the caller, and openHanded has its own
    // catch for it.
    return m_window.switchToLibrary(sPath);
}

void LibraryOpening::request(const QString& sPath)
{
    m_requested = sPath;
    openRequestedWhenIdle();
}

// Called by request() and again by the timer, about every 200 ms while the window is busy. The
// chain ends when nothing waits or the window is closing.
void LibraryOpening::openRequestedWhenIdle()
{
    if (m_requested.isEmpty() || m_window.isClosing())
        return;
    if (m_window.isBusyForRequests()) {
        if (!m_requestTimer) {
            m_requestTimer = new QTimer(this);
            m_requestTimer->setSingleShot(true);
            m_requestTimer->setInterval(200);
            connect(m_requestTimer, &QTimer::timeout, this, &LibraryOpening::openRequestedWhenIdle);
        }
        // Starting a running timer only restarts it, so a second request during the wait does not
        // make a second chain.
        m_requestTimer->start();
        return;
    }
    // Emptied before the open begins: a message box there runs an event loop, and a request that
    // arrives meanwhile must be neither wiped afterwards nor mixed up with this one.
    openHanded(std::exchange(m_requested, QString()));
}

bool LibraryOpening::openHanded(const QString& sPath)
{
    m_window.bringToFront();
    const QString canonical = QFileInfo(sPath).canonicalFilePath();
    // Compares real paths, so a link to the open library counts as that library.
    // canonicalFilePath() is empty for a missing file, and two empty paths must not pass as equal.
    auto isOpen = [this, &canonical] {
        return m_window.library() && !canonical.isEmpty() &&
               canonical == QFileInfo(m_window.m_session.openedPath()).canonicalFilePath();
    };
    if (isOpen())
        return true;
    try {
        openChosen(sPath);
    } catch (...) {
        m_window.reportCaught(QStringLiteral(" frmTrovella::OpenRequestedLibrary"));
    }
    // Asked afresh instead of taking openChosen's answer, so the result is also right after a
    // caught exception.
    return isOpen();
}
