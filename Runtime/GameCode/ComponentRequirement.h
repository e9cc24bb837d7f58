#pragma once
// Which component classes need which others on the same game object, and
// which may be attached more than once. The tables are filled on the first
// lookup, once every class is registered; each rule is expanded to every
// class derived from its dependent class, so a lookup never walks the class
// tree.

#include <set>
#include <vector>

// Collider, the base of a family of components.
constexpr int kColliderClassID = 56;

// The classes the class requires, ascending; empty for a class without rules.
const std::vector<int>& GetRequiredComponentClasses(int classID);
// True only for the classes listed by their exact ID; derived classes do not
// inherit it.
bool ComponentAllowsMultiple(int classID);
// Adds the class and everything it requires, directly or through required
// classes, to the set.
void CollectRequiredComponentClasses(int classID, std::set<int>& classIDs);
// The first of the class and its bases (Object excluded) that heads a family
// of components; -1 when none. Reads the family set as the lookups above
// left it: empty until one of them built the tables.
int FindFamilyBaseClass(int classID);

// Fills the tables once; later calls return at once.
void BuildComponentRequirementTables();
// Enters one rule for the dependent class and every class derived from it.
void AddComponentRequirement(const char* dependentClassName, const char* requiredClassName);
