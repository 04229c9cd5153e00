#pragma once

#include "Database.h"

#include <QString>

// The application layer: every operation the window and the panes run on a library, as plain calls
// with plain values, without widgets. The slots of the window and the panes turn widget state into one
// call here and show what it answers; no SQL text lives above this layer.
//
// One object per open library. It shares the connection with the record objects that the panes hold.
class CodeLibrary
{
public:
    explicit CodeLibrary(DbConnectionPtr db);
    ~CodeLibrary();
    CodeLibrary(const CodeLibrary&) = delete;
    CodeLibrary& operator=(const CodeLibrary&) = delete;

    DbConnectionPtr connection() const { return m_db; }
    QString path() const;

private:
    DbConnectionPtr m_db;
};
