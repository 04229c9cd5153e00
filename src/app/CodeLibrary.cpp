#include "CodeLibrary.h"

CodeLibrary::CodeLibrary(DbConnectionPtr db) : m_db(std::move(db)) {}

CodeLibrary::~CodeLibrary() = default;

QString CodeLibrary::path() const
{
    return m_db ? m_db->path() : QString();
}
