// Printing and PDF export of the shown item or of a subtree.

#include "WindowPrinting.h"
#include "frmTrovella.h"

#include "CSettings.h"
#include "CWaitCursor.h"
#include "CodeHighlighting.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "Desktop.h"
#include "DurableFile.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "LanguageGuess.h"
#include "PrintDocument.h"
#include "WorkProgress.h"
#include "WriteTarget.h"
#include "ctlCodeDetails.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString RootKey = QStringLiteral("ROOT");

[[noreturn]] void refuse(const QString& description)
{
    throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"), description);
}

// An item to print: its key and the captions from the root down to it.
struct PrintTarget
{
    QString itemKey;
    QStringList path;
};

QStringList nodePath(const QModelIndex& node)
{
    QStringList path;
    for (QModelIndex up = node; up.isValid(); up = up.parent())
        path.prepend(up.data().toString());
    return path;
}

// The items of the subtree from node in the order the tree shows them, node first unless it is the
// root. The walk keeps its own stack, so a very deep tree cannot exhaust the call stack.
QList<PrintTarget> subtreeTargets(const QModelIndex& node)
{
    QList<PrintTarget> targets;
    const QAbstractItemModel* model = node.model();
    std::vector<std::pair<QModelIndex, QStringList>> pending;
    pending.emplace_back(node, nodePath(node.parent()));
    while (!pending.empty()) {
        auto [current, parentPath] = std::move(pending.back());
        pending.pop_back();
        QStringList path = std::move(parentPath);
        path.append(current.data().toString());
        const QString sKey = frmTrovella::nodeKey(current);
        if (sKey.compare(RootKey, Qt::CaseInsensitive) != 0)
            targets.append({sKey.mid(1), path});
        // The first child must come off the stack first.
        for (int i = model->rowCount(current) - 1; i >= 0; --i)
            pending.emplace_back(model->index(i, 0, current), path);
    }
    return targets;
}

// The language the code pane shows the item in: the user's choice, else the guess from its code.
QString itemLanguage(CodeLibrary& library, const QString& itemKey, const QString& code)
{
    try {
        const QString chosen = library.languageChoice(itemKey);
        if (!chosen.isEmpty())
            return chosen;
    } catch (const std::exception&) {
        // An unreadable choice is no reason not to print: the code prints in the guessed language.
    }
    return LanguageGuess::guess(code);
}

// Each item's texts, all read in one transaction, so the pages show one state of the library.
QList<Print::Record> readRecords(CodeLibrary& library, const QList<PrintTarget>& targets)
{
    QStringList keys;
    keys.reserve(targets.size());
    for (const PrintTarget& target : targets)
        keys.append(target.itemKey);
    const QList<CodeLibrary::ItemTexts> texts = library.itemTexts(keys);
    QList<Print::Record> records;
    records.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const CodeLibrary::ItemTexts& item = texts.at(i);
        Print::Record record;
        record.name = item.description;
        record.path = targets.at(i).path;
        if (!record.path.isEmpty())
            record.path.last() = record.name;
        record.code = item.code;
        record.notes = item.notes;
        record.usage = item.usage;
        record.fileNames = item.fileNames;
        record.language = itemLanguage(library, targets.at(i).itemKey, record.code);
        records.append(std::move(record));
    }
    return records;
}

// The colours of the code in print: the code pane's highlighting of each item's language, for paper.
// One highlighting for the whole document, so that its lexers are set up once per language.
Print::CodeHighlighter codeHighlighter()
{
    auto highlighting = std::make_shared<CodeHighlighting>();
    return [highlighting](const Print::Record& record) {
        return highlighting->formats(record.code, record.language);
    };
}

// A name for the proposed file: the item's name without the characters a file name cannot hold.
QString proposedPdfName(const QList<Print::Record>& records)
{
    QString name = records.isEmpty() ? QString() : records.first().name.trimmed();
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Code");
    return name + QStringLiteral(".pdf");
}

// The item the details pane shows; none (a message says so) when it shows no item. Text typed into
// the pane is saved first, so the pages show what the pane shows; when that fails (reported), nothing.
bool shownItemRecords(frmTrovella& w, QList<Print::Record>& records)
{
    if (!w.saveDetailsText())
        return false;
    const QString sKey = w.codeDetails()->itemKey();
    CodeLibrary* library = w.library();
    if (sKey.isEmpty() || !library) {
        Interaction::message(frmTrovella::tr("Select a code item to print."), ErrorText::productName(),
                             Interaction::Buttons::Ok, Interaction::Icon::Information,
                             Interaction::Answer::Ok, &w);
        return false;
    }
    const QModelIndex node = w.findNode(QLatin1Char('C') + sKey);
    QStringList path = node.isValid() ? nodePath(node) : QStringList{QString()};
    records = readRecords(*library, {{sKey, path}});
    return true;
}

// The selected node's subtree, the whole library from the root.
bool subtreeRecords(frmTrovella& w, QList<Print::Record>& records)
{
    const QModelIndex start = w.modelIndexOf(w.selectedNode()); // the whole subtree, searched or not
    CodeLibrary* library = w.library();
    if (!start.isValid() || !library)
        return false;
    if (!w.saveDetailsText())
        return false;
    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    const QList<PrintTarget> targets = subtreeTargets(start);
    if (targets.isEmpty()) {
        oCursor.Restore();
        Interaction::message(frmTrovella::tr("There are no code items here to print."),
                             ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::Information, Interaction::Answer::Ok, &w);
        return false;
    }
    records = readRecords(*library, targets);
    return true;
}

// The print's progress, as the pages are laid out and painted.
class PrintProgress
{
public:
    PrintProgress(QWidget* parent, const QString& label, CWaitCursor* cursor)
        : m_progress(parent, label, cursor, QStringLiteral("printProgress"))
    {}
    Print::Progress callback()
    {
        return [this](qsizetype done, qsizetype total) { return m_progress.step(done, total); };
    }

private:
    WorkProgress m_progress;
};

// Shows the pages in the print preview, whose print button leads to the print dialog. The pages are
// laid out again for each printer and page setup the preview asks for.
void showPreview(frmTrovella& w, QList<Print::Record> records)
{
    const Print::PrintDocument document(std::move(records), codeHighlighter(), CSettings::TabWidth());
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.records().size() == 1 ? document.records().first().name
                                                      : ErrorText::productName());
    QPrintPreviewDialog preview(&printer, &w);
    preview.setWindowTitle(frmTrovella::tr("Print Preview"));
    QObject::connect(
        &preview, &QPrintPreviewDialog::paintRequested, &w, [&w, &preview, &document](QPrinter* target) {
            CWaitCursor oCursor;
            oCursor.SetCursor(CWaitCursor::Hourglass);
            PrintProgress progress(&preview, frmTrovella::tr("Preparing the pages..."), &oCursor);
            try {
                document.print(*target, progress.callback());
            } catch (const Print::Cancelled&) {
                // The pages painted so far are shown (or printed); the user stopped the rest.
            } catch (...) {
                oCursor.Restore();
                w.reportCaught(QStringLiteral(" frmTrovella::PrintPreview_PaintRequested"));
            }
        });
    Desktop::services().showModal(preview);
}

// Writes the pages to a PDF file the user names. The file is written beside the target and renamed
// over it only when complete, so a failure leaves any old file as it was and no partial one behind.
// The open library, a folder, a FIFO or a device is refused.
void exportPdf(frmTrovella& w, QList<Print::Record> records)
{
    QString sFilename = proposedPdfName(records);
    QString sFilter = frmTrovella::tr("PDF") + QStringLiteral("|*.pdf");
    const QString sPath = w.GetFileName(1, sFilename, frmTrovella::tr("Export as PDF"), sFilter);
    if (sPath.isEmpty())
        return;

    CWaitCursor oCursor;
    oCursor.SetCursor(CWaitCursor::Hourglass);
    const QString sShown = QDir::toNativeSeparators(sPath);
    const QString sSource = QStringLiteral("frmTrovella");
    WriteTarget::check(sPath, w.library() ? w.library()->path() : QString(), sSource);

    const Print::PrintDocument document(std::move(records), codeHighlighter(), CSettings::TabWidth());
    DurableFile file(sPath, sSource);
    file.open();
    int pages = 0;
    {
        QPdfWriter writer(&file.device());
        writer.setTitle(document.records().size() == 1 ? document.records().first().name
                                                       : ErrorText::productName());
        writer.setCreator(ErrorText::productName());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        PrintProgress progress(&w, frmTrovella::tr("Writing \"%1\"...").arg(sShown), &oCursor);
        try {
            pages = document.print(writer, progress.callback());
        } catch (const Print::Cancelled&) {
            file.discard();
            w.setStatusPanelText(1, frmTrovella::tr("The PDF export was cancelled; nothing was written."));
            return;
        } catch (const Print::TooLong& e) {
            file.discard();
            refuse(QString::fromUtf8(e.what()));
        } catch (const std::runtime_error& e) {
            const QString why = file.writeFailure();
            file.discard();
            refuse(frmTrovella::tr("\"%1\" cannot be written: %2")
                       .arg(sShown, why.isEmpty() ? QString::fromUtf8(e.what()) : why));
        }
    }
    file.commit();
    w.setStatusPanelText(1, pages == 1 ? frmTrovella::tr("Wrote 1 page to \"%1\".").arg(sShown)
                                       : frmTrovella::tr("Wrote %1 pages to \"%2\".").arg(pages).arg(sShown));
}

} // namespace

void WindowPrinting::printShownItem()
{
    QList<Print::Record> records;
    if (shownItemRecords(m_window, records))
        showPreview(m_window, std::move(records));
}

void WindowPrinting::printSubtree()
{
    QList<Print::Record> records;
    if (subtreeRecords(m_window, records))
        showPreview(m_window, std::move(records));
}

void WindowPrinting::exportShownItemPdf()
{
    QList<Print::Record> records;
    if (shownItemRecords(m_window, records))
        exportPdf(m_window, std::move(records));
}

void WindowPrinting::exportSubtreePdf()
{
    QList<Print::Record> records;
    if (subtreeRecords(m_window, records))
        exportPdf(m_window, std::move(records));
}

void frmTrovella::PrintShownItem()
{
    m_printing->printShownItem();
}

void frmTrovella::PrintSubtree()
{
    m_printing->printSubtree();
}

void frmTrovella::ExportShownItemPdf()
{
    m_printing->exportShownItemPdf();
}

void frmTrovella::ExportSubtreePdf()
{
    m_printing->exportSubtreePdf();
}
