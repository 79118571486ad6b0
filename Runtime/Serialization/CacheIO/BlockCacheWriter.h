#pragma once
// The writing client the transfers embed: it pins one block of a cache target at a time and
// stores small values inline (Write) while they end strictly before the block end; a value that
// reaches the end goes through WriteAcrossBlocks, which moves to the next block, so the current
// position always lies inside a pinned block. Not polymorphic; one thread; the target is borrowed.
#include <cstddef>
#include <cstdint>
#include <cstring>  // the inline copies of the fast path

class CacheWriterBase;

/// Writes a byte stream into a cache target through its blocks.
class BlockCacheWriter
{
public:
    /// Binds the writer to `writer` at position 0.
    void Init(CacheWriterBase& writer);
    /// Unpins the block and completes the target with the position reached; its answer.
    bool Finish();

    /// The absolute position.
    uint64_t GetPosition() const;
    /// Moves to an absolute position, pinning the block that holds it.
    void SetPosition(uint64_t position);

    /// Writes one value of fixed size.
    template<class T>
    void Write(const T& value)
    {
        if (m_End - m_Current > static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            WriteAcrossBlocks(&value, sizeof(T));
        }
    }
    /// The slow path of a write of at most one block size.
    void WriteAcrossBlocks(const void* source, size_t count);
    /// A write of any length.
    void WriteBytes(const void* source, size_t count);
    /// Pads with zero bytes to a multiple of 4 of the position.
    void Align4();

    /// The bound target (null before Init).
    CacheWriterBase* GetTarget() const { return m_Writer; }

private:
    uint8_t* m_Current = nullptr;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_End = nullptr;
    int32_t m_BlockIndex = -1;
    CacheWriterBase* m_Writer = nullptr;
};
