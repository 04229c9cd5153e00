// Import and export of one Markdown or VS Code snippet file.

#include "FormatsInternal.h"

#include "DurableFile.h"
#include "FormatRecord.h"
#include "MarkdownFormat.h"
#include "TrovellaError.h"
#include "VsCodeFormat.h"
#include "WriteTarget.h"

#include <QCoreApplication>

namespace LibraryFormats::Internal {

namespace {

const QString Source = QStringLiteral("LibraryFormats");

} // namespace

// Only for the two formats that are one file each: whatever is not Markdown gets the VS Code
// reader, so the caller sorts out Folder and Exchange first, as importPath does.
std::unique_ptr<FormatReader> fileReader(Format format, const QString& path)
{
    if (format == Format::Markdown)
        return std::make_unique<MarkdownReader>(path);
    return std::make_unique<VsCodeReader>(path);
}

ExportReport exportFile(CodeLibrary& library, const QString& sItemKey, Format format, const QString& sPath,
                        const Progress& progress)
{
    // Not the library, its backup or journal, nor a pipe that would block.
    WriteTarget::check(sPath, library.path(), Source);
    // Made before the file is touched, so an unknown key fails first. It lives until the return
    // and keeps its read transaction open while the items are written.
    SubtreeWalk walk(library, sItemKey);
    ExportReport report;
    if (progress.started)
        progress.started(qint64(walk.entries().size()));
    // Both writers sit on the same device, but the format decides which one is used; the other
    // writes no item.
    replaceFileDurably(sPath, Source, [&](QIODevice& device) {
        MarkdownWriter markdown(device);
        VsCodeWriter vscode(device);
        qint64 done = 0;
        for (const SubtreeWalk::Entry& entry : walk.entries()) {
            if (progress.cancel && progress.cancel->load())
                throw TrovellaError(Cancelled, Source,
                                    QCoreApplication::translate("LibraryFormats", "Cancelled."));
            const SubtreeWalk::Item item = walk.read(entry);
            if (format == Format::Markdown) {
                markdown.write(item.depth, item.description, QString::fromUtf8(item.code), item.notes,
                               item.usage, item.language);
                ++report.items;
            } else if (item.code.isEmpty()) {
                // A snippet needs a body, so an item without code is counted, not written. Of 5
                // items with 2 empty ones, items is 3 and skipped is 2, while the progress still
                // reaches 5.
                ++report.skipped;
            } else {
                vscode.write(item.description, QString::fromUtf8(item.code), item.notes, item.usage,
                             item.language);
                ++report.items;
            }
            if (progress.stepDone)
                progress.stepDone(++done);
        }
        // Only the writer in use is ended: the closing output of the other would land in the same
        // file.
        if (format == Format::Markdown)
            markdown.flush();
        else
            vscode.finish();
    });
    return report;
}

} // namespace LibraryFormats::Internal
