#pragma once
// The legacy networking's one serialization stream over the kit's bit stream. One Serialize per
// value type serves both directions. Given the previously sent state of the same object and a
// buffer for the new one, it sends only what changed (delta compression): one bit per unchanged
// value. Reads never fail loudly: a short stream clears IsValid and leaves the variable as each
// overload says. Lives on its user's stack; one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

namespace NetKit
{
class BitStream;
}
struct NetworkViewID;
struct Vector3f;
struct Quaternionf;

class BitStream
{
public:
    BitStream(NetKit::BitStream& stream, bool reading);
    /// Delta compression against `savedState` (may be empty); `newState` receives every value's
    /// resulting state in host byte order.
    BitStream(NetKit::BitStream& stream, dynamic_array<uint8_t>& newState, const uint8_t* savedState, size_t savedSize,
        bool reading);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    /// Whether some value's content went into the stream.
    bool HasChanged() const { return m_Changed; }
    /// False once a read found too few bits.
    bool IsValid() const { return m_Valid; }
    NetKit::BitStream& GetKitStream() { return m_Stream; }

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    /// A float within `maximumDelta` of the saved one counts as unchanged (writing only).
    void Serialize(float& value, float maximumDelta = 0.0f);
    void Serialize(Vector3f& value, float maximumDelta = 0.0f);
    void Serialize(Quaternionf& value, float maximumDelta = 0.0f);
    /// A run of floats, each with its own closeness; the same bits as one Serialize per value.
    void Serialize(float* values, const float* maximumDeltas, size_t count);
    /// Whether a delta write of the run here would send none of its values: each lies within its
    /// closeness of the saved one. False when the saved state does not hold the whole run.
    bool WouldSendNothing(const float* values, const float* maximumDeltas, size_t count) const;
    void Serialize(NetworkViewID& value);
    /// At most 4095 bytes travel; a longer text is cut.
    void Serialize(core::string& value);
    /// A run of bytes whose count the caller sends itself; never delta-compressed.
    void Serialize(void* bytes, size_t count);

private:
    template<typename T>
    void SerializeScalar(T& value, float maximumDelta);
    template<typename T>
    T NextSaved();
    template<typename T>
    void AppendNew(const T& value);
    void ReadSavedText(core::string& text);
    void AppendNewText(const core::string& text);
    void WriteDeltaFloats(const float* values, const float* maximumDeltas, size_t count);

    NetKit::BitStream& m_Stream;
    bool m_Reading;
    bool m_Changed = false;
    bool m_Valid = true;
    const uint8_t* m_SavedState = nullptr;
    size_t m_SavedSize = 0;
    size_t m_SavedPosition = 0;
    dynamic_array<uint8_t>* m_NewState = nullptr;
};
