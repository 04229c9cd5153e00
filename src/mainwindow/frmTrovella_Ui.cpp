// The window's controls: the panes and splitters, the menus, the toolbar and the status bar.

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
#include "RecentLibraries.h"
#include "ScratchFiles.h"
#include "SearchPane.h"
#include "SettingsStore.h"
#include "Twips.h"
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
#include <unistd.h>

void frmTrovella::buildUi()
{
    setObjectName(QStringLiteral("frmTrovella"));
    setWindowTitle(ErrorText::productName());
    setAccessibleName(ErrorText::productName());
    setWindowIcon(Icons::icon(QStringLiteral("APP")));
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"))) {
        QFont designFont(QStringLiteral("Verdana"));
        designFont.setPointSizeF(9.75);
        setFont(designFont);
    }

    // The panes sit in splitters: the top (tree | details) over the bookmarks pane. The gaps are those of
    // the design (25 twips between tree and details and right of the details, none above the bookmarks);
    // a handle thinner than its grab area still takes the mouse over a few pixels.
    m_paneSplitter = new QSplitter(Qt::Vertical, this);
    m_paneSplitter->setObjectName(QStringLiteral("client"));
    m_paneSplitter->setChildrenCollapsible(false);
    m_paneSplitter->setHandleWidth(0);
    m_client = m_paneSplitter;
    setCentralWidget(m_client);
    m_treeSplitter = new QSplitter(Qt::Horizontal, m_paneSplitter);
    m_treeSplitter->setObjectName(QStringLiteral("treeSplitter"));
    m_treeSplitter->setChildrenCollapsible(false);
    m_treeSplitter->setHandleWidth(Twips::toPixelsX(25, this));
    m_treeSplitter->setContentsMargins(0, 0, Twips::toPixelsX(25, this), 0);
    // The panes move when the drag ends, as the grey bar shows where (splitterEvent).
    m_treeSplitter->setOpaqueResize(false);

    buildTree(m_client);

    ctlCodeItemDetails = new ctlCodeDetails(m_client);
    ctlCodeItemDetails->setObjectName(QStringLiteral("ctlCodeItemDetails"));
    ctlCodeItemDetails->setAccessibleName(tr("Code details"));
    connect(ctlCodeItemDetails, &ctlCodeDetails::ViewChanged, this,
            &frmTrovella::ctlCodeItemDetails_ViewChanged);
    connect(ctlCodeItemDetails, &ctlCodeDetails::RequestFileName, this,
            &frmTrovella::ctlCodeItemDetails_RequestFileName, Qt::DirectConnection);

    ctlBookMarkList = new ctlBookmarks(m_client);
    ctlBookMarkList->setObjectName(QStringLiteral("ctlBookMarkList"));
    ctlBookMarkList->setAccessibleName(tr("Bookmarks"));
    ctlBookMarkList->hide();
    connect(ctlBookMarkList, &ctlBookmarks::ViewBookMark, this, &frmTrovella::ctlBookMarkList_ViewBookMark);
    connect(ctlBookMarkList, &ctlBookmarks::BookMarkRemoved, this,
            &frmTrovella::ctlBookMarkList_BookMarkRemoved);

    buildSearch(m_treeSplitter);
    m_treeSplitter->insertWidget(0, m_leftColumn);
    m_treeSplitter->insertWidget(1, ctlCodeItemDetails);
    m_treeSplitter->setStretchFactor(0, 0); // a wider window widens the details, the tree keeps its width
    m_treeSplitter->setStretchFactor(1, 1);
    m_paneSplitter->insertWidget(0, m_treeSplitter);
    m_paneSplitter->insertWidget(1, ctlBookMarkList);
    m_paneSplitter->setStretchFactor(0, 1);
    m_paneSplitter->setStretchFactor(1, 0);

    imgSplitter = m_treeSplitter->handle(1);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setAccessibleName(tr("Splitter"));
    imgSplitter->setCursor(Qt::SizeHorCursor);
    imgSplitter->installEventFilter(this);

    // Over the panes, but not one of the splitter's own: every child of a splitter is one of its panes.
    picSplitter = new QWidget(this);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setAccessibleName(tr("Splitter bar"));
    picSplitter->setAutoFillBackground(true);
    QPalette grey = picSplitter->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    picSplitter->setPalette(grey);
    picSplitter->hide();

    buildMenus();
    buildPrintCommands();
    buildFormatCommands();
    buildToolbar();
    buildStatusBar();
    // The code pane's own command: a toolbar button, and what it did in the status bar.
    tbTools->addAction(ctlCodeItemDetails->copyCodeAction());
    connect(ctlCodeItemDetails, &ctlCodeDetails::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 5000); });

    prgBar = new QProgressBar(this);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setAccessibleName(tr("Progress"));
    prgBar->setTextVisible(false);
    prgBar->hide();

    tmrDragTimer = new QTimer(this);
    tmrDragTimer->setObjectName(QStringLiteral("tmrDragTimer"));
    tmrDragTimer->setInterval(100);
    connect(tmrDragTimer, &QTimer::timeout, this, &frmTrovella::tmrDragTimer_Timer);

    m_client->installEventFilter(this);
    m_treeSplitter->installEventFilter(this);
    installEventFilter(this);
}

void frmTrovella::buildMenus()
{
    auto addItem = [this](QMenu* menu, const QString& name, const QString& caption,
                          const QList<QKeySequence>& keys = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcuts(keys);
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
    // Insert and Delete act in the tree on their release, as they always have (CodeTree); the menu only
    // shows them. As window-wide keys they would take Delete from the attached-files list.
    auto showOnly = [](QAction* action) {
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    // The platform's key; where the platform names none, the usual one.
    auto standard = [](QKeySequence::StandardKey key, const QKeySequence& usual) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        return keys.isEmpty() ? QList<QKeySequence>{usual} : keys;
    };
    menuBar()->setAccessibleName(tr("Menu bar"));

    mnuFile = addMenu(QStringLiteral("mnuFile"), tr("&File"));
    connect(addItem(mnuFile, QStringLiteral("mnuNewDatabase"), tr("&New Trovella Database"),
                    standard(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuNewDatabase_Click"),
                               &frmTrovella::NewDatabase);
            });
    connect(addItem(mnuFile, QStringLiteral("mnuOpenDatabase"), tr("&Open Trovella Database"),
                    standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuOpenDatabase_Click"),
                               &frmTrovella::ChooseDatabase);
            });
    mnuRecent = mnuFile->addMenu(tr("Open &Recent"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    mnuRecent->menuAction()->setObjectName(QStringLiteral("mnuRecent"));
    mnuRecent->setAccessibleName(tr("Open Recent"));
    mnuRecent->setToolTipsVisible(true);
    m_menuItems.insert(QStringLiteral("mnuRecent"), mnuRecent->menuAction());
    // Read when shown: another run of the program may have opened libraries meanwhile.
    connect(mnuRecent, &QMenu::aboutToShow, this, &frmTrovella::rebuildRecentMenu);
    connect(addItem(mnuFile, QStringLiteral("mnuReload"), tr("Re&load Library"),
                    standard(QKeySequence::Refresh, QKeySequence(Qt::Key_F5))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuReload_Click"), &frmTrovella::ReloadLibrary);
            });
    mnuFile->addSeparator();
    connect(addItem(mnuFile, QStringLiteral("mnuExit"), tr("&Exit"),
                    standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q))),
            &QAction::triggered, this, &QWidget::close);

    mnuEdit = addMenu(QStringLiteral("mnuEdit"), tr("&Edit"));
    connect(mnuEdit, &QMenu::aboutToShow, this, &frmTrovella::mnuEdit_Click);
    connect(showOnly(addItem(mnuEdit, QStringLiteral("mnuAddCode"), tr("&Add New Code Here"),
                             {QKeySequence(Qt::Key_Insert)})),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuAddCode_Click"), &frmTrovella::AddCode);
            });
    connect(addItem(mnuEdit, QStringLiteral("mnuExport"), tr("&Export Code from Here"),
                    {QKeySequence(Qt::CTRL | Qt::Key_E)}),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuExport_Click"),
                               &frmTrovella::ExportCodeItems);
            });
    connect(addItem(mnuEdit, QStringLiteral("mnuImport"), tr("&Import Code here"),
                    {QKeySequence(Qt::CTRL | Qt::Key_I)}),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuImport_Click"),
                               &frmTrovella::ImportCodeItems);
            });
    connect(showOnly(addItem(mnuEdit, QStringLiteral("mnuDeleteCode"), tr("&Delete Selected Code Item"),
                             standard(QKeySequence::Delete, QKeySequence(Qt::Key_Delete)))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuDeleteCode_Click"),
                               &frmTrovella::DeleteCodeItem);
            });
    mnuEdit->addSeparator();
    connect(addItem(mnuEdit, QStringLiteral("mnuRename"), tr("&Rename Code"), {QKeySequence(Qt::Key_F2)}),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuRename_Click"),
                               &frmTrovella::mnuRename_Click);
            });
    mnuEdit->addSeparator();
    connect(addItem(mnuEdit, QStringLiteral("mnuBookMark"), tr("&BookMark Here"),
                    {QKeySequence(Qt::CTRL | Qt::Key_B)}),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuBookMark_Click"), &frmTrovella::AddBookMark);
            });
    mnuEdit->addSeparator();
    // The access keys left free in this menu (it also gains the print entries).
    QAction* find = addItem(mnuEdit, QStringLiteral("mnuFind"), tr("Fi&nd"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, &frmTrovella::FindCode);
    m_searchPane->findNextAction()->setText(tr("Find Ne&xt"));
    m_searchPane->findNextAction()->setObjectName(QStringLiteral("mnuFindNext"));
    m_searchPane->findPreviousAction()->setText(tr("Find Pre&vious"));
    m_searchPane->findPreviousAction()->setObjectName(QStringLiteral("mnuFindPrevious"));
    mnuEdit->addAction(m_searchPane->findNextAction());
    mnuEdit->addAction(m_searchPane->findPreviousAction());

    mnuView = addMenu(QStringLiteral("mnuView"), tr("&View"));
    connect(addItem(mnuView, QStringLiteral("mnuSettings"), tr("&Application Settings"),
                    standard(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuSettings_Click"), &frmTrovella::ShowSettings);
            });
    mnuView->addSeparator();
    QAction* viewBookmarks = addItem(mnuView, QStringLiteral("mnuViewBookMarks"), tr("&Bookmarks"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)});
    viewBookmarks->setCheckable(true);
    connect(viewBookmarks, &QAction::triggered, this, [this] {
        try {
            ShowBookmarkList(!m_bookmarksVisible);
        } catch (...) {
            reportCaught(QStringLiteral(" frmTrovella::mnuViewBookMarks_Click"));
        }
    });

    mnuHelp = addMenu(QStringLiteral("mnuHelp"), tr("&Help"));
    connect(addItem(mnuHelp, QStringLiteral("mnuShortcuts"), tr("&Keyboard Shortcuts"),
                    standard(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1))),
            &QAction::triggered, this, [this] {
                runMenuCommand(QStringLiteral(" frmTrovella::mnuShortcuts_Click"),
                               &frmTrovella::ShowShortcuts);
            });
    connect(addItem(mnuHelp, QStringLiteral("mnuAbout"), tr("&About")), &QAction::triggered, this, [this] {
        runMenuCommand(QStringLiteral("frmTrovella::mnuAbout_Click"), &frmTrovella::mnuAbout_Click);
    });
    rebuildRecentMenu();
}

void frmTrovella::rebuildRecentMenu()
{
    mnuRecent->clear();
    const QStringList paths = RecentLibraries::paths();
    const QStringList texts = RecentLibraries::menuTexts(paths);
    for (int i = 0; i < paths.size(); ++i) {
        const QString sPath = paths.at(i);
        QAction* entry = mnuRecent->addAction(QStringLiteral("&%1 ").arg(i + 1) + texts.at(i));
        entry->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
        entry->setToolTip(QDir::toNativeSeparators(sPath));
        entry->setStatusTip(entry->toolTip());
        connect(entry, &QAction::triggered, this, [this, sPath] {
            try {
                OpenRecentLibrary(sPath);
            } catch (...) {
                reportCaught(QStringLiteral(" frmTrovella::mnuRecent_Click"));
            }
        });
    }
    if (!paths.isEmpty()) {
        mnuRecent->addSeparator();
        QAction* clear = mnuRecent->addAction(tr("&Clear List"));
        clear->setObjectName(QStringLiteral("mnuRecentClear"));
        connect(clear, &QAction::triggered, this, [this] {
            RecentLibraries::clear();
            rebuildRecentMenu();
        });
    }
    mnuRecent->menuAction()->setEnabled(!paths.isEmpty());
}

QString frmTrovella::shortcutList() const
{
    QStringList lines;
    auto add = [&lines](const QAction* action, const QString& caption) {
        if (action && !action->shortcut().isEmpty())
            lines << action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char('\t') +
                         QString(caption).remove(QLatin1Char('&'));
    };
    for (const QMenu* menu : {mnuFile, mnuEdit, mnuView, mnuHelp})
        for (const QAction* action : menu->actions())
            add(action, action->text());
    for (const QAction* action : tbTools->actions())
        if (!menuItem(action->objectName()))
            add(action, action->toolTip().section(QStringLiteral(" ("), 0, 0));
    return lines.join(QLatin1Char('\n'));
}

void frmTrovella::ShowShortcuts()
{
    Interaction::message(shortcutList(), tr("Keyboard Shortcuts"), Interaction::Buttons::Ok,
                         Interaction::Icon::Information, Interaction::Answer::Ok, this);
}

void frmTrovella::buildToolbar()
{
    tbTools = new QToolBar(this);
    tbTools->setObjectName(QStringLiteral("tbTools"));
    tbTools->setAccessibleName(tr("Toolbar"));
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
        {"OPENDB", "OPENDB", QT_TR_NOOP("Open Database"), "OPEN"},
        {"NEW", "NEW", QT_TR_NOOP("Add New Code"), "NEW"},
        {"DELETE", "DELETE", QT_TR_NOOP("Delete Selected Code Item"), "DELETE"},
        //: The toolbar button that puts the focus in the search box.
        {"mnuFind", "FIND", QT_TR_NOOP("FIND"), "FIND"},
        {"PRINT", "PRINT", QT_TR_NOOP("Print Selected Code Window"), "PRINT"},
        {"VIEWBOOKMARKS", "VIEWBOOKMARKS", QT_TR_NOOP("View Bookmarks"), "VIEWBOOKMARKS"},
        {"BOOKMARK", "BOOKMARK", QT_TR_NOOP("Add Bookmark to selected Code Item"), "ADDBOOKMARK"},
        {"SEP1", "", "", ""},
        //: The toolbar button that selects the item above in the tree.
        {"Previous", "Previous", QT_TR_NOOP("Previous"), "PREVIOUS"},
        //: The toolbar button that selects the item below in the tree.
        {"Next", "Next", QT_TR_NOOP("Next"), "NEXT"},
        {"SETTINGS", "SETTINGS", QT_TR_NOOP("Settings"), "SETTINGS"},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* action = nullptr;
        if (key == QLatin1String("SEP1")) {
            action = tbTools->addSeparator();
        } else {
            action = tbTools->addAction(Icons::icon(QString::fromLatin1(b.image)), tr(b.tip));
            action->setToolTip(tr(b.tip));
            action->setData(QString::fromLatin1(b.word));
        }
        action->setObjectName(key);
        m_toolbarButtons.insert(key, action);
        if (QWidget* w = tbTools->widgetForAction(action))
            w->setAccessibleName(action->isSeparator() ? QString() : tr(b.tip));
    }
    m_toolbarButtons.value(QStringLiteral("VIEWBOOKMARKS"))->setCheckable(true);
    m_toolbarButtons.value(QStringLiteral("Previous"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    m_toolbarButtons.value(QStringLiteral("Next"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // A tooltip names the key of its command; the keys of commands the menus have belong to the menus.
    static const std::pair<const char*, const char*> sameCommand[] = {{"OPENDB", "mnuOpenDatabase"},
                                                                      {"NEW", "mnuAddCode"},
                                                                      {"DELETE", "mnuDeleteCode"},
                                                                      {"PRINT", "mnuPrint"},
                                                                      {"VIEWBOOKMARKS", "mnuViewBookMarks"},
                                                                      {"BOOKMARK", "mnuBookMark"},
                                                                      {"SETTINGS", "mnuSettings"},
                                                                      {"Previous", "Previous"},
                                                                      {"Next", "Next"}};
    for (const auto& [button, command] : sameCommand) {
        QAction* action = m_toolbarButtons.value(QString::fromLatin1(button));
        const QAction* owner = menuItem(QString::fromLatin1(command));
        if (!owner)
            owner = action;
        if (action && !owner->shortcut().isEmpty())
            action->setToolTip(action->toolTip() + QStringLiteral(" (") +
                               owner->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    connect(tbTools, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (!action->isSeparator())
            tbTools_ButtonClick(action);
    });
}

void frmTrovella::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setAccessibleName(tr("Status bar"));
    static const char* names[] = {QT_TR_NOOP("Status"), QT_TR_NOOP("Progress area"), QT_TR_NOOP("Time")};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(bar);
        statusPanels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        // A screen reader reads what a panel shows (a label without a name of its own is read by its
        // text); the panel's part is its description. The progress area shows nothing of its own.
        statusPanels[i]->setAccessibleDescription(tr(names[i]));
        if (i == 1)
            statusPanels[i]->setAccessibleName(tr(names[i]));
        statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusPanels[i]->setMargin(1);
    }
    statusPanels[0]->setMinimumWidth(80);
    statusPanels[1]->setFixedWidth(160);
    auto* progressArea = new QHBoxLayout(statusPanels[1]);
    progressArea->setContentsMargins(0, 0, 0, 0);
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
