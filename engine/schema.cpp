// Schema loading of dbDatabase: binding the registered tables to the table
// rows of the file, storing rows for new tables and keeping the indexes in
// line with the fields' index flags.
#include <cstdio>
#include <cstring>

#include "engine/database.h"
#include "engine/hash_index.h"
#include "engine/ttree.h"

namespace {

// Matches registered table descriptors with the table rows in the file, inside one transaction
// that commits only when every eligible descriptor has been dealt with. loadSchema takes a
// descriptor if it is tied to this database and has no table id yet, or is untied and belongs to
// no database. It then binds, converts or stores the table before syncIndexes runs, because that
// step reads the table's row through desc->tableId. Index ids live both in the field descriptors
// and in the stored row; syncIndexes changes the descriptors first and uses the difference to
// update the row. The small field index methods at the end pick the hash index or the T-tree by
// kind.
bool eligibleFor(const dbTableDescriptor* t, const dbDatabase* db) {
  return t->tied ? t->database == db && t->tableId == 0 : t->database == nullptr;
}

}  // namespace

// Pushes the descriptor onto the front of tables_, so the list runs in reverse order of binding.
// Binding a descriptor twice would overwrite its nextInDatabase link, which is why loadSchema
// filters with eligibleFor first.
void dbDatabase::bindTable(dbTableDescriptor* desc, oid_t tableId) {
  dbTableDescriptor::newLayoutEpoch();
  desc->tableId = tableId;
  desc->database = this;
  desc->nextInDatabase = tables_;
  tables_ = desc;
}

// A table may be bound through another descriptor whose prototype is the one asked for, so both
// are compared. Returns null when neither is in this database's list.
dbTableDescriptor* dbDatabase::findBoundDescriptor(dbTableDescriptor* desc) const {
  for (dbTableDescriptor* t = tables_; t != nullptr; t = t->nextInDatabase) {
    if (t == desc || t->prototype == desc) return t;
  }
  return nullptr;
}

bool dbDatabase::loadSchema(bool alter) {
  // A writable open may store rows and build indexes, so it takes the exclusive lock from the
  // start; a read-only open only reads.
  if (!beginTransaction(isWritable() ? dbExclusiveLock : dbSharedLock)) return false;
  // The rollback covers the file, but the descriptors are memory of the process and have to be
  // unbound separately.
  auto fail = [this]() {
    rollback();
    unbindTables();
    return false;
  };

  // References are resolved in a pass of their own, so an unregistered table is reported before
  // any descriptor is bound or any row stored.
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    if (!eligibleFor(t, this)) continue;
    const dbFieldDescriptor* missing = nullptr;
    if (!t->resolveReferences(&missing)) {
      char msg[512];
      std::snprintf(msg, sizeof msg, "Table %s referenced by field %s.%s is not registered", missing->refTableName,
                    t->name, missing->longName.c_str());
      handleError(dbDatabaseOpenError, msg);
      return fail();
    }
  }

  // The search for each table's row goes on from where the previous one
  // stopped: tables registered in the stored order are found in one step.
  oid_t rowCursor = 0;
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    if (!eligibleFor(t, this)) continue;
    for (dbFieldDescriptor* fd = t->allFields; fd != nullptr; fd = fd->nextInTable) {
      // syncIndexes takes 0 to mean that no index exists, so ids left in the descriptor must not
      // survive into this load.
      fd->hashTable = fd->tTree = 0;
      fd->attr &= ~dbFieldDescriptor::Updated;
    }
    // Read afresh for every table: a table stored just before is found too.
    const dbTableRow* meta = getTableRow(dbMetaTableId);
    oid_t found = 0;
    // The walk is circular and visits each row at most once. With rows A, B, C and B registered
    // first, it steps over A, finds B and leaves the cursor at C; a later search for A passes C,
    // reaches 0 and wraps to the first row.
    for (std::int32_t steps = 0; steps < meta->nRows; steps++) {
      if (rowCursor == 0) rowCursor = meta->firstRow;
      const dbTableRow* row = getTableRow(rowCursor);
      oid_t here = rowCursor;
      rowCursor = row->next;
      if (std::strcmp(dbStoredText(row, row->name), t->name) == 0) {
        found = here;
        break;
      }
    }
    if (found != 0) {
      const dbTableRow* row = getTableRow(found);
      if (t->sameLayout(row)) {
        bindTable(t, found);
        // Stored fields and descriptors are paired by position alone, which holds only because
        // sameLayout has just accepted the row.
        const dbStoredField* e = dbStoredFields(row);
        for (dbFieldDescriptor* fd = t->allFields; fd != nullptr; fd = fd->nextInTable, ++e) {
          fd->hashTable = e->hashTable;
          fd->tTree = e->tTree;
        }
      } else {
        if (!alter) {
          handleError(dbDatabaseOpenError, "Incompatible class definition in application");
          return fail();
        }
        if (!changeTableLayout(found, t)) return fail();
      }
      t->adoptStoredIndexes();
    } else {
      if (!isWritable()) {
        handleError(dbDatabaseOpenError, "New table definition can not be added to read only database");
        return fail();
      }
      storeNewTable(t);
    }
    if (isWritable() && !syncIndexes(alter, t)) {
      handleError(dbDatabaseOpenError, "Failed to alter indices with active applications");
      return fail();
    }
  }

  for (dbTableDescriptor* t = tables_; t != nullptr; t = t->nextInDatabase) t->checkInverseReferences();
  commit();
  return true;
}

void dbDatabase::storeNewTable(dbTableDescriptor* desc) {
  std::size_t size = desc->tableRowSize();
  oid_t tableId = newRecord(dbMetaTableId, size);
  bindTable(desc, tableId);
  desc->writeTableRow(reinterpret_cast<dbTableRow*>(writableRecord(tableId)), size);
}

// Works in three steps: decide per field and kind, fill the new indexes in one walk of the
// records, then write the ids to the table row. A false return can come after indexes were created
// for earlier fields, so the caller must roll back, as loadSchema does.
bool dbDatabase::syncIndexes(bool alter, dbTableDescriptor* desc) {
  const std::uint32_t kinds[2] = {dbFieldDescriptor::HASHED, dbFieldDescriptor::INDEXED};
  bool created = false;
  bool dropped = false;
  const std::size_t nRows = static_cast<std::size_t>(getTableRow(desc->tableId)->nRows);
  for (dbFieldDescriptor* fd = desc->allFields; fd != nullptr; fd = fd->nextInTable) {
    if (fd->type == dbFieldDescriptor::tpStructure) continue;
    for (std::uint32_t kind : kinds) {
      if (!indexStructureAvailable(static_cast<int>(kind))) continue;
      // A reference, so the assignments below change the descriptor itself.
      oid_t& index = kind == dbFieldDescriptor::HASHED ? fd->hashTable : fd->tTree;
      if ((fd->indexFlags & kind) != 0 && index == 0) {
        // A process that may not alter the schema indexes only the tables
        // it is creating now.
        if (!alter && sharedWithCommitted(desc->tableId)) return false;
        index = createFieldIndex(fd, static_cast<int>(kind), nRows);
        fd->indexFlags |= dbFieldDescriptor::INDEX_BEING_BUILT;
        created = true;
      } else if ((fd->indexFlags & kind) == 0 && index != 0) {
        if (!alter) return false;
        // Only the descriptor forgets the index here. The stored row still holds the id, and the
        // last step needs it there to destroy the structure.
        index = 0;
        dropped = true;
      }
    }
  }
  if (created) {
    setModified();
    for (oid_t rec = getTableRow(desc->tableId)->firstRow; rec != 0; rec = getRow(rec)->next) {
      for (dbFieldDescriptor* fd = desc->allFields; fd != nullptr; fd = fd->nextInTable) {
        if ((fd->indexFlags & dbFieldDescriptor::INDEX_BEING_BUILT) == 0) continue;
        if (fd->hashTable != 0 && (fd->indexFlags & dbFieldDescriptor::HASHED)) {
          insertIntoFieldIndex(fd, dbFieldDescriptor::HASHED, fd->hashTable, rec, 2 * nRows);
        }
        if (fd->tTree != 0 && (fd->indexFlags & dbFieldDescriptor::INDEXED)) {
          insertIntoFieldIndex(fd, dbFieldDescriptor::INDEXED, fd->tTree, rec, nRows);
        }
      }
    }
    for (dbFieldDescriptor* fd = desc->allFields; fd != nullptr; fd = fd->nextInTable) {
      // The mark only steers the walk above and must not outlast it.
      fd->indexFlags &= ~dbFieldDescriptor::INDEX_BEING_BUILT;
    }
  }
  if (created || dropped) {
    dbTableRow* row = reinterpret_cast<dbTableRow*>(writableRecord(desc->tableId));
    dbStoredField* e = const_cast<dbStoredField*>(dbStoredFields(row));
    for (dbFieldDescriptor* fd = desc->allFields; fd != nullptr; fd = fd->nextInTable, ++e) {
      if (e->hashTable != fd->hashTable) {
        if (e->hashTable != 0) {
          // An id goes from 0 to a new one or from an old one to 0, never from one index to
          // another. A stored 57 against 0 is destroyed and cleared; a stored 0 against 57 is just
          // written.
          dbCheck(fd->hashTable == 0);
          dropFieldIndex(dbFieldDescriptor::HASHED, e->hashTable);
        }
        e->hashTable = fd->hashTable;
      }
      if (e->tTree != fd->tTree) {
        if (e->tTree != 0) {
          dbCheck(fd->tTree == 0);
          dropFieldIndex(dbFieldDescriptor::INDEXED, e->tTree);
        }
        e->tTree = fd->tTree;
      }
    }
  }
  return true;
}

// ---- index structures ------------------------------------------------------------------------

bool dbDatabase::indexStructureAvailable(int kind) const {
  return kind == dbFieldDescriptor::HASHED || kind == dbFieldDescriptor::INDEXED;
}

// The row count matters only to the hash index; the tree is created without it.
oid_t dbDatabase::createFieldIndex(dbFieldDescriptor* /*field*/, int kind, std::size_t nRows) {
  return kind == dbFieldDescriptor::HASHED ? dbHashIndex::create(this, nRows) : dbTreeIndex::create(this);
}

void dbDatabase::insertIntoFieldIndex(dbFieldDescriptor* field, int kind, oid_t index, oid_t record,
                                      std::size_t nRows) {
  // Kinds other than HASHED fall through to the tree, here and in the methods below, so callers
  // must pass one of the two index flags. Only the tree needs the field's comparator.
  if (kind == dbFieldDescriptor::HASHED) {
    dbHashIndex::insert(this, index, record, field->type, field->storedSize, field->storedOffset, nRows);
  } else {
    dbTreeIndex::insert(this, index, record, field->type, field->storedSize, field->comparator, field->storedOffset);
  }
}

// The id arrives by value, so the caller has to clear its own copies, as syncIndexes does in the
// table row.
void dbDatabase::dropFieldIndex(int kind, oid_t index) {
  if (kind == dbFieldDescriptor::HASHED) {
    dbHashIndex::destroy(this, index);
  } else {
    dbTreeIndex::destroy(this, index);
  }
}

void dbDatabase::removeFromFieldIndex(dbFieldDescriptor* field, int kind, oid_t index, oid_t record) {
  if (kind == dbFieldDescriptor::HASHED) {
    dbHashIndex::remove(this, index, record, field->type, field->storedSize, field->storedOffset);
  } else {
    dbTreeIndex::remove(this, index, record, field->type, field->storedSize, field->comparator, field->storedOffset);
  }
}

void dbDatabase::purgeFieldIndex(int kind, oid_t index) {
  if (kind == dbFieldDescriptor::HASHED) {
    dbHashIndex::clear(this, index);
  } else {
    dbTreeIndex::clear(this, index);
  }
}

// ---- layout changes ------------------------------------------------------------------------------

bool dbDatabase::changeTableLayout(oid_t tableId, dbTableDescriptor* desc) {
  // loadSchema checks alter but not writability before calling, so a read-only open that allows
  // altering is stopped here.
  if (!isWritable()) {
    // Nothing can be converted in a file mapped for reading.
    handleError(dbDatabaseOpenError, "Incompatible class definition in application");
    return false;
  }
  if (!beginTransaction(dbExclusiveLock)) return false;
  setModified();
  // Without records there is nothing to convert, and replacing the table's row is enough.
  if (getTableRow(tableId)->nRows != 0) {
    convertTable(tableId, desc);  // engine/convert.cpp
  } else {
    rewriteTableRow(tableId, desc);
  }
  return true;
}
