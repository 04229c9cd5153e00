// Fills the bookmarks pane from a library of 10,000 bookmarks and finds the last item's bookmark,
// each measured against the least the toolkit and the engine need for the same result in this run:
//   fill: reading the query with raw SQLite plus building the same 10,000 rows in a bare QTreeWidget
//         (the pane also sizes its columns to every cell, which is shown apart);
//   find: a plain linear scan of the rows' texts held in a QStringList.
// Prints each figure as a ratio to its limit. Run with QT_QPA_PLATFORM=offscreen.

#include "CodeLibrary.h"
#include "Database.h"
#include "ListHelpers.h"
#include "ctlBookmarks.h"

#include "../MedianTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int Bookmarks = 10000;
constexpr int Items = 2500;

const char* ListSql = "SELECT Bookmarks.ID, Bookmarks.CodeID, CodeItems.Description, Bookmarks.Description "
                      "FROM Bookmarks INNER JOIN CodeItems ON Bookmarks.codeID = CodeItems.ID";

QString itemName(int id)
{
    return QStringLiteral("Routine %1 for sorting and searching").arg(id, 5, 10, QLatin1Char('0'));
}

void makeLibrary(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(
        db,
        "CREATE TABLE CodeItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, "
        "Description TEXT, Code TEXT, Notes TEXT, Example TEXT);"
        "CREATE TABLE Bookmarks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodeID INTEGER, Description TEXT);"
        "BEGIN;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* item = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CodeItems (ID, ParentID, Description) VALUES (?, 0, ?)", -1, &item,
                       nullptr);
    for (int id = 1; id <= Items; ++id) {
        const QByteArray name = itemName(id).toUtf8();
        sqlite3_bind_int(item, 1, id);
        sqlite3_bind_text(item, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(item);
        sqlite3_reset(item);
    }
    sqlite3_finalize(item);
    sqlite3_stmt* mark = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Bookmarks (CodeID, Description) VALUES (?, ?)", -1, &mark, nullptr);
    for (int i = 0; i < Bookmarks; ++i) {
        // Every item gets bookmarks, the last item only its last one, so it is found at the last row.
        const int codeId = i == Bookmarks - 1 ? Items : 1 + i % (Items - 1);
        const QByteArray text =
            QStringLiteral("Bookmark %1:\r\nsee the loop in the middle\r\nand its exit").arg(i).toUtf8();
        sqlite3_bind_int(mark, 1, codeId);
        sqlite3_bind_text(mark, 2, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(mark);
        sqlite3_reset(mark);
    }
    sqlite3_finalize(mark);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    makeLibrary(path);
    DbConnectionPtr db = DbConnection::open(path);

    constexpr int Runs = 7;

    // The limit of a fill: the engine reads the rows, the toolkit builds them, nothing more.
    QStringList itemTexts, bookmarkTexts;
    QTreeWidget bare;
    bare.setColumnCount(2);
    bare.setRootIsDecorated(false);
    bare.setUniformRowHeights(true);
    bare.resize(800, 200);
    bare.show();
    const double limitFill = medianMs(Runs, [&] {
        itemTexts.clear();
        bookmarkTexts.clear();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db->handle(), ListSql, -1, &stmt, nullptr);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(Bookmarks);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto* row = new QTreeWidgetItem;
            const QString item =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
            const QString text =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
            row->setText(0, item);
            row->setText(1, text);
            row->setData(0, Qt::UserRole + 1, QString::number(sqlite3_column_int64(stmt, 0)));
            row->setData(0, Qt::UserRole + 2, QString::number(sqlite3_column_int64(stmt, 1)));
            itemTexts << item;
            bookmarkTexts << text;
            rows.append(row);
        }
        sqlite3_finalize(stmt);
        bare.clear();
        bare.addTopLevelItems(rows);
        QCoreApplication::processEvents();
    });

    ctlBookmarks pane;
    pane.resize(800, 200);
    pane.show();
    const auto library = std::make_shared<CodeLibrary>(db);
    const double fill = medianMs(Runs, [&] {
        pane.Initialise(library);
        QCoreApplication::processEvents();
    });
    if (pane.list()->topLevelItemCount() != Bookmarks) {
        std::fprintf(stderr, "expected %d rows, got %d\n", Bookmarks, pane.list()->topLevelItemCount());
        return 1;
    }

    // The column sizing that every fill ends with, on its own: it measures every cell of every row.
    const double sizing = medianMs(Runs, [&] {
        CodeModule::AutoSizeColumns(pane.list(), true);
        QCoreApplication::processEvents();
    });

    // The limit of a find: the first text that starts with the name, in a plain list of texts.
    const QString last = itemName(Items);
    constexpr int Finds = 200;
    volatile qsizetype found = -1;
    const double limitFind = medianMs(Runs, [&] {
        for (int n = 0; n < Finds; ++n) {
            for (qsizetype i = 0; i < itemTexts.size(); ++i) {
                if (itemTexts.at(i).startsWith(last, Qt::CaseInsensitive)) {
                    found = i;
                    break;
                }
            }
        }
    });
    const double find = medianMs(Runs, [&] {
        for (int n = 0; n < Finds; ++n) {
            pane.list()->setCurrentItem(nullptr);
            pane.FindBookmark(last);
        }
    });
    if (found != Bookmarks - 1 ||
        pane.list()->indexOfTopLevelItem(pane.list()->currentItem()) != Bookmarks - 1) {
        std::fprintf(stderr, "the last item's bookmark was not found at the last row\n");
        return 1;
    }

    std::printf("bookmarks pane, %d bookmarks of %d items\n", Bookmarks, Items);
    std::printf("fill:  %8.2f ms   limit (raw SQLite + bare QTreeWidget) %8.2f ms   ratio %.2f\n", fill,
                limitFill, fill / limitFill);
    std::printf("       of which column sizing (AutoSizeColumns over all rows) %.2f ms; "
                "fill without it: ratio %.2f\n",
                sizing, (fill - sizing) / limitFill);
    std::printf("find:  %8.4f ms   limit (linear scan of a QStringList)  %8.4f ms   ratio %.2f\n",
                find / Finds, limitFind / Finds, find / limitFind);
    return 0;
}
