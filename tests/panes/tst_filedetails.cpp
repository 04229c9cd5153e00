#include "AppPaths.h"
#include "CFileObject.h"
#include "CodeLibrary.h"
#include "NamedControl.h"
#include "PaneFixture.h"
#include "ScriptedDesktop.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "ctlFileDetails.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pane showing one item's files, with the host's file dialog answered from a list.
struct FilesPane
{
    // Members are built in this order and destroyed in reverse, so the library database exists
    // before anything is made from it and the pane goes before the library it reads.
    PaneLibrary lib;
    CCodeItemPtr item;
    // Takes lib.db in its initialiser, so it has to stay below lib.
    std::shared_ptr<CodeLibrary> library = std::make_shared<CodeLibrary>(lib.db);
    ctlFileDetails pane;
    QStringList answers; // one per request; an empty string cancels
    // What the pane asked for in one request. The tests expect type 0 when a file is imported and
    // type 1 when one is exported.
    struct Request
    {
        int type;
        QString proposed;
        QString title;
    };
    // Grows by one entry per request even when the answer is a cancel, so a test can tell "asked
    // and cancelled" from "did not ask".
    QList<Request> requests;

    FilesPane()
    {
        // The item has to be in the library before Initialise below, which is given its key.
        item = lib.addItem(QStringLiteral("Item"));
        // The answer goes back through the name pointer, so the slot must run inside the emit; a
        // queued call would write it after the pane had moved on. With no answers left the request
        // counts as cancelled, which the cancel tests use by queuing nothing.
        QObject::connect(
            &pane, &ctlFileDetails::RequestFileName, &pane,
            [this](int type, QString* name, const QString& title) {
                // The proposed name is copied here because the next statement overwrites it with
                // the answer.
                requests.append({type, *name, title});
                *name = answers.isEmpty() ? QString() : answers.takeFirst();
            },
            Qt::DirectConnection);
        pane.resize(600, 300);
        pane.Initialise(library, item->Key());
    }

    QTreeWidget* list() const { return pane.list(); }
    int rows() const { return list()->topLevelItemCount(); }

    // Writes the bytes to a file in the library's folder and stores that file under the item,
    // without going through the pane. The source file stays on disk, which matters to tests that
    // count folder entries.
    QString store(const QString& name, const QByteArray& bytes)
    {
        CFileObject file;
        file.Initialise(lib.db, QString());
        file.setCodeID(item->Key());
        file.setStoredFile(lib.writeFile(name, bytes));
        file.Commit();
        // The key is read after Commit, when the record has been written.
        return file.Key();
    }

    // Takes a row number within the list; a row that does not exist would hand a null item to the
    // list.
    void selectRow(int row) const { list()->setCurrentItem(list()->topLevelItem(row)); }

    // One stored file, listed and selected: where every command on a file starts.
    QString storeAndSelect(const QString& name, const QByteArray& bytes)
    {
        // The key returned belongs to the file just stored, but the selected row is the first one.
        // With another file stored earlier the two differ, and deleteAsksAndRemoves depends on
        // that.
        const QString key = store(name, bytes);
        pane.PopulateListView();
        selectRow(0);
        return key;
    }

    // Counts the item's records in the database itself, so a test can check that the list and the
    // library agree instead of trusting the rows shown.
    int storedFiles()
    {
        auto rs =
            lib.db->openRecordset(QStringLiteral("select * from codefiles where codeid = ") + item->Key(),
                                  DbRecordsetKind::Snapshot);
        // An empty set has no last record to move to, so it is answered before moveLast; the count
        // is read after the move has reached the end.
        if (rs->isEof())
            return 0;
        rs->moveLast();
        return rs->recordCount();
    }
};

// The caller owns the result. Paths are turned into file URLs without a look at the disk, so a
// missing file can be put into a drop as well.
QMimeData* filesMime(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. The class has no fields; what a test needs is built in its
// own body.
class tst_FileDetails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the first test.
    void initTestCase() { isolateUserFolders(); }
    // Runs after each test function and each data row, also after a failed one, so the program
    // folder set by exportRefusesTheProgramsOwnFiles cannot leak into the next test.
    void cleanup() { AppPaths::setProgramDirectoryOverride(QString()); }

    void emptyItemShowsTheFourHeaders();
    void headerIsNotClickable();
    void addFileStoresAndLists();
    void addFileCancelledChangesNothing();
    void rowsShowDatesAndSize();
    void sizeCell_data();
    void sizeCell();
    void generalDateLeavesOutMidnight();
    void dropStoresEveryFile();
    void dropReportsEachBadPathAndStoresTheRest();
    void dropOfOtherDataStoresNothing();
    void dropEventReachesTheHandler();
    void exportWritesTheFile();
    void exportCancelledChangesNothing();
    void exportFailureIsReported();
    void exportRefusesTheProgramsOwnFiles_data();
    void exportRefusesTheProgramsOwnFiles();
    void exportOfARowDeletedMeanwhileIsReported();
    void addFileNameLength_data();
    void addFileNameLength();
    void deleteAsksAndRemoves();
    void deleteAnsweredNoKeepsTheFile();
    void deleteKeys_data();
    void deleteKeys();
    void deleteWithoutSelectionDoesNothing();
    void popupMenuEntries();
    void doubleClickExports();
    void terminateEmptiesTheList();
    void thousandFilesAreListed();
    void frameAndListLayout();
    void lastColumnFillsTheList_afterGrowingHidden();
    void dragOut_carriesAByteForByteCopy();
};

void tst_FileDetails::emptyItemShowsTheFourHeaders()
{
    FilesPane f;
    QCOMPARE(f.rows(), 0);
    QTreeWidget* list = f.list();
    QCOMPARE(list->columnCount(), 4);
    // The first header is padded with trailing spaces: 18 visible characters and 14 spaces make
    // the 32 that are checked further down.
    const QStringList headers{QStringLiteral("Original File Name              "),
                              QStringLiteral("File Date/Time"), QStringLiteral("Date Added"),
                              QStringLiteral("Size (KB)")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(list->headerItem()->text(i), headers[i]);
        // An item's alignment may carry a vertical part too, so the mask leaves just the
        // horizontal one to compare.
        const Qt::Alignment horizontal =
            Qt::Alignment(list->headerItem()->textAlignment(i)) & Qt::AlignHorizontal_Mask;
        QCOMPARE(horizontal, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    QCOMPARE(headers[0].size(), 32);
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    const auto* frame = namedControl<QGroupBox>(f.pane, "fraFile");
    QVERIFY(!frame->title().size());
    QVERIFY(frame->font().bold());
}

// The files are stored as b.txt, then a.txt, so any sort by name would swap them. The row order
// after the click therefore shows whether the header reacted.
void tst_FileDetails::headerIsNotClickable()
{
    FilesPane f;
    f.store(QStringLiteral("b.txt"), "b");
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    f.pane.show();
    QHeaderView* header = f.list()->header();
    QVERIFY(!header->sectionsClickable());
    // Five pixels past the start of the first section lands on the header cell itself and clear of
    // the resize grip at its far edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 5, 5));
    QCOMPARE(f.list()->topLevelItem(0)->text(0), QStringLiteral("b.txt"));
    QVERIFY(!f.list()->isSortingEnabled());
}

void tst_FileDetails::addFileStoresAndLists()
{
    FilesPane f;
    ScriptedInteraction script;
    f.answers << f.lib.writeFile(QStringLiteral("notes.md"), "# notes\n");

    f.pane.AddFile();

    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.requests[0].type, 0);
    QCOMPARE(f.requests[0].proposed, QString());
    QCOMPARE(f.requests[0].title, QStringLiteral("Select A File To Import"));
    QCOMPARE(f.rows(), 1);
    QTreeWidgetItem* row = f.list()->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("notes.md"));
    // The first column carries the file's key in its user role, which links a row to its record.
    QVERIFY(row->data(0, Qt::UserRole).toString().startsWith(QStringLiteral("ID=")));
    QCOMPARE(f.storedFiles(), 1);
    QVERIFY(script.messages.isEmpty());
    // Null means that no override cursor is left on the application's stack; one left behind would
    // stay over every window after the command had ended.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void tst_FileDetails::addFileCancelledChangesNothing()
{
    FilesPane f;
    ScriptedInteraction script;
    f.pane.AddFile();
    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.rows(), 0);
    QCOMPARE(f.storedFiles(), 0);
    QVERIFY(script.messages.isEmpty());
}

void tst_FileDetails::rowsShowDatesAndSize()
{
    FilesPane f;
    const QString path = f.lib.writeFile(QStringLiteral("data.bin"), QByteArray(3000, 'x'));
    const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        // Setting a file time needs an open file, and ReadWrite opens it without emptying it, so
        // the 3000 bytes survive. The block closes the file before the pane reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    f.answers << path;
    f.pane.AddFile();

    QCOMPARE(f.rows(), 1);
    QTreeWidgetItem* row = f.list()->topLevelItem(0);
    QCOMPARE(row->text(1), ctlFileDetails::formatGeneralDate(modified));
    // The comparison above uses the pane's own formatter on both sides and would also pass with
    // two empty strings; the year rules that out.
    QVERIFY(row->text(1).contains(QStringLiteral("2021")));
    QVERIFY(!row->text(2).isEmpty());
    QCOMPARE(row->text(3), ctlFileDetails::formatSize(3000));
    for (int column = 1; column < 4; ++column)
        QCOMPARE(Qt::Alignment(row->textAlignment(column)) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

// Sizes are rounded up to whole kilobytes: 1024 bytes give 1, 1025 give 2. An empty file shows an
// empty cell instead of "0 KB".
void tst_FileDetails::sizeCell_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("kilobytes"); // 0: the cell stays empty
    QTest::newRow("empty file") << qint64(0) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << qint64(1);
    QTest::newRow("exactly 1 KB") << qint64(1024) << qint64(1);
    QTest::newRow("one byte more") << qint64(1025) << qint64(2);
    QTest::newRow("a megabyte") << qint64(1024 * 1024) << qint64(1024);
    QTest::newRow("500 MB") << qint64(500) * 1024 * 1024 << qint64(512000);
}

void tst_FileDetails::sizeCell()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, kilobytes);
    QLocale locale = QLocale::system();
    // A system locale can carry options that leave out the group separators; the defaults bring
    // them back, so the expected text is grouped.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    const QString expected = kilobytes == 0 ? QString() : locale.toString(kilobytes) + QStringLiteral(" KB");
    QCOMPARE(ctlFileDetails::formatSize(bytes), expected);
    // From 1000 up the number must show grouping, as in "1,024 KB" for a megabyte in an English
    // locale. This catches a case where neither side was grouped.
    if (kilobytes >= 1000)
        QVERIFY(ctlFileDetails::formatSize(bytes).contains(locale.groupSeparator()));
}

// A time of exactly midnight is taken as "no time" and gives the date alone. Any other time
// follows the date after one space, with its seconds.
void tst_FileDetails::generalDateLeavesOutMidnight()
{
    const QLocale locale = QLocale::system();
    const QDate day(2024, 12, 31);
    QCOMPARE(ctlFileDetails::formatGeneralDate(QDateTime(day, QTime(0, 0))),
             locale.toString(day, QLocale::ShortFormat));
    const QString withTime = ctlFileDetails::formatGeneralDate(QDateTime(day, QTime(13, 45, 30)));
    QVERIFY(withTime.startsWith(locale.toString(day, QLocale::ShortFormat) + QLatin1Char(' ')));
    // Minutes and seconds are looked for but not the hour, since 13 may be written as 13 or as 1
    // depending on the locale's clock.
    QVERIFY2(withTime.contains(QStringLiteral("45")) && withTime.contains(QStringLiteral("30")),
             qPrintable(withTime));
    // An invalid date gives empty text, not some placeholder date.
    QCOMPARE(ctlFileDetails::formatGeneralDate(QDateTime()), QString());
}

void tst_FileDetails::dropStoresEveryFile()
{
    FilesPane f;
    ScriptedInteraction script;
    const QStringList paths{f.lib.writeFile(QStringLiteral("one.txt"), "1"),
                            f.lib.writeFile(QStringLiteral("two.txt"), "22"),
                            f.lib.writeFile(QStringLiteral("three.txt"), "333")};
    // The pane's handler is lent a plain pointer, so the test keeps the ownership and frees the
    // data at its end.
    std::unique_ptr<QMimeData> mime(filesMime(paths));

    f.pane.lvFiles_OLEDragDrop(mime.get());

    QCOMPARE(f.storedFiles(), 3);
    QCOMPARE(f.rows(), 3);
    QStringList names;
    for (int i = 0; i < f.rows(); ++i)
        names << f.list()->topLevelItem(i)->text(0);
    // The rows follow the order in the drop, which here differs from the alphabetical order (one,
    // three, two).
    QCOMPARE(names, (QStringList{"one.txt", "two.txt", "three.txt"}));
    QVERIFY(script.messages.isEmpty());
}

void tst_FileDetails::dropReportsEachBadPathAndStoresTheRest()
{
    FilesPane f;
    ScriptedInteraction script;
    QVERIFY(QDir(f.lib.dir.path()).mkdir(QStringLiteral("folder")));
    const QString unreadable = f.lib.writeFile(QStringLiteral("secret.txt"), "s");
    // No permission flags at all, so an ordinary user cannot open the file.
    QFile(unreadable).setPermissions(QFileDevice::Permissions());
    // Tries the read instead of asking for the user's identity, so the expectation below fits
    // whatever rights the test runs with.
    const bool canStillRead = QFile(unreadable).open(QIODevice::ReadOnly); // root reads anything
    const QStringList paths{f.lib.writeFile(QStringLiteral("good1.txt"), "1"), f.lib.dir.filePath("folder"),
                            unreadable, f.lib.dir.filePath(QStringLiteral("missing.txt")),
                            f.lib.writeFile(QStringLiteral("good2.txt"), "2")};
    std::unique_ptr<QMimeData> mime(filesMime(paths));

    f.pane.lvFiles_OLEDragDrop(mime.get());

    // Of the five paths, an ordinary user gets three messages and two stored files; where the
    // unreadable file can be read after all, it is two messages and three stored files.
    const int bad = canStillRead ? 2 : 3;
    QCOMPARE(script.messages.size(), bad);
    for (const ScriptedInteraction::Message& m : script.messages) {
        // The message ends with the routine that handled the error. It is the one for adding a
        // single file, not the one for the whole drop, which is why the remaining paths are still
        // tried.
        QVERIFY2(m.request.text.endsWith(QStringLiteral("::ctlFileDetails_AddCodeFile")),
                 qPrintable(m.request.text));
        QCOMPARE(m.request.title, QStringLiteral("Trovella"));
        QCOMPARE(m.request.buttons, Interaction::Buttons::Ok);
    }
    QCOMPARE(f.storedFiles(), 5 - bad);
    QCOMPARE(f.rows(), 5 - bad);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void tst_FileDetails::dropOfOtherDataStoresNothing()
{
    FilesPane f;
    ScriptedInteraction script;
    f.store(QStringLiteral("kept.txt"), "k");
    QCOMPARE(f.rows(), 0); // stored behind the pane's back
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    // A web address is a URL without a local path, so the presence of URLs alone must not count as
    // files to store.
    text.setUrls({QUrl(QStringLiteral("https://example.com/file.txt"))});

    f.pane.lvFiles_OLEDragDrop(&text);

    QCOMPARE(f.storedFiles(), 1);
    QCOMPARE(f.rows(), 1); // filled afresh all the same
    QVERIFY(script.messages.isEmpty());
}

void tst_FileDetails::dropEventReachesTheHandler()
{
    FilesPane f;
    f.pane.show();
    // An item view receives its drag and drop events on the viewport, so both the flag and the
    // events below belong there and not on the list itself.
    QVERIFY(f.list()->viewport()->acceptDrops());
    std::unique_ptr<QMimeData> mime(filesMime({f.lib.writeFile(QStringLiteral("dropped.txt"), "d")}));
    const QPoint at(10, 10);
    // A drag that proposes a move (Shift held) gets a copy: the dropped file stays where it was.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
    // Confirms the premise: Shift together with an offered move makes Qt propose the move, so the
    // copy found afterwards is the pane's choice.
    QCOMPARE(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(f.list()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The accepted action is what the drag's source is told. Reporting a move would let a file
    // manager delete the original.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    // The drop is an event of its own that starts again from the proposed move, so the handler
    // must choose the copy a second time.
    QDropEvent drop(at, offered, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(f.list()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.list()->topLevelItem(0)->text(0), QStringLiteral("dropped.txt"));

    QMimeData text;
    text.setText(QStringLiteral("no files"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.list()->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
}

void tst_FileDetails::exportWritesTheFile()
{
    FilesPane f;
    ScriptedInteraction script;
    QByteArray bytes;
    // Steps of 7 run through all 256 byte values before repeating, since 7 and 256 share no
    // factor. Zero bytes and line ends are thus in the data, and a text conversion or a stop at
    // the first zero would show.
    for (int i = 0; i < 40000; ++i)
        bytes += char(i * 7);
    f.storeAndSelect(QStringLiteral("blob.bin"), bytes);
    const QString target = f.lib.dir.filePath(QStringLiteral("out.bin"));
    f.answers << target;

    f.pane.ExportFile();

    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.requests[0].type, 1);
    // The stored name is offered as the default; the answer, out.bin, decides where the bytes go.
    QCOMPARE(f.requests[0].proposed, QStringLiteral("blob.bin"));
    QCOMPARE(f.requests[0].title, QStringLiteral("Save File As : "));
    QFile out(target);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), bytes);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages[0].request.text, QStringLiteral("File Exported to ") + target);
    QCOMPARE(script.messages[0].request.title, QStringLiteral("Trovella"));
    QCOMPARE(script.messages[0].request.icon, Interaction::Icon::Information);
    QCOMPARE(script.messages[0].request.buttons, Interaction::Buttons::Ok);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void tst_FileDetails::exportCancelledChangesNothing()
{
    FilesPane f;
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("a.txt"), "a");
    // No answer is queued, so the request comes back empty and counts as a cancel.
    f.pane.ExportFile();
    QCOMPARE(f.requests.size(), 1);
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(QDir(f.lib.dir.path()).entryList(QDir::Files).size(), 2); // the library and a.txt
}

void tst_FileDetails::exportFailureIsReported()
{
    FilesPane f;
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("a.txt"), "a");
    // The parent folders do not exist, so the target cannot be created and the export has to fail
    // when it writes.
    f.answers << f.lib.dir.filePath(QStringLiteral("no/such/folder/a.txt"));

    f.pane.ExportFile();

    QCOMPARE(script.messages.size(), 1);
    QVERIFY2(script.messages[0].request.text.endsWith(QStringLiteral("::ctlFileDetails_ExportFile")),
             qPrintable(script.messages[0].request.text));
    QCOMPARE(script.messages[0].request.title, QStringLiteral("Trovella"));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void tst_FileDetails::exportRefusesTheProgramsOwnFiles_data()
{
    // The program's folder is the library's, as with the default library: the save dialog opens there.
    QTest::addColumn<QString>("target"); // in the library's folder
    QTest::addColumn<QString>("made");   // what is put at the target first
    QTest::addColumn<QString>("reason");
    // A target that is the library under its own name has a semicolon after "library"; one that
    // reaches it by another path has an opening bracket there. The fragments tell the two wordings
    // apart.
    QTest::newRow("the library") << "Trovella.mdb"
                                 << ""
                                 << "is the open library;";
    QTest::newRow("the library by a symbolic link") << "link.mdb"
                                                    << "symlink"
                                                    << "is the open library (";
    // A hard link has a path of its own and nothing to resolve, so comparing paths, even resolved
    // ones, would miss it; the files' identity has to be compared.
    QTest::newRow("the library by a hard link") << "hard.mdb"
                                                << "hardlink"
                                                << "is the open library (";
    QTest::newRow("the library through a linked folder") << "alias/Trovella.mdb"
                                                         << "folderlink"
                                                         << "is the open library (";
    QTest::newRow("its journal") << "Trovella.mdb-journal"
                                 << ""
                                 << "is the journal of the open library";
    QTest::newRow("the start-up backup") << "codebackup.mdb"
                                         << "file"
                                         << "is the backup of the library made at start-up";
    QTest::newRow("the backup's journal") << "codebackup.mdb-journal"
                                          << ""
                                          << "is the backup of the library made at start-up";
    QTest::newRow("the backup's successor") << "codebackup.mdb.new-4242"
                                            << ""
                                            << "while it backs up the library";
    QTest::newRow("the compaction's copy") << "dbbackup.mdb"
                                           << ""
                                           << "while it compacts the library";
    QTest::newRow("the compaction's hidden copy") << ".Trovella.mdb.compact-4242-0"
                                                  << ""
                                                  << "while it compacts the library";
    QTest::newRow("the hidden copy's journal") << ".Trovella.mdb.compact-4242-0-journal"
                                               << ""
                                               << "while it compacts the library";
    // A pipe opened for writing blocks until someone reads it: a hang would end this test by time-out.
    QTest::newRow("a named pipe") << "pipe"
                                  << "fifo"
                                  << "is a named pipe, not a file that can be written";
    // The link looks harmless by name, so the check has to follow it to what it points at.
    QTest::newRow("a link to a named pipe") << "pipelink"
                                            << "fifolink"
                                            << "is a named pipe";
    QTest::newRow("a folder") << "folder"
                              << "folder"
                              << "is a folder, not a file that can be written";
}

void tst_FileDetails::exportRefusesTheProgramsOwnFiles()
{
    QFETCH(QString, target);
    QFETCH(QString, made);
    QFETCH(QString, reason);
    FilesPane f;
    // Set before the export so that names belonging to the program's folder are looked for beside
    // this library; cleanup takes it back.
    AppPaths::setProgramDirectoryOverride(f.lib.dir.path());
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("a.txt"), "the stored bytes");
    const QString path = f.lib.dir.filePath(target);
    // The POSIX calls below need names in the file system's encoding. Keeping the encoded bytes in
    // variables keeps the pointers taken from them valid.
    const QByteArray library = QFile::encodeName(f.lib.path);
    const QByteArray at = QFile::encodeName(path);
    if (made == QLatin1String("symlink"))
        QCOMPARE(::symlink(library.constData(), at.constData()), 0);
    else if (made == QLatin1String("hardlink"))
        QCOMPARE(::link(library.constData(), at.constData()), 0);
    else if (made == QLatin1String("folderlink"))
        QCOMPARE(::symlink(QFile::encodeName(f.lib.dir.path()).constData(),
                           QFile::encodeName(f.lib.dir.filePath(QStringLiteral("alias"))).constData()),
                 0);
    else if (made == QLatin1String("file"))
        f.lib.writeFile(target, "the last good copy");
    else if (made == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(at.constData(), 0600), 0);
    else if (made == QLatin1String("fifolink")) {
        // This case needs two entries, the pipe itself and the link to it.
        QCOMPARE(::mkfifo(QFile::encodeName(f.lib.dir.filePath(QStringLiteral("pipe"))).constData(), 0600),
                 0);
        // A relative link target is resolved from the folder that holds the link, so the bare name
        // finds the pipe next to it.
        QCOMPARE(::symlink("pipe", at.constData()), 0);
    } else if (made == QLatin1String("folder"))
        QVERIFY(QDir(f.lib.dir.path()).mkdir(target));
    // The state is recorded after the set-up and before the export, so links, pipes and folders
    // made above count as present and any later difference comes from the export.
    const QByteArray libraryBytes = f.lib.readFile(QStringLiteral("Trovella.mdb"));
    const QByteArray targetBytes = f.lib.readFile(target);
    const QStringList entries = f.lib.folderEntries();
    f.answers << path;

    f.pane.ExportFile();

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& report = script.messages[0].request;
    // The report opens with the error number and the full path in quotes; the reason comes after
    // them.
    QVERIFY2(report.text.startsWith(QStringLiteral("75 \"") + path + QStringLiteral("\" ")),
             qPrintable(report.text));
    QVERIFY2(report.text.contains(reason), qPrintable(report.text));
    // The routine names at the end run from the innermost to the outermost: the refusal arises in
    // the file object while it saves and is reported by the pane's export command.
    QVERIFY2(report.text.endsWith(
                 QStringLiteral(" CFileObject::CFileObject_SaveToFile::ctlFileDetails_ExportFile")),
             qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella"));
    QCOMPARE(report.buttons, Interaction::Buttons::Ok);
    // A refusal made after the target had been opened for writing could already have emptied it,
    // so the contents are compared as well as the message.
    QCOMPARE(f.lib.readFile(QStringLiteral("Trovella.mdb")), libraryBytes);
    QCOMPARE(f.lib.readFile(target), targetBytes);
    QCOMPARE(f.lib.folderEntries(), entries); // nothing made, nothing left behind
    QCOMPARE(f.storedFiles(), 1);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void tst_FileDetails::exportOfARowDeletedMeanwhileIsReported()
{
    FilesPane f;
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("gone.txt"), "g");
    // The record goes without the pane knowing, so the selected row now holds the key of a file
    // that no longer exists.
    f.lib.executeElsewhere(QStringLiteral("delete from codefiles"));
    const QString target = f.lib.dir.filePath(QStringLiteral("exported.txt"));
    f.answers << target;

    f.pane.ExportFile();

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& report = script.messages[0].request;
    QVERIFY2(report.text.startsWith(QStringLiteral("3021 The file \"gone.txt\" is no longer in the library")),
             qPrintable(report.text));
    // Here the chain names the pane as the source and not CFileObject, so the missing record is
    // noticed before any saving starts.
    QVERIFY2(report.text.endsWith(QStringLiteral(" ctlFileDetails::ctlFileDetails_ExportFile")),
             qPrintable(report.text));
    QCOMPARE(report.title, QStringLiteral("Trovella"));
    QCOMPARE(report.icon, Interaction::Icon::None);
    // No empty file may be left at the chosen path.
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(f.rows(), 1); // a failed export leaves the list as it was
}

void tst_FileDetails::addFileNameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    // One character outside ASCII that takes two bytes in UTF-8. Repeated 46 times with ".txt" it
    // makes 50 characters but 96 bytes, so a limit counted in bytes would refuse it.
    const QString e = QString(QChar(0xe9));
    // The extension counts towards the limit: 46 letters and the four characters of ".txt" make
    // exactly 50.
    QTest::newRow("50 characters") << QString(46, QLatin1Char('n')) + ".txt" << true;
    QTest::newRow("51 characters") << QString(47, QLatin1Char('n')) + ".txt" << false;
    // The engine counts characters, not the bytes of their encoding.
    QTest::newRow("50 characters, not all ASCII") << e.repeated(46) + ".txt" << true;
    QTest::newRow("51 characters, not all ASCII") << e.repeated(47) + ".txt" << false;
}

void tst_FileDetails::addFileNameLength()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    FilesPane f;
    ScriptedInteraction script;
    f.answers << f.lib.writeFile(name, "x");

    f.pane.AddFile();

    QCOMPARE(f.storedFiles(), stored ? 1 : 0);
    QCOMPARE(f.rows(), stored ? 1 : 0);
    // A name within the limit is done here; the rest of the test concerns the refusal.
    if (stored) {
        QVERIFY(script.messages.isEmpty());
        QCOMPARE(f.list()->topLevelItem(0)->text(0), name);
        return;
    }
    QCOMPARE(script.messages.size(), 1);
    const QString text = script.messages[0].request.text;
    // The text starts with SQLite's code for a failed CHECK constraint but goes on in plain words,
    // with the name and its length.
    QVERIFY2(text.startsWith(
                 QString::number(SQLITE_CONSTRAINT_CHECK) + QStringLiteral(" The file name \"") + name +
                 QStringLiteral("\" has 51 characters; names of more than 50 characters cannot be stored.")),
             qPrintable(text));
    // SQLite's own wording for this failure contains "CHECK", so its absence shows that the raw
    // text was replaced and not just added to.
    QVERIFY2(!text.contains(QStringLiteral("CHECK")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" CFileObject::InsertObject::ctlFileDetails_AddCodeFile")),
             qPrintable(text));
    QCOMPARE(script.messages[0].request.title, QStringLiteral("Trovella"));
}

void tst_FileDetails::deleteAsksAndRemoves()
{
    FilesPane f;
    ScriptedInteraction script;
    f.store(QStringLiteral("a.txt"), "a");
    // Row 0 is selected, and that is a.txt from the line above, so b.txt must be the file that
    // remains.
    f.storeAndSelect(QStringLiteral("b.txt"), "b");
    script.answerMessages({Interaction::Answer::Yes});

    f.pane.DeleteFile();

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& question = script.messages[0].request;
    QCOMPARE(question.text, QStringLiteral("Do you really want to delete this file from the database ?"));
    QCOMPARE(question.title, QStringLiteral("Delete File from Database"));
    QCOMPARE(question.icon, Interaction::Icon::Question);
    QCOMPARE(question.buttons, Interaction::Buttons::YesNo);
    // With No as the default, pressing Enter by habit keeps the file.
    QCOMPARE(question.defaultButton, Interaction::Answer::No);
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.list()->topLevelItem(0)->text(0), QStringLiteral("b.txt"));
    QCOMPARE(f.storedFiles(), 1);
}

void tst_FileDetails::deleteAnsweredNoKeepsTheFile()
{
    FilesPane f;
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("a.txt"), "a");
    script.answerMessages({Interaction::Answer::No});
    f.pane.DeleteFile();
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.storedFiles(), 1);
}

void tst_FileDetails::deleteKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

void tst_FileDetails::deleteKeys()
{
    QFETCH(int, key);
    FilesPane f;
    ScriptedInteraction script;
    f.storeAndSelect(QStringLiteral("a.txt"), "a");
    script.answerMessages({Interaction::Answer::Yes});
    // The key goes to the list, not the pane, as it would when the list has the focus.
    QTest::keyClick(f.list(), Qt::Key(key));
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(f.rows(), 0);
    QCOMPARE(f.storedFiles(), 0);
}

void tst_FileDetails::deleteWithoutSelectionDoesNothing()
{
    FilesPane f;
    ScriptedInteraction script;
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    // Clearing the selection does not clear a current item, so the command must go by what is
    // selected and not by the current row.
    f.list()->clearSelection();
    // The key and the direct call are both tried, and neither may even ask the question.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    f.pane.DeleteFile();
    QVERIFY(script.messages.isEmpty());
    QCOMPARE(f.rows(), 1);
}

void tst_FileDetails::popupMenuEntries()
{
    FilesPane f;
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    f.pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.pane));
    QMenu* menu = namedControl<QMenu>(f.pane, "mnuPopup");
    const QList<QAction*> entries = menu->actions();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0]->text(), QStringLiteral("Add File"));
    QCOMPARE(entries[1]->text(), QStringLiteral("Export File"));
    QCOMPARE(entries[2]->text(), QStringLiteral("Delete File"));
    QWidget* viewport = f.list()->viewport();

    // Empty space: only "Add File".
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(20, viewport->height() - 5));
    // The test goes on while the menu is open, so it must be shown without waiting for a choice; a
    // menu that blocked would hold the test up at the release above.
    QVERIFY(menu->isVisible());
    // Export stays the default entry even while it is disabled, matching what a double click on a
    // row does.
    QCOMPARE(menu->defaultAction(), entries[1]);
    QVERIFY(entries[0]->isEnabled());
    QVERIFY(!entries[1]->isEnabled());
    QVERIFY(!entries[2]->isEnabled());
    // Closed again so that the next visibility check cannot pass on a menu left open.
    menu->hide();

    // Over a row, with the middle button too.
    const QPoint onRow = f.list()->visualItemRect(f.list()->topLevelItem(0)).center();
    QTest::mouseRelease(viewport, Qt::MiddleButton, {}, onRow);
    QVERIFY(menu->isVisible());
    QVERIFY(entries[1]->isEnabled());
    QVERIFY(entries[2]->isEnabled());
    menu->hide();

    // The left button shows nothing.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onRow);
    // The entries were enabled a moment ago by the click over the same row, so it is the button
    // alone that makes the difference here.
    QVERIFY(!menu->isVisible());
}

void tst_FileDetails::doubleClickExports()
{
    FilesPane f;
    ScriptedInteraction script;
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    f.pane.show();
    // The row's rectangle used below is reliable once the window is up and the list has been laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(&f.pane));
    const QPoint onRow = f.list()->visualItemRect(f.list()->topLevelItem(0)).center();
    // An item view accepts a double click on the item that was pressed just before, so a plain
    // click comes first, as with a real mouse.
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, onRow);
    // One request and not two: the single click before must not export anything. The empty answer
    // ends the export there.
    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.requests[0].type, 1);
    QCOMPARE(f.requests[0].proposed, QStringLiteral("a.txt"));
}

// Terminate both clears the rows and detaches the pane from its library. Filling the list
// afterwards must be harmless and leave it empty.
void tst_FileDetails::terminateEmptiesTheList()
{
    FilesPane f;
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    QCOMPARE(f.rows(), 1);
    f.pane.Terminate();
    QCOMPARE(f.rows(), 0);
    f.pane.PopulateListView(); // nothing to read from any more
    QCOMPARE(f.rows(), 0);
}

void tst_FileDetails::thousandFilesAreListed()
{
    FilesPane f;
    const QString path = f.lib.writeFile(QStringLiteral("same.txt"), "x");
    // One transaction around the thousand inserts spares SQLite a separate commit to disk for each
    // of them.
    f.lib.db->beginTrans();
    for (int i = 0; i < 1000; ++i) {
        CFileObject file;
        file.Initialise(f.lib.db, QString());
        file.setCodeID(f.item->Key());
        // The same file on disk is stored over and over, so equal names within one item are
        // accepted.
        file.setStoredFile(path);
        file.Commit();
    }
    f.lib.db->commitTrans();
    // The spy has to be in place before the call that fills the list. The fixture's constructor
    // has already initialised the pane, with no files then.
    QSignalSpy updates(f.list()->model(), &QAbstractItemModel::rowsInserted);

    f.pane.Initialise(f.library, f.item->Key());

    QCOMPARE(f.rows(), 1000);
    // A single insertion signal for 1000 rows means that they went in as one batch; adding them
    // one by one would make the view react a thousand times.
    QCOMPARE(updates.count(), 1);
}

void tst_FileDetails::frameAndListLayout()
{
    FilesPane f;
    f.pane.show();
    // The pane is already visible, so the resize takes effect at once and the geometry below is
    // that of the new size.
    f.pane.resize(800, 400);
    QGroupBox* frame = namedControl<QGroupBox>(f.pane, "fraFile");
    QCOMPARE(frame->geometry(), f.pane.contentsRect());
    const QWidget* pane = &f.pane;
    QTreeWidget* list = f.list();
    // Positions are given in twips, 1440 to the inch, so the pixel values depend on the screen's
    // resolution. At 96 dots per inch 15 twips make a pixel, and 165 twips come to 11.
    QCOMPARE(list->x(), Twips::toPixelsX(50, pane));
    QCOMPARE(list->y(), Twips::toPixelsY(165, pane));
    // The width goes from pixels to twips and back, and the rounding on the way may shift it by a
    // pixel.
    QVERIFY(qAbs(list->width() - Twips::toPixelsX(Twips::fromPixelsX(frame->width(), pane) - 80, pane)) <= 1);
    QVERIFY(list->geometry().bottom() < frame->height());
    // The columns fill the list less a scroll bar and a margin.
    int total = 0;
    for (int i = 0; i < 4; ++i)
        total += list->columnWidth(i);
    // With a list 790 pixels wide and a scroll bar of 15, for example, the four columns must add
    // up to 765.
    QCOMPARE(total,
             list->width() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) - 10);
}

// A window that grew while the files view was hidden: shown again, its last column still ended where
// the list had ended before.
void tst_FileDetails::lastColumnFillsTheList_afterGrowingHidden()
{
    // A QObject deletes its children, and the pane becomes a child of this window although it is a
    // member of the fixture and not on the heap. Were the window destroyed first, the pane would
    // be deleted twice.
    QWidget window; // made first, so that the pane leaves it before it goes
    FilesPane f;
    f.store(QStringLiteral("a.txt"), "a");
    f.pane.PopulateListView();
    auto* layout = new QVBoxLayout(&window);
    f.pane.setParent(&window);
    layout->addWidget(&f.pane);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* list = f.list();
    // Adds up the current column widths on each call, so the retrying comparisons below see fresh
    // values.
    auto columnsEnd = [list] {
        int total = 0;
        for (int i = 0; i < list->columnCount(); ++i)
            total += list->columnWidth(i);
        return total;
    };
    const int margin = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 10;
    // Layout changes arrive through the event loop, so the comparison is repeated until it holds
    // or times out.
    QTRY_COMPARE(columnsEnd(), list->width() - margin);

    // The order matters: the window grows while the pane is hidden, so the pane learns its new
    // size as it is shown again.
    f.pane.hide();
    window.resize(1200, 500);
    QTRY_COMPARE(window.width(), 1200);
    f.pane.show();
    // Waits until the list has really grown. Without this the last comparison could pass at once
    // on the old width with the old columns.
    QTRY_VERIFY(list->width() > 1000);
    QTRY_COMPARE(columnsEnd(), list->width() - margin);
}

// A stored file dragged out onto the desktop or a file manager: the drag carries a local file that
// holds the stored bytes under the stored name, offered as a copy only; the temporary copy goes at the
// next drag and with the pane.
void tst_FileDetails::dragOut_carriesAByteForByteCopy()
{
    // The length is given because the text contains a zero byte, where a plain conversion would
    // stop. Ten bytes are written out and the eleventh is the literal's closing zero.
    QByteArray bytes("binary\0\xff\r\n", 11);
    bytes += QByteArray(300000, 'x');
    // Both paths are declared outside the block so that they can still be checked after the pane
    // is gone.
    QString first;
    QString second;
    {
        FilesPane f;
        f.storeAndSelect(QStringLiteral("report.bin"), bytes);
        QVERIFY(f.list()->dragEnabled());
        ScriptedDesktop desktop;
        QString carried;
        QByteArray during;
        // Plays the part of the drop target: it runs while DragFileOut is under way and reads the
        // file at the moment a real target would.
        desktop.onExecDrag = [&](QWidget& source, std::unique_ptr<QMimeData> data) {
            // On failure QCOMPARE leaves the enclosing function with a bare return, which a lambda
            // that returns a drop action does not allow. The inner lambda returns nothing, so the
            // checks can stand in it.
            [&] {
                QCOMPARE(&source, static_cast<QWidget*>(f.list()));
                QCOMPARE(data->urls().size(), 1);
            }();
            // With no URL in the data, value(0) gives an empty one, so a failed check above does
            // not turn into a crash here.
            carried = data->urls().value(0).toLocalFile();
            QFile file(carried);
            if (file.open(QIODevice::ReadOnly))
                during = file.readAll();
            return Qt::CopyAction;
        };
        f.pane.DragFileOut();
        QCOMPARE(desktop.lastDragActions, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(QFileInfo(carried).fileName(), QStringLiteral("report.bin"));
        QVERIFY(during == bytes);
        // The temporary copy must not land in the working directory, unless that happens to be the
        // temporary folder itself.
        QVERIFY(!carried.startsWith(QDir::currentPath() + QLatin1Char('/')) ||
                QDir::currentPath() == QDir::tempPath());
        first = carried;
        QVERIFY(QFileInfo::exists(first)); // a file manager may copy it after the drop
        f.pane.DragFileOut();
        second = carried;
        // The stored name is the same both times, so a different path means that the second copy
        // has a folder of its own.
        QVERIFY(second != first);
        QVERIFY(!QFileInfo::exists(first));
        // The folder made for the first copy must go together with the file.
        QVERIFY(!QFileInfo::exists(QFileInfo(first).absolutePath()));
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(f.storedFiles(), 1); // nothing added or lost
    }
    // The block has ended and destroyed the pane, which must have removed the last copy with it.
    QVERIFY(!QFileInfo::exists(second));
}

// Supplies the main function with an application object, which widgets need. The moc output is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_FileDetails)
#include "tst_filedetails.moc"
