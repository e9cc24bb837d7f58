/*
 * Moves values between variables and a bit stream, in the direction given at construction. In
 * delta mode one cursor walks the previous state record and another the new one, so reader and
 * writer must make the same Serialize calls in the same order, against equal previous records.
 * Numbers and view IDs go through SerializeValue; booleans, strings and raw bytes have their own
 * paths. Results gather in flags for the caller to check afterwards: whether a value was written,
 * whether reads succeeded and whether a view ID failed to be written.
 */
#include "Runtime/Network/NetworkStreamPacker.h"

#include <cmath>
#include <cstring>

NetworkStreamPacker::NetworkStreamPacker(NetBitStream& stream, bool reading)
    : m_Stream(stream), m_Reading(reading)
{
}

// Without a previous record the size is forced to 0, so values are compared with zero and strings
// with an empty one.
NetworkStreamPacker::NetworkStreamPacker(NetBitStream& stream, std::vector<std::uint8_t>* newState,
                                         const std::uint8_t* previous, std::size_t previousSize, bool reading)
    : m_Stream(stream), m_Previous(previous), m_PreviousSize(previous != nullptr ? previousSize : 0),
      m_NewState(newState), m_Reading(reading)
{
}

template <class T> T NetworkStreamPacker::ReadPrevious()
{
    T value{};
    if (m_Previous != nullptr && m_PreviousPosition + sizeof(T) <= m_PreviousSize)
        std::memcpy(&value, m_Previous + m_PreviousPosition, sizeof(T));
    // The cursor moves even when the record is too short, so the remaining fields keep their
    // places.
    m_PreviousPosition += sizeof(T);
    return value;
}

template <class T> void NetworkStreamPacker::Record(const T& value)
{
    if (m_NewState->size() < m_NewPosition + sizeof(T))
        m_NewState->resize(m_NewPosition + sizeof(T));
    // Fields are packed without padding, an int after a bool starting at offset 1, so they are
    // copied bytewise and not through a cast pointer.
    std::memcpy(m_NewState->data() + m_NewPosition, &value, sizeof(T));
    m_NewPosition += sizeof(T);
}

std::string NetworkStreamPacker::ReadPreviousString()
{
    // A string is a 4-byte length and its characters, so "ab" takes 6 bytes. If the length runs
    // past the record, the result is empty.
    if (m_Previous == nullptr || m_PreviousPosition + 4 > m_PreviousSize)
        return std::string();
    const std::uint32_t length = ReadPrevious<std::uint32_t>();
    std::string value;
    if (m_PreviousPosition + length <= m_PreviousSize)
        value.assign(reinterpret_cast<const char*>(m_Previous + m_PreviousPosition), length);
    m_PreviousPosition += length;
    return value;
}

void NetworkStreamPacker::RecordString(const std::string& value)
{
    Record(std::uint32_t(value.size()));
    m_NewState->resize(std::max(m_NewState->size(), m_NewPosition + value.size()));
    std::memcpy(m_NewState->data() + m_NewPosition, value.data(), value.size());
    m_NewPosition += value.size();
}

template <class T, class Write, class Read, class Unchanged>
void NetworkStreamPacker::SerializeValue(T& value, Write write, Read read, Unchanged unchanged)
{
    if (!IsDelta())
    {
        // The read comes first in the condition, so an earlier failure doesn't stop later values
        // from being taken from the stream.
        if (m_Reading)
            m_Success = read(value) && m_Success;
        else
        {
            write(value);
            m_Written = true;
        }
        return;
    }
    const T previous = ReadPrevious<T>();
    if (m_Reading)
    {
        bool changed = false;
        m_Success = m_Stream.ReadBit(changed) && m_Success;
        if (changed)
            m_Success = read(value) && m_Success;
        else
            value = previous;
        Record(value);
        return;
    }
    if (unchanged(value, previous))
    {
        m_Stream.WriteBit(false);
        // The old value is recorded, as that is what the receiver keeps. Slow drift thus adds up:
        // with maxDelta 0.1 and 1.0 recorded, 1.06 is held back and 1.0 stays, then 1.12 is sent.
        Record(previous);
        return;
    }
    m_Stream.WriteBit(true);
    write(value);
    Record(value);
    m_Written = true;
}

void NetworkStreamPacker::SerializeBool(bool& value)
{
    if (m_Reading)
    {
        if (IsDelta())
            m_PreviousPosition += 1;
        bool bit = value;
        m_Success = m_Stream.ReadBit(bit) && m_Success;
        value = bit;
        if (IsDelta())
            Record(std::uint8_t(value ? 1 : 0));
        return;
    }
    // A boolean goes out as its bit in delta mode too, since a changed flag would cost as much as
    // the value.
    m_Stream.WriteBit(value);
    if (!IsDelta())
    {
        m_Written = true;
        return;
    }
    // The bit alone doesn't count as written; m_Written is set if the value differs from the
    // previous record.
    if (ReadPrevious<std::uint8_t>() != (value ? 1 : 0))
        m_Written = true;
    Record(std::uint8_t(value ? 1 : 0));
}

void NetworkStreamPacker::SerializeChar(std::uint8_t& value)
{
    SerializeValue(
        value, [this](std::uint8_t v) { m_Stream.WriteByte(v); },
        [this](std::uint8_t& v) { return m_Stream.ReadByte(v); },
        [](std::uint8_t a, std::uint8_t b) { return a == b; });
}

void NetworkStreamPacker::SerializeShort(std::int16_t& value)
{
    SerializeValue(
        value, [this](std::int16_t v) { m_Stream.WriteUInt16(std::uint16_t(v)); },
        [this](std::int16_t& v)
        {
            std::uint16_t bits = 0;
            const bool read = m_Stream.ReadUInt16(bits);
            if (read)
                v = std::int16_t(bits);
            return read;
        },
        [](std::int16_t a, std::int16_t b) { return a == b; });
}

void NetworkStreamPacker::SerializeInt(std::int32_t& value)
{
    SerializeValue(
        value, [this](std::int32_t v) { m_Stream.WriteInt32(v); },
        [this](std::int32_t& v) { return m_Stream.ReadInt32(v); },
        [](std::int32_t a, std::int32_t b) { return a == b; });
}

void NetworkStreamPacker::SerializeFloat(float& value, float maxDelta)
{
    // The limit is strict: with maxDelta 0 even equal floats count as changed, since 0 > 0 is
    // false, and are sent on each pass.
    SerializeValue(
        value, [this](float v) { m_Stream.WriteFloat(v); },
        [this](float& v) { return m_Stream.ReadFloat(v); },
        // A difference that is not a number counts as a change.
        [maxDelta](float a, float b) { return maxDelta > std::fabs(a - b); });
}

void NetworkStreamPacker::SerializeVector3(Vector3f& value, float maxDelta)
{
    // Components are compared separately, so in delta mode a move along y alone costs three
    // changed bits and one float.
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
}

void NetworkStreamPacker::SerializeQuaternion(Quaternionf& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
    SerializeFloat(value.w, maxDelta);
}

void NetworkStreamPacker::SerializeViewID(NetworkViewID& value)
{
    // SerializeValue copies the ID into the state record as raw bytes, so NetworkViewID must stay
    // trivially copyable.
    SerializeValue(
        value,
        [this](const NetworkViewID& v)
        {
            if (!v.Write(m_Stream))
                m_WriteFailed = true;
        },
        [this](NetworkViewID& v)
        {
            NetworkViewID read;
            if (!read.Read(m_Stream))
                return false;
            v = read;
            return true;
        },
        [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; });
}

void NetworkStreamPacker::SerializeString(std::string& value)
{
    if (!IsDelta())
    {
        if (m_Reading)
        {
            if (!DecodeString(m_Stream, value))
                value.clear();
        }
        else
        {
            EncodeString(m_Stream, value);
            m_Written = true;
        }
        return;
    }
    const std::string previous = ReadPreviousString();
    if (m_Reading)
    {
        bool changed = false;
        m_Stream.ReadBit(changed);
        // An unchanged string and one that fails to decode both fall back on the previous one,
        // which is then recorded again.
        if (!changed || !DecodeString(m_Stream, value))
            value = previous;
        RecordString(value);
        return;
    }
    if (value == previous)
        m_Stream.WriteBit(false);
    else
    {
        m_Stream.WriteBit(true);
        EncodeString(m_Stream, value);
        m_Written = true;
    }
    RecordString(value);
}

void NetworkStreamPacker::SerializeBytes(std::uint8_t* data, std::size_t count)
{
    // There is no changed bit and no state record here, so neither cursor moves.
    if (m_Reading)
        m_Success = m_Stream.ReadBytes(data, count) && m_Success;
    else
    {
        m_Stream.WriteBytes(data, count);
        m_Written = true;
    }
}
