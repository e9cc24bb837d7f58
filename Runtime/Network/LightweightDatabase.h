#pragma once
// The kit's lightweight database: tables of typed cells, the requests a
// client sends to a database server (query a table, update or add a row,
// remove a row) and the serialised result table of a query (reply 78).
// Every read is bounded by the message it comes from: a hostile reply fails
// to read, it never allocates beyond its own size.

#include "Runtime/Network/NetPeer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum DatabaseCellType : std::uint8_t
{
    kCellNumeric = 0,
    kCellString = 1,
    kCellBinary = 2,
};

struct DatabaseCell
{
    DatabaseCellType type = kCellNumeric;
    bool isEmpty = true;
    double number = 0.0;
    std::string text;
    std::vector<std::uint8_t> bytes;

    static DatabaseCell Numeric(double value);
    static DatabaseCell String(const std::string& value);
    static DatabaseCell Binary(std::vector<std::uint8_t> value);
    bool operator==(const DatabaseCell&) const = default;

    void Write(NetBitStream& stream) const;
    bool Read(NetBitStream& stream);
};

struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseCell cell;
    bool operator==(const DatabaseCellUpdate&) const = default;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = kCellNumeric;
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    // Every row holds one cell per column.
    std::vector<std::vector<DatabaseCell>> rows;

    void Write(NetBitStream& stream) const;
    bool Read(NetBitStream& stream);

    static constexpr std::size_t kMaximumColumns = 64;
    static constexpr std::size_t kMaximumBinaryCell = 65535;
};

struct DatabaseRequest
{
    std::uint8_t kind = kNetDatabaseQuery;
    // Placed after the message ID of queries and row updates.
    std::array<std::uint8_t, 3> requestBytes{};
    std::string table;
    std::uint8_t updateMode = 0;
    bool hasRowID = false;
    std::uint32_t rowID = 0;
    std::vector<DatabaseCellUpdate> cells;

    void Write(NetBitStream& stream) const;
    // The stream is positioned at the message ID.
    bool Read(NetBitStream& stream);
};

// Sends the requests through the peer it is attached to; the server's
// replies reach the application as packets 78, 79 and 80.
class LightweightDatabaseClient : public NetPeerPlugin
{
public:
    using RequestBytes = std::array<std::uint8_t, 3>;
    bool QueryTable(const RequestBytes& requestBytes, const std::string& table, const NetAddress& target);
    // Without a row ID the server adds a row.
    bool UpdateRow(const RequestBytes& requestBytes, const std::string& table, std::uint8_t updateMode,
                   const std::uint32_t* rowID, const std::vector<DatabaseCellUpdate>& cells,
                   const NetAddress& target);
    bool RemoveRow(const std::string& table, std::uint32_t rowID, const NetAddress& target);

private:
    bool Send(const DatabaseRequest& request, const NetAddress& target);
};
