// The window's controls: the panes and splitters, the menus, the toolbar and the status bar.

#include "frmTrovella.h"

#include "AppPaths.h"
#include "CSettings.h"
#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "DefaultLibrary.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "LibraryOpening.h"
#include "RecentLibraries.h"
#include "ScratchFiles.h"
#include "SearchPane.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "WindowCommands.h"
#include "WindowPrinting.h"
#include "WindowSearch.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include "frmShortcuts.h"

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

// Builds the window's parts in an order they depend on. m_commands and m_search must exist before
// buildMenus, which uses both without a check, and buildMenus must run before buildToolbar, whose
// tooltips quote the keys the menus have just set. The copy button joins the toolbar only after
// buildToolbar has made it.
void frmTrovella::buildUi()
{
    setObjectName(QStringLiteral("frmTrovella"));
    setWindowTitle(ErrorText::productName());
    setAccessibleName(ErrorText::productName());
    setWindowIcon(Icons::icon(QStringLiteral("APP")));
    // Where Verdana is not installed, the window keeps the font it already has, rather than
    // letting Qt pick a substitute at this size.
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"))) {
        QFont designFont(QStringLiteral("Verdana"));
        designFont.setPointSizeF(9.75);
        setFont(designFont);
    }

    // The panes sit in splitters: the top (tree | details) over the bookmarks pane. The gaps are those of
    // the design (25 twips between tree and details and right of the details, none above the bookmarks);
    // a handle thinner than its grab area still takes the mouse over a few pixels.
    m_opening = new LibraryOpening(*this);
    m_commands = new WindowCommands(this);
    m_printing = std::make_unique<WindowPrinting>(*this);

    m_paneSplitter = new QSplitter(Qt::Vertical, this);
    m_paneSplitter->setObjectName(QStringLiteral("client"));
    m_paneSplitter->setChildrenCollapsible(false);
    m_paneSplitter->setHandleWidth(0);
    // The central widget and the outer splitter are one object. A widget created with m_client as
    // its parent therefore becomes a pane of that splitter at once; the insertWidget calls further
    // down put each pane in its proper place.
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
    // Direct, so the slot has finished by the time the code pane's emit returns, and the pane can
    // go on with whatever the slot did.
    connect(ctlCodeItemDetails, &ctlCodeDetails::RequestFileName, this,
            &frmTrovella::ctlCodeItemDetails_RequestFileName, Qt::DirectConnection);

    ctlBookMarkList = new ctlBookmarks(m_client);
    ctlBookMarkList->setObjectName(QStringLiteral("ctlBookMarkList"));
    ctlBookMarkList->setAccessibleName(tr("Bookmarks"));
    ctlBookMarkList->hide();
    connect(ctlBookMarkList, &ctlBookmarks::ViewBookMark, this, &frmTrovella::ctlBookMarkList_ViewBookMark);
    connect(ctlBookMarkList, &ctlBookmarks::BookMarkRemoved, this,
            &frmTrovella::ctlBookMarkList_BookMarkRemoved);

    m_search = new WindowSearch(*this, tvCodeItems, m_treeModel, m_searchFilter, m_treeSplitter);
    // insertWidget also takes a widget out of the splitter it was in. The details pane, first made
    // under m_client, moves into the tree splitter here and stops being a pane of the outer one.
    m_treeSplitter->insertWidget(0, m_search->column());
    m_treeSplitter->insertWidget(1, ctlCodeItemDetails);
    m_treeSplitter->setStretchFactor(0, 0); // a wider window widens the details, the tree keeps its width
    m_treeSplitter->setStretchFactor(1, 1);
    m_paneSplitter->insertWidget(0, m_treeSplitter);
    m_paneSplitter->insertWidget(1, ctlBookMarkList);
    // Extra height goes to the tree and details; the bookmarks pane keeps its own height when the
    // window grows.
    m_paneSplitter->setStretchFactor(0, 1);
    m_paneSplitter->setStretchFactor(1, 0);

    // Handle 1 is the one between pane 0 and pane 1; Qt keeps handle 0 hidden. It exists only once
    // both panes are in, so this has to follow the inserts above.
    imgSplitter = m_treeSplitter->handle(1);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setAccessibleName(tr("Splitter"));
    imgSplitter->setCursor(Qt::SizeHorCursor);
    imgSplitter->installEventFilter(this);

    // Over the panes, but not one of the splitter's own: every child of a splitter is one of its panes.
    picSplitter = new QWidget(this);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setAccessibleName(tr("Splitter bar"));
    // A plain QWidget that is not a window paints no background of its own. With this flag Qt
    // fills it with the palette's Window colour, which is the one set to grey below.
    picSplitter->setAutoFillBackground(true);
    QPalette grey = picSplitter->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    picSplitter->setPalette(grey);
    picSplitter->hide();

    buildMenus();
    buildFormatCommands();
    buildToolbar();
    buildStatusBar();
    // The code pane's own command: a toolbar button, and what it did in the status bar.
    tbTools->addAction(ctlCodeItemDetails->copyCodeAction());
    // The text goes away by itself after 5000 ms. While it shows, it covers the first panel only,
    // as the other two are added as permanent widgets in buildStatusBar.
    connect(ctlCodeItemDetails, &ctlCodeDetails::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 5000); });

    prgBar = new QProgressBar(this);
    prgBar->setObjectName(QStringLiteral("prgBar"));
    prgBar->setAccessibleName(tr("Progress"));
    prgBar->setTextVisible(false);
    prgBar->hide();

    // These filters go in last, so events sent while the controls are being built do not reach the
    // window's eventFilter through these three. The window also filters itself, which lets
    // eventFilter see its events before its own event handlers do.
    m_client->installEventFilter(this);
    m_treeSplitter->installEventFilter(this);
    installEventFilter(this);
}

// Fills the menu bar with the actions that m_commands holds. The toolbar later uses the same
// action objects, so a change to an action's text, key or enabled state shows in both places.
void frmTrovella::buildMenus()
{
    // Adds an action to a menu, gives it its keys and files it for menuItem(). Without keys the
    // action's shortcuts stay as they were. With several, the first is the one that shortcut()
    // returns, and so the one the tooltips and the shortcut list name.
    auto addItem = [this](QMenu* menu, QAction* action, const QList<QKeySequence>& keys = {}) {
        menu->addAction(action);
        if (!keys.isEmpty())
            action->setShortcuts(keys);
        // The object name is the lookup key, so an action needs a name of its own before it gets
        // here; a second action with the same name would replace the first in the map.
        m_menuItems.insert(action->objectName(), action);
        return action;
    };
    // The name goes on both the menu and the action that opens it, and it is the action that is
    // filed, so menuItem("mnuFile") gives something that can be enabled or hidden. The accessible
    // name drops the access-key mark: "&File" is read as "File".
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
        // A platform may bind several keys to one command, and all of them are kept. Windows, for
        // example, has no standard key for Quit, so there the list is just the Ctrl+Q passed as
        // usual.
        const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        return keys.isEmpty() ? QList<QKeySequence>{usual} : keys;
    };
    WindowCommands& c = *m_commands;
    menuBar()->setAccessibleName(tr("Menu bar"));

    mnuFile = addMenu(QStringLiteral("mnuFile"), tr("&File"));
    addItem(mnuFile, c.newDatabase, standard(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    addItem(mnuFile, c.openDatabase, standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    // A submenu of File, not of the menu bar, so addMenu above does not fit and its naming and
    // filing are repeated here by hand.
    mnuRecent = mnuFile->addMenu(tr("Open &Recent"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    mnuRecent->menuAction()->setObjectName(QStringLiteral("mnuRecent"));
    mnuRecent->setAccessibleName(tr("Open Recent"));
    // Qt menus show no tooltips unless told to; here each entry's tooltip carries the full path.
    mnuRecent->setToolTipsVisible(true);
    m_menuItems.insert(QStringLiteral("mnuRecent"), mnuRecent->menuAction());
    // Read when shown: another run of the program may have opened libraries meanwhile.
    connect(mnuRecent, &QMenu::aboutToShow, this, &frmTrovella::rebuildRecentMenu);
    addItem(mnuFile, c.reloadLibrary, standard(QKeySequence::Refresh, QKeySequence(Qt::Key_F5)));
    mnuFile->addSeparator();
    // Takes the platform's first key for printing only, where standard() would take every one and
    // supply a fallback.
    addItem(mnuFile, c.print)->setShortcut(QKeySequence::Print);
    addItem(mnuFile, c.exportPdf);
    mnuFile->addSeparator();
    addItem(mnuFile, c.exit, standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    mnuEdit = addMenu(QStringLiteral("mnuEdit"), tr("&Edit"));
    connect(mnuEdit, &QMenu::aboutToShow, this, &frmTrovella::mnuEdit_Click);
    showOnly(addItem(mnuEdit, c.addCode, {QKeySequence(Qt::Key_Insert)}));
    addItem(mnuEdit, c.exportCode, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    addItem(mnuEdit, c.printSubtree);
    addItem(mnuEdit, c.exportSubtreePdf);
    addItem(mnuEdit, c.importCode, {QKeySequence(Qt::CTRL | Qt::Key_I)});
    showOnly(addItem(mnuEdit, c.deleteCode, standard(QKeySequence::Delete, QKeySequence(Qt::Key_Delete))));
    mnuEdit->addSeparator();
    addItem(mnuEdit, c.renameCode, {QKeySequence(Qt::Key_F2)});
    mnuEdit->addSeparator();
    addItem(mnuEdit, c.addBookmark, {QKeySequence(Qt::CTRL | Qt::Key_B)});
    mnuEdit->addSeparator();
    addItem(mnuEdit, c.find)->setShortcut(QKeySequence::Find);
    // The search pane owns these two actions, and only their text and name are set here. They do
    // not pass through addItem, so this method does not file them for menuItem(), but
    // shortcutList() still meets them as it walks the Edit menu.
    m_search->pane()->findNextAction()->setText(tr("Find Ne&xt"));
    m_search->pane()->findNextAction()->setObjectName(QStringLiteral("mnuFindNext"));
    m_search->pane()->findPreviousAction()->setText(tr("Find Pre&vious"));
    m_search->pane()->findPreviousAction()->setObjectName(QStringLiteral("mnuFindPrevious"));
    mnuEdit->addAction(m_search->pane()->findNextAction());
    mnuEdit->addAction(m_search->pane()->findPreviousAction());

    mnuView = addMenu(QStringLiteral("mnuView"), tr("&View"));
    addItem(mnuView, c.settings, standard(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    mnuView->addSeparator();
    addItem(mnuView, c.viewBookmarks, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)});

    mnuHelp = addMenu(QStringLiteral("mnuHelp"), tr("&Help"));
    addItem(mnuHelp, c.shortcuts, standard(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    addItem(mnuHelp, c.about);
    // A first fill, so that the submenu is already enabled or greyed out correctly before anyone
    // opens it.
    rebuildRecentMenu();
}

// Builds the submenu afresh from the stored list: at start, each time it is about to show, and
// after Clear List. clear() also deletes the old entries the menu owns, and their connections with
// them. With no paths there is no Clear List either, and the submenu is greyed out.
void frmTrovella::rebuildRecentMenu()
{
    mnuRecent->clear();
    const QStringList paths = RecentLibraries::paths();
    const QStringList texts = RecentLibraries::menuTexts(paths);
    for (int i = 0; i < paths.size(); ++i) {
        // A copy for the handler to capture by value, since the list itself is gone when this
        // method returns.
        const QString sPath = paths.at(i);
        // The number is filled in before the text is joined on, so a "%1" inside a file name is
        // left alone. The first entry starts with "&1 ", which makes the digit 1 its access key.
        QAction* entry = mnuRecent->addAction(QStringLiteral("&%1 ").arg(i + 1) + texts.at(i));
        entry->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
        entry->setToolTip(QDir::toNativeSeparators(sPath));
        entry->setStatusTip(entry->toolTip());
        connect(entry, &QAction::triggered, this, [this, sPath] {
            // Qt does not support exceptions that leave a slot, so whatever openRecent throws is
            // caught here and reported.
            try {
                m_opening->openRecent(sPath);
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

// Gathers pairs of key and caption from the live actions: first the menus in their order, then
// toolbar commands that no menu has, then the code pane's own keys. Only an action's first key is
// listed. Separators and submenu titles drop out because they have no key, and entries inside a
// submenu are not visited.
QList<QPair<QString, QString>> frmTrovella::shortcutList() const
{
    QList<QPair<QString, QString>> rows;
    auto add = [&rows](const QAction* action, const QString& caption) {
        if (action && !action->shortcut().isEmpty())
            rows.append({action->shortcut().toString(QKeySequence::NativeText),
                         QString(caption).remove(QLatin1Char('&'))});
    };
    for (const QMenu* menu : {mnuFile, mnuEdit, mnuView, mnuHelp})
        for (const QAction* action : menu->actions())
            add(action, action->text());
    // An action that menuItem() finds was already listed with its menu. For the rest the caption
    // is the tooltip up to " (", which undoes what buildToolbar appended: "Next (F8)" would give
    // "Next".
    for (const QAction* action : tbTools->actions())
        if (!menuItem(action->objectName()))
            add(action, action->toolTip().section(QStringLiteral(" ("), 0, 0));
    rows += ctlCodeItemDetails->keyList();
    return rows;
}

// Collects the list anew for each showing, so it matches the keys in force at that moment. The
// dialog is a local object and is destroyed as soon as showModal returns.
void frmTrovella::ShowShortcuts()
{
    QList<frmShortcuts::Row> rows;
    for (const auto& [keys, command] : shortcutList())
        rows.append({keys, command});
    frmShortcuts dialog(rows, this);
    Desktop::services().showModal(dialog);
}

// Makes the toolbar from a table, one row for each button or separator. buildMenus must have run,
// or the tooltips would lack the keys that it assigns.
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

    // The command is a pointer to a member, not to an action, because the table is static and is
    // tied to no particular window; it is resolved against m_commands in the loop. The tips are
    // only marked for translation here and are translated when used.
    struct Button
    {
        const char* key;
        QAction* WindowCommands::*command;
        const char* tip;
        const char* image;
    };
    static const Button buttons[] = {
        {"OPENDB", &WindowCommands::openDatabase, QT_TR_NOOP("Open Database"), "OPEN"},
        {"NEW", &WindowCommands::addCode, QT_TR_NOOP("Add New Code"), "NEW"},
        {"DELETE", &WindowCommands::deleteCode, QT_TR_NOOP("Delete Selected Code Item"), "DELETE"},
        //: The toolbar button that puts the focus in the search box.
        {"mnuFind", &WindowCommands::find, QT_TR_NOOP("FIND"), "FIND"},
        {"PRINT", &WindowCommands::print, QT_TR_NOOP("Print Selected Code Window"), "PRINT"},
        {"VIEWBOOKMARKS", &WindowCommands::viewBookmarks, QT_TR_NOOP("View Bookmarks"), "VIEWBOOKMARKS"},
        {"BOOKMARK", &WindowCommands::addBookmark, QT_TR_NOOP("Add Bookmark to selected Code Item"),
         "ADDBOOKMARK"},
        {"SEP1", nullptr, "", ""},
        //: The toolbar button that selects the item above in the tree.
        {"Previous", &WindowCommands::previousItem, QT_TR_NOOP("Previous"), "PREVIOUS"},
        //: The toolbar button that selects the item below in the tree.
        {"Next", &WindowCommands::nextItem, QT_TR_NOOP("Next"), "NEXT"},
        {"SETTINGS", &WindowCommands::settings, QT_TR_NOOP("Settings"), "SETTINGS"},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* action = nullptr;
        // A row without a command, such as SEP1, stands for a separator. It is named and filed
        // under its key like the buttons.
        if (!b.command) {
            action = tbTools->addSeparator();
            action->setObjectName(key);
        } else {
            // The menu's own command; the tooltip names its key (the search box's button never did).
            action = m_commands->*b.command;
            // The action is shared with the menu, so the icon and the tooltip belong to the menu
            // entry as well.
            action->setIcon(Icons::icon(QString::fromLatin1(b.image)));
            QString tip = tr(b.tip);
            // Gives, for example, "Open Database (Ctrl+O)". shortcutList() cuts the tooltip at "
            // (", so the two must keep the same form.
            if (!action->shortcut().isEmpty() && key != QLatin1String("mnuFind"))
                tip += QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) +
                       QLatin1Char(')');
            action->setToolTip(tip);
            tbTools->addAction(action);
        }
        // Filed under the table's key, not the action's object name. toolbarButton() and
        // menuItem() can thus return the same action under different names.
        m_toolbarButtons.insert(key, action);
        // The toolbar makes a button's widget when the action is added, so this comes after
        // addAction. The accessible name is the plain tip without the key.
        if (QWidget* w = tbTools->widgetForAction(action))
            w->setAccessibleName(action->isSeparator() ? QString() : tr(b.tip));
    }
    m_commands->watchToolbar(tbTools);
}

// Sets up three panels: status text, progress area and clock. The array counts from 0, while the
// object names and the two text methods below count from 1, so statusPanels[0] is
// StatusBar1Panel1.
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
    // Passing the panel as parent installs the layout on it and gives it ownership. The layout is
    // still empty here; with no margins, a widget put into it can use the whole panel.
    auto* progressArea = new QHBoxLayout(statusPanels[1]);
    progressArea->setContentsMargins(0, 0, 0, 0);
    statusPanels[2]->setAlignment(Qt::AlignCenter);
    // Measured in the label's own font from a sample time plus 16 pixels, so the panels do not
    // shift as the digits change. It is a minimum, so a locale with longer times can still widen
    // the panel.
    statusPanels[2]->setMinimumWidth(
        statusPanels[2]->fontMetrics().horizontalAdvance(QStringLiteral("00:00 PM")) + 16);
    // The first panel takes all the spare width. Permanent widgets sit at the right-hand end and
    // stay visible while a temporary message is shown.
    bar->addWidget(statusPanels[0], 1);
    bar->addPermanentWidget(statusPanels[1]);
    bar->addPermanentWidget(statusPanels[2]);

    // Called once by hand, or the clock would stay blank until the first tick a second later.
    updateClock();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("clock"));
    // A tick every second keeps the shown minute at most about a second behind the real one.
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &frmTrovella::updateClock);
    m_clockTimer->start();
}

// Uses the application's default locale, so the same moment may read 2:05 PM or 14:05.
void frmTrovella::updateClock()
{
    statusPanels[2]->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

// Looks up by the key in buildToolbar's table. An unknown key gives a null pointer, so the caller
// has to check.
QAction* frmTrovella::toolbarButton(const QString& key) const
{
    return m_toolbarButtons.value(key);
}

// Looks up by object name, menus such as "mnuEdit" included. An unknown name gives null, which
// shortcutList() relies on to tell toolbar-only commands apart.
QAction* frmTrovella::menuItem(const QString& name) const
{
    return m_menuItems.value(name);
}

// Panels are numbered 1 to 3, so 3 reads the clock in statusPanels[2]. Any other number gives an
// empty string.
QString frmTrovella::statusPanelText(int panel) const
{
    if (panel < 1 || panel > 3)
        return {};
    return statusPanels[panel - 1]->text();
}

// A number outside 1 to 3 is ignored without notice. Text put in panel 3 lasts only until the next
// tick of the clock.
void frmTrovella::setStatusPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 3)
        statusPanels[panel - 1]->setText(text);
}
