/*
 * Keeps one sqlite3_blob across calls: open() leaves it in place, moves it to another rowid or
 * replaces it, and get() lends it while this object stays the owner.
 */
#pragma once

// An incremental BLOB handle, closed with its owner; reused for the next row of the same column.

#include "DbError.h"

#include <QString>
#include <sqlite3.h>

namespace DbDetail {

class BlobHandle
{
public:
    BlobHandle() = default;
    ~BlobHandle() { close(); }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    void open(sqlite3* db, const QString& table, const QString& column, qint64 rowid, bool write)
    {
        // db is not compared, so one object must serve a single connection. Going from row 5 to
        // row 6 reopens the handle; switching from read to write opens a new one.
        if (m_blob && m_write == write && m_table == table && m_column == column) {
            if (m_rowid == rowid)
                return;
            if (sqlite3_blob_reopen(m_blob, rowid) == SQLITE_OK) {
                m_rowid = rowid;
                return;
            }
            // reopen leaves the handle aborted; start over.
        }
        close();
        if (sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid,
                              write ? 1 : 0, &m_blob) != SQLITE_OK) {
            sqlite3_blob_close(m_blob);
            // failFromDb throws, so the fields keep their old values; the null handle stops the
            // next open() from matching them.
            m_blob = nullptr;
            failFromDb(db);
        }
        m_table = table;
        m_column = column;
        m_rowid = rowid;
        m_write = write;
    }
    void close()
    {
        if (m_blob)
            sqlite3_blob_close(m_blob);
        m_blob = nullptr;
    }
    sqlite3_blob* get() const { return m_blob; }
    bool isOpen() const { return m_blob != nullptr; }

private:
    sqlite3_blob* m_blob = nullptr;
    QString m_table;
    QString m_column;
    qint64 m_rowid = 0;
    bool m_write = false;
};

} // namespace DbDetail
