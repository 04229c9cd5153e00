#include "Interaction.h"
#include "ScriptedInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Where file dialogs start: never the program's working folder (a dialog in /usr/bin or a build
// folder), but the user's home, then the folder a file was last chosen in.
class tst_Interaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileDialogs_startAtHomeThenWhereTheLastFileWas();
    void messageBoxes_showTheIconAndButtonsAsked_data();
    void messageBoxes_showTheIconAndButtonsAsked();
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

// The program's own message box, without a scripted handler: the icon asked for, Yes and No or OK alone.
void tst_Interaction::messageBoxes_showTheIconAndButtonsAsked_data()
{
    QTest::addColumn<Interaction::Icon>("icon");
    QTest::addColumn<Interaction::Buttons>("buttons");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
    QTest::addColumn<QMessageBox::StandardButton>("clicked");
    QTest::addColumn<Interaction::Answer>("answer");
    using I = Interaction::Icon;
    using B = Interaction::Buttons;
    using A = Interaction::Answer;
    QTest::newRow("none") << I::None << B::Ok << QMessageBox::NoIcon
                          << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok << A::Ok;
    QTest::newRow("information") << I::Information << B::Ok << QMessageBox::Information
                                 << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok << A::Ok;
    QTest::newRow("warning") << I::Warning << B::Ok << QMessageBox::Warning
                             << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok << A::Ok;
    QTest::newRow("question, yes") << I::Question << B::YesNo << QMessageBox::Question
                                   << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::Yes << A::Yes;
    QTest::newRow("critical, no") << I::Critical << B::YesNo << QMessageBox::Critical
                                  << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::No << A::No;
}

void tst_Interaction::messageBoxes_showTheIconAndButtonsAsked()
{
    QFETCH(Interaction::Icon, icon);
    QFETCH(Interaction::Buttons, buttons);
    QFETCH(QMessageBox::StandardButton, clicked);
    Interaction::setHandler(nullptr);
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons seenButtons;
    bool seen = false;
    // The box is modal: it is read and answered once it is up.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        seen = true;
        seenIcon = box->icon();
        seenButtons = box->standardButtons();
        box->button(clicked)->click();
    });
    poll.start();
    const Interaction::Answer answer =
        Interaction::message(QStringLiteral("Keep the copy?"), QString(), buttons, icon);
    QVERIFY(seen);
    QTEST(seenIcon, "shownIcon");
    QTEST(seenButtons, "shownButtons");
    QTEST(answer, "answer");
}

QTEST_MAIN(tst_Interaction)
#include "tst_interaction.moc"
