// What a keyboard or screen-reader user depends on: every visible control of the main window and of
// its dialogs carries a name that assistive technology reads, every command sits in a menu with an
// access key, and the controls a person works in take the keyboard focus.
#include "AppPaths.h"
#include "CSettings.h"
#include "CodeTree.h"
#include "LibrarySchema.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TreeEvents.h"
#include "ctlCodeDetails.h"
#include "frmAbout.h"
#include "frmAddBookmark.h"
#include "frmOptions.h"
#include "frmTrovella.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

// Widgets a person operates: buttons, text fields, lists and trees, and labels that act as links.
bool isControl(const QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return false; // the toolkit's own parts (scroll areas, toolbar extension button, ...)
    if (qobject_cast<const QHeaderView*>(w))
        return false; // read with its view
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w))
        return true;
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->cursor().shape() == Qt::PointingHandCursor || label->openExternalLinks();
    return false;
}

QString describe(const QWidget* w)
{
    QString path;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QString part =
            p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName();
        path = path.isEmpty() ? part : part + QLatin1Char('/') + path;
    }
    return path + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
}

// The name a screen reader announces: the accessible name, else what the toolkit derives from the
// control's own text (a button's caption, a buddy label).
QString spokenName(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

QStringList unnamedControls(QWidget* top)
{
    QStringList missing;
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(top) || !isControl(w))
            continue;
        if (spokenName(w).isEmpty())
            missing << describe(w);
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (QString(tabs->tabText(i)).remove(QLatin1Char('&')).trimmed().isEmpty())
                    missing << describe(w) + QStringLiteral(" tab %1").arg(i);
            }
        }
    }
    missing.sort();
    missing.removeDuplicates();
    return missing;
}

// The letter after the single '&' of a caption, lower case; none for "&&" or no ampersand.
QChar accessKey(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (caption.at(i + 1) == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return caption.at(i + 1).toLower();
        }
    }
    return {};
}

void addItemRows(const QString& library)
{
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(QFile::encodeName(library).constData(), &db) == SQLITE_OK);
    const char* sql = "insert into CodeItems (ParentID, Description, Code, Notes, Example) "
                      "values (0, 'Sorting', 'std::sort(v.begin(), v.end());', 'notes', 'usage');"
                      "insert into CodeItems (ParentID, Description, Code) values (1, 'Stable', 'x');"
                      "insert into Bookmarks (CodeID, Description) values (1, 'look here');";
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    const QString message = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

} // namespace

class tst_accessibility : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_library;
    std::unique_ptr<ScriptedInteraction> m_interaction;
    std::unique_ptr<frmTrovella> m_window;

    // The window with a library open and the item "Sorting" shown.
    frmTrovella* window()
    {
        if (m_window)
            return m_window.get();
        m_window = std::make_unique<frmTrovella>();
        m_window->Form_Load();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("main window not exposed");
        if (const QModelIndex node = m_window->findNode(QStringLiteral("C1")); node.isValid()) {
            m_window->tree()->setCurrentIndex(node);
            clickNode(m_window->tree(), node);
        }
        return m_window.get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        QVERIFY(m_dir.isValid());
        AppPaths::setProgramDirectoryOverride(m_dir.path());
        m_library = m_dir.filePath(QStringLiteral("a11y.mdb"));
        QVERIFY(LibrarySchema::createEmptyLibrary(m_library));
        addItemRows(m_library);
        SettingsStore::writeText(QStringLiteral("LastDB"), m_library);
        SettingsStore::sync();
        m_interaction = std::make_unique<ScriptedInteraction>();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_interaction.reset();
        AppPaths::setProgramDirectoryOverride(QString());
    }

    void mainWindowOpensTheLibrary()
    {
        frmTrovella* w = window();
        QVERIFY2(w->database(), "the test library did not open");
        QVERIFY(w->findNode(QStringLiteral("C1")).isValid());
        QVERIFY2(m_interaction->messages.isEmpty(),
                 qPrintable(m_interaction->messageTexts().join(QStringLiteral(" | "))));
    }

    // Each view of the details pane shows other controls: walk them all.
    void mainWindowControlsHaveNames_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("code") << 0;
        QTest::newRow("notes") << 1;
        QTest::newRow("usage") << 2;
        QTest::newRow("files") << 3;
    }
    void mainWindowControlsHaveNames()
    {
        QFETCH(int, tab);
        frmTrovella* w = window();
        QTabBar* tabs = w->codeDetails()->tabStrip();
        QVERIFY(tabs);
        QVERIFY2(tabs->isVisible(), "the item's tabs are not shown");
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const QStringList missing = unnamedControls(w);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("controls without an accessible name:\n  ") +
                                               missing.join(QStringLiteral("\n  "))));
    }

    // A screen reader reads what the heading and the status-bar panels show, not a fixed word.
    void shownTextsAreReadAsShown()
    {
        frmTrovella* w = window();
        QStringList faults;
        auto check = [&faults](QLabel* label, const QString& what) {
            QAccessibleInterface* iface = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
            const QString spoken = iface ? iface->text(QAccessible::Name).trimmed() : QString();
            if (!label || label->text().trimmed().isEmpty() || spoken != label->text().trimmed())
                faults << QStringLiteral("%1 shows '%2' and is read as '%3'")
                              .arg(what, label ? label->text() : QString(), spoken);
        };
        check(w->codeDetails()->headingLabel(), QStringLiteral("the heading"));
        check(w->findChild<QLabel*>(QStringLiteral("StatusBar1Panel1")), QStringLiteral("status panel 1"));
        check(w->findChild<QLabel*>(QStringLiteral("StatusBar1Panel3")), QStringLiteral("status panel 3"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void dialogControlsHaveNames_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("frmAddBookmark") << QStringLiteral("frmAddBookmark");
        QTest::newRow("frmOptions") << QStringLiteral("frmOptions");
        QTest::newRow("frmAbout") << QStringLiteral("frmAbout");
    }
    void dialogControlsHaveNames()
    {
        QFETCH(QString, dialog);
        CSettings settings;
        std::unique_ptr<QDialog> d;
        if (dialog == QLatin1String("frmAddBookmark")) {
            auto* b = new frmAddBookmark(window());
            d.reset(b);
        } else if (dialog == QLatin1String("frmOptions")) {
            auto* o = new frmOptions(window());
            o->Initialise(&settings);
            d.reset(o);
        } else {
            d.reset(new frmAbout(window()));
        }
        d->show(); // modeless: nothing here waits on the dialog
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const QStringList missing = unnamedControls(d.get());
        d->hide();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("controls without an accessible name:\n  ") +
                                               missing.join(QStringLiteral("\n  "))));
    }

    // Alt and a letter opens each menu; within a menu each entry has a letter of its own.
    void menusHaveAccessKeys()
    {
        QStringList faults;
        QSet<QChar> titles;
        const QList<QAction*> menus = window()->menuBar()->actions();
        QVERIFY(!menus.isEmpty());
        for (QAction* m : menus) {
            const QChar key = accessKey(m->text());
            if (key.isNull())
                faults << QStringLiteral("menu '%1' has no access key").arg(m->text());
            else if (titles.contains(key))
                faults << QStringLiteral("menu '%1' repeats the access key '%2'").arg(m->text(), key);
            titles.insert(key);
            if (!m->menu())
                continue;
            QSet<QChar> entries;
            for (QAction* a : m->menu()->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QChar k = accessKey(a->text());
                if (k.isNull())
                    faults << QStringLiteral("'%1' in '%2' has no access key").arg(a->text(), m->text());
                else if (entries.contains(k))
                    faults << QStringLiteral("'%1' in '%2' repeats the access key '%3'")
                                  .arg(a->text(), m->text(), k);
                entries.insert(k);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Alt and a letter in the main window must lead to one place: a menu title and a tab of the details
    // pane with the same letter make the key alternate between the two.
    void windowAccessKeysDoNotClash()
    {
        frmTrovella* w = window();
        QHash<QChar, QStringList> owners;
        for (QAction* m : w->menuBar()->actions())
            owners[accessKey(m->text())] << QStringLiteral("menu '%1'").arg(m->text());
        QTabBar* tabs = w->codeDetails()->tabStrip();
        for (int i = 0; tabs && i < tabs->count(); ++i)
            owners[accessKey(tabs->tabText(i))] << QStringLiteral("tab '%1'").arg(tabs->tabText(i));
        QStringList clashes;
        for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
            if (!it.key().isNull() && it.value().size() > 1)
                clashes << QStringLiteral("Alt+%1: %2")
                               .arg(it.key().toUpper(), it.value().join(QStringLiteral(", ")));
        }
        clashes.sort();
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }

    // The controls a person types in or moves through take the focus from the keyboard (Tab or a click).
    void workingControlsTakeTheFocus()
    {
        frmTrovella* w = window();
        QStringList faults;
        QList<QWidget*> wanted = {static_cast<QWidget*>(w->tree()), w->codeDetails()->textBox()};
        for (QAbstractItemView* v : w->findChildren<QAbstractItemView*>()) {
            if (!qobject_cast<QHeaderView*>(v) && v->isVisibleTo(w))
                wanted << v;
        }
        for (QWidget* c : wanted) {
            if (c && !(c->focusPolicy() & Qt::TabFocus))
                faults << describe(c) + QStringLiteral(" cannot be reached with Tab");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // "Add File", "Export File" and "Remove Bookmark" live only in the lists' pop-up menus, so the
    // keyboard must open those menus too: the Menu key, as everywhere on the desktop.
    void popupMenusOpenFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("attached files") << QStringLiteral("lvFiles");
        QTest::newRow("bookmarks") << QStringLiteral("lvBookMarks");
    }
    void popupMenusOpenFromTheKeyboard()
    {
        QFETCH(QString, list);
        frmTrovella* w = window();
        w->activateWindow();
        w->codeDetails()->tabStrip()->setCurrentIndex(3);
        QCoreApplication::processEvents();
        auto* view = w->findChild<QAbstractItemView*>(list);
        QVERIFY(view);
        QVERIFY(view->isVisible());
        view->setFocus(Qt::OtherFocusReason);
        if (view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 0));
        // A menu shown with exec() runs its own loop: the timer sees it there and closes it.
        QString shown;
        QTimer guard;
        connect(&guard, &QTimer::timeout, this, [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = QString::fromLatin1(popup->metaObject()->className());
                popup->close();
            }
        });
        guard.start(20);
        // The platform turns the Menu key into a keyboard context-menu event for the focus widget;
        // QTest's key events bypass the platform, so the test sends that event itself.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), view->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(view, &menuKey);
        QTest::qWait(100); // a handful of guard ticks, for a menu that opens on a queued event
        guard.stop();
        w->codeDetails()->tabStrip()->setCurrentIndex(0);
        QVERIFY2(!shown.isEmpty(), "the Menu key opens no pop-up menu on this list");
    }

    // Tab and Shift+Tab type a tab character in the text box, so another key must lead out of it, or a
    // keyboard user who entered the box stays in it. Ctrl+Tab is the toolkit's usual way out.
    void textBoxIsNoKeyboardTrap_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Tab") << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void textBoxIsNoKeyboardTrap()
    {
        QFETCH(int, modifiers);
        frmTrovella* w = window();
        w->activateWindow();
        auto* box = w->codeDetails()->textBox();
        w->codeDetails()->tabStrip()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(box->isEnabled());
        box->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(box->hasFocus());
        const QString before = box->toPlainText();
        const int key = (modifiers & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(box->toPlainText() == before && !box->hasFocus(),
                 "the key typed a tab into the text box and the focus stayed there");
    }
};

QTEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
