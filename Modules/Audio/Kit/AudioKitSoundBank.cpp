/*
 * Turns the raw bytes at the front of an FSB5 bank into an AudioKitSoundBank in two passes.
 * ReadAudioKitSoundBank checks the fixed header, loads the sample header block into memory and
 * walks it with one cursor, which ReadChunks moves past each optional chunk list. A sub-sound ends
 * where the next one begins, so data lengths, frame counts and loops are settled in a second pass,
 * once the start offsets are known. ReadNames runs last because it fills entries that must already
 * exist. Sample bytes are located here but not read.
 */
#include "Modules/Audio/Kit/AudioKitSoundBank.h"

#include <cstring>

#include "Modules/Audio/Kit/AudioKitFile.h"
#include "Modules/Audio/Kit/AudioKitImaAdpcm.h"
#include "Modules/Audio/Kit/AudioKitResult.h"

namespace
{
constexpr uint32_t kBankHeaderBytes = 60;
// Version 0 banks may have either header length. The four extra bytes are stepped over by the seek
// to the sample headers, not parsed.
constexpr uint32_t kBankVersion0HeaderBytes = 64;
constexpr int kBankMaxChannels = 8;
constexpr uint32_t kBankMaxFrequency = 1000000;
// Indexed by the 4-bit code in a sample header, so the order is part of the format. Codes 11 to 15
// have no entry and are refused.
constexpr int kBankFrequencies[] = {4000, 8000, 11000, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
// Indexed by a 2-bit code, which cannot leave the table. Other counts, such as 4, have to come
// from a type 1 chunk.
constexpr int kBankChannelCodes[] = {1, 2, 6, 8};

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters. The
// casts come before the shifts because a top byte of 0x80 or more would overflow a signed int.
uint32_t BankLittle32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint64_t BankLittle64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(BankLittle32(bytes)) | static_cast<uint64_t>(BankLittle32(bytes + 4)) << 32;
}

// The callers have already sized their reads to the bank, so running out of bytes means the bank's
// own figures are wrong: end of file and a short read both become FMOD_ERR_FILE_BAD. Other
// failures pass through unchanged.
FMOD_RESULT BankReadExactly(FMOD::AudioKitFile& file, void* buffer, uint32_t size)
{
    uint32_t read = 0;
    const FMOD_RESULT result = file.Read(buffer, size, read);
    if (result == FMOD_ERR_FILE_EOF || (result == FMOD_OK && read != size))
        return FMOD_ERR_FILE_BAD;
    return result;
}

// PCM24 and PCM32 are sample formats of the kit but are refused as bank codecs.
bool IsKnownCodec(uint32_t codec)
{
    switch (codec)
    {
    case FMOD_SOUND_FORMAT_PCM8:
    case FMOD_SOUND_FORMAT_PCM16:
    case FMOD_SOUND_FORMAT_PCMFLOAT:
    case FMOD_SOUND_FORMAT_IMAADPCM:
    case FMOD_SOUND_FORMAT_VAG:
    case FMOD_SOUND_FORMAT_MPEG:
    case FMOD_SOUND_FORMAT_VORBIS: return true;
    default: return false;
    }
}

// Reads one sub-sound's chunk list from `cursor` on, inside [cursor, end).
FMOD_RESULT ReadChunks(const uint8_t*& cursor, const uint8_t* end, uint32_t vorbisForm, FMOD::AudioKitSoundBankEntry& entry)
{
    for (;;)
    {
        if (end - cursor < 4)
            return FMOD_ERR_FILE_BAD;
        // Bit 0 says another chunk follows, bits 1 to 24 give the size and bits 25 to 31 the type.
        // For example 0x02000003 is type 1, size 1, with more to come.
        const uint32_t word = BankLittle32(cursor);
        const uint32_t size = (word >> 1) & 0xFFFFFFu;
        const uint32_t type = word >> 25;
        cursor += 4;
        // Checked before the switch, so each case may read up to `size` bytes of data without a
        // bounds test of its own.
        if (static_cast<uint64_t>(end - cursor) < size)
            return FMOD_ERR_FILE_BAD;
        const uint8_t* data = cursor;
        switch (type)
        {
        case 0:
            if (size != 4)
                return FMOD_ERR_INTERNAL;
            break;
        case 1:
            if (size != 1)
                return FMOD_ERR_INTERNAL;
            if (data[0] < 1 || data[0] > kBankMaxChannels)
                return FMOD_ERR_FORMAT;
            // Replaces the count decoded from the sample header's 2-bit code, and so can express
            // 3, 4, 5 or 7 channels. If a chunk type is repeated, the last one wins.
            entry.channels = data[0];
            break;
        case 2:
        {
            if (size != 4)
                return FMOD_ERR_INTERNAL;
            const uint32_t frequency = BankLittle32(data);
            if (frequency == 0 || frequency > kBankMaxFrequency)
                return FMOD_ERR_FILE_BAD;
            entry.frequency = static_cast<int>(frequency);
            break;
        }
        case 3:
            if (size != 8)
                return FMOD_ERR_INTERNAL;
            // Stored as found; the second pass of ReadAudioKitSoundBank compares the loop with the
            // sub-sound's length.
            entry.hasLoop = true;
            entry.loopStart = BankLittle32(data);
            entry.loopEnd = BankLittle32(data + 4);
            break;
        // Accepted at any size and skipped.
        case 4:
        case 5: break;
        case 8:
            if (size != 1)
                return FMOD_ERR_INTERNAL;
            break;
        case 11:
            // The set-up itself lives in no bank; only its seek table's bounds matter here.
            if (vorbisForm == 0)
            {
                if (size < 16)
                    return FMOD_ERR_FILE_BAD;
                // The word at 8 counts the bytes between the 16-byte prefix and the table, the
                // word at 12 the table's 4-byte items. With size 40 and a word of 8, the table
                // starts at 24 and may hold 4 items (16 bytes) but not 5. The sums are 64-bit so
                // that large words cannot wrap past the test, and the start is compared first so
                // that the subtraction cannot go below zero.
                const uint64_t tableStart = 16 + static_cast<uint64_t>(BankLittle32(data + 8));
                const uint64_t tableBytes = static_cast<uint64_t>(BankLittle32(data + 12)) * 4;
                if (tableStart > size || tableBytes > size - tableStart)
                    return FMOD_ERR_FILE_BAD;
            }
            else if (size < 4)
            {
                return FMOD_ERR_FILE_BAD;
            }
            break;
        // An unknown type fails the whole bank, although its size would allow it to be skipped.
        default: return FMOD_ERR_FORMAT;
        }
        cursor += size;
        // The cursor now stands on the next sub-sound's header, which is where the caller carries
        // on.
        if ((word & 1u) == 0)
            return FMOD_OK;
    }
}

// The table opens with one 4-byte offset per entry, each counted from the start of the table, not
// of the bank. The caller has checked that the table lies inside the bank and is not empty.
FMOD_RESULT ReadNames(FMOD::AudioKitFile& file, uint64_t tableStart, uint32_t tableBytes, FMOD::AudioKitSoundBank& bank)
{
    std::vector<uint8_t, AudioKitAllocator<uint8_t>> table(tableBytes);
    FMOD_RESULT result = file.Seek(static_cast<uint32_t>(tableStart));
    if (result != FMOD_OK || (result = BankReadExactly(file, table.data(), tableBytes)) != FMOD_OK)
        return result != FMOD_OK ? result : FMOD_ERR_FILE_BAD;
    // Keeps the offset reads below inside the table: 20 bytes can serve at most 5 entries.
    if (bank.entries.size() > tableBytes / 4)
        return FMOD_ERR_FILE_BAD;
    for (size_t index = 0; index < bank.entries.size(); ++index)
    {
        const uint32_t offset = BankLittle32(table.data() + index * 4);
        if (offset >= tableBytes)
            return FMOD_ERR_FILE_BAD;
        const uint32_t left = tableBytes - offset;
        // The search stops at the table's end or at 256 bytes, whichever is nearer. With 5 bytes
        // left a terminator must be among those 5; with 300 left, 256 are searched and a longer
        // name is cut.
        const uint32_t limit = left < FMOD::kAudioKitSoundBankNameBytes ? left : FMOD::kAudioKitSoundBankNameBytes;
        const uint8_t* name = table.data() + offset;
        const void* terminator = memchr(name, 0, limit);
        // A name longer than the limit is cut; one that runs off the table is a broken table.
        if (terminator == nullptr && limit < FMOD::kAudioKitSoundBankNameBytes)
            return FMOD_ERR_FILE_BAD;
        // At most 256, and the name field has 257 bytes, so the terminator written below fits.
        const size_t length = terminator != nullptr ? static_cast<const uint8_t*>(terminator) - name : limit;
        memcpy(bank.entries[index].name, name, length);
        bank.entries[index].name[length] = '\0';
    }
    return FMOD_OK;
}
}

namespace FMOD
{
unsigned int AudioKitSoundBankFrameBytes(int codec, int channels)
{
    switch (codec)
    {
    case FMOD_SOUND_FORMAT_PCM8: return static_cast<unsigned int>(channels);
    case FMOD_SOUND_FORMAT_PCM16: return 2u * static_cast<unsigned int>(channels);
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4u * static_cast<unsigned int>(channels);
    default: return 0;
    }
}

// Moves the file's position to the start and past the magic. A failed seek or read, including a
// range under four bytes, answers false.
bool IsAudioKitSoundBank(AudioKitFile& file)
{
    uint8_t magic[4];
    return file.Seek(0) == FMOD_OK && BankReadExactly(file, magic, sizeof(magic)) == FMOD_OK &&
        memcmp(magic, "FSB5", 4) == 0;
}

FMOD_RESULT ReadAudioKitSoundBank(AudioKitFile& file, AudioKitSoundBank& bank)
{
    // Clears what an earlier read left. After a failure the bank may be partly filled, so only the
    // result tells whether it can be used.
    bank = AudioKitSoundBank{};
    uint8_t header[kBankHeaderBytes];
    FMOD_RESULT result = file.Seek(0);
    if (result != FMOD_OK)
        return result;
    // The magic separates a truncated bank from data that is no bank at all.
    if (file.Length() < kBankHeaderBytes)
        return IsAudioKitSoundBank(file) ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    if ((result = BankReadExactly(file, header, sizeof(header))) != FMOD_OK)
        return result;
    if (memcmp(header, "FSB5", 4) != 0)
        return FMOD_ERR_FORMAT;
    bank.version = BankLittle32(header + 4);
    if (bank.version > 1)
        return FMOD_ERR_FORMAT;
    // Read as signed, so a count with its top bit set is refused along with zero.
    const int32_t count = static_cast<int32_t>(BankLittle32(header + 8));
    if (count <= 0)
        return FMOD_ERR_FILE_BAD;
    const uint32_t sampleHeaderBytes = BankLittle32(header + 12);
    const uint32_t nameTableBytes = BankLittle32(header + 16);
    const uint32_t dataBytes = BankLittle32(header + 20);
    const uint32_t codec = BankLittle32(header + 24);
    const uint32_t vorbisForm = BankLittle32(header + 28);
    if (codec > 15 || !IsKnownCodec(codec))
        return FMOD_ERR_FORMAT;
    bank.codec = static_cast<int>(codec);
    // Widened before adding, as three 32-bit sizes can exceed 32 bits.
    const uint64_t blocks = static_cast<uint64_t>(sampleHeaderBytes) + nameTableBytes + dataBytes;
    uint64_t headerBytes = kBankHeaderBytes;
    if (bank.version == 0)
    {
        // Version 0 gives no header length: it is what the three blocks leave of the bank.
        if (blocks > file.Length())
            return FMOD_ERR_FILE_BAD;
        // For example, 1,000 bytes of range less 940 of blocks leaves 60. Trailing bytes after a
        // version 0 bank would upset this sum, so its range must end with the bank.
        headerBytes = file.Length() - blocks;
        if (headerBytes != kBankHeaderBytes && headerBytes != kBankVersion0HeaderBytes)
            return FMOD_ERR_FILE_BAD;
    }
    if (headerBytes + blocks > file.Length())
        return FMOD_ERR_FILE_BAD;
    // Each sub-sound needs at least an 8-byte header, so this bounds the count before entries are
    // allocated for it: 1,000 sub-sounds need 8,000 bytes.
    if (static_cast<uint64_t>(count) * 8 > sampleHeaderBytes)
        return FMOD_ERR_FILE_BAD;

    std::vector<uint8_t, AudioKitAllocator<uint8_t>> sampleHeaders(sampleHeaderBytes);
    if ((result = file.Seek(static_cast<uint32_t>(headerBytes))) != FMOD_OK ||
        (result = BankReadExactly(file, sampleHeaders.data(), sampleHeaderBytes)) != FMOD_OK)
        return result;
    bank.entries.resize(static_cast<size_t>(count));
    std::vector<uint64_t, AudioKitAllocator<uint64_t>> offsets(static_cast<size_t>(count));
    const uint8_t* cursor = sampleHeaders.data();
    const uint8_t* end = cursor + sampleHeaderBytes;
    for (size_t index = 0; index < bank.entries.size(); ++index)
    {
        AudioKitSoundBankEntry& entry = bank.entries[index];
        if (end - cursor < 8)
            return FMOD_ERR_FILE_BAD;
        const uint64_t word = BankLittle64(cursor);
        cursor += 8;
        const uint32_t frequencyCode = static_cast<uint32_t>((word >> 1) & 0xFu);
        if (frequencyCode >= sizeof(kBankFrequencies) / sizeof(kBankFrequencies[0]))
            return FMOD_ERR_INTERNAL;
        entry.frequency = kBankFrequencies[frequencyCode];
        entry.channels = kBankChannelCodes[(word >> 5) & 0x3u];
        // Stored in units of 32 bytes, so a field of 3 means byte 96 of the sample data.
        offsets[index] = ((word >> 7) & 0x7FFFFFFu) * 32;
        entry.lengthFrames = word >> 34;
        // Runs after the table values are set, so that a chunk can override the channels and
        // frequency.
        if ((word & 1u) != 0 && (result = ReadChunks(cursor, end, vorbisForm, entry)) != FMOD_OK)
            return result;
    }
    const uint64_t dataStart = headerBytes + sampleHeaderBytes + nameTableBytes;
    for (size_t index = 0; index < bank.entries.size(); ++index)
    {
        AudioKitSoundBankEntry& entry = bank.entries[index];
        // The last sub-sound runs to the end of the data block. Offsets must not decrease, or the
        // length below would wrap.
        const uint64_t next = index + 1 < offsets.size() ? offsets[index + 1] : dataBytes;
        if (offsets[index] > next || next > dataBytes)
            return FMOD_ERR_FILE_BAD;
        entry.dataOffset = dataStart + offsets[index];
        entry.dataLength = next - offsets[index];
        if (entry.lengthFrames == 0)
            return FMOD_ERR_FILE_BAD;
        // A sub-sound may not claim more frames than its bytes hold.
        const unsigned int frameBytes = AudioKitSoundBankFrameBytes(bank.codec, entry.channels);
        // Stereo PCM16 takes 4 bytes a frame, so 399 bytes hold 99 frames and a claim of 100
        // fails. The zero test keeps codecs without a fixed frame size out of the division.
        if (frameBytes != 0 && entry.lengthFrames > entry.dataLength / frameBytes)
            return FMOD_ERR_FILE_BAD;
        if (bank.codec == FMOD_SOUND_FORMAT_IMAADPCM &&
            AudioKitImaAdpcmBytes(entry.lengthFrames, entry.channels) > entry.dataLength)
            return FMOD_ERR_FILE_BAD;
        // The loop end must be an existing frame: with 1,000 frames, 999 passes and 1,000 does
        // not. A start equal to the end is allowed.
        if (entry.hasLoop && (entry.loopStart > entry.loopEnd || entry.loopEnd >= entry.lengthFrames))
            return FMOD_ERR_FILE_BAD;
    }
    // Without a name table the names stay empty strings.
    if (nameTableBytes != 0)
        return ReadNames(file, headerBytes + sampleHeaderBytes, nameTableBytes, bank);
    return FMOD_OK;
}
}
