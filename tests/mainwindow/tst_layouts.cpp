// The layouts hold at any font and scale: the main window, the bookmarks and attached-files panes and
// the three dialogs, with the design font and with a 20 pt font everywhere. CTest runs this a second
// time at QT_SCALE_FACTOR=2.
#include "CCodeItem.h"
#include "CSettings.h"
#include "CodeLibrary.h"
#include "CodeTree.h"
#include "LayoutChecks.h"
#include "MainWindowFixture.h"
#include "NamedControl.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"
#include "frmAbout.h"
#include "frmAddBookmark.h"
#include "frmOptions.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

namespace {

void verifyNoFaults(const QWidget* root, const QList<const QWidget*>& notInside = {})
{
    const QStringList found = LayoutChecks::faults(root, notInside);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

} // namespace

class tst_Layouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindow_data();
    void mainWindow();
    void panes_data();
    void panes();
    void dialogs_data();
    void dialogs();
};

void tst_Layouts::initTestCase()
{
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    isolateUserFolders();
}

void tst_Layouts::init()
{
    QFETCH(QString, styleSheet);
    qApp->setStyleSheet(styleSheet);
}

void tst_Layouts::cleanup()
{
    qApp->setStyleSheet(QString());
}

static void addFontRows()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("design font") << QString();
    // A style sheet's font wins over the fonts the controls set themselves, as a user's would.
    QTest::newRow("20 pt font") << QStringLiteral("* { font-size: 20pt; }");
}

void tst_Layouts::mainWindow_data()
{
    addFontRows();
}

void tst_Layouts::mainWindow()
{
    ProgramFolder folder;
    {
        RawLibrary raw(folder.library);
        const qint64 id = raw.addItem(0, QStringLiteral("A rather long item description for the tree"));
        raw.addBookmark(id, QStringLiteral("A bookmark with a long description of its own"));
    }
    ScriptedInteraction interaction;
    frmTrovella w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    w.setStatusPanelText(1, QStringLiteral("Root"));
    QCoreApplication::processEvents();

    QVERIFY(w.bookmarkList()->isVisible());
    // The details pane lays out its own parts.
    verifyNoFaults(&w, {w.codeDetails()});
    // The tree keeps the restored width, the bookmarks their quarter, whatever the font.
    QCOMPARE(w.tree()->width(), Twips::toPixelsX(3270, &w));
    const double client =
        Twips::fromPixelsY(w.centralWidget()->height() + w.toolbar()->height() + w.statusBar()->height(), &w);
    // A quarter, or what its label and list need when that is more.
    const int quarter =
        qMax(Twips::toPixelsY(int(client / 4), &w), w.bookmarkList()->minimumSizeHint().height());
    QVERIFY(qAbs(w.bookmarkList()->height() - quarter) <= 1);

    // The progress bar inside its panel, nothing else moved.
    w.ShowProgressBar(true);
    QCoreApplication::processEvents();
    verifyNoFaults(w.statusBar());
    w.ShowProgressBar(false);
    w.close();
}

void tst_Layouts::panes_data()
{
    addFontRows();
}

void tst_Layouts::panes()
{
    ctlBookmarks bookmarks;
    bookmarks.resize(600, 300);
    bookmarks.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bookmarks));
    verifyNoFaults(&bookmarks);
    const auto* header = namedControl<QLabel>(bookmarks, "Label1");
    QVERIFY(header->height() >= header->sizeHint().height());

    ctlFileDetails files;
    files.resize(600, 300);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    verifyNoFaults(&files);
}

void tst_Layouts::dialogs_data()
{
    addFontRows();
}

void tst_Layouts::dialogs()
{
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 id = raw.addItem(0, QStringLiteral("Quick sort"));
    auto db = DbConnection::open(folder.library);
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(db, QString::number(id));

    frmAddBookmark addBookmark;
    addBookmark.Initialise(std::make_shared<CodeLibrary>(db), item->Key(), item->Description());
    frmOptions options;
    CSettings settings;
    options.Initialise(&settings);
    frmAbout about;
    struct Designed
    {
        QDialog* dialog;
        double width, height;
    };
    for (const Designed& d :
         {Designed{&addBookmark, 4680, 2385}, Designed{&options, 4710, 2355}, Designed{&about, 6225, 2430}}) {
        d.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.dialog));
        QFETCH(QString, styleSheet);
        verifyNoFaults(d.dialog);
        QCOMPARE(d.dialog->size(), LayoutChecks::expectedFixedSize(d.dialog, d.width, d.height));
        QCOMPARE(d.dialog->minimumSize(), d.dialog->maximumSize());
        d.dialog->hide();
    }
}

QTEST_MAIN(tst_Layouts)
#include "tst_layouts.moc"
