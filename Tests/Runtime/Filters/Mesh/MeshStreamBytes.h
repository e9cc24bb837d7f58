#pragma once
// The expected stream of the packed records, written independently of their
// transfer routines.

#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"

namespace meshtest
{
void PutPacked(serializetest::StreamBytes& s, const PackedBitVector& v);
void PutPacked(serializetest::StreamBytes& s, const PackedFloatVector& v);
// The ten vectors in stored order.
void PutPacked(serializetest::StreamBytes& s, const CompressedMesh& m);
} // namespace meshtest
