/*
 * Makes 128-bit identifiers from sixteen random bytes and converts them to and from hex text.
 * GenerateGUID gets its bytes from GenerateRandomSeedBytes, which reads a random device, XORs in
 * the C library's generator and sets the version and variant bits; GUIDFromBytes then packs them
 * into four words. GUIDToCharacters is the base of the text side: the plain string, the dashed
 * string and the text comparison are built on it, and StringToGUID undoes it. The two directions
 * must keep the same nibble order, or a stored text would come back as another GUID.
 */
#include "Runtime/Memory/Values/GUID.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

// The hex text here is the GUID's own nibble order (low nibble of each byte first) with a
// validating parser, unlike the general hex helpers, which write the high nibble first and trust
// their input.
namespace
{
constexpr char kGUIDDigits[] = "0123456789abcdef";
// A hex digit is worth at most 15, so 255 cannot be mistaken for one.
constexpr uint8_t kGUIDInvalidDigit = 0xFF;
constexpr int kGUIDMaxFailedReads = 18;

struct GUIDDigitTable
{
    uint8_t values[256];
};

// Fixed when the program is built, so no parse can see it half-filled.
constexpr GUIDDigitTable MakeGUIDDigitTable()
{
    GUIDDigitTable table{};
    for (int i = 0; i < 256; ++i)
        table.values[i] = kGUIDInvalidDigit;
    for (int i = 0; i < 10; ++i)
        table.values['0' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i)
    {
        table.values['a' + i] = static_cast<uint8_t>(10 + i);
        table.values['A' + i] = static_cast<uint8_t>(10 + i);
    }
    return table;
}

constexpr GUIDDigitTable kGUIDDigitTable = MakeGUIDDigitTable();

// Shifts rather than a memory copy keep the result independent of the machine's byte order: the
// bytes 12 34 56 78 give the word 0x78563412.
GUID GUIDFromBytes(const uint8_t bytes[16])
{
    GUID guid;
    for (int word = 0; word < 4; ++word)
    {
        guid.data[word] = static_cast<uint32_t>(bytes[4 * word]) | static_cast<uint32_t>(bytes[4 * word + 1]) << 8 |
            static_cast<uint32_t>(bytes[4 * word + 2]) << 16 | static_cast<uint32_t>(bytes[4 * word + 3]) << 24;
    }
    return guid;
}

// Returns a descriptor the caller must close, or -1 when neither device opens. A null name skips
// that device.
int OpenRandomDevice(const char* firstDevice, const char* secondDevice)
{
    int device = firstDevice != nullptr ? open(firstDevice, O_RDONLY) : -1;
    // With O_NONBLOCK a read that finds no data returns an error instead of waiting, and
    // ReadRandomDevice counts it as a failed read.
    if (device < 0 && secondDevice != nullptr)
        device = open(secondDevice, O_RDONLY | O_NONBLOCK);
    return device;
}
}

size_t ReadRandomDevice(int fileDescriptor, uint8_t* bytes, size_t length)
{
    size_t received = 0;
    int failures = 0;
    while (received < length && failures < kGUIDMaxFailedReads)
    {
        const ssize_t count = read(fileDescriptor, bytes + received, length - received);
        if (count > 0)
        {
            received += static_cast<size_t>(count);
            // A read may bring fewer bytes than asked for, so progress clears the count and the
            // loop goes on with the remainder.
            failures = 0;
        }
        else
        {
            ++failures;
        }
    }
    return received;
}

void GenerateRandomSeedBytesFromDevices(uint8_t bytes[16], const char* firstDevice, const char* secondDevice)
{
    uint8_t random[16] = {};

    timeval now{};
    gettimeofday(&now, nullptr);
    const int device = OpenRandomDevice(firstDevice, secondDevice);

    const uint32_t seed = static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(now.tv_usec) ^
        (static_cast<uint32_t>(getpid()) << 16) ^ static_cast<uint32_t>(getuid());
    srand(seed);
    gettimeofday(&now, nullptr);
    // The low five bits give 0 to 31 values to throw away, so the second clock reading also
    // decides where the sequence used below starts.
    const uint32_t discarded = (static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(now.tv_usec)) & 31u;
    for (uint32_t i = 0; i < discarded; ++i)
        rand();

    if (device >= 0)
    {
        // Bytes the device does not deliver stay zero; the generator below still covers them.
        ReadRandomDevice(device, random, sizeof(random));
        close(device);
    }

    // Bits 7 to 14 exist even with the smallest RAND_MAX the C standard allows, 32767.
    for (uint8_t& byte : random)
        byte ^= static_cast<uint8_t>((rand() >> 7) & 0xFF);

    // Version 4, variant 1.
    random[6] = static_cast<uint8_t>((random[6] & 0x0F) | 0x40);
    // The fixed bits are set after the XOR, which would otherwise scramble them. Counting from 0,
    // character 13 of the text form is then '4' and character 17 is '8', '9', 'a' or 'b'.
    random[8] = static_cast<uint8_t>((random[8] & 0x3F) | 0x80);
    memcpy(bytes, random, sizeof(random));
}

void GenerateRandomSeedBytes(uint8_t bytes[16])
{
    GenerateRandomSeedBytesFromDevices(bytes, "/dev/urandom", "/dev/random");
}

GUID GenerateGUID()
{
    uint8_t bytes[16];
    GenerateRandomSeedBytes(bytes);
    return GUIDFromBytes(bytes);
}

void GUIDToCharacters(const GUID& guid, char* characters)
{
    // The word 0x78563412 is written as "21436587".
    for (int word = 0; word < 4; ++word)
    {
        for (int nibble = 0; nibble < 8; ++nibble)
            characters[8 * word + nibble] = kGUIDDigits[(guid.data[word] >> (4 * nibble)) & 0xFu];
    }
}

core::string GUIDToString(const GUID& guid)
{
    char characters[kGUIDStringLength];
    GUIDToCharacters(guid, characters);
    return core::string(characters, kGUIDStringLength, kMemString);
}

core::string GUIDToDashedString(const GUID& guid)
{
    const core::string text = GUIDToString(guid);
    const core::string first = text.substr(0, 8);
    const core::string second = text.substr(8, 4);
    const core::string third = text.substr(12, 4);
    const core::string fourth = text.substr(16, 4);
    const core::string fifth = text.substr(20, 12);
    return FormatString("%s-%s-%s-%s-%s", first.c_str(), second.c_str(), third.c_str(), fourth.c_str(),
        fifth.c_str());
}

GUID StringToGUID(const char* text, size_t length)
{
    // The exact length is checked first, so the loops below stay within the text and need no
    // terminator.
    if (text == nullptr || length != kGUIDStringLength)
        return GUID();
    GUID guid;
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            // Where char is signed, a byte above 127 would be a negative index without the cast.
            const uint8_t digit = kGUIDDigitTable.values[static_cast<unsigned char>(text[8 * word + nibble])];
            if (digit == kGUIDInvalidDigit)
                return GUID();
            value |= static_cast<uint32_t>(digit) << (4 * nibble);
        }
        guid.data[word] = value;
    }
    return guid;
}

GUID StringToGUID(const core::string& text)
{
    return StringToGUID(text.c_str(), text.size());
}

// The word 0x10 is written "01000000" and the word 0x01 "10000000", so a GUID starting with 0x10
// sorts before one starting with 0x01.
bool CompareGUIDText(const GUID& left, const GUID& right)
{
    // Digit order matches nibble order ('0'-'9' before 'a'-'f'), so the texts compare as bytes.
    char leftText[kGUIDStringLength];
    char rightText[kGUIDStringLength];
    GUIDToCharacters(left, leftText);
    GUIDToCharacters(right, rightText);
    return memcmp(leftText, rightText, kGUIDStringLength) < 0;
}
