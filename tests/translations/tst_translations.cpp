// The program's texts go through translation: under a pseudo-translation that marks every text of the
// template ("[[" + text + "]]"), every text the window, its menus, panes and dialogs show is marked; the
// template holds the sources' texts as they are; the program loads its locale's translation from beside
// itself or from the installed share folder, and speaks English without one.
#include "CCodeItem.h"
#include "CommandLine.h"
#include "MainWindowFixture.h"
#include "ScriptedDesktop.h"
#include "ScriptedInteraction.h"
#include "SearchPane.h"
#include "TestEnvironment.h"
#include "Translations.h"
#include "TreeEvents.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"
#include "frmTrovella.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <functional>
#include <set>
#include <tuple>

namespace {

// Sets the template's language attribute, the .qm file's name and the locale given to
// Translations::install(). program_loadsTheLocalesTranslation() spells "de" out in its file name
// and environment, so a change here must be made there too.
const QString Language = QStringLiteral("de");

// A file that can't be opened gives an empty array, just as an empty file does, so callers check
// the content: for emptiness here, for the number of messages in template_isCurrent().
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every message of the template translated to its own text between "[[" and "]]": access keys and
// placeholders stay as they are.
bool writePseudoTranslation(const QString& qmPath, const QString& work)
{
    QString ts = QString::fromUtf8(readAll(QStringLiteral(TROVELLA_TS_TEMPLATE)));
    if (ts.isEmpty())
        return false;
    // The replacement needs exactly this opening tag. With another version or attribute nothing is
    // replaced and no error is raised.
    ts.replace(QStringLiteral("<TS version=\"2.1\">"),
               QStringLiteral("<TS version=\"2.1\" language=\"%1\">").arg(Language));
    // Both groups are lazy and may span lines; the second keeps whatever stands between source and
    // translation, such as a comment. This relies on every message having an empty, unfinished
    // translation: at any other message the second group would run on into the next one.
    static const QRegularExpression message(
        QStringLiteral("<source>(.*?)</source>(.*?)<translation type=\"unfinished\"></translation>"),
        QRegularExpression::DotMatchesEverythingOption);
    QString marked;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : message.globalMatch(ts)) {
        // The text between two matches is copied unchanged, so contexts and headers survive.
        marked += ts.mid(at, m.capturedStart() - at);
        // The captures are still XML-escaped and go back as they are: "&amp;Open %1" becomes
        // "[[&amp;Open %1]]". The two-argument arg() fills both places in one pass, so a "%1"
        // inside a message is not taken for a placeholder, as it would be with chained calls.
        marked += QStringLiteral("<source>%1</source>%2<translation>[[%1]]</translation>")
                      .arg(m.captured(1), m.captured(2));
        at = m.capturedEnd();
    }
    marked += ts.mid(at);
    const QString tsPath = work + QStringLiteral("/pseudo.ts");
    QFile out(tsPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(marked.toUtf8()) < 0)
        return false;
    // Closing flushes the text to disk, which must happen before lrelease reads it.
    out.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral(TROVELLA_LRELEASE),
                   {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"), qmPath});
    // waitForFinished() is also false when lrelease could not be started. The size check refuses a
    // .qm file with next to nothing in it, which would leave the later tests without a translation
    // to look for.
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0 && QFileInfo(qmPath).size() > 100;
}

// The messages of a .ts file: context, source, disambiguation and the translator's comment.
using Message = std::tuple<QString, QString, QString, QString>;
// Reads the file as a stream and inserts a message when its translation element starts, so source
// and comments must come before that element. The set drops duplicates and ignores order.
// Malformed XML ends the loop early with the messages read so far, which is why the caller checks
// the count.
std::set<Message> messagesOf(const QByteArray& ts)
{
    std::set<Message> messages;
    // A control character of a text is written as an element of its own; as a reference it is plain text.
    QByteArray text = ts;
    // Traced: <byte value="x9"/> first becomes &#x9"/> and then &#x9; in the text. The second
    // replacement hits every "/> in the file, so no other empty element with attributes, such as a
    // location, may occur. Left as elements, the bytes would make readElementText() fail, as it
    // accepts no child elements.
    text.replace("<byte value=\"x", "&#x").replace("\"/>", ";");
    QXmlStreamReader xml(text);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message"))
            current = {context, {}, {}, {}};
        else if (name == QLatin1String("source"))
            std::get<1>(current) = xml.readElementText();
        else if (name == QLatin1String("comment"))
            std::get<2>(current) = xml.readElementText();
        else if (name == QLatin1String("extracomment"))
            std::get<3>(current) = xml.readElementText();
        else if (name == QLatin1String("translation"))
            messages.insert(current);
    }
    return messages;
}

// Leaves out the disambiguation and the translator's comment. A message that differs only in these
// is therefore listed twice with the same words, once as new and once as gone.
QString describe(const Message& m)
{
    return QStringLiteral("%1: \"%2\"").arg(std::get<0>(m), std::get<1>(m));
}

// The user-visible texts of a window and everything in it, each with where it was found. Widgets that
// show the library's data are left out.
class TextWalk
{
public:
    // Must be set before the first call of widget() or of action() on a real action, since calling
    // an empty std::function throws. An object it accepts is skipped with everything below it.
    std::function<bool(const QObject*)> isData;
    // unmarked() splits an entry at its first ": ", so the "where" part must not contain one; the
    // text itself may. Repeated texts are kept.
    QStringList found; // "where: text"

    void add(const QString& where, const QString& text)
    {
        if (!text.trimmed().isEmpty())
            found << where + QStringLiteral(": ") + text;
    }

    // Follows submenus through widget(), which comes back here for their actions. A separator or
    // data action is dropped together with its menu.
    void action(const QAction* a, const QString& where)
    {
        if (a->isSeparator() || isData(a))
            return;
        add(where + QStringLiteral(" text"), a->text());
        add(where + QStringLiteral(" tip"), a->toolTip());
        add(where + QStringLiteral(" status tip"), a->statusTip());
        if (const QMenu* menu = a->menu())
            widget(menu);
    }

    // Recurses through all child widgets whether visible or not, so hidden panes are checked too.
    // The casts below are not alternatives: a QListWidget is also a QListView and gives both its
    // entries and its row tips.
    void widget(const QWidget* w)
    {
        if (isData(w))
            return;
        // Qt's own pieces (a tab bar's scroll arrows, extension buttons) carry Qt's texts.
        if (w->objectName().startsWith(QLatin1String("qt_")) ||
            (qobject_cast<const QTabBar*>(w->parentWidget()) && qobject_cast<const QAbstractButton*>(w)))
            return;
        const QString where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                              (w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName());
        // Only a window shows its title; one set on an embedded widget is never seen.
        if (w->isWindow())
            add(where + QStringLiteral(" title"), w->windowTitle());
        add(where + QStringLiteral(" tip"), w->toolTip());
        add(where + QStringLiteral(" status tip"), w->statusTip());
        add(where + QStringLiteral(" accessible name"), w->accessibleName());
        add(where + QStringLiteral(" accessible description"), w->accessibleDescription());
        if (auto* label = qobject_cast<const QLabel*>(w))
            add(where, label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            add(where, button->text());
        if (auto* line = qobject_cast<const QLineEdit*>(w))
            add(where + QStringLiteral(" placeholder"), line->placeholderText());
        if (auto* group = qobject_cast<const QGroupBox*>(w))
            add(where, group->title());
        if (auto* menu = qobject_cast<const QMenu*>(w))
            add(where + QStringLiteral(" title"), menu->title());
        if (auto* tabs = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                add(where + QStringLiteral(" tab"), tabs->tabText(i));
                add(where + QStringLiteral(" tab tip"), tabs->tabToolTip(i));
            }
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(where + QStringLiteral(" entry"), combo->itemText(i));
        if (auto* list = qobject_cast<const QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                add(where + QStringLiteral(" entry"), list->item(i)->text());
        // Only the headers are taken, because the rows hold data. A row's text that does need
        // checking has to be added by the caller.
        if (auto* tree = qobject_cast<const QTreeWidget*>(w))
            for (int i = 0; i < tree->columnCount(); ++i)
                add(where + QStringLiteral(" header"), tree->headerItem()->text(i));
        // Rows without a tip give an empty string, which add() drops. The tips come from the
        // model, so it must be filled before the walk.
        if (auto* view = qobject_cast<const QListView*>(w); view && view->model())
            for (int i = 0; i < view->model()->rowCount(); ++i)
                add(where + QStringLiteral(" row tip"),
                    view->model()->index(i, 0).data(Qt::ToolTipRole).toString());
        for (const QAction* a : w->actions())
            action(a, where + QStringLiteral(" action ") + a->objectName());
        for (const QObject* child : w->children())
            if (auto* cw = qobject_cast<const QWidget*>(child))
                widget(cw);
    }
};

// A text is marked when, without its marked parts (innermost first: a marked text may hold another one)
// and the keys of shortcuts, no letter is left. An address is data.
QStringList unmarked(const QStringList& found, const QStringList& keys)
{
    // Letters of any script count; digits, punctuation and spaces alone never make a text
    // unmarked.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    static const QRegularExpression address(QStringLiteral("^(mailto:|https://)\\S+$"));
    QStringList escaped;
    for (const QString& entry : found) {
        QString text = entry.section(QStringLiteral(": "), 1);
        // Only a text that is an address from end to end is passed over; an address within a
        // sentence is checked with the sentence.
        if (address.match(text).hasMatch())
            continue;
        // The first "]]" and the last "[[" before it enclose an innermost mark. "[[a [[b]] c]]"
        // loses "[[b]]" first and then the rest, leaving nothing. A "]]" with no "[[" before it
        // ends the loop, and any letters still there are reported.
        for (qsizetype end = text.indexOf(QLatin1String("]]")); end >= 0;
             end = text.indexOf(QLatin1String("]]"))) {
            const qsizetype start = text.lastIndexOf(QLatin1String("[["), end);
            if (start < 0)
                break;
            text.remove(start, end + 2 - start);
        }
        // Relies on the caller's order: a key that begins another must come after it. Taking out
        // "Ctrl+P" first would leave "gUp" of "Ctrl+PgUp", and the text would be reported wrongly.
        for (const QString& key : keys)
            text.remove(key);
        if (text.contains(letter))
            escaped << entry;
    }
    return escaped;
}

} // namespace

// initTestCase() builds the pseudo-translation once. The window test installs it in this process,
// while the program test copies it next to a copy of the program and runs that as a child process.
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void pseudoTranslation_marksEveryText();
    void template_isCurrent();
    void program_loadsTheLocalesTranslation_data();
    void program_loadsTheLocalesTranslation();

private:
    // Holds the generated .ts and .qm files and is removed with the test object.
    QTemporaryDir m_work;
    QString m_qm;
};

// If a check fails here, Qt Test runs none of the tests, so they may rely on m_qm being there.
void tst_Translations::initTestCase()
{
    isolateUserFolders();
    QVERIFY(m_work.isValid());
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("qm"))));
    m_qm = m_work.filePath(QStringLiteral("qm/trovella_%1.qm").arg(Language));
    QVERIFY(writePseudoTranslation(m_qm, m_work.path()));
}

// Deletes translators still parented to the application while it exists; destroying a QTranslator
// also takes it out of use.
void tst_Translations::cleanupTestCase()
{
    qDeleteAll(qApp->findChildren<QTranslator*>());
}

void tst_Translations::pseudoTranslation_marksEveryText()
{
    QVERIFY(Translations::install(QLocale(Language), {m_work.filePath(QStringLiteral("nothing here")),
                                                      m_work.filePath(QStringLiteral("qm"))}));
    auto removeTranslators = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator*>()); });

    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 item = raw.addItem(0, QStringLiteral("Quicksort"));
    raw.exec(QStringLiteral("update CodeItems set Code = 'void sort(int* a, int n);', Notes = 'n', "
                            "Example = 'u' where ID = %1")
                 .arg(item));
    raw.addBookmark(item, QStringLiteral("the pivot"));
    const QString stored = folder.path(QStringLiteral("sort.txt"));
    QVERIFY(writeFileForTest(stored, QByteArrayLiteral("stored bytes")));

    ScriptedInteraction interaction;
    ScriptedDesktop desktop;
    desktop.tray = true;
    TextWalk walk;
    desktop.onShowModal = [&walk](QDialog& dialog) {
        // The print preview is Qt's own dialog: only its title is the program's.
        if (dialog.inherits("QPrintPreviewDialog"))
            walk.add(QStringLiteral("print preview title"), dialog.windowTitle());
        else
            walk.widget(&dialog);
        return int(QDialog::Rejected);
    };

    frmTrovella w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.database());
    w.tree()->setCurrentIndex(w.findNode(itemKey(item)));
    clickNode(w.tree(), w.findNode(itemKey(item)));
    ctlFileDetails* files = w.codeDetails()->fileDetails();
    w.codeDetails()->showView(QStringLiteral("FILES"));
    interaction.answerFiles({stored});
    files->AddFile();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(files->list()->topLevelItemCount(), 1);

    // The library's data, shown as it is: the heading and status panel with the item's name, the
    // clock, the version, the web address, the item named in the add-bookmark dialog, the recent
    // libraries, the code text, the stored file's row and the bookmarks' rows (their size is checked).
    const QStringList dataNames{QStringLiteral("StatusBar1Panel1"), QStringLiteral("StatusBar1Panel3"),
                                QStringLiteral("lblVersion"),       QStringLiteral("lblLink"),
                                QStringLiteral("lblCodeItem"),      QStringLiteral("txtCode")};
    const QLabel* heading =
        w.codeDetails()->findChild<QLabel*>(QStringLiteral("Label1"), Qt::FindDirectChildrenOnly);
    walk.isData = [&](const QObject* o) {
        static const QRegularExpression recent(QStringLiteral("^mnuRecent\\d+$"));
        return o == heading || dataNames.contains(o->objectName()) ||
               recent.match(o->objectName()).hasMatch();
    };

    const auto menuShown = [&w](const char* name) {
        QMenu* menu = w.menuItem(QString::fromLatin1(name))->menu();
        Q_EMIT menu->aboutToShow();
    };
    for (const char* menu : {"mnuFile", "mnuEdit", "mnuView", "mnuHelp", "mnuRecent"})
        menuShown(menu);
    for (const QString& view : {QStringLiteral("CODE"), QStringLiteral("NOTES"), QStringLiteral("USAGE"),
                                QStringLiteral("FILES")}) {
        w.codeDetails()->showView(view);
        walk.widget(&w);
    }
    walk.add(QStringLiteral("stored file's size"), files->list()->topLevelItem(0)->text(3));
    QVERIFY(w.trayIcon());
    walk.add(QStringLiteral("tray tip"), w.trayIcon()->toolTip());

    // The dialogs and the messages of the commands, each cancelled or declined (printing is a command
    // of the texts' views, not of the files view).
    w.codeDetails()->showView(QStringLiteral("CODE"));
    interaction.answerMessages({Interaction::Answer::No});
    for (const char* command :
         {"mnuDeleteCode", "mnuShortcuts", "mnuAbout", "mnuSettings", "mnuBookMark", "mnuOpenDatabase",
          "mnuNewDatabase", "mnuExport", "mnuImport", "mnuPrint", "mnuExportPdf"}) {
        QAction* action = w.menuItem(QString::fromLatin1(command));
        QVERIFY2(action && action->isEnabled(), command);
        action->trigger();
    }
    QVERIFY(w.findNode(itemKey(item)).isValid()); // the deletion was declined

    // A search: the status bar's count and each hit's tip.
    w.searchPane()->searchBox()->setText(QStringLiteral("sort"));
    QTRY_VERIFY_WITH_TIMEOUT(w.searchPane()->resultsList()->model()->rowCount() > 0, 20000);
    QTRY_VERIFY(!w.statusBar()->currentMessage().isEmpty());
    walk.add(QStringLiteral("status bar message"), w.statusBar()->currentMessage());
    walk.widget(w.searchPane());

    for (const ScriptedInteraction::FileDialog& d : interaction.fileDialogs) {
        walk.add(QStringLiteral("file dialog title"), d.request.title);
        walk.add(QStringLiteral("file dialog filter"), d.request.filter.section(QLatin1Char('('), 0, 0));
    }
    for (const ScriptedInteraction::Message& m : interaction.messages) {
        walk.add(QStringLiteral("message title"), m.request.title);
        walk.add(QStringLiteral("message"), m.request.text);
    }
    QVERIFY(interaction.messages.size() >= 1); // the deletion's question (the shortcuts are a dialog)
    QVERIFY(interaction.fileDialogs.size() >= 6);

    QStringList keys;
    for (const QAction* a : w.findChildren<QAction*>())
        for (const QKeySequence& key : a->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
    keys.sort();
    std::reverse(keys.begin(), keys.end()); // "Ctrl+Shift+B" before "Ctrl+B"
    QVERIFY2(walk.found.size() > 150, qPrintable(QString::number(walk.found.size())));
    const QStringList escaped = unmarked(walk.found, keys);
    for (const QString& text : escaped)
        qWarning("escaped translation: %s", qPrintable(text));
    QVERIFY2(escaped.isEmpty(), "texts escaped translation");
    w.close();
}

// Extracts the texts afresh and compares them with the template in both directions. As sets are
// compared, moving a text within its context makes no difference.
void tst_Translations::template_isCurrent()
{
    // A new file, because lupdate merges into an existing one and would carry over its old
    // messages.
    const QString ts = m_work.filePath(QStringLiteral("current.ts"));
    QProcess lupdate;
    QStringList arguments{QStringLiteral("@" TROVELLA_LUPDATE_LIST), QStringLiteral("-ts"), ts};
    // Split at every single space: no option may contain a space, and a doubled one would pass an
    // empty argument.
    arguments += QString::fromLatin1(TROVELLA_LUPDATE_OPTIONS).split(QLatin1Char(' '));
    lupdate.start(QStringLiteral(TROVELLA_LUPDATE), arguments);
    QVERIFY(lupdate.waitForFinished(120000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());
    const std::set<Message> current = messagesOf(readAll(ts));
    const std::set<Message> committed = messagesOf(readAll(QStringLiteral(TROVELLA_TS_TEMPLATE)));
    // Two empty sets would compare equal, so both sides must first hold a plausible number of
    // messages.
    QVERIFY2(current.size() > 300 && committed.size() > 300,
             qPrintable(QStringLiteral("%1 and %2 messages").arg(current.size()).arg(committed.size())));
    QStringList differences;
    for (const Message& m : current)
        if (!committed.count(m))
            differences << QStringLiteral("new in the sources: ") + describe(m);
    for (const Message& m : committed)
        if (!current.count(m))
            differences << QStringLiteral("no longer in the sources: ") + describe(m);
    QVERIFY2(differences.isEmpty(),
             qPrintable(QStringLiteral("translations/trovella.ts is out of date; run `cmake --build build "
                                       "--target update_translations`:\n") +
                        differences.join(QLatin1Char('\n'))));
}

void tst_Translations::program_loadsTheLocalesTranslation_data()
{
    // Where the program and its window program are and where its translation is, below a folder of the
    // test's own.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("translations");
    QTest::addColumn<bool>("translated");
    QTest::newRow("beside the program") << "bin/trovella"
                                        << "bin/trovella-window"
                                        << "bin/translations" << true;
    QTest::newRow("installed") << "usr/bin/trovella"
                               << "usr/libexec/trovella-window"
                               << "usr/share/trovella/translations" << true;
    QTest::newRow("no translation") << "bin/trovella"
                                    << "bin/trovella-window"
                                    << "" << false;
}

void tst_Translations::program_loadsTheLocalesTranslation()
{
    QFETCH(QString, program);
    QFETCH(QString, window);
    QFETCH(QString, translations);
    QFETCH(bool, translated);
    QTemporaryDir root;
    const QString copy = root.filePath(program);
    QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral(TROVELLA_PROGRAM), copy));
    QVERIFY(QDir().mkpath(QFileInfo(root.filePath(window)).absolutePath()));
    QVERIFY(QFile::copy(QFileInfo(QStringLiteral(TROVELLA_PROGRAM)).absolutePath() +
                            QStringLiteral("/trovella-window"),
                        root.filePath(window)));
    if (!translations.isEmpty()) {
        QVERIFY(QDir().mkpath(root.filePath(translations)));
        QVERIFY(QFile::copy(m_qm, root.filePath(translations) + QStringLiteral("/trovella_de.qm")));
    }

    const auto run = [&](const QStringList& arguments, QString& out, QString& err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        p.setProcessEnvironment(env);
        p.start(copy, arguments);
        QVERIFY(p.waitForFinished(30000));
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
    };
    QString out;
    QString err;
    run({QStringLiteral("--help")}, out, err);
    QVERIFY2(out.contains(QStringLiteral("Displays this help and exits.")), qPrintable(out));
    QCOMPARE(out.contains(QStringLiteral("[[Displays this help and exits.]]")), translated);
    QCOMPARE(out.contains(QStringLiteral("[[The library file to open")), translated);

    run({QStringLiteral("/no/such/library.mdb")}, out, err);
    const QString english = QStringLiteral("trovella: There is no library at '/no/such/library.mdb'.\n");
    QCOMPARE(err, translated
                      ? QStringLiteral("trovella: [[There is no library at '/no/such/library.mdb'.]]\n")
                      : english);
    run({QStringLiteral("--frobnicate")}, out, err);
    QCOMPARE(err.contains(QStringLiteral("[[Try 'trovella --help' for more information.]]")), translated);
    // find and show are answered by the program itself, without the window program.
    run({QStringLiteral("show"), QStringLiteral("--library"), QStringLiteral("/no/such/library.mdb"),
         QStringLiteral("1")},
        out, err);
    QCOMPARE(err, translated
                      ? QStringLiteral("trovella show: [[There is no library at '/no/such/library.mdb'.]]\n")
                      : QStringLiteral("trovella show: There is no library at '/no/such/library.mdb'.\n"));
}

QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
