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
#include "ItemLanguage.h"
#include "LibrarySchema.h"
#include "ScratchFiles.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

const QString RootKey = QStringLiteral("ROOT");
// Characters of the stored version that the caption shows at most.
constexpr qsizetype MaxCaptionVersion = 100;

} // namespace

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
        return TrovellaError(51, QStringLiteral("Trovella"), QStringLiteral("Internal error"));
    }
}

void frmTrovella::reportCaught(const QString& sRoutine)
{
    const TrovellaError e = caughtError();
    Interaction::message(ErrorText::standard(e, sRoutine), ErrorText::ProductName, Interaction::Buttons::Ok,
                         Interaction::Icon::None, Interaction::Answer::Ok, this);
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void frmTrovella::Form_Load()
{
    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    try {
        // The drag format is the MIME type "TrovellaTree"; nothing to register beyond its name.
        m_treeDragFormat = QStringLiteral("TrovellaTree");
        m_settings = std::make_unique<CSettings>();
        LoadLastDatabasePath();
        // Copies left by killed backups would stay for ever; the library's own are removed once it is open.
        ScratchFiles::removeStaleBackups(AppPaths::besideProgram(QStringLiteral("codebackup.mdb")));
        DoStartUp();
        SetFlatStyles();
        SetupSysTrayIcon();
        if (OpenCodeDatabase()) {
            FillTree();
            ctlBookMarkList->Initialise(m_db);
            ctlCodeItemDetails->Initialise(m_db, nullptr);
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
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
        // Commands need a library; without one they stay out of reach.
        if (!m_db) {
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
        if (m_db) {
            m_db->close();
            m_db.reset();
        }
        DoUnload();
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::Form_Unload"));
    }
    // Only now: the exit compaction has put its new file in place under the library's name.
    m_libraryLock.release();
}

void frmTrovella::LoadLastDatabasePath()
{
    if (!m_startLibrary.isEmpty()) {
        // Remembered as a library chosen in the program is.
        SettingsStore::writeText(QStringLiteral("LastDB"), m_startLibrary);
        SettingsStore::sync();
        m_libraryPath = QFileInfo::exists(m_startLibrary) ? m_startLibrary : QString();
        return;
    }
    QString sPath = SettingsStore::readText(QStringLiteral("LastDB"));
    if (sPath.isEmpty()) {
        sPath = AppPaths::besideProgram(QStringLiteral("Trovella.mdb"));
        // An installed copy starts with no library in its per-user folder: give it an empty one.
        DefaultLibrary::createIfMissing(sPath);
        SettingsStore::writeText(QStringLiteral("LastDB"), sPath);
        SettingsStore::sync();
    }
    m_libraryPath = QFileInfo::exists(sPath) ? sPath : QString();
}

void frmTrovella::DoStartUp()
{
    const double left = SettingsStore::readNumber(QStringLiteral("MainLeft"), 2055);
    const double top = SettingsStore::readNumber(QStringLiteral("MainTop"), 2175);
    const double width = SettingsStore::readNumber(QStringLiteral("MainWidth"), 11000);
    const double height = SettingsStore::readNumber(QStringLiteral("MainHeight"), 6210);
    const QRect outer(Twips::toPixelsX(left), Twips::toPixelsY(top), qMax(1, Twips::toPixelsX(width)),
                      qMax(1, Twips::toPixelsY(height)));
    move(outer.topLeft());
    // Before the first show the frame is unknown; the outer size is applied again once it is.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(qMax(1, outer.width() - frameExtra.width()), qMax(1, outer.height() - frameExtra.height()));
    m_outerSizePending = !isVisible();

    const double treeWidth = SettingsStore::readNumber(QStringLiteral("TreeWidth"), 3270);
    tvCodeItems->resize(qMax(1, Twips::toPixelsX(treeWidth)), tvCodeItems->height());
    m_restored = {true, outer, left, top, width, height, tvCodeItems->width(), treeWidth};

    m_bookmarksVisible = SettingsStore::readBool(QStringLiteral("ViewBookMarks"), true);

    toolbarButton(QStringLiteral("DELETE"))->setEnabled(false);
    toolbarButton(QStringLiteral("BOOKMARK"))->setEnabled(false);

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
            Interaction::message(QStringLiteral("Cannot find the last opened database : "),
                                 ErrorText::ProductName, Interaction::Buttons::Ok,
                                 Interaction::Icon::Information, Interaction::Answer::Ok, this);
    }
}

void frmTrovella::replaceBackup(const QString& sLibrary, const QString& sBackup)
{
    const QString sScratch = ScratchFiles::backupScratch(sBackup, QCoreApplication::applicationPid());
    QFile::remove(sScratch); // a leftover of this same process id is never anyone's only copy
    try {
        DbConnection::compactDatabase(sLibrary, sScratch); // flushed to disk before it returns
        // A copy of another program's database must not take the place of the last library backup.
        if (!LibrarySchema::looksLikeLibrary(*DbConnection::open(sScratch)))
            throw LibrarySchema::notALibrary(sLibrary, QStringLiteral("frmTrovella::DoStartUp"));
    } catch (...) {
        QFile::remove(sScratch);
        throw;
    }
    if (::rename(QFile::encodeName(sScratch).constData(), QFile::encodeName(sBackup).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(sScratch);
        throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"),
                            QStringLiteral("Cannot replace the backup ") + sBackup + QStringLiteral(": ") +
                                reason);
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(sBackup).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
        if (m_settings && m_settings->SaveFormLayout())
            saveLayout();
        saveDetailsText();
        ctlBookMarkList->Terminate();
        ctlCodeItemDetails->Terminate();
        if (m_settings && m_settings->CompactDatabaseOnExit())
            compactOnExit();
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::DoUnload"));
    }
}

// The exit compaction. A leftover "dbbackup.mdb" is never deleted: an earlier run may have left the
// only copy of a library there. The library itself is replaced only by its complete compacted copy.
void frmTrovella::compactOnExit()
{
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    // A file that could not be opened is not ours to rewrite.
    if (!m_libraryPath.isEmpty() && m_libraryPath == m_openedPath)
        DbConnection::compactInPlace(m_libraryPath, AppPaths::besideProgram(QStringLiteral("dbbackup.mdb")),
                                     m_openedIdentity);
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
    if (watched == m_client && event->type() == QEvent::Resize)
        Form_Resize();
    if (watched == this && m_outerSizePending &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
        applyRestoredOuterSize();
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Opening a library

namespace {

// The open brings the search index up to date, behind the wait cursor and the progress bar when there
// are many items to index. A library whose index cannot be built opens all the same; search reads
// every item then, and the status bar says so.
void openSearchIndex(frmTrovella& w, const DbConnectionPtr& oDB)
{
    constexpr qint64 QuietItems = 2000;
    std::optional<CWaitCursor> cursor;
    const bool indexed = CodeLibrary(oDB).bringSearchIndexUpToDate([&](qint64 done, qint64 total) {
        if (total <= QuietItems)
            return;
        if (!cursor) {
            cursor.emplace();
            cursor->SetCursor(CWaitCursor::Hourglass);
            w.progressBar()->setRange(0, int(std::min<qint64>(total, INT_MAX)));
            w.setStatusPanelText(1, QStringLiteral("Indexing items for search...."));
            w.ShowProgressBar(true);
        }
        w.progressBar()->setValue(int(std::min<qint64>(done, INT_MAX)));
    });
    if (cursor) {
        w.ShowProgressBar(false);
        w.setStatusPanelText(1, QString());
    }
    if (!indexed)
        w.setStatusPanelText(1, QStringLiteral("Search reads every item: the search index is not available"));
}

} // namespace

bool frmTrovella::OpenCodeDatabase()
{
    try {
        if (m_db) {
            m_db->close();
            m_db.reset();
        }
        if (!m_libraryLock.holds(m_libraryPath))
            m_libraryLock.release();
        if (m_libraryPath.isEmpty()) {
            // The open-library command opens (and reports) the chosen file itself; opening it a second
            // time here would only repeat a failure's report.
            ChooseDatabase();
            return m_db != nullptr;
        }
        // Another program (another login, another runtime folder) with this library open would lose
        // every change of one of the two once either compacts it.
        if (m_libraryLock.acquire(m_libraryPath) == LibraryLock::Result::HeldElsewhere)
            throw TrovellaError(
                LibraryLock::LibraryInUse, QStringLiteral("frmTrovella::OpenCodeDatabase"),
                QStringLiteral("The library '%1' is open in another Trovella Tool (in another "
                               "session or by another user); it was not opened here. Close it "
                               "there first.")
                    .arg(QDir::toNativeSeparators(m_libraryPath)));
        DbConnectionPtr oDB = DbConnection::open(m_libraryPath);
        probeLibrary(*oDB);
        m_db = oDB;
        m_openedPath = m_libraryPath;
        m_openedIdentity = m_db->fileIdentity();
        ScratchFiles::removeStaleCompactions(m_libraryPath);
        CheckDBVersion();
        CheckCodeFilesTable();
        // The items' languages are the program's own addition: a library that cannot take them
        // still opens, its items shown in the guessed language.
        try {
            ItemLanguage::checkTable(*m_db);
        } catch (...) {
        }
        openSearchIndex(*this, m_db);
        return true;
    } catch (...) {
        if (!m_db)
            m_libraryLock.release();
        const TrovellaError e = caughtError();
        Interaction::message(ErrorText::withoutRoutine(e), QString(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
    }
    return false;
}

// A damaged file fails here, before anything could be written to it: the schema and the first page of
// each of the program's tables are read. A missing table is not damage; it is repaired or reported later.
void frmTrovella::probeLibrary(DbConnection& oDB)
{
    // Another program's database gains no tables of ours and is never compacted: a file with neither
    // of the two tables every library has is refused before the schema check could add any.
    if (!LibrarySchema::looksLikeLibrary(oDB))
        throw LibrarySchema::notALibrary(oDB.path(), QStringLiteral("frmTrovella::OpenCodeDatabase"));
    static const char* tables[] = {"CodeItems", "Bookmarks", "CodeDBVersion", "CodeFiles"};
    for (const char* table : tables) {
        const QString name = QString::fromLatin1(table);
        if (!oDB.tableExists(name))
            continue;
        oDB.openRecordset(QStringLiteral("select * from ") + name + QStringLiteral(" limit 1"),
                          DbRecordsetKind::Snapshot);
    }
}

void frmTrovella::CheckDBVersion()
{
    QString sVersion = LibrarySchema::CheckDBVersion(*m_db);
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
    setWindowTitle(QStringLiteral("Trovella Tool (") + m_libraryPath + QStringLiteral(" - DB Version ") +
                   sVersion + QLatin1Char(')'));
}

void frmTrovella::CheckCodeFilesTable()
{
    LibrarySchema::CheckCodeFilesTable(*m_db);
}

void frmTrovella::ChooseDatabase()
{
    QString sFilename;
    QString sFilter = QStringLiteral("Trovella Files|*.mdb");
    const QString sChosen = GetFileName(0, sFilename, QStringLiteral("Select a Trovella Database"), sFilter);
    if (sChosen.isEmpty())
        return;
    openChosenLibrary(sChosen);
}

void frmTrovella::openChosenLibrary(const QString& sChosen)
{
    if (!ctlCodeItemDetails->SaveOrDiscardText())
        return;
    DoUnload();
    SettingsStore::writeText(QStringLiteral("LastDB"), sChosen);
    SettingsStore::sync();
    m_libraryPath = sChosen;
    if (OpenCodeDatabase()) {
        ClearTree();
        FillTree();
        ctlBookMarkList->Initialise(m_db);
        EnableUI(true);
    } else {
        EnableUI(false);
    }
}

void frmTrovella::OpenRequestedLibrary(const QString& sPath)
{
    m_requestedLibrary = sPath; // a later request replaces one still waiting
    openRequestedLibraryWhenIdle();
}

void frmTrovella::openRequestedLibraryWhenIdle()
{
    if (m_requestedLibrary.isEmpty() || m_unloaded)
        return;
    // A switch in the middle of the load sequence, a question, a drag or an export would pull the library
    // away from under it.
    const bool busy = !m_loaded || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                      QGuiApplication::overrideCursor() || m_dragNode;
    if (busy) {
        if (!m_requestTimer) {
            m_requestTimer = new QTimer(this);
            m_requestTimer->setSingleShot(true);
            m_requestTimer->setInterval(200);
            connect(m_requestTimer, &QTimer::timeout, this, &frmTrovella::openRequestedLibraryWhenIdle);
        }
        m_requestTimer->start();
        return;
    }
    const QString sPath = std::exchange(m_requestedLibrary, QString());
    bringToFront();
    const QString canonical = QFileInfo(sPath).canonicalFilePath();
    if (m_db && !canonical.isEmpty() && canonical == QFileInfo(m_openedPath).canonicalFilePath())
        return;
    try {
        openChosenLibrary(sPath);
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::OpenRequestedLibrary"));
    }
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
            sFilter = QStringLiteral("All Files|*.*");
        if (m_lastDialogDirectory.isEmpty())
            m_lastDialogDirectory = AppPaths::programDirectory();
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
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::Critical,
                             Interaction::Answer::Ok, this);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Controls

void frmTrovella::buildUi()
{
    setObjectName(QStringLiteral("frmTrovella"));
    setWindowTitle(ErrorText::ProductName);
    setAccessibleName(QStringLiteral("Trovella Tool"));
    setWindowIcon(Icons::icon(QStringLiteral("APP")));
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"))) {
        QFont designFont(QStringLiteral("Verdana"));
        designFont.setPointSizeF(9.75);
        setFont(designFont);
    }

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    tvCodeItems = new CodeTree(this, m_client);
    tvCodeItems->setObjectName(QStringLiteral("tvCodeItems"));
    connect(tvCodeItems, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        try {
            tvCodeItems_NodeClick(node);
        } catch (...) {
            reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
        }
    });
    connect(tvCodeItems, &QTreeWidget::itemExpanded, this, &frmTrovella::tvCodeItems_Expand);
    connect(tvCodeItems, &QTreeWidget::itemCollapsed, this, &frmTrovella::tvCodeItems_Collapse);

    ctlCodeItemDetails = new ctlCodeDetails(m_client);
    ctlCodeItemDetails->setObjectName(QStringLiteral("ctlCodeItemDetails"));
    ctlCodeItemDetails->setAccessibleName(QStringLiteral("Code details"));
    connect(ctlCodeItemDetails, &ctlCodeDetails::ViewChanged, this,
            &frmTrovella::ctlCodeItemDetails_ViewChanged);
    connect(ctlCodeItemDetails, &ctlCodeDetails::RequestFileName, this,
            &frmTrovella::ctlCodeItemDetails_RequestFileName, Qt::DirectConnection);

    ctlBookMarkList = new ctlBookmarks(m_client);
    ctlBookMarkList->setObjectName(QStringLiteral("ctlBookMarkList"));
    ctlBookMarkList->setAccessibleName(QStringLiteral("Bookmarks"));
    ctlBookMarkList->hide();
    connect(ctlBookMarkList, &ctlBookmarks::ViewBookMark, this, &frmTrovella::ctlBookMarkList_ViewBookMark);
    connect(ctlBookMarkList, &ctlBookmarks::BookMarkRemoved, this,
            &frmTrovella::ctlBookMarkList_BookMarkRemoved);

    imgSplitter = new QWidget(m_client);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setAccessibleName(QStringLiteral("Splitter"));
    imgSplitter->setCursor(Qt::SizeHorCursor);
    imgSplitter->installEventFilter(this);
    // A graphic, as in the design: the panes lie over it, it shows in the gap between them.
    imgSplitter->lower();

    picSplitter = new QWidget(m_client);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setAccessibleName(QStringLiteral("Splitter bar"));
    picSplitter->setAutoFillBackground(true);
    QPalette grey = picSplitter->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    picSplitter->setPalette(grey);
    picSplitter->hide();

    buildMenus();
    buildPrintCommands();
    buildToolbar();
    buildStatusBar();
    // The code pane's own command: a toolbar button, and what it did in the status bar.
    tbTools->addAction(ctlCodeItemDetails->copyCodeAction());
    connect(ctlCodeItemDetails, &ctlCodeDetails::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 5000); });

    prgBar = new QProgressBar(this);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setAccessibleName(QStringLiteral("Progress"));
    prgBar->setTextVisible(false);
    prgBar->hide();

    tmrDragTimer = new QTimer(this);
    tmrDragTimer->setObjectName(QStringLiteral("tmrDragTimer"));
    tmrDragTimer->setInterval(100);
    connect(tmrDragTimer, &QTimer::timeout, this, &frmTrovella::tmrDragTimer_Timer);

    m_client->installEventFilter(this);
    installEventFilter(this);
}

void frmTrovella::buildMenus()
{
    auto addItem = [this](QMenu* menu, const QString& name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        m_menuItems.insert(name, action);
        return action;
    };
    auto addMenu = [this](const QString& name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(name);
        menu->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        menu->menuAction()->setObjectName(name);
        m_menuItems.insert(name, menu->menuAction());
        return menu;
    };
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));

    mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    addItem(mnuFile, QStringLiteral("mnuNewDatabase"), QStringLiteral("&New Trovella Database"))
        ->setEnabled(false);
    connect(addItem(mnuFile, QStringLiteral("mnuOpenDatabase"), QStringLiteral("&Open Trovella Database")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuOpenDatabase_Click"),
                               &frmTrovella::ChooseDatabase);
            });
    mnuFile->addSeparator();
    connect(addItem(mnuFile, QStringLiteral("mnuExit"), QStringLiteral("&Exit")), &QAction::triggered, this,
            &QWidget::close);

    mnuEdit = addMenu(QStringLiteral("mnuEdit"), QStringLiteral("&Edit"));
    connect(mnuEdit, &QMenu::aboutToShow, this, &frmTrovella::mnuEdit_Click);
    connect(addItem(mnuEdit, QStringLiteral("mnuAddCode"), QStringLiteral("&Add New Code Here")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuAddCode_Click"), &frmTrovella::AddCode);
            });
    connect(addItem(mnuEdit, QStringLiteral("mnuExport"), QStringLiteral("&Export Code from Here")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuExport_Click"),
                               &frmTrovella::ExportCodeItems);
            });
    connect(addItem(mnuEdit, QStringLiteral("mnuImport"), QStringLiteral("&Import Code here")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuImport_Click"),
                               &frmTrovella::ImportCodeItems);
            });
    connect(addItem(mnuEdit, QStringLiteral("mnuDeleteCode"), QStringLiteral("&Delete Selected Code Item")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuDeleteCode_Click"),
                               &frmTrovella::DeleteCodeItem);
            });
    mnuEdit->addSeparator();
    connect(addItem(mnuEdit, QStringLiteral("mnuRename"), QStringLiteral("&Rename Code")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuRename_Click"),
                               &frmTrovella::mnuRename_Click);
            });
    mnuEdit->addSeparator();
    connect(addItem(mnuEdit, QStringLiteral("mnuBookMark"), QStringLiteral("&BookMark Here")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuBookMark_Click"), &frmTrovella::AddBookMark);
            });

    mnuView = addMenu(QStringLiteral("mnuView"), QStringLiteral("&View"));
    connect(addItem(mnuView, QStringLiteral("mnuSettings"), QStringLiteral("&Application Settings")),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuSettings_Click"), &frmTrovella::ShowSettings);
            });
    mnuView->addSeparator();
    QAction* viewBookmarks =
        addItem(mnuView, QStringLiteral("mnuViewBookMarks"), QStringLiteral("&Bookmarks"));
    viewBookmarks->setCheckable(true);
    connect(viewBookmarks, &QAction::triggered, this, [this] {
        try {
            ShowBookmarkList(!m_bookmarksVisible);
        } catch (...) {
            reportCaught(QStringLiteral(" frmTrovella::mnuViewBookMarks_Click"));
        }
    });

    mnuHelp = addMenu(QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    connect(addItem(mnuHelp, QStringLiteral("mnuAbout"), QStringLiteral("&About")), &QAction::triggered, this,
            [this] {
                runMenuCommand(QStringLiteral("frmTrovella::mnuAbout_Click"), &frmTrovella::mnuAbout_Click);
            });
}

void frmTrovella::buildToolbar()
{
    tbTools = new QToolBar(this);
    tbTools->setObjectName(QStringLiteral("tbTools"));
    tbTools->setAccessibleName(QStringLiteral("Toolbar"));
    tbTools->setMovable(false);
    tbTools->setFloatable(false);
    tbTools->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu); // no toolbar-hiding pop-up over the window
    addToolBar(Qt::TopToolBarArea, tbTools);

    struct Button
    {
        const char* key;
        const char* word;
        const char* tip;
        const char* image;
    };
    static const Button buttons[] = {
        {"OPENDB", "OPENDB", "Open Database", "OPEN"},
        {"NEW", "NEW", "Add New Code", "NEW"},
        {"DELETE", "DELETE", "Delete Selected Code Item", "DELETE"},
        {"mnuFind", "FIND", "FIND", "FIND"},
        {"PRINT", "PRINT", "Print Selected Code Window", "PRINT"},
        {"VIEWBOOKMARKS", "VIEWBOOKMARKS", "View Bookmarks", "VIEWBOOKMARKS"},
        {"BOOKMARK", "BOOKMARK", "Add Bookmark to selected Code Item", "ADDBOOKMARK"},
        {"SEP1", "", "", ""},
        {"Previous", "Previous", "Previous", "PREVIOUS"},
        {"Next", "Next", "Next", "NEXT"},
        {"SETTINGS", "SETTINGS", "Settings", "SETTINGS"},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* action = nullptr;
        if (key == QLatin1String("SEP1")) {
            action = tbTools->addSeparator();
        } else {
            action =
                tbTools->addAction(Icons::icon(QString::fromLatin1(b.image)), QString::fromLatin1(b.tip));
            action->setToolTip(QString::fromLatin1(b.tip));
            action->setData(QString::fromLatin1(b.word));
        }
        action->setObjectName(key);
        m_toolbarButtons.insert(key, action);
        if (QWidget* w = tbTools->widgetForAction(action))
            w->setAccessibleName(QString::fromLatin1(b.tip));
    }
    m_toolbarButtons.value(QStringLiteral("VIEWBOOKMARKS"))->setCheckable(true);
    connect(tbTools, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (!action->isSeparator())
            tbTools_ButtonClick(action);
    });
}

void frmTrovella::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setAccessibleName(QStringLiteral("Status bar"));
    static const char* names[] = {"Status", "Progress area", "Time"};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(bar);
        statusPanels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        // A screen reader reads what a panel shows (a label without a name of its own is read by its
        // text); the panel's part is its description. The progress area shows nothing of its own.
        statusPanels[i]->setAccessibleDescription(QString::fromLatin1(names[i]));
        if (i == 1)
            statusPanels[i]->setAccessibleName(QString::fromLatin1(names[i]));
        statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusPanels[i]->setMargin(1);
    }
    statusPanels[0]->setMinimumWidth(80);
    statusPanels[1]->setFixedWidth(160);
    statusPanels[2]->setAlignment(Qt::AlignCenter);
    statusPanels[2]->setMinimumWidth(
        statusPanels[2]->fontMetrics().horizontalAdvance(QStringLiteral("00:00 PM")) + 16);
    bar->addWidget(statusPanels[0], 1);
    bar->addPermanentWidget(statusPanels[1]);
    bar->addPermanentWidget(statusPanels[2]);

    updateClock();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("clock"));
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &frmTrovella::updateClock);
    m_clockTimer->start();
}

void frmTrovella::updateClock()
{
    statusPanels[2]->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

QAction* frmTrovella::toolbarButton(const QString& key) const
{
    return m_toolbarButtons.value(key);
}

QAction* frmTrovella::menuItem(const QString& name) const
{
    return m_menuItems.value(name);
}

QString frmTrovella::statusPanelText(int panel) const
{
    if (panel < 1 || panel > 3)
        return {};
    return statusPanels[panel - 1]->text();
}

void frmTrovella::setStatusPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 3)
        statusPanels[panel - 1]->setText(text);
}

QString frmTrovella::nodeKey(const QTreeWidgetItem* node)
{
    return node ? node->data(0, CodeTree::KeyRole).toString() : QString();
}

QString frmTrovella::nodeTag(const QTreeWidgetItem* node)
{
    return node ? node->data(0, CodeTree::TagRole).toString() : QString();
}

QTreeWidgetItem* frmTrovella::findNode(const QString& key) const
{
    return m_nodesByKey.value(key);
}

QTreeWidgetItem* frmTrovella::selectedNode() const
{
    return tvCodeItems->currentItem();
}
