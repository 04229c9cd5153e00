#pragma once

class frmTrovella;

// The window's printing and PDF export: the item the details pane shows, or the selected node's
// subtree (the whole library from the root), in the print preview or written to a PDF file the user
// names. It reads the items through the window's open library (CodeLibrary) and asks the window for
// the selection, the shown item, the file name and the status line. Failures are thrown
// (TrovellaError) for the command that ran it to report; a cancelled export says so in the status line.
class WindowPrinting
{
public:
    explicit WindowPrinting(frmTrovella& window) : m_window(window) {}

    void printShownItem();
    void printSubtree();
    void exportShownItemPdf();
    void exportSubtreePdf();

private:
    frmTrovella& m_window;
};
