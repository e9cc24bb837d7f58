#pragma once
// Rewrites the stream bytes of one object node by node along the object's
// type tree, which describes them exactly: either with field values set by
// their serialized names, or in the other byte order. This is what lets the
// builder set any class's fields without code of its own per class.

#include "Runtime/Serialize/TypeTree.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

// A description the builder cannot carry out.
class BuildError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The instance ID that a described object reference stands for.
using ReferenceResolver = std::function<SInt32(const nlohmann::json& reference)>;

// `fields` maps the names of the root's children to values: numbers and
// booleans for basic values, strings for strings, arrays for arrays and
// containers, objects for records (members left out keep their value, and
// members of new array elements are zero), and references as the resolver
// reads them (null is the null reference). References are written as
// instance IDs, as a stream write without file references has them.
// Throws BuildError for a value that does not fit its field.
std::vector<UInt8> ApplyFieldValues(const TypeTree& root, const std::vector<UInt8>& data,
                                    const nlohmann::json& fields, const ReferenceResolver& resolve);

// The same data as another file layout stores it: with every number (counts
// included) in the other byte order, and without the padding that Align
// adds, for files whose stored trees cannot mark it (format version 3).
std::vector<UInt8> ConvertStoredData(const TypeTree& root, const std::vector<UInt8>& data, bool swapByteOrder,
                                     bool keepPadding);

// The values the data holds, as `fields` gives them (a reference as the
// instance ID it holds); throws BuildError for data that does not follow the
// tree.
nlohmann::json ReadFieldValues(const TypeTree& root, const std::vector<UInt8>& data);
