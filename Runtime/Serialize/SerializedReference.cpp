/*
 * Passes reference conversions in both directions to a pair of installed functions, and falls back
 * to an assertion and the null reference while none is installed.
 */
#include "Runtime/Serialize/SerializedReference.h"

#include "Runtime/Utilities/LogAssert.h"

#include <atomic>

namespace
{
std::atomic<InstanceIDToSerializedRefFunction> g_ToReference{nullptr};
std::atomic<SerializedRefToInstanceIDFunction> g_ToInstanceID{nullptr};
} // namespace

void SetSerializedReferenceFunctions(InstanceIDToSerializedRefFunction toReference,
                                     SerializedRefToInstanceIDFunction toInstanceID)
{
    // The two are stored one after the other, not as a unit, so both belong in place before a
    // transfer converts references.
    g_ToReference.store(toReference);
    g_ToInstanceID.store(toInstanceID);
}

SerializedFileReference InstanceIDToFileReference(SInt32 instanceID)
{
    if (InstanceIDToSerializedRefFunction convert = g_ToReference.load())
        return convert(instanceID);
    AssertString("No file reference conversion is installed; the reference is written as null");
    // File 0 with local ID 0 is the null reference.
    return {};
}

SInt32 FileReferenceToInstanceID(SerializedFileReference reference)
{
    if (SerializedRefToInstanceIDFunction convert = g_ToInstanceID.load())
        return convert(reference);
    AssertString("No file reference conversion is installed; the reference is read as null");
    return 0;
}
