#include "CommandLine.h"
#include "FileName.h"

#include "SingleInstance.h"
#include "Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>

namespace CommandLine {
namespace {

const QString ProgramName = QStringLiteral("trovella");

// Options of QGuiApplication, QApplication and the X11 platform: the application object takes them
// from the command line later; here they only must not count as errors. Those with a value first.
const char* const ToolkitValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "display",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
// These take no value. A value option listed here by mistake would leave its value behind as a
// positional argument, and parse() would count that as a library.
const char* const ToolkitFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("CommandLine", "Displays this help and exits.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QCoreApplication::translate("CommandLine", "Displays the version and exits.")};
    QCommandLineOption quick{
        QStringLiteral("quick"),
        QCoreApplication::translate("CommandLine", "Opens the quick-find window of the running Trovella "
                                                   "Tool (started when none runs).")};

    Parser()
    {
        parser.setApplicationDescription(QCoreApplication::translate(
            "CommandLine", "Trovella Tool keeps a personal library of code snippets.\n"
                           "With a library named, it opens that library; a running Trovella Tool\n"
                           "of this user opens it instead and comes to the front. An exchange file\n"
                           "(.trv) named is offered for import.\n\n"
                           "Commands (each has --help): find, show, add, import, export, tree."));
        // The toolkit's options are single-dash words ("-style fusion").
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(quick);
        parser.addPositionalArgument(
            //: The name of the program's one argument in its --help.
            QCoreApplication::translate("CommandLine", "library"),
            QCoreApplication::translate(
                "CommandLine",
                "The library file to open (a .mdb file). Without it, the library last opened."),
            //: The program's one argument in the usage line of its --help; the same word as "library".
            QCoreApplication::translate("CommandLine", "[library]"));
        for (const char* name : ToolkitValueOptions) {
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char* name : ToolkitFlagOptions) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

Request failure(const QString& error, bool usageHint = true)
{
    Request r;
    r.action = Action::Error;
    r.error = error;
    r.usageHint = usageHint;
    return r;
}

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

} // namespace

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments << FileName::decode(QByteArray(argv[i])); // a path keeps every byte
    return arguments;
}

Request parse(const QStringList& arguments)
{
    Parser p;
    if (!p.parser.parse(arguments))
        return failure(p.parser.errorText());
    Request r;
    if (p.parser.isSet(p.help)) {
        r.action = Action::Help;
        return r;
    }
    if (p.parser.isSet(p.version)) {
        r.action = Action::Version;
        return r;
    }
    r.quick = p.parser.isSet(p.quick);
    const QStringList positional = p.parser.positionalArguments();
    if (r.quick && !positional.isEmpty())
        return failure(QCoreApplication::translate("CommandLine", "--quick takes no library."));
    if (positional.size() > 1)
        return failure(
            QCoreApplication::translate("CommandLine", "Only one library can be opened at a time."));
    if (positional.isEmpty())
        return r;
    const QString& path = positional.first();
    if (path.isEmpty())
        return failure(QCoreApplication::translate("CommandLine", "The library's path is empty."), false);
    const QFileInfo info(path);
    // Through the bytes: Qt finds no file whose name is not valid UTF-8.
    if (!FileName::exists(path))
        return failure(
            QCoreApplication::translate("CommandLine", "There is no library at %1.").arg(quoted(path)),
            false);
    if (info.isDir())
        return failure(QCoreApplication::translate("CommandLine", "%1 is a folder, not a library file.")
                           .arg(quoted(path)),
                       false);
    if (!FileName::isFile(path))
        return failure(
            QCoreApplication::translate("CommandLine", "%1 is not a regular file, so it is no library.")
                .arg(quoted(path)),
            false);
    if (info.suffix().compare(QLatin1String("trv"), Qt::CaseInsensitive) == 0) {
        r.exchangeFile = info.absoluteFilePath();
        return r;
    }
    // Checked here, before any window: a file that is no library is told on the terminal.
    if (const QString why = InstanceChannel::notALibrary(path); !why.isEmpty())
        return failure(why, false);
    r.library = info.absoluteFilePath();
    return r;
}

QString helpText()
{
    Parser p;
    return p.parser.helpText();
}

int answer(const QStringList& arguments)
{
    // The usage line names the program as it is installed, whatever path started it.
    std::unique_ptr<QCoreApplication> app;
    static char name[] = "trovella";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    if (!QCoreApplication::instance()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        Translations::install();
    }
    // Read again now that the translations are in: the parser's own messages are translated as they arise.
    const Request request = parse(arguments);
    if (request.action == Action::Run)
        return 0;
    if (request.action == Action::Version) {
        std::fputs(qPrintable(ProgramName + QStringLiteral(" " TROVELLA_VERSION_TEXT "\n")), stdout);
        return 0;
    }
    if (request.action == Action::Help) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName), qPrintable(request.error));
    if (request.usageHint)
        std::fprintf(
            stderr, "%s\n",
            qPrintable(QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.")
                           .arg(ProgramName)));
    return ExitUsage;
}

} // namespace CommandLine
