#pragma once

// Import of plain files into a library and export of a subtree as plain files: a folder of files, one
// Markdown file, VS Code snippet files, and the program's own exchange file on import. No widgets: the
// window and the command line call these with plain values and show what they answer.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class CodeLibrary;
class FormatReader;

namespace LibraryFormats {

enum class Format
{
    Folder,   // a folder of files, one item per sub-folder and per text file
    Markdown, // one .md file, one item per heading
    VsCode,   // a VS Code .code-snippets or <language>.json snippet file
    Exchange  // the program's own .trv file (import only)
};

// The format a path is imported as: a folder; ".md" or ".markdown"; ".code-snippets" or ".json"; ".trv".
// Empty for anything else (the path need not exist for a file's name to answer; a folder must).
std::optional<Format> formatOfPath(const QString& path);
// "folder", "markdown", "vscode" (the command line's words); empty for none.
std::optional<Format> formatFromName(const QString& name);
// The file dialog's and the report's name of the format.
QString formatTitle(Format format);

struct Progress
{
    // Once, before the first item: how many steps the bar should show (0 when unknown).
    std::function<void(qint64 nTotal)> started;
    // After each item (or file) done: how many so far.
    std::function<void(qint64 nDone)> stepDone;
    // Set from anywhere (another thread, a signal handler, a Cancel button) to give up: the import
    // takes back every row, the export leaves nothing behind. Checked between items.
    const std::atomic_bool* cancel = nullptr;
};

// Failure number of a run given up through Progress::cancel.
constexpr qint32 Cancelled = 3024;

struct ImportOptions
{
    // Hidden files and folders (".git", ".env") are skipped unless this is set.
    bool includeHidden = false;
    // The format the user named; empty: told by the path (formatOfPath).
    std::optional<Format> format = std::nullopt;
};

// A file or folder left out of an import, and why, in the user's words.
struct Skipped
{
    QString path;
    QString reason;
};

struct ImportReport
{
    Format format = Format::Folder;
    qint64 items = 0;       // code items added
    qint64 storedFiles = 0; // stored files added
    QList<Skipped> skipped;
    qint64 shortened = 0; // names over 50 characters shortened (the full name is in the notes)
    // The key of the first item added (the import's top item), empty when nothing was added.
    QString firstKey;
};

// Imports the file or folder at sPath under the item sTargetKey ("0": the top level), in the format of
// the options, else the one formatOfPath picks. Everything is added in one transaction: any failure
// (unreadable input, invalid JSON, a full disk, cancel) takes back every row of this import and is thrown as
// TrovellaError with a description that says what and where; what was skipped on the way (a FIFO, an
// unreadable file, a link out of the folder) is listed in the report instead.
ImportReport importPath(CodeLibrary& library, const QString& sPath, const QString& sTargetKey,
                        const ImportOptions& options = {}, const Progress& progress = {});

// The one import routine every reader feeds: its records under sTargetKey, all or nothing.
ImportReport importFrom(CodeLibrary& library, FormatReader& reader, const QString& sTargetKey,
                        const Progress& progress = {});

struct ExportReport
{
    qint64 items = 0;       // items written
    qint64 storedFiles = 0; // stored files written (folder export)
    qint64 skipped = 0;     // items with nothing the format can hold (VS Code: no code)
};

// Writes the item sItemKey with all its descendants ("0": the whole library) to sPath in the format
// given (Folder, Markdown or VsCode). A folder is made new (an existing folder is refused unless
// empty) and appears only whole: it is written hidden beside the target and renamed at the end. A file
// replaces any old one whole at the end. The open library, its backup and journal, and anything that is
// no regular file (a pipe) are refused. A failure leaves nothing behind and is thrown.
ExportReport exportSubtree(CodeLibrary& library, const QString& sItemKey, Format format, const QString& sPath,
                           const Progress& progress = {});

// The report's sentence for the status bar and the message box: what was imported, and how many were
// skipped.
QString importSummary(const ImportReport& report);
QString exportSummary(Format format, const ExportReport& report);

} // namespace LibraryFormats
