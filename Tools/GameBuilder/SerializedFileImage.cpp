/*
 * Builds the image in a single growing byte vector: a zeroed header, the objects' data, the
 * metadata, and last the three header numbers that depend on the sizes before them.
 * BuildSerializedFileImage stores each object's place in its ObjectInfo, and BuildMetadata then
 * writes the object table from those same fields, so the data has to be laid out first. The format
 * version decides which metadata fields exist, and the byte order applies to the metadata but not
 * to the header.
 */
#include "Tools/GameBuilder/SerializedFileImage.h"

#include "Runtime/Serialize/SwapEndianBytes.h"

namespace
{
class MetadataWriter
{
public:
    MetadataWriter(std::vector<UInt8>& bytes, bool swapped) : m_Bytes(bytes), m_Swapped(swapped) {}

    template <class T> void Write(T value)
    {
        // The value is a copy, so the swap does not reach the caller's variable.
        if (m_Swapped)
            SwapEndianBytes(value);
        const UInt8* raw = reinterpret_cast<const UInt8*>(&value);
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
    }
    void WriteString(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        m_Bytes.push_back(0);
    }

private:
    std::vector<UInt8>& m_Bytes;
    bool m_Swapped;
};

// Shifting makes the result independent of the machine's byte order: 0x01020304 is stored as 01 02
// 03 04.
void WriteBigEndianUInt32(std::vector<UInt8>& bytes, size_t at, UInt32 value)
{
    bytes[at] = static_cast<UInt8>(value >> 24);
    bytes[at + 1] = static_cast<UInt8>(value >> 16);
    bytes[at + 2] = static_cast<UInt8>(value >> 8);
    bytes[at + 3] = static_cast<UInt8>(value);
}

std::vector<UInt8> BuildMetadata(const SerializedFileContents& contents)
{
    const SerializedFileFormat& format = contents.format;
    const SInt32 version = format.formatVersion;
    std::vector<UInt8> bytes;
    MetadataWriter writer(bytes, format.bigEndian);
    writer.Write<UInt8>(format.bigEndian ? 1 : 0);
    if (version >= 7)
        writer.WriteString(format.engineVersion);
    if (version >= 8)
        writer.Write<SInt32>(format.targetPlatform);

    writer.Write<SInt32>(static_cast<SInt32>(contents.typeTrees.size()));
    for (const auto& [classID, tree] : contents.typeTrees)
    {
        writer.Write<SInt32>(classID);
        WriteTypeTree(tree, bytes, version, format.bigEndian);
    }

    // Before version 7 there is no field to announce long IDs, so the setting is ignored there.
    const bool longIDs = version >= 7 && format.longLocalIDs;
    if (version >= 7)
        writer.Write<SInt32>(longIDs ? 1 : 0);
    writer.Write<SInt32>(static_cast<SInt32>(contents.objects.size()));
    for (const StoredObject& object : contents.objects)
    {
        const ObjectInfo& info = object.info;
        // Going through UInt32 fills the upper half with zeros: a local ID of -1 becomes
        // 0x00000000FFFFFFFF, not eight FF bytes.
        if (longIDs)
            writer.Write<UInt64>(static_cast<UInt32>(info.localID));
        else
            writer.Write<SInt32>(info.localID);
        writer.Write<SInt32>(info.byteStart);
        writer.Write<SInt32>(info.byteSize);
        writer.Write<SInt32>(info.typeID);
        writer.Write<SInt16>(info.classID);
        writer.Write<UInt16>(info.destroyed);
    }

    writer.Write<SInt32>(static_cast<SInt32>(contents.externals.size()));
    for (const FileIdentifier& external : contents.externals)
    {
        if (version >= 6)
            writer.WriteString(external.secondPath);
        if (version >= 5)
        {
            for (UInt32 word : external.guid)
                writer.Write<UInt32>(word);
            writer.Write<SInt32>(external.type);
        }
        writer.WriteString(external.pathName);
    }
    if (version >= 5)
        writer.WriteString(format.userString);
    return bytes;
}
} // namespace

std::vector<UInt8> BuildSerializedFileImage(SerializedFileContents& contents)
{
    std::vector<UInt8> image(kSerializedFileHeaderSize, 0);
    for (StoredObject& object : contents.objects)
    {
        // Rounds up to the next multiple of 4, so 21 becomes 24 and 24 stays 24.
        image.resize((image.size() + 3) & ~static_cast<size_t>(3), 0);
        // The offset counts from the start of the image, header included.
        object.info.byteStart = static_cast<SInt32>(image.size());
        object.info.byteSize = static_cast<SInt32>(object.data.size());
        image.insert(image.end(), object.data.begin(), object.data.end());
    }
    const std::vector<UInt8> metadata = BuildMetadata(contents);
    image.insert(image.end(), metadata.begin(), metadata.end());
    WriteBigEndianUInt32(image, 0, static_cast<UInt32>(metadata.size()));
    // Must follow the metadata's insertion, since this is the size of the whole image.
    WriteBigEndianUInt32(image, 4, static_cast<UInt32>(image.size()));
    WriteBigEndianUInt32(image, 8, static_cast<UInt32>(contents.format.formatVersion));
    return image;
}
