/*
 * Carries a subcommand from raw arguments to an exit code. run sets up the application object,
 * decodes the arguments and calls the dispatch function it was given; the helpers report trouble
 * by throwing, and run turns what they throw into an exit code and a line on standard error.
 * Output passes through stdio's buffer, so a write error may show as late as flushOut, which a
 * command has to call before it settles on its exit code.
 */
#include "CliCommand.h"

#include "AppPaths.h"
#include "FileName.h"
#include "SettingsStore.h"
#include "Translations.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Cli::Detail {

const QString ProgramName = QStringLiteral("trovella");

void writeOut(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // A short count means an error, with its cause in errno. EPIPE can be seen here because run
    // ignores SIGPIPE; otherwise the signal would end the process first.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
        if (errno == EPIPE)
            throw ClosedOutput{};
        throw Failure{QCoreApplication::translate("Cli", "Cannot write the output: %1.")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
}

void flushOut()
{
    // The last buffered bytes may fail here, after every writeOut has succeeded. Left to the
    // program's exit, that failure would go unreported.
    if (std::fflush(stdout) != 0) {
        if (errno == EPIPE)
            throw ClosedOutput{};
        throw Failure{QCoreApplication::translate("Cli", "Cannot write the output: %1.")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
}

void writeLine(const QString& text)
{
    writeOut(text.toUtf8() + '\n');
}

QString oneLine(QString text)
{
    // Each character is replaced by itself, so the length stays: a CR LF pair becomes two blanks.
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QString Command::libraryPath() const
{
    QString path = parser.value(library);
    // Tested by isSet, not by an empty value: an explicitly empty --library is refused below
    // instead of quietly falling back to the library last opened.
    if (!parser.isSet(library)) {
        path = SettingsStore::readText(QStringLiteral("LastDB"));
        if (path.isEmpty())
            path = AppPaths::besideProgram(QStringLiteral("Trovella.mdb"));
    }
    if (path.isEmpty())
        throw Failure{QCoreApplication::translate("Cli", "The library's path is empty.")};
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure{QCoreApplication::translate("Cli", "There is no library at '%1'.").arg(path)};
    if (info.isDir())
        throw Failure{QCoreApplication::translate("Cli", "'%1' is a folder, not a library file.").arg(path)};
    return info.absoluteFilePath();
}

int Command::intValue(const QCommandLineOption& option, int minimum, int fallback) const
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    // toInt clears ok for text, an empty value and a number beyond int, so 3000000000 is refused,
    // not wrapped.
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum)
        throw Failure{
            // The user's text goes in last, so a "%2" inside it is not taken for a marker by a
            // later arg.
            QCoreApplication::translate("Cli", "--%1 takes a whole number of at least %2, not '%3'.")
                .arg(option.names().constLast())
                .arg(minimum)
                .arg(parser.value(option))};
    return value;
}

std::shared_ptr<CodeLibrary> openForReading(const QString& path)
{
    return LibraryCommands::openForReading(path);
}

QJsonObject itemObject(const LibraryCommands::Item& item, const QString& path)
{
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("parent"), item.parentId},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("path"), path},
            {QStringLiteral("code"), item.code},
            {QStringLiteral("notes"), item.notes},
            {QStringLiteral("usage"), item.usage},
            {QStringLiteral("files"), QJsonArray::fromStringList(item.files)}};
}

QByteArray jsonLine(const QJsonObject& object)
{
    // JSON escapes line breaks within strings, so the one added here is the only one and a reader
    // can split the output by lines.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

qint64 resolve(CodeLibrary& library, const QString& idOrPath, bool parent)
{
    QStringList candidates;
    try {
        return parent ? LibraryCommands::resolveParent(library, idOrPath, &candidates)
                      : LibraryCommands::resolveItem(library, idOrPath, &candidates);
    } catch (const TrovellaError& e) {
        // The candidates travel with the message: run prints them below it, one to a line.
        throw Failure{e.description(), candidates};
    }
}

namespace {

// The line told when the library's mapped file is cut short under a reading command (by a program that
// ignores the engine's locks): the pages are read where the file is mapped, and a read beyond its new
// end is a SIGBUS, not an error the engine could return. Made before, written by the handler alone.
QByteArray g_cutShortLine;

extern "C" void fileCutShort(int)
{
    // A signal handler may make only async-signal-safe calls, which write and _exit are. _exit
    // also skips stdio's flush and the static destructors, so buffered output is dropped.
    const ssize_t ignored = ::write(STDERR_FILENO, g_cutShortLine.constData(), size_t(g_cutShortLine.size()));
    (void)ignored;
    ::_exit(ExitError);
}

} // namespace

int run(int argc, char** argv, Dispatch dispatch)
{
    // A reader that stops reading ends the command through the failing write, quietly.
    std::signal(SIGPIPE, SIG_IGN);
    // QCoreApplication keeps references to its count and arguments, so they must outlive it. It
    // gets the bare name; the user's arguments are decoded separately below.
    static char name[] = "trovella";
    static char* args[] = {name, nullptr};
    static int count = 1;
    QCoreApplication app(count, args);
    // Set before any path is asked for: the per-user data folder is derived from these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Trovella"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovella"));
    Translations::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileName::decode(QByteArray(argv[i])); // a path keeps every byte
    const QString command = arguments.value(1);
    // Built after the translations are installed and before the handler is, since translating and
    // allocating are not allowed inside a signal handler.
    g_cutShortLine =
        (ProgramName + QLatin1Char(' ') + command + QStringLiteral(": ") +
         QCoreApplication::translate(
             "Cli", "The library's file could not be read: it was cut short or failed while it was read.") +
         QLatin1Char('\n'))
            .toLocal8Bit();
    std::signal(SIGBUS, fileCutShort);
    try {
        return dispatch(command, arguments);
    } catch (const HelpShown&) {
        return ExitOk;
    } catch (const ClosedOutput&) {
        return ExitOk;
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command),
                     qPrintable(oneLine(f.text)));
        for (const QString& line : f.more)
            std::fprintf(stderr, "%s\n", qPrintable(line));
    } catch (const TrovellaError& e) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command),
                     qPrintable(oneLine(e.description())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(ProgramName), qPrintable(command), e.what());
    }
    // The failures reported above all fall through to here.
    return ExitError;
}

} // namespace Cli::Detail
