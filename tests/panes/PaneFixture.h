#pragma once

#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "LibrarySchema.h"
#include "StorageValues.h"
#include "TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// What the code pane is given over a connection, as the window gives it the open library (none: none).
inline std::shared_ptr<CodeLibrary> paneLibrary(const DbConnectionPtr& db)
{
    return db ? std::make_shared<CodeLibrary>(db) : nullptr;
}

// A fresh, empty library in its own folder, open for the test that owns the fixture.
struct PaneLibrary : TempLibrary
{

    // A committed item, read back through a fresh record object as the main window hands it over.
    CCodeItemPtr addItem(const QString& description, const QString& code = QString(),
                         const QString& notes = QString(), const QString& example = QString())
    {
        CCodeItem item;
        item.Initialise(db, QString());
        item.setDescription(description);
        item.setParentKey(QStringLiteral("0"));
        item.setCode(code);
        item.setNotes(notes);
        item.setExample(example);
        item.Commit();
        return itemFor(item.Key());
    }

    CCodeItemPtr itemFor(const QString& key)
    {
        auto item = std::make_shared<CCodeItem>();
        item->Initialise(db, key);
        return item;
    }

    // What the library holds now, through a record object of its own.
    QString storedCode(const QString& key) { return itemFor(key)->Code(); }
    QString storedNotes(const QString& key) { return itemFor(key)->Notes(); }
    QString storedExample(const QString& key) { return itemFor(key)->Example(); }

    // What another program does to the library behind the pane's back.
    void executeElsewhere(const QString& sql) const
    {
        DbConnectionPtr other = DbConnection::open(path);
        other->execute(sql);
        other->close();
    }

    QByteArray readFile(const QString& name) const
    {
        // Reading a pipe would wait for a writer.
        if (!QFileInfo(dir.filePath(name)).isFile())
            return QByteArray();
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every name in the library's folder, hidden ones too.
    QStringList folderEntries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString file = dir.filePath(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("could not write a test file");
        return file;
    }
};
