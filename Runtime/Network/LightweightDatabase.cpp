/*
 * Turns database requests, cells and result tables into message bytes and back. Each Write has a
 * Read that expects the same fields in the same order, so the two must change together. A Read
 * returns false at the first field that does not fit and may leave its object partly filled, so
 * the content counts only after true. LightweightDatabaseClient fills a DatabaseRequest and sends
 * it, message ID first, through the peer it is attached to.
 */
#include "Runtime/Network/LightweightDatabase.h"

#include <algorithm>
#include <cstring>

namespace
{
void WriteNumber(NetBitStream& stream, double value)
{
    std::uint64_t bits = 0;
    // Copies the bits, because reading a double through an integer pointer is undefined behaviour.
    // The value 1.0 travels as 0x3FF0000000000000.
    std::memcpy(&bits, &value, sizeof(bits));
    stream.WriteUInt64(bits);
}

bool ReadNumber(NetBitStream& stream, double& value)
{
    std::uint64_t bits = 0;
    if (!stream.ReadUInt64(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ReadCellType(NetBitStream& stream, DatabaseCellType& type)
{
    std::uint8_t value = 0;
    // The range check comes before the cast, so no value outside the enum gets into a cell or
    // column; 3 already fails.
    if (!stream.ReadByte(value) || value > kCellBinary)
        return false;
    type = DatabaseCellType(value);
    return true;
}
} // namespace

DatabaseCell DatabaseCell::Numeric(double value)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.number = value;
    return cell;
}

DatabaseCell DatabaseCell::String(const std::string& value)
{
    DatabaseCell cell;
    cell.type = kCellString;
    cell.isEmpty = false;
    cell.text = value;
    return cell;
}

DatabaseCell DatabaseCell::Binary(std::vector<std::uint8_t> value)
{
    DatabaseCell cell;
    cell.type = kCellBinary;
    cell.isEmpty = false;
    cell.bytes = std::move(value);
    return cell;
}

void DatabaseCell::Write(NetBitStream& stream) const
{
    // The type goes out even for an empty cell, which therefore takes exactly two bytes.
    // DatabaseTable::Read relies on that minimum when it checks the row count.
    stream.WriteByte(type);
    stream.WriteByte(isEmpty ? 0 : 1);
    if (isEmpty)
        return;
    if (type == kCellNumeric)
        WriteNumber(stream, number);
    else if (type == kCellString)
        EncodeString(stream, text);
    else
    {
        // A longer block is cut to the size that Read accepts; otherwise the whole message would
        // be refused at the other end.
        const std::size_t size = std::min(bytes.size(), DatabaseTable::kMaximumBinaryCell);
        stream.WriteUInt32(std::uint32_t(size));
        stream.WriteBytes(bytes.data(), size);
    }
}

bool DatabaseCell::Read(NetBitStream& stream)
{
    std::uint8_t present = 0;
    *this = DatabaseCell();
    // The presence byte is either 0 or 1; anything else means that the stream is out of step with
    // the layout.
    if (!ReadCellType(stream, type) || !stream.ReadByte(present) || present > 1)
        return false;
    isEmpty = present == 0;
    if (isEmpty)
        return true;
    if (type == kCellNumeric)
        return ReadNumber(stream, number);
    if (type == kCellString)
        return DecodeString(stream, text);
    std::uint32_t size = 0;
    // Both limits are tested before the resize: a stated size of 60000 with 10 bytes left fails
    // without allocating.
    if (!stream.ReadUInt32(size) || size > DatabaseTable::kMaximumBinaryCell ||
        size > stream.GetUnreadBits() / 8)
        return false;
    bytes.resize(size);
    return stream.ReadBytes(bytes.data(), size);
}

void DatabaseTable::Write(NetBitStream& stream) const
{
    // The count must stay within kMaximumColumns, or Read refuses the table.
    stream.WriteUInt16(std::uint16_t(columns.size()));
    for (const DatabaseColumn& column : columns)
    {
        EncodeString(stream, column.name);
        stream.WriteByte(column.type);
    }
    stream.WriteUInt32(std::uint32_t(rows.size()));
    for (const std::vector<DatabaseCell>& row : rows)
    {
        // The reader expects one cell per column, so a short row is filled up with empty cells and
        // a long one is cut. With three columns, a row of two cells gets an empty third.
        for (std::size_t i = 0; i < columns.size(); ++i)
            (i < row.size() ? row[i] : DatabaseCell()).Write(stream);
    }
}

bool DatabaseTable::Read(NetBitStream& stream)
{
    columns.clear();
    rows.clear();
    std::uint16_t columnCount = 0;
    if (!stream.ReadUInt16(columnCount) || columnCount > kMaximumColumns)
        return false;
    columns.resize(columnCount);
    for (DatabaseColumn& column : columns)
    {
        if (!DecodeString(stream, column.name) || !ReadCellType(stream, column.type))
            return false;
    }
    // Every cell takes at least two bytes, so the count is bounded by the message.
    std::uint32_t rowCount = 0;
    // Two bytes a cell make 16 bits: 10 rows of 3 columns need at least 480 unread bits. Rows
    // without columns would take no bytes and leave the count unbounded, so they are refused.
    if (!stream.ReadUInt32(rowCount) ||
        (columnCount > 0 && std::size_t(rowCount) * columnCount * 16 > stream.GetUnreadBits()) ||
        (columnCount == 0 && rowCount > 0))
        return false;
    rows.resize(rowCount, std::vector<DatabaseCell>(columnCount));
    for (std::vector<DatabaseCell>& row : rows)
    {
        for (DatabaseCell& cell : row)
        {
            if (!cell.Read(stream))
                return false;
        }
    }
    return true;
}

void DatabaseRequest::Write(NetBitStream& stream) const
{
    stream.WriteByte(kind);
    // A row removal has no request bytes; its table name follows the message ID directly.
    if (kind != kNetDatabaseRemoveRow)
        stream.WriteBytes(requestBytes.data(), requestBytes.size());
    EncodeString(stream, table);
    if (kind == kNetDatabaseRemoveRow)
    {
        stream.WriteUInt32(rowID);
        return;
    }
    if (kind != kNetDatabaseUpdateRow)
        return;
    stream.WriteByte(updateMode);
    stream.WriteBit(hasRowID);
    // Written even when hasRowID is false, so the fields after it keep their places.
    stream.WriteUInt32(rowID);
    // The count and the loop share one limit, so the reader finds as many cells as announced;
    // those past the 64th are not sent.
    stream.WriteUInt16(std::uint16_t(std::min<std::size_t>(cells.size(), DatabaseTable::kMaximumColumns)));
    for (std::size_t i = 0; i < cells.size() && i < DatabaseTable::kMaximumColumns; ++i)
    {
        EncodeString(stream, cells[i].columnName);
        cells[i].cell.Write(stream);
    }
}

bool DatabaseRequest::Read(NetBitStream& stream)
{
    *this = DatabaseRequest();
    // The range test relies on the ID of row updates lying between the other two. Further down,
    // whatever is neither a removal nor a query is read as an update.
    if (!stream.ReadByte(kind) || kind < kNetDatabaseQuery || kind > kNetDatabaseRemoveRow)
        return false;
    if (kind != kNetDatabaseRemoveRow && !stream.ReadBytes(requestBytes.data(), requestBytes.size()))
        return false;
    if (!DecodeString(stream, table))
        return false;
    if (kind == kNetDatabaseRemoveRow)
        return stream.ReadUInt32(rowID);
    if (kind == kNetDatabaseQuery)
        return true;
    std::uint16_t count = 0;
    if (!stream.ReadByte(updateMode) || !stream.ReadBit(hasRowID) || !stream.ReadUInt32(rowID) ||
        !stream.ReadUInt16(count) || count > DatabaseTable::kMaximumColumns)
        return false;
    cells.resize(count);
    for (DatabaseCellUpdate& update : cells)
    {
        if (!DecodeString(stream, update.columnName) || !update.cell.Read(stream))
            return false;
    }
    return true;
}

bool LightweightDatabaseClient::QueryTable(const RequestBytes& requestBytes, const std::string& table,
                                           const NetAddress& target)
{
    DatabaseRequest request;
    request.kind = kNetDatabaseQuery;
    request.requestBytes = requestBytes;
    request.table = table;
    return Send(request, target);
}

bool LightweightDatabaseClient::UpdateRow(const RequestBytes& requestBytes, const std::string& table,
                                          std::uint8_t updateMode, const std::uint32_t* rowID,
                                          const std::vector<DatabaseCellUpdate>& cells,
                                          const NetAddress& target)
{
    DatabaseRequest request;
    request.kind = kNetDatabaseUpdateRow;
    request.requestBytes = requestBytes;
    request.table = table;
    request.updateMode = updateMode;
    // The flag tells "no row" from row 0, as both send a rowID of 0.
    request.hasRowID = rowID != nullptr;
    request.rowID = rowID != nullptr ? *rowID : 0;
    request.cells = cells;
    return Send(request, target);
}

bool LightweightDatabaseClient::RemoveRow(const std::string& table, std::uint32_t rowID,
                                          const NetAddress& target)
{
    DatabaseRequest request;
    request.kind = kNetDatabaseRemoveRow;
    request.table = table;
    request.rowID = rowID;
    return Send(request, target);
}

bool LightweightDatabaseClient::Send(const DatabaseRequest& request, const NetAddress& target)
{
    // The client must be attached to a peer before a request can go out.
    if (GetPeer() == nullptr)
        return false;
    NetBitStream stream;
    request.Write(stream);
    // Ordered delivery keeps an update and a later removal of the same row in sequence.
    return GetPeer()->Send(stream, kNetReliableOrdered, 0, target, false);
}
