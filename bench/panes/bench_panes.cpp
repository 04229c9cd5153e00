// The two panes on their heavy paths, each measured against the least the toolkit and the engine need for
// the same result in this run:
//   files: listing 1,000 stored files of one item (query, four cells a row, columns sized to every cell)
//          against raw SQLite reading the same columns plus a bare QTreeWidget given the same rows and
//          sized the same way (with the standard delegate); once with the dates the 1,000 stores gave
//          (one file stored over and over: its dates repeat), once with every file's dates its own;
//   open:  showing a 5 MB code text (record object read, text box filled) against raw SQLite reading the
//          column plus a bare QPlainTextEdit given the text;
//   save:  the focus-loss save of that text after an edit against raw SQLite writing the column plus
//          reading the bare editor's text.
// Prints each figure as a ratio to its limit. Run with QT_QPA_PLATFORM=offscreen.

#include "CCodeItem.h"
#include "CFileObject.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "LibrarySchema.h"
#include "StorageValues.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"

#include "../MedianTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

// The code pane is handed the open library and the item's record, as the window hands them.
static std::shared_ptr<CodeLibrary> paneLibrary(const DbConnectionPtr& db)
{
    return db ? std::make_shared<CodeLibrary>(db) : nullptr;
}

namespace {

constexpr int Files = 1000;
int Runs = 7;

void print(const char* what, double ms, double limitMs)
{
    std::printf("%-16s %9.2f ms  limit %9.2f ms  ratio %.2f\n", what, ms, limitMs, ms / limitMs);
}

QString bigCode()
{
    QString text;
    text.reserve(5 * 1024 * 1024 + 64);
    for (int line = 0; text.size() < 5 * 1024 * 1024; ++line)
        text += QStringLiteral("    value_%1 = compute(%1, \"text\");\n").arg(line);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (const qsizetype r = app.arguments().indexOf(QStringLiteral("--runs")); r > 0)
        Runs = qMax(1, app.arguments().value(r + 1).toInt());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    LibrarySchema::createEmptyLibrary(path);
    DbConnectionPtr db = DbConnection::open(path);

    auto item = std::make_shared<CCodeItem>();
    item->Initialise(db, QString());
    item->setDescription(QStringLiteral("Big item"));
    item->setCode(bigCode());
    item->Commit();
    const QString key = item->Key();

    const QString sample = dir.filePath(QStringLiteral("sample source file.cpp"));
    {
        QFile f(sample);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4000, 'x'));
    }
    db->beginTrans();
    for (int i = 0; i < Files; ++i) {
        CFileObject file;
        file.Initialise(db, QString());
        file.setCodeID(key);
        file.setStoredFile(sample);
        file.Commit();
    }
    db->commitTrans();

    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);

    // files
    const auto library = std::make_shared<CodeLibrary>(db);
    ctlFileDetails pane;
    pane.resize(900, 500);
    pane.show();
    const double files = medianMs(Runs, [&] { pane.Initialise(library, key); });
    QTreeWidget bare;
    bare.setColumnCount(4);
    bare.setRootIsDecorated(false);
    bare.setUniformRowHeights(true);
    bare.resize(900, 500);
    bare.show();
    auto filesLimitRun = [&] {
        bare.clear();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT id, description, origdatetime, dateadded, length(file) FROM codefiles "
                           "WHERE codeid = ?",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, key.toLongLong());
        QList<QTreeWidgetItem*> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto* row = new QTreeWidgetItem;
            row->setData(0, Qt::UserRole,
                         QString(QStringLiteral("ID=") + QString::number(sqlite3_column_int64(st, 0))));
            row->setText(0, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            row->setText(1, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
            row->setText(2, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
            row->setText(3, QString::number(sqlite3_column_int64(st, 4)));
            rows << row;
        }
        sqlite3_finalize(st);
        bare.addTopLevelItems(rows);
        bare.header()->setResizeContentsPrecision(-1);
        for (int c = 0; c < 4; ++c)
            bare.resizeColumnToContents(c);
    };
    const double filesLimit = medianMs(Runs, filesLimitRun);
    print("files", files, filesLimit);
    // The same files, each with dates of its own (stored one by one from different folders).
    sqlite3_exec(raw,
                 "UPDATE codefiles SET OrigDateTime = datetime(1500000000 + id * 3607, 'unixepoch'), "
                 "DateAdded = datetime(1600000000 + id * 61, 'unixepoch')",
                 nullptr, nullptr, nullptr);
    const double ownDates = medianMs(Runs, [&] { pane.Initialise(library, key); });
    print("files, own dates", ownDates, medianMs(Runs, filesLimitRun));
    // --files-only [runs]: the list alone, for profiling.
    if (app.arguments().contains(QStringLiteral("--files-only"))) {
        sqlite3_close(raw);
        return 0;
    }

    // open and save
    ctlCodeDetails details;
    details.resize(900, 600);
    details.show();
    const double open = medianMs(Runs, [&] {
        auto shown = std::make_shared<CCodeItem>();
        shown->Initialise(db, key);
        details.Initialise(paneLibrary(db), itemRecord(shown));
    });
    QPlainTextEdit editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(900, 600);
    editor.show();
    const double openLimit = medianMs(Runs, [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT code FROM codeitems WHERE id = ?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, key.toLongLong());
        sqlite3_step(st);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                               sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        editor.setPlainText(text);
    });
    print("open", open, openLimit);

    const double save = medianMs(Runs, [&] {
        details.textBox()->moveToEnd();
        details.textBox()->insertPlainText(QStringLiteral("x"));
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(details.textBox(), &out);
    });
    const double saveLimit = medianMs(Runs, [&] {
        editor.moveCursor(QTextCursor::End);
        editor.insertPlainText(QStringLiteral("x"));
        const QByteArray text = editor.toPlainText().toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "UPDATE codeitems SET code = ? WHERE id = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, key.toLongLong());
        sqlite3_step(st);
        sqlite3_finalize(st);
    });
    print("save", save, saveLimit);

    sqlite3_close(raw);
    return 0;
}
