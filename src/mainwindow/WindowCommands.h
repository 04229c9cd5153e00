#pragma once

// The main window's commands: one QAction each, made once and shared by the menus, the toolbar, the
// tree's pop-up (the Edit menu) and the keys. Each is connected to a slot named by what it does; which
// commands can run follows the window's state in updateStates() alone.
//
// Adding a command: a QAction member made in the constructor (caption, object name "mnu..." as the
// menus and tests know it, keys), a slot that runs the window's routine through run() with the routine
// name its failure report gives, the action placed in a menu (and the toolbar) where the window builds
// them, and a line in updateStates() when it needs a library or a selected item.

#include <QObject>
#include <QString>
#include <functional>

class frmTrovella;
class QAction;
class QToolBar;

class WindowCommands : public QObject
{
    Q_OBJECT

public:
    explicit WindowCommands(frmTrovella* window);

    // File
    QAction* newDatabase = nullptr;
    QAction* openDatabase = nullptr;
    QAction* reloadLibrary = nullptr;
    QAction* print = nullptr;
    QAction* exportPdf = nullptr;
    QAction* exit = nullptr;
    // File, and Edit's "Import and Export as Files"
    QAction* importFile = nullptr;
    QAction* importFolder = nullptr;
    QAction* exportFolder = nullptr;
    QAction* exportMarkdown = nullptr;
    QAction* exportVsCode = nullptr;
    // Edit, which is also the tree's pop-up menu
    QAction* addCode = nullptr;
    QAction* printSubtree = nullptr;
    QAction* exportSubtreePdf = nullptr;
    QAction* exportCode = nullptr;
    QAction* importCode = nullptr;
    QAction* deleteCode = nullptr;
    QAction* renameCode = nullptr;
    QAction* addBookmark = nullptr;
    QAction* find = nullptr;
    // View
    QAction* settings = nullptr;
    QAction* viewBookmarks = nullptr;
    // Help
    QAction* shortcuts = nullptr;
    QAction* about = nullptr;
    // Toolbar and keys only
    QAction* previousItem = nullptr;
    QAction* nextItem = nullptr;

    // The toolbar's buttons report a failure as the toolbar always has (its own title, no routine in the
    // text); the same command from a menu or a key gives the menu's report.
    void watchToolbar(QToolBar* toolbar);

    // Which commands can run: a library open, an item (not the root) selected, the details pane showing a
    // printable view.
    void setLibraryOpen(bool bOpen);
    void setItemSelected(bool bSelected);
    void setPrintableView(bool bPrintable);
    bool libraryOpen() const { return m_libraryOpen; }

private Q_SLOTS:
    void createNewDatabase();
    void chooseDatabase();
    void reloadTheLibrary();
    void printShownItem();
    void exportShownItemPdf();
    void importFileHere();
    void importFolderHere();
    void exportFolderHere();
    void exportMarkdownHere();
    void exportVsCodeHere();
    void addCodeHere();
    void printSubtreeHere();
    void exportSubtreeHerePdf();
    void exportCodeHere();
    void importCodeHere();
    void deleteSelectedItem();
    void renameSelectedItem();
    void bookmarkSelectedItem();
    void findCode();
    void showSettings();
    void toggleBookmarkList();
    void showShortcuts();
    void showAbout();
    void selectPreviousItem();
    void selectNextItem();

private:
    QAction* make(const QString& name, const QString& caption, void (WindowCommands::*slot)());
    // Runs the command; a failure is reported with sRoutine, or as the toolbar's when a toolbar button
    // triggered it.
    void run(const QString& sRoutine, const std::function<void()>& command);
    void updateStates();

    frmTrovella* m_window;
    bool m_fromToolbar = false;
    bool m_libraryOpen = false;
    bool m_itemSelected = false;
    bool m_printableView = true;
};
