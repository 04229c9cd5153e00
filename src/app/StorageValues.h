#pragma once

// The application layer's own values made from storage's and back. Included by src/app's sources
// only (and by tests that build both): the layers above never see storage's types.

#include "CCodeItem.h"
#include "Database.h"
#include "ItemRecord.h"
#include "LibraryFileIdentity.h"
#include "SearchIndex.h"

inline DbFileIdentity toDb(const LibraryFileIdentity& identity)
{
    return DbFileIdentity{identity.device, identity.inode};
}

inline LibraryFileIdentity fromDb(const DbFileIdentity& identity)
{
    return LibraryFileIdentity{identity.device, identity.inode};
}

// The record of a record object (none for none), sharing it.
ItemRecord itemRecord(std::shared_ptr<CCodeItem> item);
