/*
 * Builds the main window's menu and toolbar actions, sets which of them are enabled, and runs
 * their commands with one place for reporting failures. make creates an action and ties it to a
 * slot; the slots are thin wrappers that give run a routine name and a call on the window. run
 * catches what the command throws and picks one of two reports, depending on whether a toolbar
 * button started it, which watchToolbar notes in m_fromToolbar. The enabled states follow from
 * three flags set from outside, which updateStates combines.
 */
#include "WindowCommands.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "LibraryFormats.h"
#include "LibraryOpening.h"
#include "WindowSearch.h"
#include "frmTrovella.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

WindowCommands::WindowCommands(frmTrovella* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("commands"));
    newDatabase = make(QStringLiteral("mnuNewDatabase"), frmTrovella::tr("&New Trovella Database"),
                       &WindowCommands::createNewDatabase);
    openDatabase = make(QStringLiteral("mnuOpenDatabase"), frmTrovella::tr("&Open Trovella Database"),
                        &WindowCommands::chooseDatabase);
    reloadLibrary = make(QStringLiteral("mnuReload"), frmTrovella::tr("Re&load Library"),
                         &WindowCommands::reloadTheLibrary);
    print = make(QStringLiteral("mnuPrint"), frmTrovella::tr("&Print..."), &WindowCommands::printShownItem);
    exportPdf = make(QStringLiteral("mnuExportPdf"), frmTrovella::tr("Expor&t as PDF..."),
                     &WindowCommands::exportShownItemPdf);
    exit = make(QStringLiteral("mnuExit"), frmTrovella::tr("&Exit"), nullptr);
    // Goes straight to the window's own close and not through run, so make was given no slot.
    connect(exit, &QAction::triggered, window, &QWidget::close);
    importFile = make(QStringLiteral("mnuImportFile"), frmTrovella::tr("&Import File..."),
                      &WindowCommands::importFileHere);
    importFile->setToolTip(
        frmTrovella::tr("Import a Markdown file, a VS Code snippet file or a Trovella Export "
                        "under the selected item"));
    importFolder = make(QStringLiteral("mnuImportFolder"), frmTrovella::tr("Import Fol&der..."),
                        &WindowCommands::importFolderHere);
    importFolder->setToolTip(frmTrovella::tr("Import a folder of files under the selected item"));
    exportFolder = make(QStringLiteral("mnuExportFolder"), frmTrovella::tr("Export as &Folder..."),
                        &WindowCommands::exportFolderHere);
    exportMarkdown = make(QStringLiteral("mnuExportMarkdown"), frmTrovella::tr("Export as &Markdown..."),
                          &WindowCommands::exportMarkdownHere);
    exportVsCode = make(QStringLiteral("mnuExportVsCode"), frmTrovella::tr("Export as &VS Code Snippets..."),
                        &WindowCommands::exportVsCodeHere);

    addCode = make(QStringLiteral("mnuAddCode"), frmTrovella::tr("&Add New Code Here"),
                   &WindowCommands::addCodeHere);
    printSubtree = make(QStringLiteral("mnuPrintCode"), frmTrovella::tr("&Print Code from Here..."),
                        &WindowCommands::printSubtreeHere);
    exportSubtreePdf =
        make(QStringLiteral("mnuExportCodePdf"), frmTrovella::tr("Export Code from Here as PD&F..."),
             &WindowCommands::exportSubtreeHerePdf);
    exportCode = make(QStringLiteral("mnuExport"), frmTrovella::tr("&Export Code from Here"),
                      &WindowCommands::exportCodeHere);
    importCode = make(QStringLiteral("mnuImport"), frmTrovella::tr("&Import Code here"),
                      &WindowCommands::importCodeHere);
    deleteCode = make(QStringLiteral("mnuDeleteCode"), frmTrovella::tr("&Delete Selected Code Item"),
                      &WindowCommands::deleteSelectedItem);
    renameCode = make(QStringLiteral("mnuRename"), frmTrovella::tr("&Rename Code"),
                      &WindowCommands::renameSelectedItem);
    addBookmark = make(QStringLiteral("mnuBookMark"), frmTrovella::tr("&BookMark Here"),
                       &WindowCommands::bookmarkSelectedItem);
    // The access keys left free in the Edit menu.
    find = make(QStringLiteral("mnuFind"), frmTrovella::tr("Fi&nd"), &WindowCommands::findCode);

    settings = make(QStringLiteral("mnuSettings"), frmTrovella::tr("&Application Settings"),
                    &WindowCommands::showSettings);
    viewBookmarks = make(QStringLiteral("mnuViewBookMarks"), frmTrovella::tr("&Bookmarks"),
                         &WindowCommands::toggleBookmarkList);
    // Qt flips the check mark by itself on each trigger, before the slot runs; toggleBookmarkList
    // therefore does not go by it.
    viewBookmarks->setCheckable(true);

    shortcuts = make(QStringLiteral("mnuShortcuts"), frmTrovella::tr("&Keyboard Shortcuts"),
                     &WindowCommands::showShortcuts);
    about = make(QStringLiteral("mnuAbout"), frmTrovella::tr("&About"), &WindowCommands::showAbout);

    previousItem =
        make(QStringLiteral("Previous"), frmTrovella::tr("Previous"), &WindowCommands::selectPreviousItem);
    // Being the window's child is not enough for the shortcut to work: Qt listens for it only once
    // the action has been added to a widget, such as a toolbar or menu.
    previousItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    nextItem = make(QStringLiteral("Next"), frmTrovella::tr("Next"), &WindowCommands::selectNextItem);
    nextItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));

    // Must come last: updateStates dereferences the actions created above.
    updateStates();
}

QAction* WindowCommands::make(const QString& name, const QString& caption, void (WindowCommands::*slot)())
{
    // The window owns the action and deletes it. Placing it in a menu or toolbar is left to the
    // caller.
    auto* action = new QAction(caption, m_window);
    action->setObjectName(name);
    // The toolbar's images stay on the toolbar: the menus have always been text alone.
    action->setIconVisibleInMenu(false);
    // A null slot leaves the action unconnected, for a caller that connects it itself, as is done
    // for exit.
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

// Marks commands started from a toolbar button, so that run can tell them from the same action
// chosen in a menu. Call it once the toolbar holds its actions: a button added later is not
// watched, and a failure of its command is then reported as a menu command's, unless its routine
// name is empty.
void WindowCommands::watchToolbar(QToolBar* toolbar)
{
    // A button is pressed (by the mouse, a key or a screen reader's click) before it triggers its action.
    for (QAction* action : toolbar->actions()) {
        // Separators and other entries that are not tool buttons give null here and are skipped.
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        if (!button)
            continue;
        connect(button, &QAbstractButton::pressed, this, [this] { m_fromToolbar = true; });
        // The mark is cleared on the event loop's next turn, not at once, so the click's own
        // command can still read it whichever signal comes first. The clearing matters for a press
        // that triggers nothing, say one dragged off the button: a mark left behind would give the
        // next menu command the toolbar's report.
        connect(button, &QAbstractButton::released, this,
                [this] { QTimer::singleShot(0, this, [this] { m_fromToolbar = false; }); });
    }
}

// Exceptions stop here because Qt does not support them passing through its signal delivery. An
// empty sRoutine asks for the toolbar's report whatever started the command.
void WindowCommands::run(const QString& sRoutine, const std::function<void()>& command)
{
    // The mark is taken and cleared before the command runs, since the command may open a dialog
    // with its own event loop and start another command from there. The exchange stands first in
    // the condition so that it happens for an empty sRoutine too.
    const bool fromToolbar = std::exchange(m_fromToolbar, false) || sRoutine.isEmpty();
    try {
        command();
    } catch (...) {
        if (!fromToolbar) {
            m_window->reportCaught(sRoutine);
            return;
        }
        // caughtError takes no argument and works on the exception being handled, so it has to be
        // called inside this catch block.
        const TrovellaError e = frmTrovella::caughtError();
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmTrovella::tbTools_ButtonClick"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             m_window);
    }
}

// Each of the three setters stores its flag and recomputes all the states from scratch, so they
// may be called in any order.
void WindowCommands::setLibraryOpen(bool bOpen)
{
    m_libraryOpen = bOpen;
    updateStates();
}

void WindowCommands::setItemSelected(bool bSelected)
{
    m_itemSelected = bSelected;
    updateStates();
}

void WindowCommands::setPrintableView(bool bPrintable)
{
    m_printableView = bPrintable;
    updateStates();
}

void WindowCommands::updateStates()
{
    // These need an open library but no selected item, even those that work from a place in the
    // tree, such as addCode and exportCode. Creating and opening a library are not in the list, as
    // they must work when none is open.
    for (QAction* action :
         {importFile, importFolder, exportFolder, exportMarkdown, exportVsCode, addCode, printSubtree,
          exportSubtreePdf, exportCode, importCode, find, settings, viewBookmarks, previousItem, nextItem})
        action->setEnabled(m_libraryOpen);
    // Both flags are tested because closing the library does not reset m_itemSelected here: with
    // the library closed and the flag still true, the result is false.
    for (QAction* action : {deleteCode, renameCode, addBookmark})
        action->setEnabled(m_libraryOpen && m_itemSelected);
    print->setEnabled(m_libraryOpen && m_printableView);
}

void WindowCommands::createNewDatabase()
{
    // The name passed to run is text for the error report, not the name of this C++ method;
    // nothing checks it, so a renamed slot keeps its old text.
    run(QStringLiteral(" frmTrovella::mnuNewDatabase_Click"), [this] { m_window->opening()->createNew(); });
}

void WindowCommands::chooseDatabase()
{
    run(QStringLiteral(" frmTrovella::mnuOpenDatabase_Click"), [this] { m_window->opening()->choose(); });
}

void WindowCommands::reloadTheLibrary()
{
    run(QStringLiteral(" frmTrovella::mnuReload_Click"), [this] { m_window->opening()->reload(); });
}

void WindowCommands::printShownItem()
{
    run(QStringLiteral(" frmTrovella::mnuPrint_Click"), [this] { m_window->PrintShownItem(); });
}

void WindowCommands::exportShownItemPdf()
{
    run(QStringLiteral(" frmTrovella::mnuExportPdf_Click"), [this] { m_window->ExportShownItemPdf(); });
}

void WindowCommands::importFileHere()
{
    // The argument chooses the source: false for a single file here, true for a folder in
    // importFolderHere.
    run(QStringLiteral(" frmTrovella::mnuImportFile_Click"), [this] { m_window->ImportPlainFiles(false); });
}

void WindowCommands::importFolderHere()
{
    run(QStringLiteral(" frmTrovella::mnuImportFolder_Click"), [this] { m_window->ImportPlainFiles(true); });
}

void WindowCommands::exportFolderHere()
{
    // The three plain exports share one window routine and differ only in the format passed, as an
    // int.
    run(QStringLiteral(" frmTrovella::mnuExportFolder_Click"),
        [this] { m_window->ExportPlainFiles(int(LibraryFormats::Format::Folder)); });
}

void WindowCommands::exportMarkdownHere()
{
    run(QStringLiteral(" frmTrovella::mnuExportMarkdown_Click"),
        [this] { m_window->ExportPlainFiles(int(LibraryFormats::Format::Markdown)); });
}

void WindowCommands::exportVsCodeHere()
{
    run(QStringLiteral(" frmTrovella::mnuExportVsCode_Click"),
        [this] { m_window->ExportPlainFiles(int(LibraryFormats::Format::VsCode)); });
}

void WindowCommands::addCodeHere()
{
    run(QStringLiteral(" frmTrovella::mnuAddCode_Click"), [this] { m_window->AddCode(); });
}

void WindowCommands::printSubtreeHere()
{
    run(QStringLiteral(" frmTrovella::mnuPrintCode_Click"), [this] { m_window->PrintSubtree(); });
}

void WindowCommands::exportSubtreeHerePdf()
{
    run(QStringLiteral(" frmTrovella::mnuExportCodePdf_Click"), [this] { m_window->ExportSubtreePdf(); });
}

void WindowCommands::exportCodeHere()
{
    run(QStringLiteral(" frmTrovella::mnuExport_Click"), [this] { m_window->ExportCodeItems(); });
}

void WindowCommands::importCodeHere()
{
    run(QStringLiteral(" frmTrovella::mnuImport_Click"), [this] { m_window->ImportCodeItems(); });
}

void WindowCommands::deleteSelectedItem()
{
    // No check for a selection here: the action is enabled only while a library is open and an
    // item selected, as last told through the setters. Code calling this slot directly skips that
    // guard; the same goes for renaming and bookmarking.
    run(QStringLiteral(" frmTrovella::mnuDeleteCode_Click"), [this] { m_window->DeleteCodeItem(); });
}

void WindowCommands::renameSelectedItem()
{
    run(QStringLiteral(" frmTrovella::mnuRename_Click"), [this] { m_window->mnuRename_Click(); });
}

void WindowCommands::bookmarkSelectedItem()
{
    run(QStringLiteral(" frmTrovella::mnuBookMark_Click"), [this] { m_window->AddBookMark(); });
}

void WindowCommands::findCode()
{
    run(QStringLiteral(" frmTrovella::mnuFind_Click"), [this] { m_window->search()->focus(); });
}

void WindowCommands::showSettings()
{
    run(QStringLiteral(" frmTrovella::mnuSettings_Click"), [this] { m_window->ShowSettings(); });
}

void WindowCommands::toggleBookmarkList()
{
    // Whether the list is shown now decides, not the action's check mark: a visible list is
    // hidden, a hidden one shown.
    run(QStringLiteral(" frmTrovella::mnuViewBookMarks_Click"),
        [this] { m_window->ShowBookmarkList(!m_window->bookmarksVisible()); });
}

void WindowCommands::showShortcuts()
{
    run(QStringLiteral(" frmTrovella::mnuShortcuts_Click"), [this] { m_window->ShowShortcuts(); });
}

void WindowCommands::showAbout()
{
    run(QStringLiteral("frmTrovella::mnuAbout_Click"), [this] { m_window->mnuAbout_Click(); });
}

// Toolbar commands: their failures have always had the toolbar's report.
void WindowCommands::selectPreviousItem()
{
    // The empty name matters for Alt+Up: no button is pressed then, so m_fromToolbar is false, and
    // only the empty name leads run to the toolbar's report.
    run(QString(), [this] { m_window->movePrevious(); });
}

void WindowCommands::selectNextItem()
{
    // Empty for the same reason, here for Alt+Down.
    run(QString(), [this] { m_window->moveNext(); });
}
