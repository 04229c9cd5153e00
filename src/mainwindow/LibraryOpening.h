#pragma once

#include <QObject>
#include <QString>

class frmTrovella;
class QTimer;

// The open's on-screen sequence: the file asked for (File > Open, File > New, a recent entry, reload, a
// library handed over by another start), what is plainly no library refused with its message before the
// open library is left, the recent list kept to what exists; the window then opens the chosen file
// (LibrarySession::openForUse) and shows it. Its texts keep the window's translation context and its
// reports the window's routine names (" frmTrovella::OpenRequestedLibrary").
class LibraryOpening : public QObject
{
    Q_OBJECT

public:
    explicit LibraryOpening(frmTrovella& window);

    // File > Open: a library the user chooses, opened in place of the one open.
    void choose();
    // File > New: an empty library at a path the user names, then opened as a chosen one is. A path where
    // anything exists, that cannot be written or whose disk is full is told, and nothing changes.
    void createNew();
    // A File menu entry of the recent libraries: opened as a chosen file is; one that has gone is told
    // and dropped from the list.
    void openRecent(const QString& sPath);
    // F5: the library open (or the one that failed to open) is closed and opened again.
    void reload();
    // A chosen file: leaves the open library and opens it. Answers whether it opened.
    bool openChosen(const QString& sPath);
    // A library named to a second start; waits while the window is busy, a later request replacing one
    // still waiting.
    void request(const QString& sPath);
    // A library handed over by another start, opened now (the library already open is only shown);
    // answers whether that library is open afterwards.
    bool openHanded(const QString& sPath);

private:
    void openRequestedWhenIdle();

    frmTrovella& m_window;
    QString m_requested;
    QTimer* m_requestTimer = nullptr;
};
