#pragma once
// The older protocol revision's window of received reliable sequence numbers: 32 to 128 bits,
// bit 0 the newest, sent as big-endian words with the most significant (oldest) word first. The
// same form, over a received block's words, is the peer's acknowledgement that a sender applies.
// One worker thread.
#include <cstddef>
#include <cstdint>

class AckWindow
{
public:
    /// A window of 1 to 4 words (acks types 1 to 4), every bit set.
    explicit AckWindow(uint32_t words);
    /// The window a received block describes: `words` big-endian words at `bytes`.
    static AckWindow FromBlock(const uint8_t* bytes, uint32_t words);

    uint32_t GetWordCount() const { return m_WordCount; }
    uint32_t SizeInBits() const { return 32 * m_WordCount; }
    /// Bit i stands for the sequence number i older than the newest; i below SizeInBits.
    bool Test(uint32_t i) const;
    void Set(uint32_t i);
    /// Whether a shift by d would push out a clear bit (any of the d oldest bits clear).
    bool LeavingBitsNotAllSet(uint32_t d) const;
    /// Moves every bit d places towards the older end, clears the d newest and sets bit 0.
    void Shift(uint32_t d);
    /// Writes the words, word 0 first, each big-endian: 4 bytes per word.
    void Write(uint8_t* out) const;
    void Reset();
    /// The log line "acks: {%x} {%x} {%x} {%x}\n", words the window lacks as 0.
    void Log() const;

private:
    uint32_t m_WordCount;
    /// Word 0 holds the oldest bits (its most significant bit is the oldest of all).
    uint32_t m_Words[4];
};

/// The window of an acks type, or none (false) for a type outside 1 to 4.
bool AckWindowWordsForAcksType(uint32_t acksType, uint32_t* words);
