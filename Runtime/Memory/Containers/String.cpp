#include "Runtime/Memory/Containers/String.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Memory/Allocation.h"

// Storage decisions, in one place:
// - Heap blocks are always exactly capacity + 1 bytes, 16-byte aligned, under the string's label.
// - A reference (heap pointer set, capacity word 0) is never written, reallocated or freed; every
//   writing operation first calls reserve, which copies the referenced text into own storage.
// - When the allocator answers null the string keeps its previous state and the writing operation
//   does nothing, so a failed allocation never leads to a write past the storage.

namespace core
{
namespace
{
constexpr size_t kStringBlockAlignment = 16;
// Longer texts are refused before their byte counts can wrap.
constexpr size_t kStringMaxLength = size_t(1) << 62;
// From this many bytes to search on, find(text) starts with a jump to the needle's first byte.
constexpr size_t kStringSearchLongText = 256;

template<typename T>
T* StringAllocateBlock(size_t capacity, MemLabelIdentifier label)
{
    if (capacity > kStringMaxLength)
        return nullptr;
    return static_cast<T*>(AllocateMemory((capacity + 1) * sizeof(T), kStringBlockAlignment, label));
}

template<typename T>
bool StringPointsInto(const T* pointer, const T* text, size_t length)
{
    // Compared as integers: the source may belong to an unrelated object.
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(text);
    return address >= begin && address < begin + length * sizeof(T);
}

template<typename T>
size_t StringCLength(const T* text)
{
    if (text == nullptr)
        return 0;
    return std::char_traits<T>::length(text);
}

// The engine string is a byte string: single bytes are found with the C library's vectorised
// scans rather than a byte-at-a-time loop.
const char* StringScanFor(const char* text, size_t count, char ch)
{
    return static_cast<const char*>(std::memchr(text, static_cast<unsigned char>(ch), count));
}

// The first start in [cursor, lastStart] where the `count` (at least 2) bytes of `text` occur,
// sixteen starts at a time: one comparison of sixteen bytes with the needle's first byte, one of
// the sixteen bytes count - 1 further on with its last byte, and a compare of the middle only
// where both agree. Starts too close to the end for a whole block are left to the caller:
// `cursor` then points at the first one of them (past lastStart when none is left) and the
// result is null.
// - On long texts (`Jump`), where the first byte is rare (two blocks in a row without it) the C
//   library's wide byte scan jumps to its next occurrence, which is far faster than sixteen bytes
//   a step. Short texts don't repay the call.
// - The middle compares are counted: texts built to match the first and last bytes everywhere
//   would make them quadratic, so once they cost more than the scan itself the rest of the text
//   goes to the C library's linear-time search.
// Whether bytes 1 to count - 2 of `candidate` and `text` agree; short middles without a call.
inline bool StringMiddleMatches(const char* candidate, const char* text, size_t count)
{
    if (count > 18)
        return std::memcmp(candidate + 1, text + 1, count - 2) == 0;
    for (size_t i = 1; i + 1 < count; ++i)
    {
        if (candidate[i] != text[i])
            return false;
    }
    return true;
}

template<bool Jump>
__attribute__((noinline)) const char* StringFindInBlocks(const char*& cursor, const char* lastStart, const char* text, size_t count)
{
    constexpr int kQuietBlocksBeforeJump = 2;
    constexpr size_t kFreeCompareBytes = 1024;
    const __m128i first = _mm_set1_epi8(text[0]);
    const __m128i last = _mm_set1_epi8(text[count - 1]);
    const char* const start = cursor;
    size_t comparedBytes = 0;
    int quietBlocks = 0;
    // Every load stays inside the text: the last block's sixteenth start is at most lastStart,
    // and its last-byte load ends at lastStart + count - 1, the text's final byte.
    while (lastStart - cursor >= 15)
    {
        if (Jump && quietBlocks >= kQuietBlocksBeforeJump)
        {
            quietBlocks = 0;
            cursor = StringScanFor(cursor, size_t(lastStart - cursor) + 1, text[0]);
            if (cursor == nullptr)
            {
                cursor = lastStart + 1;
                return nullptr;
            }
            // The scan stopped on a first byte: test that start at once (a rare byte is often the hit).
            if (cursor[count - 1] == text[count - 1])
            {
                if (StringMiddleMatches(cursor, text, count))
                    return cursor;
                comparedBytes += count;
            }
            ++cursor;
            continue;
        }
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
        const uint32_t firstHits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(starts, first)));
        if (firstHits == 0)
        {
            ++quietBlocks;
            cursor += 16;
            continue;
        }
        quietBlocks = 0;
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor + count - 1));
        uint32_t hits = firstHits & static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(ends, last)));
        while (hits != 0)
        {
            const char* candidate = cursor + __builtin_ctz(hits);
            if (std::memcmp(candidate + 1, text + 1, count - 2) == 0)
                return candidate;
            hits &= hits - 1;
            comparedBytes += count;
        }
        cursor += 16;
        if (comparedBytes > kFreeCompareBytes && comparedBytes > 2 * size_t(cursor - start))
        {
            const void* hit = memmem(cursor, size_t(lastStart - cursor) + count, text, count);
            cursor = lastStart + 1;
            return static_cast<const char*>(hit);
        }
    }
    return nullptr;
}

// The first start in [cursor, lastStart] where the `count` bytes of `text` occur, one start at a
// time: a scan for the first byte and a compare at each hit.
const char* StringFindByFirstByte(const char* cursor, const char* lastStart, const char* text, size_t count)
{
    while (cursor <= lastStart)
    {
        cursor = StringScanFor(cursor, size_t(lastStart - cursor) + 1, text[0]);
        if (cursor == nullptr)
            return nullptr;
        // The last byte first: a cheap test that turns most false hits away before the compare.
        if (cursor[count - 1] == text[count - 1] && std::memcmp(cursor + 1, text + 1, count - 1) == 0)
            return cursor;
        ++cursor;
    }
    return nullptr;
}

// The search on a long text: a long text rarely begins with a hit, so it starts with a jump to
// the needle's first byte and tests that start before setting up the sixteen-start blocks.
const char* StringFindLong(const char* cursor, const char* lastStart, const char* text, size_t count)
{
    cursor = StringScanFor(cursor, size_t(lastStart - cursor) + 1, text[0]);
    if (cursor == nullptr)
        return nullptr;
    if (cursor[count - 1] == text[count - 1] && StringMiddleMatches(cursor, text, count))
        return cursor;
    ++cursor;
    if (const char* hit = StringFindInBlocks<true>(cursor, lastStart, text, count))
        return hit;
    return StringFindByFirstByte(cursor, lastStart, text, count);
}

// The last `ch` among the first `count` bytes at `text`.
const char* StringScanBackFor(const char* text, size_t count, char ch)
{
    return static_cast<const char*>(memrchr(text, static_cast<unsigned char>(ch), count));
}

// A set of bytes for the find_*_of forms: one bit test per text byte instead of a walk over the
// set for every byte.
class StringCharSet
{
public:
    explicit StringCharSet(const char* chars)
    {
        for (; *chars != '\0'; ++chars)
        {
            const unsigned char byte = static_cast<unsigned char>(*chars);
            m_Bits[byte >> 6] |= uint64_t(1) << (byte & 63);
        }
    }

    bool Has(char ch) const
    {
        const unsigned char byte = static_cast<unsigned char>(ch);
        return (m_Bits[byte >> 6] >> (byte & 63)) & 1;
    }

private:
    uint64_t m_Bits[4] = {};
};
} // namespace

template<typename T, typename Storage>
void basic_string<T, Storage>::InitHeap(const T* text, size_t length)
{
    this->m_Data = nullptr;
    this->SetCapacityWord(0);
    this->m_Size = 0;
    T* block = StringAllocateBlock<T>(length, this->m_Label);
    if (block == nullptr)
        return;
    std::memcpy(block, text, length * sizeof(T));
    block[length] = T();
    this->m_Data = block;
    this->SetCapacityWord(length);
    this->m_Size = length;
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(const T* text, MemLabelIdentifier label)
{
    this->m_Label = label;
    InitFrom(text, StringCLength(text));
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(size_t count, T ch, MemLabelIdentifier label)
{
    this->m_Label = label;
    SetInlineEmpty();
    resize(count, ch);
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(std::basic_string_view<T> text, MemLabelIdentifier label)
{
    this->m_Label = label;
    InitFrom(text.data(), text.size());
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(const basic_string& other)
{
    this->m_Label = other.m_Label;
    if (other.IsReference())
    {
        this->m_Data = other.m_Data;
        this->SetCapacityWord(0);
        this->m_Size = other.m_Size;
        return;
    }
    InitFrom(other.c_str(), other.m_Size);
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(const basic_string& other, MemLabelIdentifier label)
{
    this->m_Label = label;
    InitFrom(other.c_str(), other.m_Size);
}

template<typename T, typename Storage>
basic_string<T, Storage>::basic_string(basic_string&& other) noexcept
{
    // The new string takes the source's label, so the block can always be stolen.
    this->m_Label = other.m_Label;
    this->m_Data = other.m_Data;
    std::memcpy(this->m_Inline, other.m_Inline, sizeof(this->m_Inline));
    this->m_Size = other.m_Size;
    if (other.IsOwned())
        other.SetInlineEmpty();
}

template<typename T, typename Storage>
void basic_string<T, Storage>::FreeBlock()
{
    FreeMemory(this->m_Data, this->m_Label);
}

template<typename T, typename Storage>
basic_string<T, Storage> basic_string<T, Storage>::CreateReference(const T* text, size_t length,
    MemLabelIdentifier label)
{
    basic_string result(label);
    if (text == nullptr)
        return result;
    result.m_Data = const_cast<T*>(text);
    result.SetCapacityWord(0);
    result.m_Size = length;
    return result;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::operator=(const basic_string& other)
{
    AssignString(other);
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::operator=(basic_string&& other) noexcept
{
    if (&other == this)
        return *this;
    if (other.IsOwned() && other.m_Label == this->m_Label)
    {
        Deallocate();
        this->m_Data = other.m_Data;
        std::memcpy(this->m_Inline, other.m_Inline, sizeof(this->m_Inline));
        this->m_Size = other.m_Size;
        other.SetInlineEmpty();
        return *this;
    }
    AssignString(other);
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::operator=(const T* text)
{
    Assign(text, StringCLength(text));
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::operator=(std::basic_string_view<T> text)
{
    Assign(text.data(), text.size());
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::assign(const T* text)
{
    Assign(text, StringCLength(text));
    return *this;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::AssignSlow(const T* text, size_t count)
{
    if (text == nullptr)
        count = 0;
    const bool isReference = IsReference();
    T* current = WritableText();

    // A piece of the string's own text moves to the front. A reference's text belongs to someone
    // else, so it is never moved in place: the copy below reads it into new storage instead.
    if (!isReference && count != 0 && StringPointsInto(text, current, this->m_Size))
    {
        if (text != current)
            std::memmove(current, text, count * sizeof(T));
        current[count] = T();
        this->m_Size = count;
        return;
    }

    bool fits;
    if (isReference)
        fits = false;
    else if (this->m_Data == nullptr)
        fits = count <= Storage::kInlineCapacity;
    else
        fits = count <= this->GetCapacityWord();

    if (!fits)
    {
        Deallocate();
        if (count <= Storage::kInlineCapacity)
        {
            this->m_Data = nullptr;
            this->SetCapacityWord(0);
            current = this->m_Inline;
        }
        else
        {
            T* block = StringAllocateBlock<T>(count, this->m_Label);
            if (block == nullptr)
            {
                SetInlineEmpty();
                return;
            }
            this->m_Data = block;
            this->SetCapacityWord(count);
            current = block;
        }
    }
    if (count != 0)
        std::memcpy(current, text, count * sizeof(T));
    current[count] = T();
    this->m_Size = count;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::AssignString(const basic_string& other)
{
    if (&other == this)
        return;
    if (other.IsReference())
    {
        Deallocate();
        this->m_Data = other.m_Data;
        this->SetCapacityWord(0);
        this->m_Size = other.m_Size;
        return;
    }
    Assign(other.c_str(), other.m_Size);
}

template<typename T, typename Storage>
void basic_string<T, Storage>::swap(basic_string& other)
{
    if (&other == this)
        return;
    basic_string temporary(this->m_Label);
    temporary.AssignString(*this);
    AssignString(other);
    other.AssignString(temporary);
}

template<typename T, typename Storage>
void basic_string<T, Storage>::reserve(size_t n)
{
    const size_t length = this->m_Size;
    if (n > kStringMaxLength)
        return;
    n = std::max(n, length);
    if (this->m_Data == nullptr)
    {
        if (n <= Storage::kInlineCapacity)
            return;
        T* block = StringAllocateBlock<T>(n, this->m_Label);
        if (block == nullptr)
            return;
        std::memcpy(block, this->m_Inline, (length + 1) * sizeof(T));
        this->m_Data = block;
        this->SetCapacityWord(n);
        return;
    }

    T* text = this->m_Data;
    if (this->GetCapacityWord() != 0)
    {
        if (n > Storage::kInlineCapacity)
        {
            void* block = ReallocateMemory(text, (n + 1) * sizeof(T), kStringBlockAlignment, this->m_Label);
            if (block == nullptr)
                return;
            this->m_Data = static_cast<T*>(block);
            this->SetCapacityWord(n);
            return;
        }
        std::memcpy(this->m_Inline, text, (length + 1) * sizeof(T));
        this->m_Data = nullptr;
        FreeMemory(text, this->m_Label);
        return;
    }

    // A reference: copy the text, never free it.
    if (n > Storage::kInlineCapacity)
    {
        T* block = StringAllocateBlock<T>(n, this->m_Label);
        if (block == nullptr)
            return;
        std::memcpy(block, text, length * sizeof(T));
        block[length] = T();
        this->m_Data = block;
        this->SetCapacityWord(n);
        return;
    }
    std::memcpy(this->m_Inline, text, length * sizeof(T));
    this->m_Inline[length] = T();
    this->m_Data = nullptr;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::ResizeSlow(size_t n)
{
    if (IsReference())
        MakeOwnCopy();
    if (capacity() < n)
        reserve(n);
    if (IsReference() || capacity() < n)
        return;
    T* text = WritableText();
    text[n] = T();
    this->m_Size = n;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::resize(size_t n, T ch)
{
    const size_t oldLength = this->m_Size;
    resize(n);
    if (this->m_Size != n)
        return;
    T* text = WritableText();
    for (size_t i = oldLength; i < n; ++i)
        text[i] = ch;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::clear()
{
    if (IsReference())
    {
        SetInlineEmpty();
        this->m_Inline[0] = T();
        return;
    }
    WritableText()[0] = T();
    this->m_Size = 0;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::AppendSlow(const T* text, size_t count)
{
    if (count == 0 || text == nullptr || count > kStringMaxLength - this->m_Size)
        return *this;
    const size_t length = this->m_Size;
    const size_t needed = length + count;
    const size_t cap = capacity();
    const T* before = c_str();
    const bool fromSelf = StringPointsInto(text, before, length);
    // A reference's capacity is its length, so it always reaches reserve and gets own storage.
    if (cap < needed)
    {
        reserve(std::max(2 * cap, needed));
        if (IsReference() || capacity() < needed)
            return *this;
    }
    T* current = WritableText();
    const T* source = fromSelf ? current + (text - before) : text;
    std::memmove(current + length, source, count * sizeof(T));
    current[needed] = T();
    this->m_Size = needed;
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::append(const T* text)
{
    return append(text, StringCLength(text));
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::append(size_t count, T ch)
{
    if (count == 0 || count > kStringMaxLength - this->m_Size)
        return *this;
    const size_t length = this->m_Size;
    const size_t needed = length + count;
    const size_t cap = capacity();
    if (cap < needed)
    {
        reserve(std::max(2 * cap, needed));
        if (IsReference() || capacity() < needed)
            return *this;
    }
    T* current = WritableText();
    for (size_t i = length; i < needed; ++i)
        current[i] = ch;
    current[needed] = T();
    this->m_Size = needed;
    return *this;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::PushBackSlow(T ch)
{
    const size_t length = this->m_Size;
    if (capacity() < length + 1)
    {
        reserve(length + 1);
        if (IsReference() || capacity() < length + 1)
            return;
    }
    T* current = WritableText();
    current[length] = ch;
    current[length + 1] = T();
    this->m_Size = length + 1;
}

template<typename T, typename Storage>
void basic_string<T, Storage>::pop_back()
{
    if (this->m_Size == 0)
        return;
    if (IsReference())
        MakeOwnCopy();
    if (IsReference())
        return;
    --this->m_Size;
    WritableText()[this->m_Size] = T();
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::insert(size_t pos, const T* text, size_t count)
{
    if (count == 0 || text == nullptr || count > kStringMaxLength - this->m_Size)
        return *this;
    pos = std::min(pos, this->m_Size);
    if (StringPointsInto(text, c_str(), this->m_Size))
    {
        // The text moves while it is read; insert a copy instead.
        const basic_string piece(text, count, this->m_Label);
        return insert(pos, piece.c_str(), piece.size());
    }
    const size_t length = this->m_Size;
    const size_t needed = length + count;
    const size_t cap = capacity();
    if (IsReference() || cap < needed)
    {
        reserve(cap < needed ? std::max(2 * cap, needed) : length);
        if (IsReference() || capacity() < needed)
            return *this;
    }
    T* current = WritableText();
    std::memmove(current + pos + count, current + pos, (length - pos) * sizeof(T));
    std::memcpy(current + pos, text, count * sizeof(T));
    current[needed] = T();
    this->m_Size = needed;
    return *this;
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::insert(size_t pos, const T* text)
{
    return insert(pos, text, StringCLength(text));
}

template<typename T, typename Storage>
basic_string<T, Storage>& basic_string<T, Storage>::erase(size_t pos, size_t count)
{
    const size_t length = this->m_Size;
    if (pos >= length || count == 0)
        return *this;
    count = std::min(count, length - pos);
    T* current = data();
    if (IsReference())
        return *this;
    std::memmove(current + pos, current + pos + count, (length - pos - count) * sizeof(T));
    this->m_Size = length - count;
    current[this->m_Size] = T();
    return *this;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::find(const T* text, size_t pos, size_t count) const
{
    const size_t length = this->m_Size;
    if (pos > length || count > length - pos)
        return npos;
    if (count == 0)
        return pos;
    const T* haystack = c_str();
    // Sixteen starts at a time on the needle's first and last bytes (jumping over stretches without
    // its first byte on long texts); the starts left near the end scan for the first byte and
    // compare at each hit.
    const T* cursor = haystack + pos;
    const T* const lastStart = haystack + (length - count);
    const T* hit;
    if (count == 1)
        hit = StringScanFor(cursor, size_t(lastStart - cursor) + 1, text[0]);
    else if (length - pos >= kStringSearchLongText)
        hit = StringFindLong(cursor, lastStart, text, count);
    else
    {
        hit = StringFindInBlocks<false>(cursor, lastStart, text, count);
        if (hit == nullptr)
            hit = StringFindByFirstByte(cursor, lastStart, text, count);
    }
    return hit != nullptr ? size_t(hit - haystack) : npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::rfind(const T* text, size_t pos, size_t count) const
{
    const size_t length = this->m_Size;
    if (count > length)
        return npos;
    const size_t start = std::min(pos, length - count);
    const T* haystack = c_str();
    if (count == 0)
        return start;
    // Candidates run from `start` down: scan backwards for the first byte, compare the rest.
    size_t candidates = start + 1;
    while (candidates > 0)
    {
        const T* hit = StringScanBackFor(haystack, candidates, text[0]);
        if (hit == nullptr)
            return npos;
        if (std::memcmp(hit + 1, text + 1, (count - 1) * sizeof(T)) == 0)
            return size_t(hit - haystack);
        candidates = size_t(hit - haystack);
    }
    return npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::rfind(const T* text, size_t pos) const
{
    return rfind(text, pos, StringCLength(text));
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::rfind(T ch, size_t pos) const
{
    if (this->m_Size == 0)
        return npos;
    const T* text = c_str();
    const T* hit = StringScanBackFor(text, std::min(pos, this->m_Size - 1) + 1, ch);
    return hit != nullptr ? size_t(hit - text) : npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::find_first_of(const T* chars, size_t pos) const
{
    if (chars[0] != T() && chars[1] == T())
        return find(chars[0], pos);
    const StringCharSet set(chars);
    const T* text = c_str();
    for (size_t i = pos; i < this->m_Size; ++i)
    {
        if (set.Has(text[i]))
            return i;
    }
    return npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::find_first_not_of(const T* chars, size_t pos) const
{
    const StringCharSet set(chars);
    const T* text = c_str();
    for (size_t i = pos; i < this->m_Size; ++i)
    {
        if (!set.Has(text[i]))
            return i;
    }
    return npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::find_last_of(const T* chars, size_t pos) const
{
    if (this->m_Size == 0)
        return npos;
    if (chars[0] != T() && chars[1] == T())
        return rfind(chars[0], pos);
    const StringCharSet set(chars);
    const T* text = c_str();
    for (size_t i = std::min(pos, this->m_Size - 1) + 1; i-- > 0;)
    {
        if (set.Has(text[i]))
            return i;
    }
    return npos;
}

template<typename T, typename Storage>
size_t basic_string<T, Storage>::find_last_not_of(const T* chars, size_t pos) const
{
    if (this->m_Size == 0)
        return npos;
    const StringCharSet set(chars);
    const T* text = c_str();
    for (size_t i = std::min(pos, this->m_Size - 1) + 1; i-- > 0;)
    {
        if (!set.Has(text[i]))
            return i;
    }
    return npos;
}

template<typename T, typename Storage>
basic_string<T, Storage> basic_string<T, Storage>::substr(size_t pos, size_t count) const
{
    if (pos >= this->m_Size)
        return basic_string(this->m_Label);
    count = std::min(count, this->m_Size - pos);
    return basic_string(c_str() + pos, count, this->m_Label);
}

template<typename T, typename Storage>
int basic_string<T, Storage>::compare(const T* text, size_t count) const
{
    const size_t length = this->m_Size;
    const size_t common = std::min(length, count);
    const int bytes = common != 0 ? std::memcmp(c_str(), text, common * sizeof(T)) : 0;
    if (bytes != 0)
        return bytes < 0 ? -1 : 1;
    if (length == count)
        return 0;
    return length < count ? -1 : 1;
}

template<typename T, typename Storage>
int basic_string<T, Storage>::compare(const T* text) const
{
    return compare(text, StringCLength(text));
}

template<typename T, typename Storage>
bool basic_string<T, Storage>::starts_with(std::basic_string_view<T> prefix) const
{
    return prefix.size() <= this->m_Size && std::memcmp(c_str(), prefix.data(), prefix.size() * sizeof(T)) == 0;
}

template<typename T, typename Storage>
bool basic_string<T, Storage>::ends_with(std::basic_string_view<T> suffix) const
{
    return suffix.size() <= this->m_Size &&
        std::memcmp(c_str() + this->m_Size - suffix.size(), suffix.data(), suffix.size() * sizeof(T)) == 0;
}

template class basic_string<char, StringStorageDefault<char>>;

bool operator==(const string& left, const string& right)
{
    return left.size() == right.size() && std::memcmp(left.c_str(), right.c_str(), left.size()) == 0;
}

bool operator==(const string& left, const char* right)
{
    if (right == nullptr)
        return left.empty();
    // Reads no further than one past the string's length, and never past the C text's NUL.
    return strnlen(right, left.size() + 1) == left.size() && std::memcmp(left.c_str(), right, left.size()) == 0;
}

std::strong_ordering operator<=>(const string& left, const string& right)
{
    return left.compare(right) <=> 0;
}

std::strong_ordering operator<=>(const string& left, const char* right)
{
    return left.compare(right) <=> 0;
}

namespace
{
string StringConcatenate(const char* left, size_t leftLength, const char* right, size_t rightLength)
{
    string result(kMemString);
    result.reserve(leftLength + rightLength);
    result.Assign(left, leftLength);
    result.append(right, rightLength);
    return result;
}
}

string operator+(const string& left, const string& right)
{
    return StringConcatenate(left.c_str(), left.size(), right.c_str(), right.size());
}

string operator+(const string& left, const char* right)
{
    return StringConcatenate(left.c_str(), left.size(), right, StringCLength(right));
}

string operator+(const char* left, const string& right)
{
    return StringConcatenate(left, StringCLength(left), right.c_str(), right.size());
}

string operator+(const string& left, char right)
{
    return StringConcatenate(left.c_str(), left.size(), &right, 1);
}

string operator+(char left, const string& right)
{
    return StringConcatenate(&left, 1, right.c_str(), right.size());
}
}

core::string ConstructStringFromCString(const char* text)
{
    return core::string(text, core::StringCLength(text), kMemString);
}

bool StringEqualsCString(const core::string& string, const char* text)
{
    if (text == nullptr)
        return string.c_str()[0] == '\0';
    const char* own = string.c_str();
    size_t i = 0;
    while (own[i] == text[i])
    {
        if (own[i] == '\0')
            return true;
        ++i;
    }
    return false;
}

core::string ConcatenateCStrings(const char* left, const char* right)
{
    return core::StringConcatenate(left, core::StringCLength(left), right, core::StringCLength(right));
}

core::string ToLower(const core::string& source)
{
    core::string result(source.c_str(), source.size(), source.GetMemoryLabel());
    char* text = result.data();
    for (size_t i = 0; i < result.size(); ++i)
    {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
    return result;
}
