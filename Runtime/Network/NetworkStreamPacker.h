#pragma once
// Writes script-visible values into a kit bit stream or reads them back, so
// that one routine serves both directions. In delta mode each value is
// compared with the previous state record and costs one changed bit when
// it did not move; every value goes into the new state record that the
// caller keeps for the next pass.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetBitStream.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <string>
#include <vector>

class NetworkStreamPacker
{
public:
    // Plain mode.
    NetworkStreamPacker(NetBitStream& stream, bool reading);
    // Delta mode against `previous`; `newState` receives this pass's record.
    NetworkStreamPacker(NetBitStream& stream, std::vector<std::uint8_t>* newState,
                        const std::uint8_t* previous, std::size_t previousSize, bool reading);

    void SerializeBool(bool& value);
    void SerializeChar(std::uint8_t& value);
    void SerializeShort(std::int16_t& value);
    void SerializeInt(std::int32_t& value);
    void SerializeFloat(float& value, float maxDelta);
    void SerializeVector3(Vector3f& value, float maxDelta);
    void SerializeQuaternion(Quaternionf& value, float maxDelta);
    void SerializeViewID(NetworkViewID& value);
    void SerializeString(std::string& value);
    // Plain mode only; the count travels separately.
    void SerializeBytes(std::uint8_t* data, std::size_t count);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasWritten() const { return m_Written; }
    bool IsSuccessful() const { return m_Success; }
    // The view ID of a value that fits no compact row could not be written.
    bool HasWriteFailed() const { return m_WriteFailed; }

private:
    template <class T, class Write, class Read, class Unchanged>
    void SerializeValue(T& value, Write write, Read read, Unchanged unchanged);
    template <class T> T ReadPrevious();
    template <class T> void Record(const T& value);
    std::string ReadPreviousString();
    void RecordString(const std::string& value);
    bool IsDelta() const { return m_NewState != nullptr; }

    NetBitStream& m_Stream;
    std::size_t m_PreviousPosition = 0;
    const std::uint8_t* m_Previous = nullptr;
    std::size_t m_PreviousSize = 0;
    std::vector<std::uint8_t>* m_NewState = nullptr;
    std::size_t m_NewPosition = 0;
    bool m_Written = false;
    bool m_Reading;
    bool m_Success = true;
    bool m_WriteFailed = false;
};
