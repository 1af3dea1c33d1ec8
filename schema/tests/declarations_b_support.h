#pragma once
// Shared by the declaration tests and the older-layout step programs: the
// tables of the order, stock and setup families, their expected stored
// fields per layout, a field-by-field view of any record, and the records
// that are carried through the four layouts on one file.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/descriptor.h"

namespace decl_b {

// One of the tables under test, with a typed way to make and free a
// default-constructed record of it.
struct TableCase {
  dbTableDescriptor* table;
  void* (*make)();
  void (*destroy)(void*);
};
const std::vector<TableCase>& tables();

// Tables that the records here refer to but that no linked unit registers
// get a stand-in (one int4 field), so a database of these tables opens in
// a program that links only them. Called before the first open; tables
// registered for real are left alone.
void registerMissingReferencedTables();

// The stored fields in declaration order: "name:kind" joined by spaces;
// kinds bool int1 int2 int4 real4 real8 string date ref(T) refs(T) bytes,
// with "!tree" or "!hash" after an indexed one.
std::string storedFields(const dbTableDescriptor& table);
// What the table stores in the given layout, transcribed from the record
// formats; empty for a table not under test.
std::string expectedFields(const std::string& table, int layout);

// The value of one described field of a record, as text ("12", "2.5",
// "\"text\"", "#5", "[#1,#2]", "@stamp").
std::string fieldValue(const dbFieldDescriptor& field, const void* record);
// Gives every described field of `record` a value of its own (texts kept
// in `texts`).
void fillDistinct(const dbTableDescriptor& table, void* record, std::deque<std::string>& texts);

// The records carried through the layouts, one per table with a history
// (and the parents that hold some of them), written by the 601 build.
void writeCarriedRecords();
// Checks them under the layout of this build (the int2 counts too, in a
// 601 build): the problems found, none when all is well.
std::vector<std::string> checkCarriedRecords();
// Problems with the stored fields of every table under test in this build.
std::vector<std::string> checkFieldLists();

}  // namespace decl_b
