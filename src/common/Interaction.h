#pragma once

#include <QString>

class QWidget;

// Every message box and file dialog of the program goes through here, so that tests can answer
// them from a script instead of waiting on a modal window.
namespace Interaction {

enum class Buttons
{
    Ok,
    YesNo
};
enum class Icon
{
    None,
    Information,
    Warning,
    Question,
    Critical
};
enum class Answer
{
    Ok,
    Yes,
    No,
    Cancel
};

struct MessageRequest
{
    QString text;
    QString title; // empty means the application title "Trovella"
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    Answer defaultButton = Answer::Ok;
};

struct FileRequest
{
    bool save = false; // false: open dialog
    QString title;
    QString fileName;             // proposed name, may carry a directory
    QString directory;            // starting directory when the name carries none; empty: see startFolder
    QString filter;               // Qt form: "Desc (*.ext);;All Files (*.*)"
    bool confirmOverwrite = true; // save dialog asks before replacing a file
    bool folder = false;          // open dialog: choose a folder, not a file
};

class Handler
{
public:
    virtual ~Handler() = default;
    virtual Answer message(const MessageRequest& request, QWidget* parent) = 0;
    // Chosen path, or empty when the user cancelled.
    virtual QString fileName(const FileRequest& request, QWidget* parent) = 0;
};

// Installs a handler (tests); nullptr restores the default one that shows real dialogs.
// The caller keeps ownership.
void setHandler(Handler* handler);
Handler* handler();

// The title of a request whose title is empty is replaced by "Trovella" before the handler sees it.
Answer message(const MessageRequest& request, QWidget* parent = nullptr);
Answer message(const QString& text, const QString& title, Buttons buttons = Buttons::Ok,
               Icon icon = Icon::None, Answer defaultButton = Answer::Ok, QWidget* parent = nullptr);
// The handler is asked with the request's directory as startFolder() gives it, and the folder of the
// chosen file is remembered for the next dialog.
QString fileName(const FileRequest& request, QWidget* parent = nullptr);
// Where a dialog starts: the request's directory when it names one, else the folder of the last file
// chosen in this run, else the user's home (never the program's working folder).
QString startFolder(const FileRequest& request);

// "Desc|*.ext|Desc2|*.x" to "Desc (*.ext);;Desc2 (*.x)".
QString qtFilterFromPipeFilter(const QString& pipeFilter);

} // namespace Interaction
