#pragma once
// Lays out the bytes of one serialized file: the header, the objects' data
// and the metadata, for any format version the player reads and either byte
// order. It writes what it is given, unchecked, so that tests can also make
// files the player must refuse.

#include "Runtime/Serialize/Persistent/SerializedFile.h"

#include <map>
#include <string>
#include <vector>

// The build target that the builder's version 8 files name.
constexpr SInt32 kBuilderTargetPlatform = 2;

struct SerializedFileFormat
{
    SInt32 formatVersion = kMaxSerializedFileVersion;
    bool bigEndian = false;
    // Written from version 7 on.
    std::string engineVersion = kSerializedFileEngineVersion;
    // Written in version 8.
    SInt32 targetPlatform = kBuilderTargetPlatform;
    // Version 7 and later: local IDs take 8 bytes.
    bool longLocalIDs = false;
    // Written from version 5 on.
    std::string userString;
};

struct StoredObject
{
    // byteStart and byteSize are filled when the image is built.
    ObjectInfo info;
    // Already in the file's byte order.
    std::vector<UInt8> data;
};

struct SerializedFileContents
{
    SerializedFileFormat format;
    // By class ID; empty for a file without type trees.
    std::map<SInt32, TypeTree> typeTrees;
    // In table order.
    std::vector<StoredObject> objects;
    std::vector<FileIdentifier> externals;
};

// Each object's data starts at a multiple of 4, as alignment inside it
// expects.
std::vector<UInt8> BuildSerializedFileImage(SerializedFileContents& contents);
