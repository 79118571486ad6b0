/*
 * Decodes the datagrams exchanged with cluster input devices and encodes the subscribe request.
 * Each one starts with the magic, a version, a type and the length of the device name, followed by
 * the name and a body that depends on the type. Decoding checks the fixed part first, then reads
 * the rest through a DatagramReader and accepts only a body that ends exactly at the last byte.
 */
#include "Runtime/Networking/Cluster/ClusterDeviceDatagram.h"

#include <cstring>

namespace
{
constexpr uint8_t kMagic[4] = {'Q', 'C', 'D', 'V'};
// Four bytes of magic and one each for version, type and name length.
constexpr size_t kHeaderSize = 7;

// Reads little-endian values from a range checked before each read.
class DatagramReader
{
public:
    DatagramReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // The offset never passes the size, so the subtraction cannot wrap, whereas adding count to
    // the offset could.
    bool Remaining(size_t count) const { return m_Size - m_Offset >= count; }
    bool AtEnd() const { return m_Offset == m_Size; }

    bool ReadU8(uint8_t& value)
    {
        if (!Remaining(1))
            return false;
        value = m_Data[m_Offset++];
        return true;
    }

    bool ReadI32(int32_t& value)
    {
        uint32_t bits = 0;
        // A failed read leaves both the value and the offset untouched.
        if (!ReadLittleEndian(bits, 4))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool ReadF64(double& value)
    {
        uint64_t bits = 0;
        if (!ReadLittleEndian(bits, 8))
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }

    bool ReadText(size_t length, std::string& text)
    {
        if (!Remaining(length))
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += length;
        return true;
    }

private:
    template<class Bits>
    bool ReadLittleEndian(Bits& bits, size_t count)
    {
        if (!Remaining(count))
            return false;
        bits = 0;
        // The lowest byte comes first: 01 02 00 00 reads as 513 on any machine. The cast comes
        // before the shift because a plain int could not be shifted by 32 bits or more.
        for (size_t i = 0; i < count; ++i)
            bits |= static_cast<Bits>(m_Data[m_Offset + i]) << (8 * i);
        m_Offset += count;
        return true;
    }

    // Borrowed, not copied: the datagram must outlive the reader.
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};
} // namespace

// Fields of out are filled while reading, so they hold a whole datagram only when the result is
// true.
bool DecodeClusterDeviceDatagram(const uint8_t* data, size_t size, ClusterDeviceDatagram& out)
{
    if (data == nullptr || size < kHeaderSize || size > kClusterDeviceDatagramMaxSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0 ||
        data[4] != kClusterDeviceDatagramVersion)
        return false;
    DatagramReader reader(data + 5, size - 5);
    uint8_t type = 0;
    uint8_t nameLength = 0;
    // These two reads cannot fail, as the size check above guarantees 7 bytes and the reader
    // starts at the fifth.
    reader.ReadU8(type);
    reader.ReadU8(nameLength);
    if (nameLength == 0 || nameLength > kClusterDeviceNameMaxLength || !reader.ReadText(nameLength, out.device))
        return false;
    bool read = false;
    switch (type)
    {
    case kClusterDeviceSubscribe:
    {
        uint8_t kind = 0;
        read = reader.ReadU8(kind) && kind <= kClusterDeviceTracker;
        out.kind = static_cast<ClusterDeviceKind>(kind);
        break;
    }
    case kClusterDeviceAnalogReport:
    {
        uint8_t count = 0;
        // The count is checked before it sizes the vector, so a datagram cannot ask for more than
        // the allowed channels.
        read = reader.ReadF64(out.analog.time) && reader.ReadU8(count) && count <= kClusterDeviceMaxChannels;
        if (read)
        {
            out.analog.channelCount = count;
            out.analog.channels.assign(count, 0.0);
            for (uint8_t channel = 0; channel < count && read; ++channel)
                read = reader.ReadF64(out.analog.channels[channel]);
        }
        break;
    }
    case kClusterDeviceButtonReport:
        read = reader.ReadF64(out.button.time) && reader.ReadI32(out.button.button) && reader.ReadI32(out.button.state);
        break;
    case kClusterDeviceTrackerReport:
        read = reader.ReadF64(out.tracker.time) && reader.ReadI32(out.tracker.sensor);
        // Once a read fails, the && skips the remaining ones.
        for (double& value : out.tracker.position)
            read = read && reader.ReadF64(value);
        for (double& value : out.tracker.rotation)
            read = read && reader.ReadF64(value);
        break;
    case kClusterDeviceDisconnect: read = true; break;
    default: return false;
    }
    // Trailing bytes are refused as well. With two channels an analog body must be 8 + 1 + 16 = 25
    // bytes.
    if (!read || !reader.AtEnd())
        return false;
    out.type = static_cast<ClusterDeviceDatagramType>(type);
    return true;
}

// The caller's buffer must hold the name and 8 bytes more. Returns the bytes written, 11 for the
// name "abc", or 0 with nothing written when the name is empty or too long.
size_t EncodeClusterDeviceSubscribe(const std::string& device, ClusterDeviceKind kind, uint8_t* out)
{
    if (device.empty() || device.size() > kClusterDeviceNameMaxLength)
        return 0;
    std::memcpy(out, kMagic, sizeof(kMagic));
    out[4] = kClusterDeviceDatagramVersion;
    out[5] = kClusterDeviceSubscribe;
    out[6] = static_cast<uint8_t>(device.size());
    std::memcpy(out + kHeaderSize, device.data(), device.size());
    out[kHeaderSize + device.size()] = static_cast<uint8_t>(kind);
    return kHeaderSize + device.size() + 1;
}
