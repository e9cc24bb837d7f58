#pragma once
// The conversion between instance IDs and the (file, local ID) pairs under
// which serialized files store object references. It belongs to the
// persistent manager, which sits above this library and installs it at
// start-up; the stream kinds use it when a transfer carries
// kReadWriteFromSerializedFile.

#include "Runtime/Serialize/SerializeTypes.h"

struct SerializedFileReference
{
    // 0 = the file itself, n = its n-th referenced file.
    SInt32 fileID = 0;
    // Local ID in that file; 0 = null.
    SInt32 pathID = 0;
};

// Relative to the file being written.
using InstanceIDToSerializedRefFunction = SerializedFileReference (*)(SInt32 instanceID);
// Relative to the file being read.
using SerializedRefToInstanceIDFunction = SInt32 (*)(SerializedFileReference reference);

void SetSerializedReferenceFunctions(InstanceIDToSerializedRefFunction toReference,
                                     SerializedRefToInstanceIDFunction toInstanceID);

SerializedFileReference InstanceIDToFileReference(SInt32 instanceID);
SInt32 FileReferenceToInstanceID(SerializedFileReference reference);
