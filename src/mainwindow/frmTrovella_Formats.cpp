// Import of folders, Markdown and VS Code snippet files under the selected node, and export of its
// subtree as a folder, a Markdown file or a VS Code snippet file. The work is LibraryFormats'; this
// file asks for the path, shows the progress and reports.

#include "frmTrovella.h"

#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "ErrorText.h"
#include "FolderFormat.h"
#include "Interaction.h"
#include "LibraryFormats.h"
#include "SearchPane.h"
#include "WindowCommands.h"
#include "WorkProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>

#include <atomic>
#include <limits>
#include <optional>

namespace {

const QString RootKey = QStringLiteral("ROOT");

// Hands the bar a value when it has moved a thousandth of its range: a repaint costs more than an
// item's own work.
class BarSteps
{
public:
    explicit BarSteps(QProgressBar* bar) : m_bar(bar) {}
    void start(qint64 total)
    {
        m_max = int(std::clamp<qint64>(total, 1, std::numeric_limits<int>::max()));
        m_bar->setMinimum(0);
        m_bar->setMaximum(m_max);
        m_bar->setValue(0);
        m_step = std::max(1, m_max / 1000);
    }
    void set(qint64 done)
    {
        const int value = int(std::min<qint64>(done, m_max));
        if (value >= m_max || value - m_bar->value() >= m_step)
            m_bar->setValue(value);
    }

private:
    QProgressBar* m_bar;
    int m_max = 1;
    int m_step = 1;
};

// The progress dialog of a folder import or export, which sets the cancel flag the formats check between
// items.
class CancelProgress
{
public:
    CancelProgress(QWidget* parent, const QString& label, CWaitCursor* cursor)
        : m_progress(parent, label, cursor, QStringLiteral("formatsProgress"))
    {}
    void attach(LibraryFormats::Progress& progress)
    {
        progress.cancel = &m_cancel;
        progress.started = [this](qint64 total) {
            m_total = std::max<qint64>(total, 1);
            m_progress.step(0, m_total);
        };
        progress.stepDone = [this](qint64 done) {
            if (!m_progress.step(done, m_total))
                m_cancel = true;
        };
    }
    bool cancelled() const { return m_cancel; }

private:
    WorkProgress m_progress;
    std::atomic_bool m_cancel{false};
    qint64 m_total = 1;
};

// Puts the window's bar and status text in front of what a Cancel already listens to: the bar appears
// once the total is known.
void showOnBar(frmTrovella* window, BarSteps& steps, LibraryFormats::Progress& progress,
               const QString& status)
{
    const auto started = progress.started;
    const auto stepDone = progress.stepDone;
    progress.started = [window, &steps, status, started](qint64 nTotal) {
        steps.start(nTotal);
        window->setStatusPanelText(1, status);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        window->ShowProgressBar(true);
        if (started)
            started(nTotal);
    };
    progress.stepDone = [&steps, stepDone](qint64 nDone) {
        steps.set(nDone);
        if (stepDone)
            stepDone(nDone);
    };
}

// Called in a catch: puts the window back, then tells a Cancel the user asked for from a failure.
void reportFailure(frmTrovella* window, std::optional<CancelProgress>& cancel, CWaitCursor& cursor,
                   const QString& cancelledText, const QString& failedText)
{
    const TrovellaError e = frmTrovella::caughtError();
    const bool cancelled = cancel && cancel->cancelled();
    cancel.reset();
    cursor.Restore();
    window->ShowProgressBar(false);
    window->setStatusPanelText(1, QString());
    if (e.number() == LibraryFormats::Cancelled && cancelled) {
        window->setStatusPanelText(1, cancelledText);
        return;
    }
    Interaction::message(failedText + QStringLiteral("\n\n") + e.description(), ErrorText::productName(),
                         Interaction::Buttons::Ok, Interaction::Icon::Warning, Interaction::Answer::Ok,
                         window);
}

QString skippedList(const LibraryFormats::ImportReport& report)
{
    constexpr qsizetype Shown = 15;
    QStringList lines;
    for (qsizetype i = 0; i < report.skipped.size() && i < Shown; ++i)
        lines << QDir::toNativeSeparators(report.skipped.at(i).path) + QLatin1Char(' ') +
                     report.skipped.at(i).reason;
    if (report.skipped.size() > Shown)
        lines << frmTrovella::tr("... and %1 more.").arg(report.skipped.size() - Shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void frmTrovella::buildFormatCommands()
{
    // The commands are WindowCommands'; this places them.
    const WindowCommands& c = *m_commands;
    const QList<QAction*> actions = {c.importFile, c.importFolder, c.exportFolder, c.exportMarkdown,
                                     c.exportVsCode};
    for (QAction* action : actions)
        m_menuItems.insert(action->objectName(), action);

    // File: a group of its own before the separator above "Exit".
    QAction* beforeExit = nullptr;
    const QList<QAction*> fileItems = mnuFile->actions();
    if (QAction* exit = menuItem(QStringLiteral("mnuExit"))) {
        const qsizetype at = fileItems.indexOf(exit);
        if (at > 0)
            beforeExit = fileItems.at(at - 1); // its separator
    }
    mnuFile->insertSeparator(beforeExit);
    mnuFile->insertActions(beforeExit, actions);

    // Edit, which is also the tree's pop-up menu: the same commands for the node the menu was opened on.
    auto* files = new QMenu(tr("Import and Export as Fi&les"), mnuEdit);
    files->setObjectName(QStringLiteral("mnuPlainFiles"));
    files->menuAction()->setObjectName(QStringLiteral("mnuPlainFiles"));
    files->addActions(actions);
    mnuEdit->insertMenu(menuItem(QStringLiteral("mnuDeleteCode")), files);
    m_menuItems.insert(QStringLiteral("mnuPlainFiles"), files->menuAction());
}

// Adds a folder, or a Markdown, VS Code snippet or exchange file, under the selected node in one
// transaction; a failure takes back every row of it and is reported, and the tree stays as it was.
void frmTrovella::ImportPlainFiles(bool bFolder)
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid() || !library())
        return;
    Interaction::FileRequest request;
    request.folder = bFolder;
    request.title = bFolder ? tr("Import Folder") : tr("Import File");
    if (!bFolder)
        request.filter = tr("Snippet files (*.md *.markdown *.code-snippets *.json *.trv)") +
                         QStringLiteral(";;") + tr("Markdown (*.md *.markdown)") + QStringLiteral(";;") +
                         tr("VS Code snippets (*.code-snippets *.json)") + QStringLiteral(";;") +
                         tr("Trovella Export (*.trv)");
    const QString sPath = Interaction::fileName(request, this);
    if (sPath.isEmpty())
        return;
    const bool root = nodeKey(selected).compare(RootKey, Qt::CaseInsensitive) == 0;
    const QString sTargetKey = root ? QStringLiteral("0") : nodeKey(selected).mid(1);

    // Hidden entries (".git", ".env") stay out unless the user wants them.
    LibraryFormats::ImportOptions options;
    if (bFolder) {
        const QStringList hidden =
            QDir(sPath)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)
                .filter(QRegularExpression(QStringLiteral("^\\.")));
        QStringList shown = hidden.mid(0, 5);
        shown.removeAll(FolderFormat::ManifestName);
        if (!shown.isEmpty())
            options.includeHidden =
                Interaction::message(tr("The folder holds hidden files or folders (%1). Import them too?")
                                         .arg(shown.join(QStringLiteral(", ")) +
                                              (hidden.size() > 5 ? QStringLiteral(", ...") : QString())),
                                     ErrorText::productName(), Interaction::Buttons::YesNo,
                                     Interaction::Icon::Question, Interaction::Answer::No,
                                     this) == Interaction::Answer::Yes;
    }

    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    BarSteps steps(progressBar());
    LibraryFormats::Progress progress;
    // A folder may take long: it gets a Cancel, which takes back everything imported so far.
    std::optional<CancelProgress> cancel;
    if (bFolder) {
        cancel.emplace(this, tr("Importing \"%1\"...").arg(QDir::toNativeSeparators(sPath)), &oCursor);
        cancel->attach(progress);
    }
    showOnBar(this, steps, progress, tr("Importing Items...."));
    LibraryFormats::ImportReport report;
    try {
        report = LibraryFormats::importPath(*library(), sPath, sTargetKey, options, progress);
    } catch (...) {
        reportFailure(this, cancel, oCursor, tr("The import was cancelled; nothing was imported."),
                      tr("Nothing was imported."));
        return;
    }
    cancel.reset();
    ShowProgressBar(false);
    const QString summary = LibraryFormats::importSummary(report);
    setStatusPanelText(1, summary);

    FillTree();
    const QModelIndex target = root ? QModelIndex() : findNode(QStringLiteral("C") + sTargetKey);
    const QModelIndex first =
        report.firstKey.isEmpty() ? QModelIndex() : findNode(QStringLiteral("C") + report.firstKey);
    if (target.isValid()) {
        tree()->setNodeExpanded(target, true);
        tree()->setCurrentIndex(target);
    }
    if (first.isValid())
        tree()->scrollTo(first);
    searchPane()->refresh();
    oCursor.Restore();
    const QString text =
        report.skipped.isEmpty() ? summary : summary + QStringLiteral("\n\n") + skippedList(report);
    Interaction::message(text, ErrorText::productName(), Interaction::Buttons::Ok,
                         report.skipped.isEmpty() ? Interaction::Icon::Information
                                                  : Interaction::Icon::Warning,
                         Interaction::Answer::Ok, this);
}

// Writes the selected node's subtree (the whole library from the root) in a plain format. A folder is
// made new and appears whole at the end; a file replaces an old one whole at the end; a failure leaves
// nothing behind and is reported.
void frmTrovella::ExportPlainFiles(int nFormat)
{
    const auto format = LibraryFormats::Format(nFormat);
    const QModelIndex selected = selectedNode();
    if (!selected.isValid() || !library())
        return;
    const bool root = nodeKey(selected).compare(RootKey, Qt::CaseInsensitive) == 0;
    const QString sItemKey = root ? QStringLiteral("0") : nodeKey(selected).mid(1);
    const QString name = FolderFormat::safeFileName(root ? tr("Code Library") : selected.data().toString());

    Interaction::FileRequest request;
    request.save = true;
    QString suffix;
    switch (format) {
    case LibraryFormats::Format::Folder:
        request.title = tr("Export as Folder");
        request.fileName = name;
        request.confirmOverwrite = false; // the export itself refuses a folder that is not empty
        break;
    case LibraryFormats::Format::Markdown:
        request.title = tr("Export as Markdown");
        request.filter = tr("Markdown (*.md)");
        suffix = QStringLiteral(".md");
        break;
    case LibraryFormats::Format::VsCode:
        request.title = tr("Export as VS Code Snippets");
        request.filter = tr("VS Code snippets (*.code-snippets)");
        suffix = QStringLiteral(".code-snippets");
        break;
    case LibraryFormats::Format::Exchange:
        return;
    }
    if (!suffix.isEmpty())
        request.fileName = name + suffix;
    QString sPath = Interaction::fileName(request, this);
    if (sPath.isEmpty())
        return;
    if (!suffix.isEmpty() && QFileInfo(sPath).suffix().isEmpty())
        sPath += suffix;

    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    BarSteps steps(progressBar());
    LibraryFormats::Progress progress;
    // A folder may take long: it gets a Cancel, which leaves the target as it was.
    std::optional<CancelProgress> cancel;
    if (format == LibraryFormats::Format::Folder) {
        cancel.emplace(this, tr("Writing \"%1\"...").arg(QDir::toNativeSeparators(sPath)), &oCursor);
        cancel->attach(progress);
    }
    showOnBar(this, steps, progress, tr("Exporting Code Items...."));
    try {
        const LibraryFormats::ExportReport report =
            LibraryFormats::exportSubtree(*library(), sItemKey, format, sPath, progress);
        cancel.reset();
        oCursor.Restore();
        ShowProgressBar(false);
        setStatusPanelText(1, LibraryFormats::exportSummary(format, report));
    } catch (...) {
        reportFailure(this, cancel, oCursor, tr("The export was cancelled; nothing was written."),
                      tr("Nothing was exported."));
    }
}
