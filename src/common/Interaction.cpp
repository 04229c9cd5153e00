/*
 * Puts the program's questions, messages and file choices to the user through one replaceable
 * Handler. The free functions fill in what a request leaves open, a title or a start folder, and
 * pass it to the handler that was set, or to DialogHandler with its Qt dialogs when there is none.
 * The folder of the last chosen file is shared state, written by fileName() and read by
 * startFolder().
 */
#include "Interaction.h"

#include "ErrorText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace Interaction {
namespace {

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration; without it the function would end without a
    // result.
    return QMessageBox::NoIcon;
}

class DialogHandler final : public Handler
{
public:
    Answer message(const MessageRequest& request, QWidget* parent) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(request.title);
        box.setText(request.text);
        box.setIcon(boxIcon(request.icon));
        if (request.buttons == Buttons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Yes is the default unless the request names No, so a default of Ok also selects Yes.
            box.setDefaultButton(request.defaultButton == Answer::No ? QMessageBox::No : QMessageBox::Yes);
            // Closing the box or pressing Escape counts as No, so a question left unanswered never
            // confirms anything.
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int result = box.exec();
        if (request.buttons == Buttons::YesNo)
            return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
        return Answer::Ok;
    }

    QString fileName(const FileRequest& request, QWidget* parent) override
    {
        QFileDialog dialog(parent, request.title, request.directory, request.filter);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // AnyFile also accepts a name that does not exist yet, which saving needs. A folder is
        // chosen only when opening.
        dialog.setFileMode(request.folder && !request.save ? QFileDialog::Directory : QFileDialog::AnyFile);
        // Qt's option is the negative one, hence the inversion.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }
};

DialogHandler g_defaultHandler;
// Not owned: whoever sets a handler keeps it alive until it is replaced. Null brings the Qt
// dialogs back.
Handler* g_handler = nullptr;

} // namespace

void setHandler(Handler* h)
{
    g_handler = h;
}

Handler* handler()
{
    return g_handler ? g_handler : &g_defaultHandler;
}

Answer message(const MessageRequest& request, QWidget* parent)
{
    // The title is filled in on a copy, before the handler is chosen, so a replacement handler
    // sees the same title as the dialogs.
    MessageRequest r = request;
    if (r.title.isEmpty())
        r.title = ErrorText::applicationTitle();
    return handler()->message(r, parent);
}

Answer message(const QString& text, const QString& title, Buttons buttons, Icon icon, Answer defaultButton,
               QWidget* parent)
{
    return message(MessageRequest{text, title, buttons, icon, defaultButton}, parent);
}

namespace {

// The folder of the last file chosen in this run: the next dialog starts there.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString startFolder(const FileRequest& request)
{
    // A folder named by the request wins unchecked; the remembered one must still exist, as it may
    // have been removed since.
    if (!request.directory.isEmpty())
        return request.directory;
    const QString last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

QString fileName(const FileRequest& request, QWidget* parent)
{
    FileRequest r = request;
    r.directory = startFolder(request);
    const QString chosen = handler()->fileName(r, parent);
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        // A chosen folder is remembered itself, a file by the folder it lies in: "/data/a.txt"
        // leaves "/data". A cancelled dialog changes nothing.
        lastFolder() = r.folder && info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    }
    return chosen;
}

QString qtFilterFromPipeFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Texts and patterns alternate: "Text|*.txt;*.md|All|*" becomes "Text (*.txt *.md);;All (*)".
    // A last text without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") +
                       QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

} // namespace Interaction
