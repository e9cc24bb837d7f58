// The networking kit layer: the bit stream's exact bytes, the compact view
// ID and string forms, the stream packer, the view-ID allocator, and two
// kit peers talking over loopback in one process.
#include "Runtime/Network/NetBodyState.h"
#include "Runtime/Network/NetMessageBatch.h"
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/PingTime.h"
#include "Tests/TestSupport/LogCapture.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Takes whole bytes, so a stream that ends within a byte shows its last bits at the top and zeros
// below: 33 written bits give five bytes.
std::vector<std::uint8_t> Bytes(const NetBitStream& stream)
{
    return std::vector<std::uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteCount());
}

// Pins the bytes on the wire, since both ends must agree on them. Two leading bits name the form.
// For the allocated id 300 they are 01 and 14 bits follow with the low byte first: 0x2C, then
// 000001, which makes 0x4B 0x01. The long form takes 32 bits: for 20000, or 0x4E20, the bits 10, a
// 1 for allocated, then 0x20 and 0x4E.
TEST(NetBitStream, WritesTheCompactViewIDForms)
{
    struct Case
    {
        NetworkViewID id;
        std::vector<std::uint8_t> bytes;
    };
    // The scene ID 2, 5 fits in four bits and ten, so it takes two bytes. The one with 20 needs
    // the long form, where the first number has 15 bits and the id 14.
    const Case cases[] = {
        {{2, 5, NetworkViewID::kScene}, {0x08, 0x14}},
        {{0, 300, NetworkViewID::kAllocated}, {0x4B, 0x01}},
        {{0, 20000, NetworkViewID::kAllocated}, {0xA4, 0x09, 0xC0, 0x00}},
        {{20, 7, NetworkViewID::kScene}, {0x82, 0x80, 0x01, 0xC0}},
    };
    for (const Case& c : cases)
    {
        NetBitStream stream;
        ASSERT_TRUE(c.id.Write(stream));
        EXPECT_EQ(Bytes(stream), c.bytes) << c.id.ToString();
        NetworkViewID read;
        EXPECT_TRUE(read.Read(stream));
        EXPECT_EQ(read, c.id);
    }
}

TEST(NetBitStream, RefusesViewIDsOutsideTheCompactFormAndTheReservedForm)
{
    NetBitStream stream;
    EXPECT_FALSE((NetworkViewID{0, kMaximumAllocatedViewID + 1, NetworkViewID::kAllocated}.Write(stream)));
    // In the long form the id of a scene object has 14 bits, so 16383 is the last that fits.
    EXPECT_FALSE((NetworkViewID{0, 16384, NetworkViewID::kScene}.Write(stream)));
    EXPECT_EQ(stream.GetWriteOffset(), 0u);

    // The leading bits 11 are the one pair that none of the forms uses.
    const std::uint8_t reserved[] = {0xC0, 0, 0, 0, 0, 0, 0, 0};
    NetBitStream reservedStream(reserved, sizeof(reserved));
    // Starts as a set ID, so the check below shows that a failed read clears it. The read position
    // also goes back to where it was.
    NetworkViewID id{1, 2, 0};
    EXPECT_FALSE(id.Read(reservedStream));
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(reservedStream.GetReadOffset(), 0u);

    const std::uint8_t shortForm[] = {0xA4};
    NetBitStream shortStream(shortForm, sizeof(shortForm));
    EXPECT_FALSE(id.Read(shortStream));
}

TEST(NetBitStream, PacksValuesMostSignificantByteFirstAtAnyBitPosition)
{
    NetBitStream stream;
    NetworkStreamPacker packer(stream, false);
    std::int16_t minusTwo = -2;
    float one = 1.0f;
    packer.SerializeShort(minusTwo);
    packer.SerializeFloat(one, 0.0f);
    // -2 is 0xFFFE in 16 bits and 1.0 is 0x3F800000 as a float; both go out high byte first.
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00}));

    NetBitStream mixed;
    NetworkStreamPacker writer(mixed, false);
    std::int32_t value = 1;
    bool flag = true;
    writer.SerializeInt(value);
    writer.SerializeBool(flag);
    // A bool takes a single bit: 32 and 1 make 33, and the bit lands at the top of the fifth byte
    // as 0x80.
    EXPECT_EQ(mixed.GetWriteOffset(), 33u);
    EXPECT_EQ(Bytes(mixed), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x01, 0x80}));

    // One bit ahead shifts the number off the byte boundary: a 1, then fifteen ones and a zero,
    // fill two bytes with ones and leave 0x00.
    NetBitStream offset;
    offset.WriteBit(true);
    offset.WriteUInt16(0xFFFE);
    EXPECT_EQ(Bytes(offset), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00}));
    bool bit = false;
    std::uint16_t read = 0;
    EXPECT_TRUE(offset.ReadBit(bit) && offset.ReadUInt16(read));
    EXPECT_EQ(read, 0xFFFE);
    std::uint32_t tooMany = 0;
    EXPECT_FALSE(offset.ReadUInt32(tooMany));
    EXPECT_EQ(offset.GetReadOffset(), 17u);
}

// Whole bytes go in and come out as the same bits one by one would, at
// every offset in a byte.
TEST(NetBitStream, BytesAtAnyBitOffsetAreTheBitsOfEachByte)
{
    const std::uint8_t payload[] = {0x81, 0x7E, 0xFF, 0x00, 0x5A};
    for (int offset = 0; offset < 8; ++offset)
    {
        // The top bits of 0xB7, as many as the offset: for 3 that is 101, or 5, and for 0 the
        // shift by 8 leaves 0.
        const std::uint32_t lead = 0xB7u >> (8 - offset);
        NetBitStream bulk;
        NetBitStream single;
        bulk.WriteBits(lead, offset);
        single.WriteBits(lead, offset);
        bulk.WriteBytes(payload, sizeof(payload));
        for (const std::uint8_t byte : payload)
            single.WriteBits(byte, 8);
        bulk.WriteBit(true);
        single.WriteBit(true);
        ASSERT_EQ(bulk.GetWriteOffset(), single.GetWriteOffset()) << offset;
        EXPECT_EQ(Bytes(bulk), Bytes(single)) << offset;

        NetBitStream reader(single.GetData(), single.GetByteCount());
        reader.IgnoreBits(std::size_t(offset));
        std::uint8_t read[sizeof(payload)] = {};
        ASSERT_TRUE(reader.ReadBytes(read, sizeof(read))) << offset;
        EXPECT_TRUE(std::equal(read, read + sizeof(read), payload)) << offset;
        // The stream is 48 bits long at each of these offsets. After the offset and 40 bits of
        // payload at most 8 remain, so two bytes are refused, and neither this read nor the empty
        // one moves the position.
        EXPECT_FALSE(reader.ReadBytes(read, 2)) << offset;
        EXPECT_TRUE(reader.ReadBytes(nullptr, 0));
        EXPECT_EQ(reader.GetReadOffset(), std::size_t(offset) + 8 * sizeof(payload));
    }
    // Writing after a stream read in place keeps what it read.
    const std::uint8_t more = 0xB7;
    NetBitStream inPlace(payload, sizeof(payload));
    inPlace.WriteBytes(&more, 1);
    EXPECT_EQ(Bytes(inPlace), (std::vector<std::uint8_t>{0x81, 0x7E, 0xFF, 0x00, 0x5A, 0xB7}));
}

// What a relayed call forwards: every bit after the read position, whatever
// the two streams' offsets within a byte.
TEST(NetBitStream, TheRemainderOfAStreamCopiesAtAnyBitOffsetOnBothSides)
{
    NetBitStream source;
    // Neighbouring bytes differ, because 37 is odd and the pattern repeats after 256 steps, so a
    // copy shifted by a byte would show. With the three bits below the source has 2403.
    for (int i = 0; i < 300; ++i)
        source.WriteByte(std::uint8_t(i * 37 + 11));
    source.WriteBits(5, 3);
    // On a byte boundary, off it, in the last three bits, at the very last bit, and at the end,
    // where nothing is left to copy.
    for (const std::size_t readAt : {0u, 3u, 8u, 13u, 2400u, 2402u, 2403u})
    {
        for (const int written : {0, 1, 7, 8, 20})
        {
            source.SetReadOffset(readAt);
            NetBitStream copy;
            copy.WriteBits(0x5A5A5A5Au & ((1u << (written % 32)) - 1u), written);
            copy.WriteRemainingOf(source);
            ASSERT_EQ(copy.GetWriteOffset(), std::size_t(written) + source.GetWriteOffset() - readAt);
            copy.SetReadOffset(std::size_t(written));
            source.SetReadOffset(readAt);
            bool expected = false, got = false;
            while (source.ReadBit(expected))
            {
                ASSERT_TRUE(copy.ReadBit(got));
                ASSERT_EQ(got, expected) << "read at " << readAt << ", written " << written;
            }
        }
    }
}

TEST(NetBitStream, StringsRoundTripUpToTheLimitAndAreCutAtACharacter)
{
    // The limit is 4095 bytes, so 4096 is the first length that is cut.
    for (const std::size_t length : {std::size_t(0), std::size_t(4095), std::size_t(4096), std::size_t(5000)})
    {
        NetBitStream stream;
        EncodeString(stream, std::string(length, 'x'));
        std::string decoded = "old";
        ASSERT_TRUE(DecodeString(stream, decoded));
        EXPECT_EQ(decoded.size(), std::min<std::size_t>(length, 4095));
    }
    // "é" is two bytes: a cut inside it keeps the character out whole.
    std::string accented(4094, 'a');
    // With the two bytes of the last character the text has 4096. A cut at 4095 would leave half
    // of it, so 4094 remain.
    accented += "\xC3\xA9";
    NetBitStream stream;
    EncodeString(stream, accented);
    std::string decoded;
    ASSERT_TRUE(DecodeString(stream, decoded));
    EXPECT_EQ(decoded, std::string(4094, 'a'));

    // A length beyond the limit or the bits left is refused in place.
    const std::uint8_t hostile[] = {0x10, 0x00, 'a'};
    // The first two bytes are the length, 0x1000 or 4096, one above the limit.
    NetBitStream hostileStream(hostile, sizeof(hostile));
    EXPECT_FALSE(DecodeString(hostileStream, decoded));
    EXPECT_EQ(hostileStream.GetReadOffset(), 0u);
    const std::uint8_t truncated[] = {0x00, 0x05, 'a'};
    NetBitStream truncatedStream(truncated, sizeof(truncated));
    EXPECT_FALSE(DecodeString(truncatedStream, decoded));
}

// Builds a message behind a stamp: the kind byte, eight bytes of time with the highest first, then
// the rest. The header is 9 bytes, so a message of two bytes comes to 11.
std::vector<std::uint8_t> Stamped(std::uint64_t stamp, std::initializer_list<std::uint8_t> rest)
{
    std::vector<std::uint8_t> message{kNetTimestamp};
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(std::uint8_t(stamp >> shift));
    message.insert(message.end(), rest);
    return message;
}

TEST(NetMessageBatch, MessagesComeOutWholeWithTheirStampsInTheReceiversClock)
{
    const std::vector<std::vector<std::uint8_t>> sent = {
        Stamped(1000, {127, 1}), Stamped(1000, {127, 2, 3}), {130, 4},
        Stamped(1000, {128}),    Stamped(2000, {127}),       std::vector<std::uint8_t>(300, 9)};
    NetMessageBatch batch;
    // Counts the messages as sent: 11, 12, 2, 10, 10 and 300 make 345. Packed they take 345 - 18
    // for two stamps left out + 7 bytes of lengths, or 334, the 300-byte message needing two for
    // its length.
    std::size_t bytes = 0;
    for (const auto& message : sent)
    {
        ASSERT_TRUE(batch.Append(message.data(), message.size()));
        bytes += message.size();
    }
    // The second and fourth stamps are left out, and each length takes a byte or two.
    EXPECT_EQ(batch.GetBytes().size(), bytes - 2 * 9 + sent.size() + 1);
    std::vector<std::vector<std::uint8_t>> received;
    // The offset of -400 is added to a stamp, so 1000 becomes 600 and 2000 becomes 1600. The
    // messages that went without a stamp of their own come out with the full 9 bytes again.
    ASSERT_TRUE(ForEachBatchedMessage(batch.GetBytes().data(), batch.GetBytes().size(), -400,
                                      [&](std::vector<std::uint8_t>&& message)
                                      { received.push_back(message); }));
    const std::vector<std::vector<std::uint8_t>> expected = {
        Stamped(600, {127, 1}), Stamped(600, {127, 2, 3}), {130, 4},
        Stamped(600, {128}),    Stamped(1600, {127}),      std::vector<std::uint8_t>(300, 9)};
    EXPECT_EQ(received, expected);

    // A full batch refuses more; an empty one takes anything.
    const std::vector<std::uint8_t> big(NetMessageBatch::kCapacity, 1);
    EXPECT_FALSE(batch.Append(big.data(), big.size()));
    batch.Clear();
    EXPECT_TRUE(batch.Append(big.data(), big.size()));
}

TEST(NetMessageBatch, AMalformedBatchStopsAtTheFault)
{
    const struct
    {
        std::vector<std::uint8_t> bytes;
        std::size_t deliveredBefore;
    } cases[] = {
        {{0x04, 130, 1, 0x10, 7}, 1},       // a length beyond the bytes left
        {{0x05, 127}, 0},                   // the stamp of the message before, with none before
        {{0x00}, 0},                        // an empty message
        {{0x80, 0x80, 0x80, 0x80, 0x80}, 0} // a length that never ends
    };
    for (const auto& c : cases)
    {
        // Messages ahead of the fault are delivered as they are read, so a refused batch may still
        // have had an effect: in the first case one message gets through.
        std::size_t delivered = 0;
        EXPECT_FALSE(ForEachBatchedMessage(c.bytes.data(), c.bytes.size(), 0,
                                           [&delivered](std::vector<std::uint8_t>&&) { ++delivered; }));
        EXPECT_EQ(delivered, c.deliveredBefore);
    }
}

TEST(NetworkStreamPacker, DeltaModeSendsOneBitForAnUnchangedValue)
{
    std::vector<std::uint8_t> first;
    NetBitStream initial;
    // Without a record of earlier values both are written in full, and first becomes the record of
    // what was sent.
    NetworkStreamPacker writeFirst(initial, &first, nullptr, 0, false);
    std::int32_t number = 7;
    float position = 1.0f;
    writeFirst.SerializeInt(number);
    writeFirst.SerializeFloat(position, 0.01f);
    EXPECT_TRUE(writeFirst.HasWritten());

    std::vector<std::uint8_t> second;
    NetBitStream update;
    NetworkStreamPacker writeSecond(update, &second, first.data(), first.size(), false);
    // Off by 0.004, which is within the 0.01 allowed, so it counts as unchanged.
    float drifted = 1.004f;
    writeSecond.SerializeInt(number);
    writeSecond.SerializeFloat(drifted, 0.01f);
    EXPECT_FALSE(writeSecond.HasWritten());
    EXPECT_EQ(update.GetWriteOffset(), 2u);
    // The record keeps the value last sent, not the drift.
    EXPECT_EQ(second, first);

    // Reading an empty stream gives the previous values and no success.
    NetBitStream empty;
    std::vector<std::uint8_t> read;
    // The reader takes the record of the last update. With no bits to read it falls back on 7 and
    // 1.0, and IsSuccessful tells the caller that they did not come from the stream.
    NetworkStreamPacker reader(empty, &read, first.data(), first.size(), true);
    std::int32_t readNumber = 0;
    float readPosition = 0.0f;
    reader.SerializeInt(readNumber);
    reader.SerializeFloat(readPosition, 0.01f);
    EXPECT_EQ(readNumber, 7);
    EXPECT_EQ(readPosition, 1.0f);
    EXPECT_FALSE(reader.IsSuccessful());
}

TEST(NetworkViewIDAllocator, HandsOutBatchesAndKnowsTheirOwners)
{
    NetworkViewIDAllocator server;
    // Ids come in batches of 50 and 100 are to be in stock. Batch 0 gives 1 to 49, since 0 is not
    // handed out; 49 + 50 is still one short, so two more batches are requested.
    server.Initialize(50, 100, 0, -1);
    server.FeedAvailableBatchOnServer(server.AllocateBatch(0));
    EXPECT_EQ(server.GetBatchesToRequest(), 2);
    EXPECT_EQ(server.AllocateViewID().id, 1u);
    EXPECT_EQ(server.AllocateBatch(1), 1);
    EXPECT_EQ(server.AllocateBatch(1), 2);
    // 120 / 50 is 2, a batch of player 1. 1000 would lie in batch 20, which nobody was given, and
    // an id of a scene object belongs to the server, player 0.
    EXPECT_EQ(server.FindOwner({0, 120, 0}), 1);
    EXPECT_EQ(server.FindOwner({0, 1000, 0}), -1);
    EXPECT_EQ(server.FindOwner({0, 120, NetworkViewID::kScene}), 0);

    NetworkViewIDAllocator client;
    client.Initialize(50, 100, 0, 1);
    // Batches 1 and 2 cover the ids 50 to 149. One is used, 99 are left, and so one batch is
    // requested.
    client.FeedAvailableBatchOnClient(1);
    client.FeedAvailableBatchOnClient(2);
    EXPECT_EQ(client.AllocateViewID().id, 50u);
    EXPECT_EQ(client.FindOwner({0, 149, 0}), 1);
    EXPECT_EQ(client.FindOwner({0, 160, 0}), 0);
    EXPECT_EQ(client.GetBatchesToRequest(), 1);
}

TEST(NetBodyState, APeerMaySetABodyOnlyToFiniteStateWithinThePhysicsBounds)
{
    // Fast and far, but within the bounds, and with a rotation of length 1: 0.6 squared and 0.8
    // squared add up to 1. The cases below spoil one part of it, so a refusal has one cause.
    const NetBodyState moving{Vector3f(10.0f, 2.0f, -300.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f),
                              Vector3f(0.0f, -900.0f, 40.0f), Vector3f(0.0f, 50.0f, 0.0f)};
    EXPECT_TRUE(IsPlausibleBodyState(moving));
    // Finite values can still be out of bounds: 3.0e38 passes for a number, yet its square
    // overflows a float. The NaN case matters because a comparison with NaN is false, so a test
    // for too large alone would let it pass.
    const struct
    {
        const char* what;
        void (*spoil)(NetBodyState&);
    } cases[] = {
        {"a velocity near the float range", [](NetBodyState& s) { s.velocity.x = 3.0e38f; }},
        {"a fast velocity", [](NetBodyState& s) { s.velocity.z = -2.0f * kMaximumBodySpeed; }},
        {"a far position", [](NetBodyState& s) { s.position.y = 2.0f * kMaximumBodyCoordinate; }},
        {"a spin", [](NetBodyState& s) { s.angularVelocity.x = 2.0f * kMaximumBodyAngularSpeed; }},
        {"an infinite position",
         [](NetBodyState& s) { s.position.x = std::numeric_limits<float>::infinity(); }},
        {"a NaN velocity", [](NetBodyState& s) { s.velocity.y = std::nanf(""); }},
        {"a zero rotation", [](NetBodyState& s) { s.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }},
        {"a huge rotation", [](NetBodyState& s) { s.rotation.w = 1.0e20f; }},
    };
    for (const auto& c : cases)
    {
        NetBodyState state = moving;
        c.spoil(state);
        EXPECT_FALSE(IsPlausibleBodyState(state)) << c.what;
    }
}

TEST(NetworkViewIDAllocator, ReleasedBatchesAreHandedOutAgainOnlyOnceNothingCanNameThem)
{
    NetworkViewIDAllocator server;
    server.Initialize(50, 100, 0, -1);
    server.FeedAvailableBatchOnServer(server.AllocateBatch(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.AllocateBatch(1), i + 1);
    const std::uint64_t left = 1000;
    // The batches 1 to 3 go back at time 1000 and have no owner from then on; 60 / 50 is 1, the
    // first of them.
    server.ReleaseBatchesOf(1, left);
    EXPECT_EQ(server.FindOwner({0, 60, 0}), -1);
    // Stands for the caller's search for objects and buffered calls that still use a batch; true
    // keeps the batch out of use.
    const auto nothingNamed = [](int) { return false; };
    // Messages sent before the player left may still be on their way.
    EXPECT_EQ(server.AllocateBatch(2, left + NetworkViewIDAllocator::kBatchReuseDelayMs - 1, nothingNamed),
              4);
    const std::uint64_t later = left + NetworkViewIDAllocator::kBatchReuseDelayMs;
    // An object or a buffered call that still names batch 1 keeps it out.
    EXPECT_EQ(server.AllocateBatch(2, later, [](int batch) { return batch == 1; }), 2);
    // The lowest free batch is taken first: 1 is no longer named, then 3, and with the released
    // ones used up a new number, 5, follows.
    EXPECT_EQ(server.AllocateBatch(2, later, nothingNamed), 1);
    EXPECT_EQ(server.AllocateBatch(2, later, nothingNamed), 3);
    EXPECT_EQ(server.AllocateBatch(2, later, nothingNamed), 5);
    EXPECT_EQ(server.FindOwner({0, 60, 0}), 2);
    EXPECT_EQ(server.CountBatchesOf(2), 5);

    // Join and leave without end: the numbers stay small.
    std::uint64_t now = later;
    // In each round the player before leaves, the delay passes, and the next one takes two
    // batches. Numbers up to 5 exist at the start, so staying at 6 or below shows that released
    // batches are used again instead of new ones being added.
    for (int player = 3; player < 1000; ++player)
    {
        now += NetworkViewIDAllocator::kBatchReuseDelayMs;
        server.ReleaseBatchesOf(player - 1, now);
        now += NetworkViewIDAllocator::kBatchReuseDelayMs;
        for (int i = 0; i < 2; ++i)
            EXPECT_LE(server.AllocateBatch(player, now, nothingNamed), 6);
    }
}

TEST(NetworkUtility, PrivateLinkLocalAndLoopbackAddressesAreNotPublic)
{
    auto address = [](unsigned a, unsigned b, unsigned c, unsigned d)
    { return (a << 24) | (b << 16) | (c << 8) | d; };
    EXPECT_FALSE(HavePublicAddress({address(127, 0, 0, 1), address(192, 168, 1, 20)}));
    EXPECT_FALSE(
        HavePublicAddress({address(10, 3, 4, 5), address(172, 31, 255, 254), address(169, 254, 0, 1)}));
    EXPECT_TRUE(HavePublicAddress({address(10, 0, 0, 0)}));
    EXPECT_TRUE(HavePublicAddress({address(127, 0, 0, 2)}));
    EXPECT_TRUE(HavePublicAddress({address(172, 32, 0, 1)}));
    EXPECT_FALSE(HavePublicAddress({}));
}

TEST(Ping, AnEchoToTheLoopbackFinishesAndAnEmptyAddressNever)
{
    // An odd number of bytes: the pairs 08 00 and 00 00 are read as 0x0008 and 0, and the last
    // byte counts as 0x0001. The sum is 9 and its complement 0xFFF6.
    const std::uint8_t words[] = {0x08, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(InternetChecksum(words, sizeof(words)), std::uint16_t(~std::uint32_t(0x0008 + 0x0001)));
    PingTime empty("");
    RunPing(empty);
    EXPECT_FALSE(empty.GetIsDone());
    EXPECT_EQ(empty.GetTime(), -1);

    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        GTEST_SKIP() << "SKIPPED: ping sockets are not allowed for this user (net.ipv4.ping_group_range)";
    close(probe);
    PingTime ping("127.0.0.1");
    RunPing(ping);
    EXPECT_TRUE(ping.GetIsDone());
    EXPECT_GE(ping.GetTime(), 0);
}

// Two kit peers on loopback, serviced in turn until a packet arrives.
class LoopbackPeers : public ::testing::Test
{
protected:
    // Port 0 gives a free port, which the clients need to know. The server has room for 4 peers
    // but admits 2, and the tests that fill it count on that 2.
    void SetUp() override
    {
        ASSERT_TRUE(server.Startup(4, 0));
        server.SetMaximumIncomingConnections(2);
        serverPort = server.GetOwnAddress().port;
        ASSERT_TRUE(client.Startup(2, 0));
    }

    // The first packet either peer delivers to `receiver`, servicing both.
    std::unique_ptr<NetPacket> Next(NetPeer& receiver)
    {
        // For a peer that is not the server, the other one is the server, so this also works for a
        // third peer of a test. The client is then not serviced.
        NetPeer& other = &receiver == &server ? client : server;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (auto packet = receiver.Receive())
                return packet;
            // Receive hands a packet over once. One for the other peer is kept, since NextKind may
            // ask for it later.
            if (auto stray = other.Receive())
                pending[&other].push_back(std::move(stray));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }

    std::uint8_t NextKind(NetPeer& receiver)
    {
        // Looks at the kept packets first, as they arrived before whatever Next would bring. On a
        // timeout the kind is 0.
        auto& queue = pending[&receiver];
        if (!queue.empty())
        {
            const std::uint8_t kind = queue.front()->data.front();
            queue.erase(queue.begin());
            return kind;
        }
        const auto packet = Next(receiver);
        return packet != nullptr ? packet->data.front() : 0;
    }

    void Connect(NetPeer& peer, const std::string& password = "")
    {
        ASSERT_TRUE(peer.Connect("127.0.0.1", serverPort, password));
    }

    NetPeer server;
    NetPeer client;
    std::uint16_t serverPort = 0;
    std::map<NetPeer*, std::vector<std::unique_ptr<NetPacket>>> pending;
};

TEST_F(LoopbackPeers, AConnectionIsAcceptedOnBothSidesAndItsCloseIsNoticed)
{
    Connect(client);
    EXPECT_EQ(NextKind(client), kNetConnectionRequestAccepted);
    EXPECT_EQ(NextKind(server), kNetNewIncomingConnection);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    EXPECT_NE(client.GetGUIDOf(NetAddress{htonl(0x7F000001), serverPort}), kUnassignedGUID);
    // The external address is the one the server sees. Without a NAT between the two it has the
    // client's own port.
    EXPECT_EQ(client.GetExternalAddress().port, client.GetOwnAddress().port);

    client.CloseConnection(NetAddress{htonl(0x7F000001), serverPort}, true);
    EXPECT_EQ(NextKind(server), kNetDisconnectionNotification);
}

TEST_F(LoopbackPeers, AWrongPasswordIsRefusedWithoutThePasswordOnTheWire)
{
    server.SetIncomingPassword("right");
    Connect(client, "wrong");
    EXPECT_EQ(NextKind(client), kNetInvalidPassword);
    EXPECT_EQ(server.GetConnectionCount(), 0);

    NetPeer second;
    ASSERT_TRUE(second.Startup(2, 0));
    ASSERT_TRUE(second.Connect("127.0.0.1", serverPort, "right"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_ptr<NetPacket> accepted;
    while (accepted == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        server.Receive();
        accepted = second.Receive();
    }
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->data.front(), kNetConnectionRequestAccepted);
}

// A UDP relay between a client and the server that keeps every datagram.
class RecordingRelay
{
public:
    explicit RecordingRelay(std::uint16_t serverPort)
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        // Binding to port 0 lets the system choose, so the port has to be read back. The server's
        // address is a copy of the relay's own with the port replaced, as both are on the
        // loopback.
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Server = address;
        m_Server.sin_port = htons(serverPort);
        // 1,000 microseconds: a wait without a datagram ends after a millisecond, so Pump returns
        // to the one thread that also services the peers.
        timeval timeout{0, 1000};
        setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~RecordingRelay() { close(m_Socket); }

    std::uint16_t Port() const { return m_Port; }
    const std::string& Recorded() const { return m_Recorded; }
    // While dark, what arrives is dropped, both ways.
    void SetDark(bool dark) { m_Dark = dark; }

    // Forwards what is waiting, in either direction.
    void Pump()
    {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        for (;;)
        {
            const ssize_t received =
                recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (received <= 0)
                return;
            // Both sides share the loopback address, so the port tells them apart.
            const bool fromServer = from.sin_port == m_Server.sin_port;
            // The client's port is not known in advance. It is learned from what the client sends,
            // also while dark, and the server's answers go there.
            if (!fromServer)
                m_Client = from;
            if (m_Dark)
                continue;
            m_Recorded.append(buffer, std::size_t(received));
            const sockaddr_in& to = fromServer ? m_Client : m_Server;
            sendto(m_Socket, buffer, std::size_t(received), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof(to));
        }
    }

private:
    int m_Socket = -1;
    std::uint16_t m_Port = 0;
    sockaddr_in m_Server{};
    sockaddr_in m_Client{};
    std::string m_Recorded;
    bool m_Dark = false;
};

TEST_F(LoopbackPeers, ThePasswordNeverCrossesTheWire)
{
    const std::string password = "correct horse battery";
    server.SetIncomingPassword(password);
    RecordingRelay relay(serverPort);
    // The client is pointed at the relay and not at the server, so the whole handshake passes
    // through the recording that is searched below.
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), password));
    std::unique_ptr<NetPacket> accepted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (accepted == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        relay.Pump();
        server.Receive();
        accepted = client.Receive();
    }
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->data.front(), kNetConnectionRequestAccepted);
    EXPECT_FALSE(relay.Recorded().empty());
    EXPECT_EQ(relay.Recorded().find(password), std::string::npos);
    EXPECT_EQ(relay.Recorded().find("horse"), std::string::npos);
}

// A connection attempt gives up after six silent seconds; a connection
// both sides accepted rides out eight, whatever either side sent meanwhile,
// and then delivers it.
TEST_F(LoopbackPeers, AnEstablishedConnectionOutlivesEightSilentSecondsAndDeliversWhatWasSent)
{
    RecordingRelay relay(serverPort);
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), ""));
    const NetAddress serverAddress{htonl(0x7F000001), relay.Port()};
    std::vector<std::uint8_t> notices;
    std::vector<std::vector<std::uint8_t>> arrived;
    const auto service = [&]
    {
        relay.Pump();
        for (NetPeer* peer : {&server, &client})
        {
            while (auto packet = peer->Receive())
            {
                if (packet->fromKit)
                    notices.push_back(packet->data.front());
                else
                    arrived.push_back(packet->data);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (notices.size() < 2 && std::chrono::steady_clock::now() < deadline)
        service();
    // The server notices the connection first, since the client learns of it from the server's
    // answer.
    ASSERT_EQ(notices, (std::vector<std::uint8_t>{kNetNewIncomingConnection, kNetConnectionRequestAccepted}));

    relay.SetDark(true);
    const std::vector<std::uint8_t> message = {200, 1, 2, 3};
    ASSERT_TRUE(client.Send(message.data(), message.size(), kNetReliableOrdered, 0, serverAddress, false));
    // ENet measures its timeouts by its own clock, so the silence has to be real.
    const auto darkUntil = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < darkUntil)
        service();
    relay.SetDark(false);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A third notice would report a lost connection, so the wait ends early on one. The limit is
    // generous because ENet waits longer before each resend.
    while (arrived.empty() && notices.size() == 2 && std::chrono::steady_clock::now() < deadline)
        service();
    EXPECT_EQ(notices.size(), 2u) << int(notices.back());
    EXPECT_EQ(arrived, std::vector<std::vector<std::uint8_t>>{message});
    EXPECT_EQ(server.GetConnectionCount(), 1);
}

// Read by the clocks of two tests, in milliseconds; either sets it to 1000 before its server takes
// the clock.
std::uint64_t g_FakeNow = 0;

// A bare ENet host that completes ENet's connect and then stays silent; the
// kit's answer to its connect, the challenge or a refusal.
class SilentHost
{
public:
    explicit SilentHost(std::uint16_t serverPort)
    {
        m_Host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{htonl(0x7F000001), serverPort};
        enet_host_connect(m_Host, &address, 2, 0);
    }
    ~SilentHost() { enet_host_destroy(m_Host); }

    // True when challenged, false when refused or never answered.
    bool AwaitChallenge(NetPeer& server)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            server.Receive();
            ENetEvent event;
            while (enet_host_service(m_Host, &event, 1) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    return false;
                if (event.type != ENET_EVENT_TYPE_RECEIVE)
                    continue;
                // A received packet belongs to the receiver, who must destroy it. Its contents are
                // not looked at: whatever the server sends first counts as the challenge.
                enet_packet_destroy(event.packet);
                return true;
            }
        }
        return false;
    }

private:
    ENetHost* m_Host = nullptr;
};

TEST_F(LoopbackPeers, AConnectionThatNeverAnswersTheChallengeLosesItsSlot)
{
    g_FakeNow = 1000;
    server.SetClock([] { return g_FakeNow; });
    server.SetMaximumIncomingConnections(1);
    SilentHost silent(serverPort);
    ASSERT_TRUE(silent.AwaitChallenge(server));
    server.Receive();

    Connect(client);
    EXPECT_EQ(NextKind(client), kNetNoFreeIncomingConnections);
    // One millisecond past the limit, so the slot is freed without a real wait.
    g_FakeNow += NetPeer::kHandshakeTimeoutMs + 1;
    // The server drops the silent connection when it next services its host.
    server.Receive();
    Connect(client);
    EXPECT_EQ(NextKind(client), kNetConnectionRequestAccepted);
}

TEST_F(LoopbackPeers, ANewcomerToAFullServerTakesTheSlotOfAHostsOldestConnectionWaitingToJoin)
{
    // Two silent handshakes of one host fill the server; a newcomer gets in.
    SilentHost first(serverPort), second(serverPort);
    EXPECT_TRUE(first.AwaitChallenge(server));
    EXPECT_TRUE(second.AwaitChallenge(server));
    // Both slots are taken by one host, so its older handshake is the one to give way.
    Connect(client);
    EXPECT_EQ(NextKind(client), kNetConnectionRequestAccepted);

    // Players are never dropped for newcomers, nor is a host's one connection waiting.
    server.MarkJoined(NetAddress{htonl(0x7F000001), client.GetOwnAddress().port});
    // Now one silent host and one joined player fill the two slots. Neither may be dropped, so the
    // third peer is refused.
    NetPeer late;
    ASSERT_TRUE(late.Startup(2, 0));
    ASSERT_TRUE(late.Connect("127.0.0.1", serverPort, ""));
    EXPECT_EQ(NextKind(late), kNetNoFreeIncomingConnections);
}

TEST_F(LoopbackPeers, AFullServerRefusesNewcomers)
{
    server.SetMaximumIncomingConnections(0);
    Connect(client);
    EXPECT_EQ(NextKind(client), kNetNoFreeIncomingConnections);
}

std::uint64_t ServerClock()
{
    return 1000000;
}

std::uint64_t ClientClock()
{
    return 5000;
}

TEST(LoopbackClocks, AnRPCArrivesBehindItsTimeStampInTheReceiversClockAndRunsItsHandler)
{
    // Clocks that stand still make the measured offset exact.
    NetPeer server, client;
    server.SetClock(&ServerClock);
    client.SetClock(&ClientClock);
    ASSERT_TRUE(server.Startup(4, 0));
    server.SetMaximumIncomingConnections(2);
    ASSERT_TRUE(client.Startup(2, 0));
    const NetAddress serverAddress{htonl(0x7F000001), server.GetOwnAddress().port};
    ASSERT_TRUE(client.Connect("127.0.0.1", serverAddress.port, ""));
    const auto next = [&](NetPeer& receiver) -> std::unique_ptr<NetPacket>
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (auto packet = receiver.Receive())
                return packet;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    };
    auto accepted = next(client);
    ASSERT_NE(accepted, nullptr);
    ASSERT_EQ(accepted->data.front(), kNetConnectionRequestAccepted);
    auto incoming = next(server);
    ASSERT_NE(incoming, nullptr);
    ASSERT_EQ(incoming->data.front(), kNetNewIncomingConnection);
    // The offset is 1,000,000 - 5,000 = 995,000, added on the server's side and taken off on the
    // client's.
    EXPECT_EQ(server.ToLocalTime(incoming->sender, 5000), 1000000u);
    EXPECT_EQ(client.ToLocalTime(serverAddress, 1000000), 5000u);

    NetRPCParameters received;
    server.RegisterRPC("Greet", [&received](const NetRPCParameters& call) { received = call; });
    NetBitStream frame;
    frame.WriteBits(0b101, 3);
    const std::uint64_t stamp = 5123;
    ASSERT_TRUE(client.CallRPC("Greet", frame, kNetReliableOrdered, 0, serverAddress, false, &stamp));
    const auto packet = next(server);
    ASSERT_NE(packet, nullptr);
    // The stamp takes 9 bytes, its kind and eight of time, so the call starts at index 9.
    ASSERT_GT(packet->data.size(), 9u);
    EXPECT_EQ(packet->data[0], kNetTimestamp);
    EXPECT_EQ(packet->data[9], kNetRPC);
    // An empty result means the call was run; a refused frame returns a value.
    EXPECT_FALSE(server.HandleRPCFrame(packet->data.data(), packet->data.size(), packet->sender).has_value());
    EXPECT_EQ(received.functionName, "Greet");
    // 5123 + 995,000: the handler sees the stamp in the server's time.
    EXPECT_EQ(received.remoteTimestamp, 1000123u);
    EXPECT_EQ(received.bits, 3u);
    EXPECT_EQ(received.input[0] & 0xE0, 0xA0);
    EXPECT_EQ(received.sender.port, client.GetOwnAddress().port);

    // An unknown name and a frame shorter than its bit count are reported.
    NetBitStream unknown;
    // Kind, name and a bit count of 0: a complete frame, so the unknown name is the one thing
    // wrong with it.
    unknown.WriteByte(kNetRPC);
    EncodeString(unknown, "Nobody");
    unknown.WriteUInt32(0);
    EXPECT_TRUE(server.HandleRPCFrame(unknown.GetData(), unknown.GetByteCount(), packet->sender).has_value());
    std::vector<std::uint8_t> cut = packet->data;
    // The bit count still says 3, but the byte that held the bits is gone.
    cut.pop_back();
    EXPECT_TRUE(server.HandleRPCFrame(cut.data(), cut.size(), packet->sender).has_value());
}

// One clock for both peers, so their offset is 0. It moves when the test adds to it, which decides
// exactly when a delayed message is due.
std::atomic<std::uint64_t> g_SimulatedNow{1000000};

TEST(LoopbackSimulation, MessagesWaitTheLatencyAndTheUnreliableOnesBeyondTheBandwidthAreLost)
{
    NetPeer server, client;
    server.SetClock([] { return g_SimulatedNow.load(); });
    client.SetClock([] { return g_SimulatedNow.load(); });
    ASSERT_TRUE(server.Startup(4, 0));
    server.SetMaximumIncomingConnections(2);
    ASSERT_TRUE(client.Startup(2, 0));
    const NetAddress serverAddress{htonl(0x7F000001), server.GetOwnAddress().port};
    ASSERT_TRUE(client.Connect("127.0.0.1", serverAddress.port, ""));
    // What the server receives until the wait ends or, with `until`, that many packets came.
    bool accepted = false;
    // Services both peers, so the client's messages leave and arrive in the same loop. It returns
    // once the count is reached and the client is accepted, and otherwise after the whole wait,
    // which the checks for silence rely on.
    const auto receive = [&](std::chrono::milliseconds wait, std::size_t until)
    {
        std::vector<std::vector<std::uint8_t>> received;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while ((received.size() < until || !accepted) && std::chrono::steady_clock::now() < deadline)
        {
            if (auto packet = client.Receive())
                accepted = accepted || packet->data.front() == kNetConnectionRequestAccepted;
            if (auto packet = server.Receive())
                received.push_back(packet->data);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return received;
    };
    ASSERT_EQ(receive(std::chrono::seconds(10), 1).at(0).front(), kNetNewIncomingConnection);
    ASSERT_TRUE(accepted);

    client.SetSimulation(0.0f, 150, 0);
    const std::vector<std::uint8_t> delayed = {130, 1};
    ASSERT_TRUE(client.Send(delayed.data(), delayed.size(), kNetReliableOrdered, 0, serverAddress, false));
    client.Flush();
    // The clock stands still: the message cannot leave before it moves on.
    EXPECT_TRUE(receive(std::chrono::milliseconds(200), 1).empty());
    g_SimulatedNow += 150;
    EXPECT_EQ(receive(std::chrono::seconds(10), 1), std::vector<std::vector<std::uint8_t>>{delayed});

    // 1,000 bytes a second allow a burst of 100: the first message goes out
    // and leaves the budget 300 bytes and its framing short; the lost ones
    // cost nothing.
    client.SetSimulation(1000.0f, 0, 0);
    std::vector<std::uint8_t> unreliable(400, 131);
    // The second byte numbers the messages, so the check can tell that the first one is the
    // survivor. It takes a budget of 100 down to -300, and the next three find it overdrawn and
    // are dropped.
    for (std::uint8_t i = 0; i < 4; ++i)
    {
        unreliable[1] = i;
        ASSERT_TRUE(client.Send(unreliable.data(), unreliable.size(), kNetUnreliableSequenced, 0,
                                serverAddress, false));
        client.Flush();
    }
    // A reliable message is not dropped; it waits until the budget has recovered.
    const std::vector<std::uint8_t> reliable = {130, 2};
    ASSERT_TRUE(client.Send(reliable.data(), reliable.size(), kNetReliableOrdered, 0, serverAddress, false));
    client.Flush();
    // Asks for two and expects one, so the full 200 milliseconds pass and a second message would
    // be seen.
    auto received = receive(std::chrono::milliseconds(200), 2);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][1], 0);
    // At 1,000 bytes a second a millisecond gives back one byte: 299 leave the budget short, and
    // 309 cover the 300 and the framing.
    g_SimulatedNow += 299;
    EXPECT_TRUE(receive(std::chrono::milliseconds(100), 1).empty());
    g_SimulatedNow += 10;
    EXPECT_EQ(receive(std::chrono::seconds(10), 1), std::vector<std::vector<std::uint8_t>>{reliable});
    // A whole second of budget brings nothing more, so the lost messages were dropped and not held
    // back.
    g_SimulatedNow += 1000;
    EXPECT_TRUE(receive(std::chrono::milliseconds(100), 1).empty());
}

TEST_F(LoopbackPeers, AnUnconnectedPingIsAnsweredWithThePongOfTheReplier)
{
    ASSERT_TRUE(client.PingHost("127.0.0.1", serverPort));
    const auto packet = Next(client);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->data.front(), kNetPong);
    EXPECT_EQ(packet->sender.port, serverPort);
    EXPECT_EQ(packet->sender.ToString(false), "127.0.0.1");

    // Pings find servers: a peer that takes no connections does not answer.
    ASSERT_TRUE(server.PingHost("127.0.0.1", client.GetOwnAddress().port));
    // The client was not set to allow incoming connections. For at least 100 milliseconds the ping
    // must neither be answered nor show up as a packet at the client.
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(server.Receive(), nullptr);
        EXPECT_EQ(client.Receive(), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Pongs from a raw socket: a host may send them by the thousand.
void SendPongs(std::uint16_t fromPort, std::uint16_t toPort, int count)
{
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(fromPort);
    // Bound to the given port, so the pongs seem to come from the host that is pinged. The
    // structure is then reused with the other port as the destination.
    ASSERT_EQ(bind(sender, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    address.sin_port = htons(toPort);
    static const char kPong[] = "\xFF\xFFMIVRA-PONG";
    for (int i = 0; i < count; ++i)
        sendto(sender, kPong, sizeof(kPong) - 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    close(sender);
}

// The pongs a peer delivers while it is serviced for a while.
int PongsHeard(NetPeer& peer)
{
    int pongs = 0;
    // A hundred rounds of 2 milliseconds, at least 200 in total. The inner loop empties the peer
    // in a round, so thousands of pongs could be counted if they were delivered.
    for (int i = 0; i < 100; ++i)
    {
        while (auto packet = peer.Receive())
            pongs += packet->data.front() == kNetPong ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pongs;
}

TEST(UnconnectedPongs, OnlyTheAnswerToAPingOfThisPeersIsHeardAndOnlyOnce)
{
    NetPeer pinger;
    ASSERT_TRUE(pinger.Startup(2, 0));
    const std::uint16_t port = pinger.GetOwnAddress().port;
    // A spare port of the loopback for the host that pongs.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t hostPort = ntohs(address.sin_port);
    close(probe);

    // No ping is out, so none of the 2,000 is heard. The ping below admits one pong from that
    // host; the first uses it up, and the ones after it are dropped again.
    SendPongs(hostPort, port, 2000);
    EXPECT_EQ(PongsHeard(pinger), 0);
    ASSERT_TRUE(pinger.PingHost("127.0.0.1", hostPort));
    SendPongs(hostPort, port, 2000);
    EXPECT_EQ(PongsHeard(pinger), 1);
    SendPongs(hostPort, port, 10);
    EXPECT_EQ(PongsHeard(pinger), 0);
}

// A bare ENet host that passes the kit's handshake by hand, then says on the
// handshake channel what no kit peer would.
class HandshakingHost
{
public:
    explicit HandshakingHost(std::uint16_t serverPort)
    {
        m_Host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{htonl(0x7F000001), serverPort};
        m_Peer = enet_host_connect(m_Host, &address, 2, 0);
    }
    ~HandshakingHost() { enet_host_destroy(m_Host); }

    // Services the host, and `other` beside it, until `kind` arrives on the
    // handshake channel; answers the challenge on the way.
    bool Await(std::uint8_t kind, NetPeer& other)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            other.Receive();
            ENetEvent event;
            while (enet_host_service(m_Host, &event, 1) > 0)
            {
                if (event.type != ENET_EVENT_TYPE_RECEIVE)
                    continue;
                // Copied before the packet is destroyed, as the answer below still needs the
                // bytes.
                const std::vector<std::uint8_t> data(event.packet->data,
                                                     event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                if (event.channelID != 1 || data.empty())
                    continue;
                // Kind 1 is the challenge. It is answered whatever kind is awaited, since the
                // handshake does not go on without an answer.
                if (data.front() == 1)
                    AnswerChallenge(data);
                if (data.front() == kind)
                    return true;
            }
        }
        return false;
    }

    void SendOnHandshakeChannel(const NetBitStream& message)
    {
        enet_peer_send(
            m_Peer, 1,
            enet_packet_create(message.GetData(), message.GetByteCount(), ENET_PACKET_FLAG_RELIABLE));
    }

    // The handshake messages of `kind` that arrive while both are serviced a while.
    int Count(std::uint8_t kind, NetPeer& other)
    {
        int count = 0;
        for (int i = 0; i < 200; ++i)
        {
            other.Receive();
            ENetEvent event;
            while (enet_host_service(m_Host, &event, 1) > 0)
            {
                if (event.type != ENET_EVENT_TYPE_RECEIVE)
                    continue;
                count +=
                    event.channelID == 1 && event.packet->dataLength > 0 && event.packet->data[0] == kind;
                enet_packet_destroy(event.packet);
            }
        }
        return count;
    }

private:
    // Challenge: kind, nonce, GUID, the address seen, the server's time.
    void AnswerChallenge(const std::vector<std::uint8_t>& challenge)
    {
        NetBitStream read(challenge.data(), challenge.size());
        // 1 + 16 + 8 + 4 + 2 = 31 bytes come before the server's time.
        read.IgnoreBits(8 * (1 + 16 + 8 + 4 + 2));
        std::uint64_t serverTime = 0;
        read.ReadUInt64(serverTime);
        NetBitStream response;
        response.WriteByte(2);
        response.WriteUInt64(77);
        const std::array<std::uint8_t, 32> proof{};
        response.WriteBytes(proof.data(), proof.size());
        response.WriteUInt64(serverTime);
        response.WriteUInt64(0);
        SendOnHandshakeChannel(response);
    }

    ENetHost* m_Host = nullptr;
    ENetPeer* m_Peer = nullptr;
};

TEST_F(LoopbackPeers, ClockProbesOfOneConnectionAreAnsweredOnlyAtTheirRate)
{
    // A clock that stands still gives back no budget: what is answered is the burst.
    g_FakeNow = 1000;
    server.SetClock([] { return g_FakeNow; });
    HandshakingHost prober(serverPort);
    ASSERT_TRUE(prober.Await(3, server));
    for (int i = 0; i < 2000; ++i)
    {
        NetBitStream probe;
        probe.WriteByte(4);
        probe.WriteUInt64(std::uint64_t(i));
        prober.SendOnHandshakeChannel(probe);
    }
    const int echoes = prober.Count(5, server);
    // At least one shows that probes are answered, and the upper bound is the burst; 2,000 echoes
    // would mean no limit.
    EXPECT_GE(echoes, 1);
    EXPECT_LE(echoes, 4);
}

TEST(NetBindAddress, TheKitBindsWhereTheSettingSaysAndRefusesWhatNamesNoAddress)
{
    const char* inherited = std::getenv("MIVRA_BIND_ADDRESS");
    // A copy, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = inherited != nullptr ? inherited : "";
    const struct
    {
        const char* setting;
        const char* bound; // null: the kit does not start
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"", "0.0.0.0"}, {"127.0.0.1:80", nullptr}};
    // An empty setting binds to all addresses, and an address with a port behind it is refused
    // instead of being cut to its first part.
    for (const auto& c : cases)
    {
        // Set before the peer starts, as the setting applies to the socket it binds. The
        // environment is shared by the whole process, which is why the old value is put back at
        // the end, or removed if there was none.
        setenv("MIVRA_BIND_ADDRESS", c.setting, 1);
        LogCapture log;
        NetPeer peer;
        EXPECT_EQ(peer.Startup(2, 0), c.bound != nullptr) << c.setting;
        if (c.bound != nullptr)
            EXPECT_EQ(peer.GetOwnAddress().ToString(false), c.bound) << c.setting;
        else
            EXPECT_TRUE(log.Contains("names no IPv4 address to bind to")) << c.setting;
    }
    if (inherited != nullptr)
        setenv("MIVRA_BIND_ADDRESS", kept.c_str(), 1);
    else
        unsetenv("MIVRA_BIND_ADDRESS");
}

TEST(NetAddress, ParsesTextKeepingWhatTheTextLacks)
{
    // Carries its parts from one parse to the next: a text without a port keeps 10746, and :70
    // keeps the address.
    NetAddress address;
    address.port = 10746;
    ASSERT_TRUE(address.FromString("10.1.2.3"));
    EXPECT_EQ(address.ToString(), "10.1.2.3:10746");
    ASSERT_TRUE(address.FromString(":70"));
    EXPECT_EQ(address.ToString(), "10.1.2.3:70");
    ASSERT_TRUE(address.FromString("localhost:5"));
    EXPECT_EQ(address.ToString(), "127.0.0.1:5");
    // The address part alone would parse, but the port does not, so nothing is changed.
    EXPECT_FALSE(address.FromString("1.2.3.4:port"));
    EXPECT_EQ(address.ToString(), "127.0.0.1:5");
}
} // namespace
