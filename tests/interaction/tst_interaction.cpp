#include "Interaction.h"
#include "ScriptedInteraction.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Where file dialogs start: never the program's working folder (a dialog in /usr/bin or a build
// folder), but the user's home, then the folder a file was last chosen in.
class tst_Interaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileDialogs_startAtHomeThenWhereTheLastFileWas();
};

void tst_Interaction::fileDialogs_startAtHomeThenWhereTheLastFileWas()
{
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path())); // the working folder, which no dialog should start in
    QTemporaryDir chosen;
    const QString inChosen = chosen.filePath(QStringLiteral("notes.txt"));
    ScriptedInteraction interaction;
    interaction.answerFiles({inChosen, QString(), QString()});

    Interaction::FileRequest request;
    request.save = true;
    Interaction::fileName(request);
    QCOMPARE(interaction.fileDialogs.at(0).request.directory, QDir::homePath());
    // Cancelled dialogs leave the folder as it was.
    Interaction::fileName(request);
    QCOMPARE(interaction.fileDialogs.at(1).request.directory, QDir(chosen.path()).absolutePath());
    // A caller that names a folder has it.
    request.directory = work.path();
    Interaction::fileName(request);
    QCOMPARE(interaction.fileDialogs.at(2).request.directory, work.path());
    for (const auto& dialog : interaction.fileDialogs)
        QVERIFY(dialog.request.directory != QDir::currentPath() || dialog.request.directory == work.path());
}

QTEST_MAIN(tst_Interaction)
#include "tst_interaction.moc"
