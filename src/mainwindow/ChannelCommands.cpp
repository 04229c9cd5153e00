/*
 * Carries out what other processes ask of the running window through the instance channel, and
 * answers each request. A request arrives at one of two handlers; quick ones are answered at once,
 * while those that open or change a library go through whenFree(), which looks again by timer
 * until the window can take them. Adding and importing then check with holds() that the window has
 * the library that is meant, write to it, and bring the tree and the search pane up to date before
 * the answer goes out. The import with a question to the user runs apart from this, after its
 * request has been answered.
 */
#include "ChannelCommands.h"

#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "LibraryCommands.h"
#include "QuickFind.h"
#include "SearchPane.h"
#include "SingleInstance.h"
#include "frmTrovella.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

namespace {

// Milliseconds between two looks at a busy window. offerImport() waits four times as long, 200.
constexpr int RetryMs = 50;

// Turns an error into an answer. The candidates are what resolveParent() left in its list, and the
// field is missing when there are none.
QJsonObject failure(const TrovellaError& e, const QStringList& candidates = {})
{
    QJsonObject answer = Channel::answerFailed(QStringLiteral("failed"), e.description());
    if (!candidates.isEmpty())
        answer.insert(QStringLiteral("candidates"), QJsonArray::fromStringList(candidates));
    return answer;
}

} // namespace

// The handlers are set here, and main() makes this object before the channel listens, so the first
// request finds them in place.
ChannelCommands::ChannelCommands(frmTrovella& window, InstanceChannel& channel)
    : QObject(&window), m_window(window)
{
    channel.setOpenHandler([this](const QString& path, const Channel::Reply& reply) {
        // The path and the reply are captured by value, because the work may run from a timer long
        // after this handler has returned.
        whenFree(reply, [this, path, reply] {
            if (m_window.openHandedLibrary(path))
                reply.send(Channel::answerOk());
            else
                reply.send(Channel::answerFailed(QStringLiteral("failed"),
                                                 tr("The library '%1' could not be opened; the window says "
                                                    "why.")
                                                     .arg(path)));
        });
    });
    channel.setCommandHandler(
        [this](const QJsonObject& request, const Channel::Reply& reply) { command(request, reply); });
}

ChannelCommands::~ChannelCommands() = default;

// The window is made at the first call and used again by later ones.
QuickFind* ChannelCommands::quickFind()
{
    if (!m_quick)
        m_quick = new QuickFind(m_window);
    return m_quick;
}

void ChannelCommands::showQuickFind()
{
    quickFind()->showAndFocus();
}

void ChannelCommands::command(const QJsonObject& request, const Channel::Reply& reply)
{
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    // Tested before the kind of request, so that even a ping learns that this instance is going
    // away.
    if (m_window.isClosing()) {
        reply.send(
            Channel::answerFailed(QStringLiteral("closing"), tr("The running Trovella Tool is closing.")));
        return;
    }
    if (cmd == QLatin1String("ping")) {
        reply.send(Channel::answerOk());
    } else if (cmd == QLatin1String("quick")) {
        showQuickFind();
        reply.send(Channel::answerOk());
    } else if (cmd == QLatin1String("offerImport")) {
        const QString file = request.value(QStringLiteral("file")).toString();
        // Answered before the user is asked, or the sender would wait for as long as the question
        // stays open. The timer lets this handler return first.
        reply.send(Channel::answerOk());
        QTimer::singleShot(0, this, [this, file] { offerImport(file); });
    } else if (cmd == QLatin1String("add")) {
        whenFree(reply, [this, request, reply] { add(request, reply); });
    } else if (cmd == QLatin1String("import")) {
        whenFree(reply, [this, request, reply] { import(request, reply); });
    } else {
        reply.send(Channel::answerFailed(QStringLiteral("refused"), tr("The request is not understood.")));
    }
}

// Runs the work at most once. Each round tests anew whether the sender still waits, whether the
// window is closing and whether it is busy, since all three can change between rounds; a request
// whose sender has gone is dropped without an answer.
void ChannelCommands::whenFree(const Channel::Reply& reply, std::function<void()> work)
{
    if (!reply.waiting())
        return; // its sender gave up: nothing is done
    if (m_window.isClosing()) {
        reply.send(
            Channel::answerFailed(QStringLiteral("closing"), tr("The running Trovella Tool is closing.")));
        return;
    }
    if (m_window.isBusyForRequests()) {
        reply.pending();
        // With this object as context, the timer's call is dropped if the object is destroyed
        // first. The lambda is mutable so that the work can be moved on from round to round; from
        // a const capture it would be copied.
        QTimer::singleShot(RetryMs, this, [this, reply, work = std::move(work)]() mutable {
            whenFree(reply, std::move(work));
        });
        return;
    }
    work();
}

// On false the refusal has already been sent, so the caller just returns. On true the window has a
// library, and the callers may dereference it.
bool ChannelCommands::holds(const QJsonObject& request, const Channel::Reply& reply)
{
    // The canonical path resolves links and "..", so two spellings of one file agree. It is empty
    // for a file that does not exist, hence the test below: two missing files would otherwise
    // count as the same.
    const QString wanted = QFileInfo(request.value(QStringLiteral("library")).toString()).canonicalFilePath();
    CodeLibrary* library = m_window.library();
    if (library && !wanted.isEmpty() && QFileInfo(library->path()).canonicalFilePath() == wanted)
        return true;
    reply.send(Channel::answerFailed(QStringLiteral("notHeld"), tr("The window has another library open.")));
    return false;
}

void ChannelCommands::add(const QJsonObject& request, const Channel::Reply& reply)
{
    if (!holds(request, reply))
        return;
    CodeLibrary& library = *m_window.library();
    // Declared outside the try block so that the handler below can still read what was filled in
    // before the exception.
    QStringList candidates;
    try {
        LibraryCommands::NewItem item;
        // Resolved before anything is written: a parent that cannot be found throws here and
        // leaves the library as it was.
        item.parentId = LibraryCommands::resolveParent(
            library, request.value(QStringLiteral("into")).toString(), &candidates);
        item.name = request.value(QStringLiteral("name")).toString();
        item.code = request.value(QStringLiteral("code")).toString();
        item.notes = request.value(QStringLiteral("notes")).toString();
        item.usage = request.value(QStringLiteral("usage")).toString();
        item.language = request.value(QStringLiteral("language")).toString();
        const qint64 id = LibraryCommands::addItem(library, item);
        // The library has it: the tree shows it at once (the next fill would otherwise).
        if (!m_window.treeModel()->addItem(id, item.parentId, item.name).isValid())
            m_window.FillTree();
        if (m_window.searchPane())
            m_window.searchPane()->refresh();
        reply.send(Channel::answerOk({{QStringLiteral("id"), id}}));
    } catch (const TrovellaError& e) {
        reply.send(failure(e, candidates));
    }
}

void ChannelCommands::import(const QJsonObject& request, const Channel::Reply& reply)
{
    if (!holds(request, reply))
        return;
    CodeLibrary& library = *m_window.library();
    QStringList candidates;
    try {
        const qint64 parent = LibraryCommands::resolveParent(
            library, request.value(QStringLiteral("into")).toString(), &candidates);
        QString format = request.value(QStringLiteral("format")).toString();
        // A request without a format means the exchange format.
        if (format.isEmpty())
            format = QStringLiteral("exchange");
        const LibraryCommands::Imported result = LibraryCommands::importFile(
            library, request.value(QStringLiteral("file")).toString(), format, parent);
        // An import may bring many items at once, so the tree is filled anew, where add() puts in
        // its single one.
        m_window.FillTree();
        if (m_window.searchPane())
            m_window.searchPane()->refresh();
        // A file that is cut short is still answered as a success; the sender has to read cutShort
        // and compare the two numbers.
        reply.send(
            Channel::answerOk({{QStringLiteral("imported"), result.imported},
                               {QStringLiteral("count"), result.count},
                               {QStringLiteral("cutShort"), result.cutShort},
                               {QStringLiteral("skipped"), QJsonArray::fromStringList(result.skipped)}}));
    } catch (const TrovellaError& e) {
        reply.send(failure(e, candidates));
    }
}

// Has no reply to send, so it does its own waiting and tells the user about any trouble in the
// window. main() calls it too, for a file given at the start.
void ChannelCommands::offerImport(const QString& file)
{
    if (m_window.isClosing())
        return;
    if (m_window.isBusyForRequests()) {
        QTimer::singleShot(RetryMs * 4, this, [this, file] { offerImport(file); });
        return;
    }
    m_window.showToFront();
    CodeLibrary* library = m_window.library();
    if (!library) {
        Interaction::message(
            tr("No library is open, so '%1' cannot be imported. Open a library first.").arg(file),
            ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Warning,
            Interaction::Answer::Ok, &m_window);
        return;
    }
    // The selected item is offered as the parent. With no selection, or an id below 0, which is no
    // item's, the import goes to the top level, 0.
    const QModelIndex selected = m_window.modelIndexOf(m_window.selectedNode());
    qint64 parent = selected.isValid() ? m_window.treeModel()->itemIdOf(selected) : 0;
    if (parent < 0)
        parent = 0;
    const QString under =
        parent == 0 ? tr("the top level")
                    : QLatin1Char('\'') + m_window.treeModel()->description(parent) + QLatin1Char('\'');
    if (Interaction::message(tr("Import the items of '%1' under %2?").arg(file, under),
                             ErrorText::productName(), Interaction::Buttons::YesNo,
                             Interaction::Icon::Question, Interaction::Answer::Yes,
                             &m_window) != Interaction::Answer::Yes)
        return;
    try {
        CWaitCursor cursor;
        const CodeLibrary::ImportResult result = library->importFile(file, QString::number(parent));
        m_window.FillTree();
        if (m_window.searchPane())
            m_window.searchPane()->refresh();
        // Ends the wait cursor before the message below, which would otherwise appear while the
        // cursor object is still in scope.
        cursor.Restore();
        m_window.setStatusPanelText(1, tr("Imported %n item(s).", nullptr, result.imported));
        if (result.cutShort)
            Interaction::message(
                tr("The file ended after %1 of its %2 items: it is cut short. Imported the items "
                   "it holds whole; the rest is missing.")
                    .arg(result.imported)
                    .arg(result.count),
                ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::Warning,
                Interaction::Answer::Ok, &m_window);
    } catch (...) {
        // Everything is caught because this runs from a timer, and an exception must not pass
        // through Qt's event loop.
        m_window.reportCaught(QStringLiteral(" ChannelCommands::offerImport"));
    }
}
