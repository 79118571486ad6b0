// The input state snapshot that a cluster's master node sends and the other nodes apply each
// frame. Little-endian, every align counted from the start of the stream:
//   1. the axes as the settings store them (int32 count, the axes), align;
//   2. int32 row count; per row int32 column count, the floats, align; align;
//   3. keysHeld, keysDown, keysUp: int32 bit count, int32 byte count, the words, align;
//   4. mouseDelta, mouseScrollDelta, mousePosition (x, y floats), the two snapshot words.
// The bytes come from another machine: every count is checked against the bytes left, counts
// beyond the manager's tables are capped (the surplus is read past), and the manager changes only
// once the whole snapshot has been read.
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

namespace
{
constexpr int32_t kSnapshotWordBytes = KeyCodeBits::kWordCount * 4;

void WriteSnapshotKeyBits(BlockCacheWriter& writer, const KeyCodeBits& bits)
{
    writer.Write(static_cast<int32_t>(KeyCodeBits::kBitCount));
    writer.Write(kSnapshotWordBytes);
    writer.WriteBytes(bits.words, sizeof(bits.words));
    writer.Align4();
}

void WriteSnapshotVector(BlockCacheWriter& writer, const Vector2f& vector)
{
    writer.Write(vector.x);
    writer.Write(vector.y);
}

// A stored count, refused (as corruption, through the reader) when it is negative or when its
// elements of `minimumBytes` each cannot lie in the bytes left.
bool ReadSnapshotCount(BlockCacheReader& reader, int32_t& count, size_t minimumBytes)
{
    reader.Read(count);
    return reader.CheckStoredCount(count, minimumBytes);
}

bool ReadSnapshotKeyBits(BlockCacheReader& reader, KeyCodeBits& bits)
{
    int32_t bitCount = 0;
    int32_t byteCount = 0;
    reader.Read(bitCount);
    if (!reader.CheckStoredCount(bitCount, 0) || !ReadSnapshotCount(reader, byteCount, 1))
        return false;
    // The manager's set keeps its 670 bits: stored words past them are read past, and bits the
    // snapshot does not carry (a shorter bit count, or missing words) are clear.
    const size_t keptBytes = static_cast<size_t>(byteCount) < sizeof(bits.words) ? static_cast<size_t>(byteCount)
                                                                                  : sizeof(bits.words);
    uint8_t bytes[sizeof(bits.words)] = {};
    reader.ReadBytes(bytes, keptBytes);
    reader.Skip(static_cast<uint64_t>(byteCount) - keptBytes);
    reader.Align4();
    std::memcpy(bits.words, bytes, sizeof(bits.words));
    // Code 0 is no key: held, it would press every unset button of every axis.
    bits.Reset(kKeyNone);
    // Bits from the count on, up to the end of the last word, are clear.
    const int32_t kept = bitCount < KeyCodeBits::kBitCount ? bitCount : KeyCodeBits::kBitCount;
    for (int32_t bit = kept; bit < KeyCodeBits::kWordCount * 32; ++bit)
        bits.words[bit / 32] &= ~(1u << (bit % 32));
    return !reader.IsOutOfRange();
}

void ReadSnapshotVector(BlockCacheReader& reader, Vector2f& vector)
{
    reader.Read(vector.x);
    reader.Read(vector.y);
}

// The axes through the settings' own binary form, read by a transfer of their own over the rest
// of the reader's range.
bool ReadSnapshotAxes(BlockCacheReader& reader, InputManager::Axes& axes)
{
    if (reader.IsOutOfRange() || reader.GetSource() == nullptr)
        return false;
    const uint64_t start = reader.GetPosition();
    BinaryStreamReadTransfer transfer;
    BlockCacheReader& axesReader = transfer.Init(0, kMemDefault);
    axesReader.Init(*reader.GetSource(), start, reader.GetRangeEnd() - start);
    transfer.Transfer(axes, "m_Axes");
    const bool read = !axesReader.IsOutOfRange();
    const uint64_t end = axesReader.End();
    if (read)
        reader.SetPosition(end);
    return read;
}

struct InputStateSnapshot
{
    InputManager::Axes axes;
    JoystickAxisTable joysticks;
    KeyCodeBits keysHeld;
    KeyCodeBits keysDown;
    KeyCodeBits keysUp;
    Vector2f mouseDelta;
    Vector2f mouseScrollDelta;
    Vector2f mousePosition;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
};

bool ReadSnapshotJoysticks(BlockCacheReader& reader, JoystickAxisTable& table)
{
    int32_t rows = 0;
    if (!ReadSnapshotCount(reader, rows, 4))
        return false;
    table.SetRowCount(rows);
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t columns = 0;
        if (!ReadSnapshotCount(reader, columns, 4))
            return false;
        table.SetColumnCount(row, columns);
        const int32_t kept = table.GetColumnCount(row) < columns ? table.GetColumnCount(row) : columns;
        for (int32_t column = 0; column < kept; ++column)
        {
            float value = 0.0f;
            reader.Read(value);
            table.Set(row, column, value);
        }
        reader.Skip(static_cast<uint64_t>(columns - kept) * 4);
        reader.Align4();
        if (reader.IsOutOfRange())
            return false;
    }
    reader.Align4();
    return true;
}
}

void InputManager::WriteStateSnapshot(BlockCacheWriter& writer)
{
    BinaryStreamWriteTransfer transfer;
    transfer.InitFromWriter(writer, 0, -2, 0);
    transfer.Transfer(m_Axes, "m_Axes");
    writer = transfer.GetCache();
    writer.Align4();

    const int32_t rows = joystickAxisTable.GetRowCount();
    writer.Write(rows);
    for (int32_t row = 0; row < rows; ++row)
    {
        const int32_t columns = joystickAxisTable.GetColumnCount(row);
        writer.Write(columns);
        for (int32_t column = 0; column < columns; ++column)
            writer.Write(joystickAxisTable.Get(row, column));
        writer.Align4();
    }
    writer.Align4();

    WriteSnapshotKeyBits(writer, keysHeld);
    WriteSnapshotKeyBits(writer, keysDown);
    WriteSnapshotKeyBits(writer, keysUp);

    WriteSnapshotVector(writer, mouseDelta);
    WriteSnapshotVector(writer, mouseScrollDelta);
    WriteSnapshotVector(writer, mousePosition);
    writer.Write(snapshotReserved0);
    writer.Write(snapshotReserved1);
}

bool InputManager::ReadStateSnapshot(BlockCacheReader& reader)
{
    InputStateSnapshot snapshot;
    // The axes are resized to the snapshot's count: those the manager has keep the values they
    // reached (the snapshot carries no values), so a node's key axes move on frame by frame.
    snapshot.axes = m_Axes;
    bool read = ReadSnapshotAxes(reader, snapshot.axes);
    if (read)
    {
        reader.Align4();
        read = ReadSnapshotJoysticks(reader, snapshot.joysticks) && ReadSnapshotKeyBits(reader, snapshot.keysHeld) &&
            ReadSnapshotKeyBits(reader, snapshot.keysDown) && ReadSnapshotKeyBits(reader, snapshot.keysUp);
    }
    if (read)
    {
        ReadSnapshotVector(reader, snapshot.mouseDelta);
        ReadSnapshotVector(reader, snapshot.mouseScrollDelta);
        ReadSnapshotVector(reader, snapshot.mousePosition);
        reader.Read(snapshot.reserved0);
        reader.Read(snapshot.reserved1);
        read = !reader.IsOutOfRange();
    }
    if (!read)
    {
        ReportError("InputManager::ReadStateSnapshot: the input state snapshot is cut short or corrupt; the input "
                    "state is left unchanged.");
        return false;
    }

    m_Axes.swap(snapshot.axes);
    joystickAxisTable = snapshot.joysticks;
    keysHeld = snapshot.keysHeld;
    keysDown = snapshot.keysDown;
    keysUp = snapshot.keysUp;
    mouseDelta = snapshot.mouseDelta;
    mouseScrollDelta = snapshot.mouseScrollDelta;
    mousePosition = snapshot.mousePosition;
    snapshotReserved0 = snapshot.reserved0;
    snapshotReserved1 = snapshot.reserved1;
    return true;
}
