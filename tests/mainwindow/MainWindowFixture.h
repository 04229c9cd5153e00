/*
 * Gives a main-window test its surroundings and ways to look at the result. ProgramFolder comes
 * first: it redirects the program's directory and clears the settings, so a window started
 * afterwards meets that state, and it has to outlive the window. RawLibrary works on the same
 * library file over a connection of its own, to put rows in before the window loads and to check
 * what is stored afterwards. The node helpers take a bare model index and reach the view through
 * the index's model.
 */
#pragma once

// A program directory of its own for each test, a library in it built by plain SQL, and settings that
// start empty.

#include "AppPaths.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "LibrarySchema.h"
#include "ReclaimableSpace.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QIcon>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>
#include <sqlite3.h>

// The window as the program starts it: loaded, shown and exposed.
inline std::unique_ptr<frmTrovella> startExposedWindow()
{
    auto w = std::make_unique<frmTrovella>();
    w->Form_Load();
    w->show();
    // A window not exposed in time only logs a warning; the caller still gets it and the test goes
    // on.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// The code tree's nodes as the tests look at them: model indexes, shown by the window's tree view.
// A click on the toolbar's button of a command, as the user gives it (a failure has the toolbar's report).
inline void clickToolbarButton(frmTrovella& w, const QString& key)
{
    auto* button = qobject_cast<QAbstractButton*>(w.toolbar()->widgetForAction(w.toolbarButton(key)));
    // A failed check returns from this helper only, not from the test that called it.
    QVERIFY2(button, qPrintable(key));
    button->click();
}

// Matches by model pointer, so the index must come from the very model the view shows: one from a
// source model beneath a proxy finds no view.
inline CodeTree* viewOf(const QModelIndex& node)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tree = qobject_cast<CodeTree*>(widget); tree && tree->model() == node.model())
            return tree;
    return nullptr;
}
inline int rowsOf(const QModelIndex& node)
{
    return node.model() ? node.model()->rowCount(node) : 0;
}
inline QModelIndex childOf(const QModelIndex& node, int row)
{
    // An invalid node gives an invalid child, so calls can be chained and checked once at the end.
    return node.model() ? node.model()->index(row, 0, node) : QModelIndex();
}
inline QString textOf(const QModelIndex& node)
{
    return node.data().toString();
}
inline QString imageOf(const QModelIndex& node)
{
    return node.data(CodeTreeModel::ImageRole).toString();
}
inline QString expandedImageOf(const QModelIndex& node)
{
    return node.data(CodeTreeModel::ExpandedImageRole).toString();
}
inline QIcon iconOf(const QModelIndex& node)
{
    return node.data(Qt::DecorationRole).value<QIcon>();
}
// False also when no view shows the node's model, not just for a closed node.
inline bool isOpen(const QModelIndex& node)
{
    CodeTree* tree = viewOf(node);
    return tree && tree->isExpanded(node);
}
inline void setOpen(const QModelIndex& node, bool open)
{
    if (CodeTree* tree = viewOf(node))
        tree->setNodeExpanded(node, open);
}

inline void clearSettings()
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                QStringLiteral("Trovella"));
    // The cleared state is synced to the settings storage first, and only then is SettingsStore
    // synced.
    s.clear();
    s.sync();
    SettingsStore::sync();
}

// Empty when the file can't be opened; an empty file still gives a full 32-byte hash.
inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

inline bool writeFileForTest(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Plain SQL on a library file, past the program's adapter.
class RawLibrary
{
public:
    explicit RawLibrary(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a wrong path ends the test program instead of leaving a new
        // empty file there.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            qFatal("cannot open test library %s", qPrintable(path));
        // The window may hold a lock on the same file, so a statement waits up to two seconds
        // before it fails as busy.
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~RawLibrary() { sqlite3_close(m_db); }
    RawLibrary(const RawLibrary&) = delete;
    RawLibrary& operator=(const RawLibrary&) = delete;

    void exec(const QString& sql) const
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            qFatal("test SQL failed: %s: %s", qPrintable(sql), err);
    }
    // Answers -1 when no row comes back, while an SQL NULL reads as 0: the ParentID of an ID that
    // doesn't exist is -1, that of a top-level item 0.
    qint64 scalar(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("bad test SQL: %s", qPrintable(sql));
        qint64 v = -1;
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    QString text(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("bad test SQL: %s", qPrintable(sql));
        QString v;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Comes after the copy into v, since the column's text pointer dies with the statement.
        sqlite3_finalize(st);
        return v;
    }
    // A new item row; answers its ID.
    qint64 addItem(qint64 parentId, const QString& description) const
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "insert into CodeItems (ParentID, Description, Code) values (?, ?, 'x')", -1,
                           &st, nullptr);
        sqlite3_bind_int64(st, 1, parentId);
        const QByteArray d = description.toUtf8();
        sqlite3_bind_text(st, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert failed: %s", sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        // Counted per connection, so rows the window inserts over its own don't change the answer.
        return sqlite3_last_insert_rowid(m_db);
    }
    qint64 addBookmark(qint64 codeId, const QString& description) const
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "insert into Bookmarks (CodeID, Description) values (?, ?)", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, codeId);
        const QByteArray d = description.toUtf8();
        sqlite3_bind_text(st, 2, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert failed: %s", sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return sqlite3_last_insert_rowid(m_db);
    }
    // Counts items at every depth: a chain of 200,000 with one item beside it gives 200,001.
    qint64 items() const { return scalar(QStringLiteral("select count(*) from CodeItems")); }

private:
    sqlite3* m_db = nullptr;
};

struct ProgramFolder
{
    QTemporaryDir dir;
    QString library;

    explicit ProgramFolder(bool withLibrary = true)
    {
        AppPaths::setProgramDirectoryOverride(dir.path());
        library = dir.filePath(QStringLiteral("Trovella.mdb"));
        // The path in library is set even without a file, for tests that start with none.
        if (withLibrary && (!LibrarySchema::createEmptyLibrary(library) || !leaveSpaceToReclaim(library)))
            qFatal("could not create the test library");
        clearSettings();
    }
    // Runs before dir is destroyed, so the override is lifted before the directory is removed.
    ~ProgramFolder() { AppPaths::setProgramDirectoryOverride(QString()); }
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Key of the node for a row ID.
inline QString itemKey(qint64 id)
{
    // ID 5 gives "C5"; the root's key is "ROOT" and doesn't come from here.
    return QStringLiteral("C") + QString::number(id);
}
