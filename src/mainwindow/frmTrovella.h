#pragma once

#include "LibrarySession.h"

#include <QHash>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QRect>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

class CSettings;
class CodeLibrary;
class CodeSearchFilterModel;
class CodeTree;
class CodeTreeModel;
class ctlBookmarks;
class ctlCodeDetails;
class QAction;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class SearchPane;
class QSplitter;
class QSystemTrayIcon;
class TrayIcon;
class TreeDragDrop;
class LibraryOpening;
class WindowPrinting;
class WindowSearch;
class WindowCommands;
class QTimer;
class QToolBar;

// The main window. The class and its routines keep the names of the program's design, which the
// failure reports print (" frmTrovella::FillTree", "frmTrovella::tbTools_ButtonClick"). Each concern
// lives in its own source file (frmTrovella_*.cpp); the commands are WindowCommands', the tree's drag
// and drop TreeDragDrop's, printing WindowPrinting's, the search WindowSearch's.
// Public: the window's start and end, the requests of other starts, its parts, the file dialog they
// share, the layout, and the state the parts and tests read. The handlers that the tree, the panes
// and the commands run are private; tests click, type and trigger actions instead.
class frmTrovella : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmTrovella(QWidget* parent = nullptr);
    ~frmTrovella() override;

    // --- start-up and shutdown (frmTrovella.cpp) ---
    void Form_Load();
    void Form_Unload();
    // A library named on the command line: the load sequence opens it instead of "LastDB".
    void setStartLibrary(const QString& sPath) { m_startLibrary = sPath; }
    // A library named to a second start: the window comes to the front and opens it as the open-library
    // command opens a chosen file (the library already open is only shown). While a dialog, a drag or a
    // long operation runs, the request waits for its end.
    void OpenRequestedLibrary(const QString& sPath);
    // For requests of other starts (ChannelCommands). Whether a request must wait: the load sequence
    // still runs, or a dialog, a menu, a long operation or a drag is under way.
    bool isBusyForRequests() const;
    // Whether the window is closing (its library is being let go): a request should go elsewhere.
    bool isClosing() const { return m_unloaded; }
    // A library handed over by another start, opened now as OpenRequestedLibrary opens it (the caller
    // waits until the window is not busy); answers whether that library is open afterwards.
    bool openHandedLibrary(const QString& sPath);
    // Brings the window to the front, un-minimized.
    void showToFront() { bringToFront(); }
    QMenu* recentMenu() const { return mnuRecent; }
    QString GetFileName(int DialogType, QString& sFilename, const QString& sDialogTitle, QString& sFilter);
    // The start-up backup (CodeLibrary::replaceBackup): compacts the library into a new copy beside the
    // backup, then puts it in place of the old backup in one rename. On failure the old backup is left
    // as it was.
    static void replaceBackup(const QString& sLibrary, const QString& sBackup);

    // --- commands, toolbar and layout (frmTrovella_Commands.cpp) ---
    // Every command of the menus, the toolbar and the keys (WindowCommands).
    WindowCommands* commands() const { return m_commands; }
    // The open's dialogs: choose, new, a recent entry, reload, a library handed over by another start.
    LibraryOpening* opening() const { return m_opening; }

    void ArrangeControls(int treeWidth);
    void ShowProgressBar(bool bShow);
    // Text typed into the details pane since its box last lost the focus reaches the library before
    // the pane shows another item or lets its item go: toolbar buttons take no focus. Failures are
    // ignored, as on a focus loss.
    bool saveDetailsText();

    // --- drag-and-drop in the tree (frmTrovella_DragDrop.cpp) ---
    // The tree's drag and drop: its state, its timer, and the same steps in pixels.
    TreeDragDrop* dragDrop() const { return m_dragDrop; }

    // --- notification-area icon (frmTrovella_Tray.cpp) ---
    void SetupSysTrayIcon();
    void RemoveSysTrayIcon();

    // --- dialogs (frmTrovella_Dialogs.cpp) ---
    // Tools > Application Settings (its report is tested on a window without a library, where the
    // command's action is disabled).
    void ShowSettings();

    // --- search (WindowSearch) ---
    // The search box over the tree, the tree's filter to its hits and going to a hit.
    WindowSearch* search() const { return m_search; }

    // --- state that tests and the concern files read ---
    DbConnectionPtr database() const { return m_session.connection(); }
    // The open library's operations; none while no library is open.
    CodeLibrary* library() const { return m_session.library().get(); }
    QString currentLibraryPath() const { return m_libraryPath; }
    CSettings* settings() const { return m_settings.get(); }
    bool bookmarksVisible() const { return m_bookmarksVisible; }
    CodeTree* tree() const { return tvCodeItems; }
    CodeTreeModel* treeModel() const { return m_treeModel; }
    // What the tree view shows: the search's filter over treeModel().
    CodeSearchFilterModel* searchFilter() const { return m_searchFilter; }
    SearchPane* searchPane() const;
    ctlCodeDetails* codeDetails() const { return ctlCodeItemDetails; }
    ctlBookmarks* bookmarkList() const { return ctlBookMarkList; }
    QToolBar* toolbar() const { return tbTools; }
    QAction* toolbarButton(const QString& key) const;
    QAction* menuItem(const QString& name) const; // by control name: "mnuRename", ...
    QString statusPanelText(int panel) const;     // panels 1..3
    void setStatusPanelText(int panel, const QString& text);
    QProgressBar* progressBar() const { return prgBar; }
    QSystemTrayIcon* trayIcon() const;

    // Inside a catch block: the failure being handled, whatever its type.
    static TrovellaError caughtError();
    // The standard report of the failure being handled, titled with the product name.
    void reportCaught(const QString& sRoutine);

    // Nodes are the view's indexes (the search filter's); the tree model has its own. These map between
    // the two; an index already of the wanted side is given back as it is.
    QModelIndex modelIndexOf(const QModelIndex& node) const;
    QModelIndex nodeOf(const QModelIndex& modelIndex) const;

    // Node helpers: key "ROOT" or "C" + ID, tag "C" + parent ID; an invalid index has neither.
    static QString nodeKey(const QModelIndex& node);
    static QString nodeTag(const QModelIndex& node);
    QModelIndex findNode(const QString& key) const;
    QModelIndex selectedNode() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The commands' routines: WindowCommands' actions run them, under the routine names the reports
    // print; tests trigger the actions.
    friend class WindowCommands;
    // The search shows the hit it goes to, a library handed over by another start is filled in, the
    // quick find goes to a bookmarked item.
    friend class WindowSearch;
    friend class ChannelCommands;
    friend class QuickFind;
    // The open's dialogs hand the chosen file to the window (switchToLibrary) and keep the recent menu.
    friend class LibraryOpening;

    // --- the code tree's handlers (frmTrovella_Tree.cpp): the view's clicks, keys and edited captions
    // run them; tests click and type on the tree (tests/support/TreeEvents.h) ---
    // Nodes are the tree model's indexes; keys are "ROOT" or "C" + ID.
    void FillTree();
    void ShowCodeItem(const QString& sKey);
    void tvCodeItems_NodeClick(const QModelIndex& Node);
    void tvCodeItems_KeyUp(int KeyCode, int Shift);
    void tvCodeItems_AfterLabelEdit(bool& Cancel, const QString& NewString);
    void mnuEdit_Click();
    void tvCodeItems_MouseUp(int Button, int Shift, int x, int y);

    // The panes' signals and the commands run these; tests show a view, follow a bookmark, trigger the
    // command.
    void ctlCodeItemDetails_ViewChanged(int CurrentView);
    void ShowBookmarkList(bool bShow);
    void ctlBookMarkList_ViewBookMark(const QString& sCodeID);
    // The sibling after the selected node, else its first child (Ctrl+Down; movePrevious: Ctrl+Up).
    void moveNext();

    // The keys of the window's commands, in a message.
    void ShowShortcuts();
    // Help > About (frmTrovella_Dialogs.cpp).
    void mnuAbout_Click();
    void AddCode();
    void DeleteCodeItem();
    void mnuRename_Click();
    // Exchange files (frmTrovella_Exchange.cpp).
    void ExportCodeItems();
    void ImportCodeItems();
    void AddBookMark();
    // The sibling before the selected node, else its parent.
    void movePrevious();
    // Folders, Markdown and VS Code snippet files (frmTrovella_Formats.cpp).
    void ImportPlainFiles(bool bFolder);
    void ExportPlainFiles(int nFormat); // a LibraryFormats::Format
    // Print and PDF (WindowPrinting): the item shown in the details pane, or the selected node's subtree
    // (the whole library from the root), in the print preview or written to a PDF file the user names.
    void PrintShownItem();
    void PrintSubtree();
    void ExportShownItemPdf();
    void ExportSubtreePdf();

    // The handlers the window's own widgets and sequences run; the report texts print their names.
    // Load and unload (frmTrovella.cpp)
    void DoStartUp();
    void DoUnload();
    void LoadLastDatabasePath();
    // Libraries (frmTrovella_Library.cpp)
    bool OpenCodeDatabase();
    // The tree (frmTrovella_Tree.cpp)
    void ClearTree();
    void BoldTreeNode(const QModelIndex& node);
    void UpdateItemButtons();
    void tvCodeItems_Expand(const QModelIndex& Node);
    void tvCodeItems_Collapse(const QModelIndex& Node);
    // Layout and state of the controls (frmTrovella_Commands.cpp)
    void Form_Resize();
    void EnableUI(bool bEnable);
    void SetFlatStyles();
    void ctlCodeItemDetails_RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);
    // The tree's mouse and drag events, in twips, handed to TreeDragDrop (frmTrovella_DragDrop.cpp); the
    // drag handlers take the event's data and answer the effect (true: move, false: none).
    void tvCodeItems_MouseDown(int Button, int Shift, int x, int y);
    void tvCodeItems_MouseMove(int Button, int Shift, int x, int y);
    bool tvCodeItems_OLEDragOver(const QMimeData* Data, int x, int y);
    bool tvCodeItems_OLEDragDrop(const QMimeData* Data, int x, int y);
    // Bookmarks (frmTrovella_Bookmarks.cpp)
    void ctlBookMarkList_BookMarkRemoved(const QString& sCodeID);

    // The search index brought up to date by step, with the wait cursor and the progress bar when it
    // takes long (frmTrovella_Library.cpp).
    void updateSearchIndex(const std::function<bool(const std::function<void(qint64, qint64)>&)>& step);
    // Start-up pieces (frmTrovella.cpp)
    // The caption with the library's path and its stored version (none: the caption stays).
    void showLibraryCaption(QString sVersion);
    // LibraryOpening's file once chosen and checked: the open library left, the chosen one opened and
    // shown. Answers whether the library opened.
    bool switchToLibrary(const QString& sPath);
    void showNoLibraryCaption();
    void bringToFront();
    void buildUi();
    void buildMenus();
    void rebuildRecentMenu();
    QList<QPair<QString, QString>> shortcutList() const; // keys, command
    void buildToolbar();
    void buildStatusBar();
    void applyRestoredOuterSize();
    void saveLayout();
    void compactOnExit();
    void updateClock();

    // Tree pieces (frmTrovella_Tree.cpp)
    void buildTree(QWidget* parent);
    // The open library's operations; "No library is open" (91) when none is.
    CodeLibrary& openLibrary() const;

    // Command pieces (frmTrovella_Commands.cpp)
    bool splitterEvent(QEvent* event);

    // The import and export entries of the File and Edit menus (frmTrovella_Formats.cpp).
    void buildFormatCommands();

    // Library and state. The lock is held from the open of a library until it has been closed and
    // compacted (declared first, so that it goes last).
    LibrarySession m_session;
    QString m_libraryPath;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<WindowPrinting> m_printing;
    bool m_bookmarksVisible = true;
    bool m_unloaded = false;

    // Controls
    WindowCommands* m_commands = nullptr;
    LibraryOpening* m_opening = nullptr;
    CodeTree* tvCodeItems = nullptr;
    CodeTreeModel* m_treeModel = nullptr;
    ctlCodeDetails* ctlCodeItemDetails = nullptr;
    CodeSearchFilterModel* m_searchFilter = nullptr;
    WindowSearch* m_search = nullptr;
    ctlBookmarks* ctlBookMarkList = nullptr;
    QToolBar* tbTools = nullptr;
    QProgressBar* prgBar = nullptr;
    QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};
    // tree | details inside top | bookmarks; the grip is the tree splitter's handle.
    QSplitter* m_treeSplitter = nullptr;
    QSplitter* m_paneSplitter = nullptr;
    QWidget* imgSplitter = nullptr;
    QWidget* picSplitter = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuView = nullptr;
    TreeDragDrop* m_dragDrop = nullptr;
    TrayIcon* m_trayIcon = nullptr;
    QHash<QString, QAction*> m_toolbarButtons;
    QHash<QString, QAction*> m_menuItems;
    int m_bookmarksHeight = 0;
    // The tree width last laid out, in twips: the splitter's own sizes are not known before it is shown.
    double m_treeWidth = 3270;
    bool m_splitterMoving = false;
    QString m_lastDialogDirectory;
    QWidget* m_client = nullptr;
    QTimer* m_clockTimer = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuRecent = nullptr;

    // The layout as restored, so that an unchanged window writes back the same twips, and the outer
    // size still to apply once the window manager has told us the frame.
    struct RestoredLayout
    {
        bool valid = false;
        QRect outerPixels;
        double left = 0, top = 0, width = 0, height = 0;
        int treePixels = 0;
        double treeWidth = 0;
    } m_restored;
    bool m_outerSizePending = false;
    QString m_startLibrary;
    bool m_loaded = false;
};
