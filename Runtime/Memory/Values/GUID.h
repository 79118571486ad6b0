#pragma once
// 128-bit identifiers of assets, temporary folders and cloud records, and the 16 random bytes
// they are made from. The text form is 32 lower-case hex digits, each 32-bit word written from
// its least significant nibble to its most significant one (for each byte in memory order, the
// low nibble first); that is not the byte order of the usual dashed UUID text.
//
// The text conversions and parsing may run on any thread. Making random bytes reseeds the C
// library's generator (srand), which is process-wide state.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    /// False for the all-zero value.
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    friend bool operator==(const GUID& left, const GUID& right) = default;
};

/// Characters of the text form, without terminator.
constexpr size_t kGUIDStringLength = 32;

/// Fills 16 bytes with a random version-4 UUID, from "/dev/urandom" (or "/dev/random") mixed
/// with the C library's generator. Any thread (see above about srand).
void GenerateRandomSeedBytes(uint8_t bytes[16]);
/// GenerateRandomSeedBytes with the two devices named: `firstDevice` is opened for reading, and
/// when that fails `secondDevice` without blocking; with neither, only the C library's generator
/// supplies the bytes.
void GenerateRandomSeedBytesFromDevices(uint8_t bytes[16], const char* firstDevice, const char* secondDevice);
/// Reads from an open file until `length` bytes have arrived, giving up after 18 reads in a row
/// that bring nothing (end of file or error); returns the number of bytes read.
size_t ReadRandomDevice(int fileDescriptor, uint8_t* bytes, size_t length);

/// A new random GUID (its bytes from GenerateRandomSeedBytes, byte 0 the low byte of data[0]).
GUID GenerateGUID();

/// The 32-character text form under label String.
core::string GUIDToString(const GUID& guid);
/// Writes the 32 characters of the text form into `characters` (no terminator).
void GUIDToCharacters(const GUID& guid, char* characters);
/// The text form cut 8-4-4-4-12 and joined with '-' (36 characters), under label String.
core::string GUIDToDashedString(const GUID& guid);

/// Parses the text form (either letter case); the zero GUID unless `length` is 32 and every
/// character is a hex digit.
GUID StringToGUID(const char* text, size_t length);
/// StringToGUID of an engine string.
GUID StringToGUID(const core::string& text);

/// True when the text form of `left` sorts before that of `right` (not the order of the words).
bool CompareGUIDText(const GUID& left, const GUID& right);
