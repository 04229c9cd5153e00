#include "AppPaths.h"
#include "CSettings.h"
#include "CWaitCursor.h"
#include "LayoutChecks.h"
#include "LibrarySchema.h"
#include "NamedControl.h"
#include "ScriptedDesktop.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TriggerAction.h"
#include "TrovellaError.h"
#include "Twips.h"
#include "frmAbout.h"
#include "frmOptions.h"
#include "frmTrovella.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sqlite3.h>

namespace {

// The three switches in the order of the dialog's rows: 0 is backup, 1 is compact, 2 is layout.
// Brace lists such as {false, true, true} rely on this order.
struct Flags
{
    bool backup;
    bool compact;
    bool layout;
};

// Takes a copy, so later changes to the settings object do not alter a result already held.
Flags flagsOf(const CSettings& s)
{
    return {s.BackupDatabaseAtStart(), s.CompactDatabaseOnExit(), s.SaveFormLayout()};
}

void setFlags(CSettings& s, const Flags& f)
{
    s.setBackupDatabaseAtStart(f.backup);
    s.setCompactDatabaseOnExit(f.compact);
    s.setSaveFormLayout(f.layout);
}

// The row must exist, because item() returns null outside the list and the result is used
// unchecked. A partly checked entry would count as not ticked.
bool ticked(const frmOptions& dialog, int row)
{
    return namedControl<QListWidget>(dialog, "lstOptions")->item(row)->checkState() == Qt::Checked;
}

// Toggles an entry the way a user does: make it current and press Space.
void toggleEntry(frmOptions& dialog, int row)
{
    auto* list = namedControl<QListWidget>(dialog, "lstOptions");
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Space);
}

// Records the pointer in force while each message is up.
class CursorRecordingInteraction final : public Interaction::Handler
{
public:
    // The handler is global, and the destructor resets it to null instead of restoring an earlier
    // one. Let only one such object live at a time.
    CursorRecordingInteraction() { Interaction::setHandler(this); }
    ~CursorRecordingInteraction() override { Interaction::setHandler(nullptr); }
    Interaction::Answer message(const Interaction::MessageRequest& request, QWidget*) override
    {
        requests << request;
        // overrideCursor() is null when no override is set, so the pointer is tested before its
        // shape is read. The state has to be taken here, while the message is up, since the caller
        // may change it afterwards.
        busyDuringMessage << (QGuiApplication::overrideCursor() &&
                              QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
        return Interaction::Answer::Ok;
    }
    QString fileName(const Interaction::FileRequest&, QWidget*) override { return {}; }
    QList<Interaction::MessageRequest> requests;
    QList<bool> busyDuringMessage;
};

// Keeps a scripted desktop as a member, so the given opener lasts exactly as long as the guard.
// Whatever the opener captures by reference must be declared before the guard.
class OpenerGuard
{
public:
    explicit OpenerGuard(std::function<bool(const QUrl&)> opener) { m_desktop.onOpenUrl = std::move(opener); }

private:
    ScriptedDesktop m_desktop;
};

// Does the same for modal dialogs: the runner is called in place of the modal loop, and its return
// value serves as the dialog's result. Put it in a block when a test needs a different runner
// later on.
class ModalGuard
{
public:
    explicit ModalGuard(std::function<int(QDialog&)> runner) { m_desktop.onShowModal = std::move(runner); }

private:
    ScriptedDesktop m_desktop;
};

// A library with free pages, so that a compaction shows in its size, remembered as the last one.
QString makeLibraryWithFreeSpace(const QTemporaryDir& dir)
{
    // The folder belongs to the caller and is deleted with its QTemporaryDir, so that object must
    // outlive any window using the library.
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    if (!LibrarySchema::createEmptyLibrary(path))
        qFatal("could not create a library");
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Row 2 carries a blob of 2,000,000 zero bytes and is deleted again. SQLite keeps the emptied
    // pages in the file for reuse, so the file stays large until it is compacted, while row 1
    // remains as real content.
    const char* sql = "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                      "values (1, 0, 'Kept', '', '', ''), (2, 0, 'Dropped', zeroblob(2000000), '', '');"
                      "delete from CodeItems where ID = 2;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("could not fill the library: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    // This is how a window finds the library: the tests pass no path to it, yet expect a database
    // after Form_Load().
    SettingsStore::writeText(QStringLiteral("LastDB"), path);
    return path;
}

// Drives the options dialog as a user would, instead of its modal loop.
std::function<int(QDialog&)> tickAndPress(QList<int> toggles, bool ok, QStringList* shown = nullptr)
{
    // The lambda copies the row list but keeps only the pointer to the string list, which must
    // still exist when the dialog is run.
    return [toggles, ok, shown](QDialog& dialog) {
        // The reference cast throws std::bad_cast if some other dialog is shown, so a wrong dialog
        // cannot pass unnoticed.
        auto& options = dynamic_cast<frmOptions&>(dialog);
        options.show();
        // The states are read before anything is toggled, so they tell what the dialog opened
        // with. Clearing first lets one list serve several openings: flags false, true, true give
        // off, on, on.
        if (shown) {
            shown->clear();
            for (int row = 0; row < namedControl<QListWidget>(options, "lstOptions")->count(); ++row)
                *shown << (ticked(options, row) ? QStringLiteral("on") : QStringLiteral("off"));
        }
        // Each listed row is flipped, not set: {1} turns compaction off only if it was on. A row
        // listed twice would end up as it began.
        for (int row : toggles)
            toggleEntry(options, row);
        QTest::mouseClick(namedControl<QPushButton>(options, ok ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
        // The click has already closed the dialog, so its result is final here and goes back to
        // the caller as exec() would return it.
        return options.result();
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first. A slot
// ending in _data fills the table for the test of the same name, which then runs once for each
// row.
class tst_Dialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        // The exit compaction's scratch file goes here, not beside the test binary.
        AppPaths::setProgramDirectoryOverride(m_programDir.path());
    }

    void options_layout();
    void options_showsFlagsAsTheyAreNow_data();
    void options_showsFlagsAsTheyAreNow();
    void options_okWritesTheTickedState_data();
    void options_okWritesTheTickedState();
    void options_enterIsOk();
    void options_dismissChangesNothing_data();
    void options_dismissChangesNothing();
    void options_flagsReachTheSettingsAtDestruction();
    void options_tabWidthTakesEffectAtOkOnly();

    void showSettings_editsTheWindowsFlags();
    void showSettings_reportsAFailure();
    void showSettings_compactionOffMeansNoCompactionAtExit_data();
    void showSettings_compactionOffMeansNoCompactionAtExit();

    void about_layout();
    void about_closesOnOk();
    void about_linkClickOpensAndCloses_data();
    void about_linkClickOpensAndCloses();
    void about_failedLinkIsReportedWithNormalPointer_data();
    void about_failedLinkIsReportedWithNormalPointer();
    void mnuAbout_reportsAFailure();

private:
    // A member, so the folder lasts through all the tests and is removed with the test object.
    QTemporaryDir m_programDir;
};

void tst_Dialogs::options_layout()
{
    frmOptions dialog;
    // Sizes are given in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so 4710 by 2355
    // comes to 314 by 157 pixels.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Trovella Options"));
    // The designed size, larger only where the font on this machine needs it.
    QCOMPARE(dialog.size(), LayoutChecks::expectedFixedSize(&dialog, 4710, 2355));
    QVERIFY(dialog.width() >= Twips::toPixelsX(4710, &dialog) &&
            dialog.height() >= Twips::toPixelsY(2355, &dialog));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblCaption"))->text(),
             QStringLiteral("Available Options :"));
    const auto* ok = namedControl<QPushButton>(dialog, "cmdOK");
    const auto* cancel = namedControl<QPushButton>(dialog, "cmdCancel");
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    // The default button is the one Enter presses, which options_enterIsOk() depends on.
    QVERIFY(ok->isDefault());
    QVERIFY(!cancel->isDefault());
}

void tst_Dialogs::options_showsFlagsAsTheyAreNow_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("layout");
    // The row named defaults is set explicitly like the others; no stored default is read for it.
    QTest::newRow("defaults") << false << true << true;
    QTest::newRow("all on") << true << true << true;
    QTest::newRow("all off") << false << false << false;
    QTest::newRow("backup only") << true << false << false;
}

void tst_Dialogs::options_showsFlagsAsTheyAreNow()
{
    QFETCH(bool, backup);
    QFETCH(bool, compact);
    QFETCH(bool, layout);
    CSettings settings;
    // Changed earlier in the same run: the dialog shows the flags, not what the settings file holds.
    setFlags(settings, {backup, compact, layout});

    frmOptions dialog;
    dialog.Initialise(&settings);
    dialog.Initialise(&settings); // a second call must not add the entries twice
    QListWidget* list = namedControl<QListWidget>(dialog, "lstOptions");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Backup Database On Startup"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Compact Database On Exit"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("Save Form Layout on Exit"));
    // Without this flag Qt shows no working check box, and Space would leave the entry as it is.
    for (int row = 0; row < 3; ++row)
        QVERIFY(list->item(row)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(ticked(dialog, 0), backup);
    QCOMPARE(ticked(dialog, 1), compact);
    QCOMPARE(ticked(dialog, 2), layout);
    // A current row from the start lets the keyboard act on the list at once.
    QCOMPARE(list->currentRow(), 0);
}

void tst_Dialogs::options_okWritesTheTickedState_data()
{
    QTest::addColumn<int>("toggledRow"); // -1: nothing toggled
    QTest::newRow("unchanged") << -1;
    QTest::newRow("backup") << 0;
    QTest::newRow("compact") << 1;
    QTest::newRow("layout") << 2;
}

void tst_Dialogs::options_okWritesTheTickedState()
{
    QFETCH(int, toggledRow);
    CSettings settings;
    // A mixed start shows changes in both directions. Toggling row 0 expects true, true, true;
    // toggling row 1 expects false, false, true; and -1 expects the start unchanged.
    setFlags(settings, {false, true, true});
    Flags expected = flagsOf(settings);
    if (toggledRow == 0)
        expected.backup = !expected.backup;
    else if (toggledRow == 1)
        expected.compact = !expected.compact;
    else if (toggledRow == 2)
        expected.layout = !expected.layout;

    frmOptions dialog;
    dialog.Initialise(&settings);
    dialog.show();
    if (toggledRow >= 0)
        toggleEntry(dialog, toggledRow);
    // Nothing reaches the flags before OK.
    QCOMPARE(settings.BackupDatabaseAtStart(), false);
    // Checked while the list may already differ: with row 1 toggled the entry is unticked, yet the
    // flag must still be true.
    QCOMPARE(settings.CompactDatabaseOnExit(), true);
    QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    const Flags now = flagsOf(settings);
    QCOMPARE(now.backup, expected.backup);
    QCOMPARE(now.compact, expected.compact);
    QCOMPARE(now.layout, expected.layout);

    // The reference is gone after OK: a late click cannot touch the flags.
    setFlags(settings, {true, true, true});
    // Calls the handler directly, since the button is hidden by now. Unless row 0 was toggled the
    // list still has backup unticked, so a second write would turn the flag just set back to
    // false.
    dialog.cmdOk_Click();
    QCOMPARE(settings.BackupDatabaseAtStart(), true);
}

void tst_Dialogs::options_enterIsOk()
{
    CSettings settings;
    setFlags(settings, {false, true, true});
    frmOptions dialog;
    dialog.Initialise(&settings);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    toggleEntry(dialog, 1);
    // The key goes to the list, not to the button. It has to pass up to the dialog and press the
    // default button from there.
    QTest::keyClick(namedControl<QListWidget>(dialog, "lstOptions"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(settings.CompactDatabaseOnExit(), false);
}

void tst_Dialogs::options_dismissChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << QStringLiteral("cancel");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

void tst_Dialogs::options_dismissChangesNothing()
{
    QFETCH(QString, how);
    CSettings settings;
    // Toggling all three rows turns true, false, true into false, true, false. Every entry then
    // differs from its flag, so a write of any one of them would show.
    setFlags(settings, {true, false, true});
    frmOptions dialog;
    dialog.Initialise(&settings);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int row = 0; row < 3; ++row)
        toggleEntry(dialog, row);
    // Proves that the toggles took effect; otherwise the unchanged flags at the end would prove
    // nothing.
    QVERIFY(!ticked(dialog, 0) && ticked(dialog, 1) && !ticked(dialog, 2));

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(namedControl<QListWidget>(dialog, "lstOptions"), Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    const Flags now = flagsOf(settings);
    QCOMPARE(now.backup, true);
    QCOMPARE(now.compact, false);
    QCOMPARE(now.layout, true);
}

// The code view's tab width: shown as set, written at OK (the code view reads it at its next item),
// never by a dismissed dialog.
void tst_Dialogs::options_tabWidthTakesEffectAtOkOnly()
{
    // Written before the dialog is filled, because the spin box takes its starting value from the
    // store.
    SettingsStore::writeNumber(QStringLiteral("TabWidth"), 8);
    CSettings settings;
    {
        frmOptions dialog;
        dialog.Initialise(&settings);
        auto* tabWidth = namedControl<QSpinBox>(dialog, "spnTabWidth");
        QCOMPARE(tabWidth->value(), 8);
        QCOMPARE(tabWidth->minimum(), 1);
        QCOMPARE(tabWidth->maximum(), 16);
        tabWidth->setValue(2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
    }
    // The spin box held 2 when Cancel was pressed, so reading 8 shows that the edit was dropped.
    QCOMPARE(CSettings::TabWidth(), 8);
    {
        frmOptions dialog;
        dialog.Initialise(&settings);
        namedControl<QSpinBox>(dialog, "spnTabWidth")->setValue(2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    }
    // The settings object is still alive here, so unlike the flags the tab width does not wait for
    // its destruction to be stored.
    QCOMPARE(CSettings::TabWidth(), 2);
    QCOMPARE(SettingsStore::readText(QStringLiteral("TabWidth")), QStringLiteral("2"));
    // Later tests use the same store, so the 2 written by this test is not left behind.
    SettingsStore::writeNumber(QStringLiteral("TabWidth"), 4);
}

void tst_Dialogs::options_flagsReachTheSettingsAtDestruction()
{
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), true);
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), false);
    {
        // Declared before the dialog, so it is destroyed after it and the dialog never holds a
        // reference to a dead object.
        CSettings settings;
        QVERIFY(settings.CompactDatabaseOnExit());
        frmOptions dialog;
        dialog.Initialise(&settings);
        dialog.show();
        // Both flags end up opposite to the stored values, so the store can only match the later
        // checks if it was really written.
        toggleEntry(dialog, 1); // compaction off
        toggleEntry(dialog, 0); // backup on
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        // Stored only when the flags object goes, at program end.
        QCOMPARE(SettingsStore::readText(QStringLiteral("CompactOnExit")), QStringLiteral("True"));
    }
    QCOMPARE(SettingsStore::readText(QStringLiteral("CompactOnExit")), QStringLiteral("False"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("BackupAtStart")), QStringLiteral("True"));
    // A new object reads the store afresh, which shows that the written text is also understood
    // when read, as at the next program start.
    CSettings next;
    QVERIFY(!next.CompactDatabaseOnExit());
    QVERIFY(next.BackupDatabaseAtStart());
}

void tst_Dialogs::showSettings_editsTheWindowsFlags()
{
    // Comes before the window so that it is still there to answer messages while the window closes
    // and is destroyed.
    ScriptedInteraction interaction;
    QTemporaryDir dir;
    makeLibraryWithFreeSpace(dir);
    // The three values must be stored before the window loads, since it builds its flags from
    // them: false, true, true.
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), false);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), true);
    SettingsStore::writeBool(QStringLiteral("SaveFormLayout"), true);
    frmTrovella window;
    window.Form_Load();
    QVERIFY(window.settings());

    QWidget* owner = nullptr;
    QStringList shown;
    {
        // Wraps the usual runner to note the parent as well, because the dialog exists only during
        // the call.
        ModalGuard guard([&](QDialog& dialog) {
            owner = dialog.parentWidget();
            return tickAndPress({1}, true, &shown)(dialog);
        });
        window.ShowSettings();
    }
    QCOMPARE(owner, static_cast<QWidget*>(&window));
    // These are the states before the toggle, so compaction still reads on here although the flag
    // is off by now.
    QCOMPARE(shown, QStringList({QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("on")}));
    QVERIFY(!window.settings()->CompactDatabaseOnExit());
    QVERIFY(window.settings()->SaveFormLayout());
    QVERIFY(!window.settings()->BackupDatabaseAtStart());

    // Opened again in the same run it shows the changed flag; Cancel keeps everything.
    {
        // All three rows are flipped before Cancel, so any flag written by mistake would differ
        // from the values checked below.
        ModalGuard guard(tickAndPress({0, 1, 2}, false, &shown));
        window.ShowSettings();
    }
    QCOMPARE(shown, QStringList({QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("on")}));
    QVERIFY(!window.settings()->CompactDatabaseOnExit());
    QVERIFY(window.settings()->SaveFormLayout());
    QVERIFY(!window.settings()->BackupDatabaseAtStart());
    window.close();
}

void tst_Dialogs::showSettings_reportsAFailure()
{
    ScriptedInteraction interaction;
    frmTrovella window;
    ModalGuard guard([](QDialog&) -> int {
        // Thrown from inside the modal call, as if the dialog itself had failed. ShowSettings()
        // must catch it, or it would escape into the test.
        throw TrovellaError(5, QStringLiteral("frmOptions"), QStringLiteral("Invalid procedure call"));
    });
    window.ShowSettings();
    QCOMPARE(interaction.messages.size(), 1);
    const auto& request = interaction.messages.first().request;
    // The text is number, description and source joined by spaces: 5, Invalid procedure call,
    // frmOptions. The method that caught the error appears in the title instead.
    QCOMPARE(request.text, QStringLiteral("5 Invalid procedure call frmOptions"));
    QCOMPARE(request.title, QStringLiteral("frmTrovella::ShowSettings"));
    QCOMPARE(request.buttons, Interaction::Buttons::Ok);
}

void tst_Dialogs::showSettings_compactionOffMeansNoCompactionAtExit_data()
{
    QTest::addColumn<bool>("untick");
    QTest::newRow("switched off in the dialog") << true;
    QTest::newRow("left on") << false;
}

void tst_Dialogs::showSettings_compactionOffMeansNoCompactionAtExit()
{
    QFETCH(bool, untick);
    ScriptedInteraction interaction;
    QTemporaryDir dir;
    const QString path = makeLibraryWithFreeSpace(dir);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), true);
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), false);
    // Taken after the row was deleted, so it includes the free pages and is the size a skipped
    // compaction must leave.
    const qint64 sizeBefore = QFileInfo(path).size();
    {
        frmTrovella window;
        window.Form_Load();
        QVERIFY(window.database());
        // Both cases open the dialog and press OK, so the only difference between them is whether
        // row 1 was toggled.
        ModalGuard guard(tickAndPress(untick ? QList<int>{1} : QList<int>{}, true));
        window.ShowSettings();
        window.close(); // the unload sequence, with its compaction step
        // Not yet stored: the flags object goes with the window.
        QCOMPARE(SettingsStore::readText(QStringLiteral("CompactOnExit")), QStringLiteral("True"));
    }
    QCOMPARE(SettingsStore::readText(QStringLiteral("CompactOnExit")),
             untick ? QStringLiteral("False") : QStringLiteral("True"));
    // Measured after the block, when the window and its database are gone and the file has its
    // final size.
    const qint64 sizeAfter = QFileInfo(path).size();
    // Unticked, the size must match to the byte. Left on, the file must shrink to less than half,
    // because the deleted 2,000,000-byte blob made up nearly all of it.
    if (untick)
        QCOMPARE(sizeAfter, sizeBefore);
    else
        QVERIFY2(sizeAfter < sizeBefore / 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(sizeAfter)));
    QVERIFY(interaction.messages.isEmpty());
}

void tst_Dialogs::about_layout()
{
    frmAbout dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Trovella"));
    // At 96 dpi, 6225 by 2430 twips is 415 by 162 pixels.
    QCOMPARE(dialog.size(), LayoutChecks::expectedFixedSize(&dialog, 6225, 2430));
    QVERIFY(dialog.width() >= Twips::toPixelsX(6225, &dialog) &&
            dialog.height() >= Twips::toPixelsY(2430, &dialog));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    // family() gives the name that was asked for, not the font found for it, so this holds on
    // machines without Tahoma too.
    QCOMPARE(dialog.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(dialog.font().pointSizeF(), 8.25);

    const auto* version = namedControl<QLabel>(dialog, "lblVersion");
    QCOMPARE(version->text(), QStringLiteral("2.0.0"));
    QVERIFY(version->alignment() & Qt::AlignRight);

    auto* name = dialog.findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(name->text(), QStringLiteral("Trovella Tool"));
    QVERIFY(name->font().bold());
    QCOMPARE(name->font().pointSizeF(), 9.75);
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label3"))->text(), frmAbout::publisherLine());

    auto* web = namedControl<QLabel>(dialog, "lblLink");
    auto* mail = namedControl<QLabel>(dialog, "lblMailTo");
    QCOMPARE(web->text(), frmAbout::WebAddress);
    QCOMPARE(mail->text(), frmAbout::authorLine());
    for (QLabel* link : {web, mail}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    const auto* ok = namedControl<QPushButton>(dialog, "Command1");
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("&OK"));

    // The licence, and the versions of the libraries in use (SQLite's as the running library says).
    const QString licence = namedControl<QLabel>(dialog, "lblLicence")->text();
    QVERIFY2(licence.contains(QStringLiteral("GNU General Public License, version 3 or later")) &&
                 licence.contains(QStringLiteral("GPL-3.0-or-later")) &&
                 licence.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) &&
                 licence.contains(QStringLiteral("QScintilla 2.")) &&
                 licence.contains(QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion())),
             qPrintable(licence));

    // Whatever font stands in for Tahoma, no text is cut and no label runs under the button.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // A label that shows only a picture has no text to measure.
        if (label->text().isEmpty())
            continue;
        // A wrapped label must be tall enough for its text at the present width, while a
        // single-line label must be wide enough for the whole string.
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(label->objectName()));
        else
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->objectName()));
        // right() is the last pixel inside the label, x + width - 1, so it must be less than the
        // dialog's width.
        QVERIFY2(label->geometry().right() < dialog.width(), qPrintable(label->objectName()));
        // Labels that start below the button cannot overlap it. The version label is left out of
        // this check.
        if (label != version && label->y() < ok->geometry().bottom())
            QVERIFY2(!label->geometry().intersects(ok->geometry()), qPrintable(label->objectName()));
    }
}

void tst_Dialogs::about_closesOnOk()
{
    frmAbout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Sent to the dialog itself, so it is the default button that has to respond.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_Dialogs::about_linkClickOpensAndCloses_data()
{
    QTest::addColumn<bool>("mail");
    QTest::addColumn<QString>("address");
    QTest::newRow("web") << false << frmAbout::WebAddress;
    QTest::newRow("mail") << true << (QStringLiteral("mailto:") + frmAbout::MailAddress);
}

void tst_Dialogs::about_linkClickOpensAndCloses()
{
    QFETCH(bool, mail);
    QFETCH(QString, address);
    ScriptedInteraction interaction;
    QList<QUrl> opened;
    bool busyWhileOpening = false;
    // The pointer is sampled inside the opener because the override is already gone when the click
    // returns. Returning true reports that the link was opened.
    OpenerGuard guard([&](const QUrl& url) {
        opened << url;
        busyWhileOpening =
            QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return true;
    });
    frmAbout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(namedControl<QLabel>(dialog, mail ? "lblMailTo" : "lblLink"), Qt::LeftButton);

    // Comparing the whole list also catches a link opened twice by one click.
    QCOMPARE(opened, QList<QUrl>({QUrl(address)}));
    QVERIFY(busyWhileOpening);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!dialog.isVisible());
    QVERIFY(interaction.messages.isEmpty());
}

void tst_Dialogs::about_failedLinkIsReportedWithNormalPointer_data()
{
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("throws");
    // An opener can fail by returning false or by throwing, and the test expects the same report
    // for both.
    QTest::newRow("no mail program") << true << false;
    QTest::newRow("no browser") << false << false;
    QTest::newRow("opener throws") << true << true;
}

void tst_Dialogs::about_failedLinkIsReportedWithNormalPointer()
{
    QFETCH(bool, mail);
    QFETCH(bool, throws);
    // Used instead of ScriptedInteraction because this test must know the pointer at the moment
    // the message appears, not only afterwards.
    CursorRecordingInteraction interaction;
    OpenerGuard guard([throws](const QUrl&) -> bool {
        // A plain standard exception, not a TrovellaError, so the dialog has to cope with errors
        // that carry no number of their own.
        if (throws)
            throw std::runtime_error("no desktop");
        return false;
    });
    frmAbout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(namedControl<QLabel>(dialog, mail ? "lblMailTo" : "lblLink"), Qt::LeftButton);

    const QString address = mail ? QStringLiteral("mailto:") + frmAbout::MailAddress : frmAbout::WebAddress;
    QCOMPARE(interaction.requests.size(), 1);
    QCOMPARE(interaction.requests[0].text,
             QStringLiteral("Error Opening Link to ") + address + QStringLiteral("\r\n\r\n1155"));
    QCOMPARE(interaction.requests[0].title, QStringLiteral("frmAbout::ExecuteLink"));
    QCOMPARE(interaction.requests[0].buttons, Interaction::Buttons::Ok);
    // One entry, false: the wait pointer was taken back before the message came up, so the user
    // does not answer it under a busy pointer.
    QCOMPARE(interaction.busyDuringMessage, QList<bool>({false}));
    QVERIFY(!QGuiApplication::overrideCursor());
    // A failed link closes the dialog just as a successful one does.
    QVERIFY(!dialog.isVisible());
}

void tst_Dialogs::mnuAbout_reportsAFailure()
{
    ScriptedInteraction interaction;
    frmTrovella window;
    ModalGuard guard([](QDialog&) -> int {
        throw TrovellaError(7, QStringLiteral("frmAbout"), QStringLiteral("Out of memory"));
    });
    triggerAction(window.menuItem(QStringLiteral("mnuAbout")));
    QCOMPARE(interaction.messages.size(), 1);
    // The handler's name is added straight after the source with no separator, so frmAbout and
    // frmTrovella::mnuAbout_Click run together. The title is the program's name here, unlike in
    // ShowSettings().
    QCOMPARE(interaction.messages[0].request.text,
             QStringLiteral("7 Out of memory frmAboutfrmTrovella::mnuAbout_Click"));
    QCOMPARE(interaction.messages[0].request.title, QStringLiteral("Trovella Tool"));

    // Without a failure the box is shown once, owned by the window, and nothing is reported.
    interaction.clear();
    int shown = 0;
    QWidget* owner = nullptr;
    bool isAbout = false;
    // Created while the guard above is still alive, so this newer desktop has to be the one that
    // answers; otherwise the throwing runner would be called again.
    ScriptedDesktop desktop;
    desktop.onShowModal = [&](QDialog& dialog) -> int {
        ++shown;
        owner = dialog.parentWidget();
        // Type and parent are noted during the call, since the dialog may not exist after it
        // returns.
        isAbout = qobject_cast<frmAbout*>(&dialog) != nullptr;
        return QDialog::Accepted;
    };
    triggerAction(window.menuItem(QStringLiteral("mnuAbout")));
    QCOMPARE(shown, 1);
    QCOMPARE(owner, static_cast<QWidget*>(&window));
    QVERIFY(isAbout);
    QVERIFY(interaction.messages.isEmpty());
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
