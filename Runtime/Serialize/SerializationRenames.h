#pragma once
// The names under which older data is still accepted by the tolerant
// reader: stored type names that may be read as another type, and old field
// names accepted for a current one under a given class. Filled on the main
// thread during start-up, before any background loading; read without a lock
// afterwards. Nothing is ever removed.

#include <map>
#include <set>
#include <string>

// A stored `oldTypeName` may be read where `newTypeName` is wanted. One old
// name may stand for several new ones; the rename is one step only.
void RegisterTypeRename(const char* oldTypeName, const char* newTypeName);

// A field stored as `oldFieldName` directly under a node read with the type
// name `className` (a class, or a script class) is read where the class asks
// for `currentFieldName`. Several old names may be registered for one field.
// Classes call this from their initialisation callback.
void RegisterFieldRename(const char* className, const char* oldFieldName, const char* currentFieldName);

bool IsTypeRenamedTo(const char* storedTypeName, const char* wantedTypeName);

// How many field renames were registered so far: what was worked out from
// them holds while this stays the same.
unsigned GetFieldRenameCount();

using OldFieldNames = std::set<std::string, std::less<>>;
// Per current field name, its old names.
using FieldRenames = std::map<std::string, OldFieldNames, std::less<>>;
// The renamed fields under a node of that type name; null when there are
// none.
const FieldRenames* FindFieldRenames(const char* className);
// The old names accepted for the field under a node of that type name; null
// when there are none.
const OldFieldNames* FindOldFieldNames(const char* className, const char* currentFieldName);
