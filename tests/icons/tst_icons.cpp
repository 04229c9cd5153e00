#include "Icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The toolbar's and the panes' pictures: the desktop's icon theme by freedesktop name when it has
// one, the program's own pictures otherwise, and never one picture for two commands (the style's
// pictures put a floppy disk on Print, an "i" on Settings, and one picture on Find and Copy).
class tst_Icons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutATheme_eachKeyHasAPictureOfItsOwn();
    void withATheme_itsPicturesByFreedesktopName_data();
    void withATheme_itsPicturesByFreedesktopName();
};

namespace {

const QStringList Keys = {"OPEN",        "NEW",      "DELETE", "FIND",     "PRINT",  "VIEWBOOKMARKS",
                          "ADDBOOKMARK", "PREVIOUS", "NEXT",   "SETTINGS", "FOLDER", "OPENFOLDER",
                          "CHILD",       "CODE",     "NOTES",  "USAGE",    "FILES",  "COPY"};

} // namespace

void tst_Icons::withoutATheme_eachKeyHasAPictureOfItsOwn()
{
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    QHash<QByteArray, QString> seen;
    for (const QString& key : Keys) {
        const QIcon icon = Icons::icon(key);
        QVERIFY2(!icon.isNull(), qPrintable(key));
        QVERIFY2(!Icons::fromTheme(key), qPrintable(key));
        const QImage picture = icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), QSize(32, 32));
        const QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
        QVERIFY2(!seen.contains(bytes), qPrintable(key + QStringLiteral(" looks like ") + seen.value(bytes)));
        seen.insert(bytes, key);
    }
}

void tst_Icons::withATheme_itsPicturesByFreedesktopName_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("Print") << "PRINT"
                           << "document-print";
    QTest::newRow("Settings") << "SETTINGS"
                              << "preferences-system";
    QTest::newRow("Find") << "FIND"
                          << "edit-find";
    QTest::newRow("Copy") << "COPY"
                          << "edit-copy";
}

// A small theme of our own with the names, so that the test holds on any machine.
void tst_Icons::withATheme_itsPicturesByFreedesktopName()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("test-theme"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/actions")));
    {
        QFile index(theme + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=test-theme\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
    }
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (const char* n : {"document-print", "preferences-system", "edit-find", "edit-copy"})
        QVERIFY(
            red.save(theme + QStringLiteral("/16x16/actions/") + QLatin1String(n) + QStringLiteral(".png")));
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("test-theme"));
    const QIcon icon = Icons::icon(key);
    QCOMPARE(icon.name(), name);
    QVERIFY(Icons::fromTheme(key));
    QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    QIcon::setThemeName(QString());
}

QTEST_MAIN(tst_Icons)
#include "tst_icons.moc"
