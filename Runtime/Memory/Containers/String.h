#pragma once
// The engine's one text type: a byte string (UTF-8 by convention) charged to a memory label.
//
// A string is in one of three states, decided by its heap pointer and capacity word alone:
//   inline     heap pointer null; up to 15 characters live inside the object;
//   owned      heap pointer set, capacity non-zero; a block of capacity + 1 bytes under the label;
//   reference  heap pointer set, capacity zero; text held alive by someone else (CreateReference).
// Construction and assignment take exactly what the text needs; appending runs doubles, appending
// single characters grows by one. A reference is copied for free and turned into an own copy
// before anything writes to it. The label is fixed at construction; assignment never changes it.
//
// No lock: concurrent reads are safe, a string being written belongs to one thread.
#include <compare>      // operator<=>
#include <cstddef>
#include <cstdint>
#include <cstring>      // memcpy for the capacity word sharing the inline area; memchr for find
#include <string_view>  // cheap read-only views for interop; declares std::hash

#include "Runtime/Memory/MemoryLabels.h"

namespace core
{
/// The fields of a string, in layout order. The inline area doubles as the capacity word while
/// the heap pointer is set.
template<typename T>
struct StringStorageDefault
{
    static constexpr size_t kInlineBytes = 16;
    /// Characters that fit inside the object, not counting the terminator.
    static constexpr size_t kInlineCapacity = kInlineBytes / sizeof(T) - 1;

    T* m_Data;
    alignas(8) T m_Inline[kInlineBytes / sizeof(T)];
    size_t m_Size;
    MemLabelIdentifier m_Label;

    size_t GetCapacityWord() const
    {
        size_t capacity;
        std::memcpy(&capacity, m_Inline, sizeof(capacity));
        return capacity;
    }
    void SetCapacityWord(size_t capacity) { std::memcpy(m_Inline, &capacity, sizeof(capacity)); }
};

/// A byte string with inline, owned and reference storage. Any thread, one writer at a time.
template<typename T, typename Storage>
class basic_string : private Storage
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    /// "Not found" and "to the end": all 64 bits set.
    static constexpr size_t npos = static_cast<size_t>(-1);

    /// An empty inline string under the label.
    explicit basic_string(MemLabelIdentifier label = kMemString)
    {
        this->m_Label = label;
        SetInlineEmpty();
    }
    /// A copy of a C text (label String by default): inline up to 15 characters, else exactly length + 1 bytes.
    basic_string(const T* text, MemLabelIdentifier label = kMemString);
    /// A copy of `length` characters at `text`.
    basic_string(const T* text, size_t length, MemLabelIdentifier label = kMemString)
    {
        this->m_Label = label;
        InitFrom(text, text != nullptr ? length : 0);
    }
    /// `count` copies of one character.
    basic_string(size_t count, T ch, MemLabelIdentifier label = kMemString);
    /// A copy of the viewed text.
    explicit basic_string(std::basic_string_view<T> text, MemLabelIdentifier label = kMemString);
    /// Takes the source's label; a reference stays a reference (no allocation), other text is copied.
    basic_string(const basic_string& other);
    /// A copy of the source's text under another label (a reference is copied into own storage).
    basic_string(const basic_string& other, MemLabelIdentifier label);
    /// Takes the source's label and steals its block; the source is left empty and inline.
    basic_string(basic_string&& other) noexcept;
    ~basic_string() { Deallocate(); }

    /// A string referring to text it does not own. `text` must have a NUL at index `length`; the
    /// caller keeps that text alive and unchanged while any copy of the reference exists.
    static basic_string CreateReference(const T* text, size_t length, MemLabelIdentifier label = kMemString);

    /// AssignString: shares a reference, copies any other text; the label stays.
    basic_string& operator=(const basic_string& other);
    /// Steals the source's block when both labels are equal, else copies; the label stays.
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const T* text);
    basic_string& operator=(std::basic_string_view<T> text);

    /// Replaces the text with `count` characters at `text`, which may lie inside this string's text.
    void Assign(const T* text, size_t count)
    {
        // Fast path: inline or owned storage that fits, source outside the own text.
        const size_t room = this->m_Data == nullptr ? Storage::kInlineCapacity : this->GetCapacityWord();
        T* current = WritableText();
        if (room != 0 && count <= room && text != nullptr && !Overlaps(text, current))
        {
            std::memcpy(current, text, count * sizeof(T));
            current[count] = T();
            this->m_Size = count;
            return;
        }
        AssignSlow(text, count);
    }
    /// Becomes a reference when `other` is one, else copies its text; nothing when `other` is this.
    void AssignString(const basic_string& other);
    basic_string& assign(const T* text, size_t count) { Assign(text, count); return *this; }
    basic_string& assign(const T* text);
    basic_string& assign(const basic_string& other) { AssignString(other); return *this; }

    /// Exchanges the texts; each string keeps its own label.
    void swap(basic_string& other);

    /// The text, NUL-terminated. Never writes; a reference's text is returned as is.
    const T* c_str() const { return this->m_Data != nullptr ? this->m_Data : this->m_Inline; }
    const T* data() const { return c_str(); }
    /// Writable text; a reference is first turned into an own copy.
    T* data()
    {
        if (IsReference())
            MakeOwnCopy();
        return this->m_Data != nullptr ? this->m_Data : this->m_Inline;
    }
    size_t size() const { return this->m_Size; }
    size_t length() const { return this->m_Size; }
    bool empty() const { return this->m_Size == 0; }
    /// 15 inline, the capacity word when owned, the length for a reference.
    size_t capacity() const
    {
        if (this->m_Data == nullptr)
            return Storage::kInlineCapacity;
        const size_t word = this->GetCapacityWord();
        return word != 0 ? word : this->m_Size;
    }
    MemLabelIdentifier GetMemoryLabel() const { return this->m_Label; }
    bool IsInline() const { return this->m_Data == nullptr; }
    bool IsOwned() const { return this->m_Data != nullptr && this->GetCapacityWord() != 0; }
    bool IsReference() const { return this->m_Data != nullptr && this->GetCapacityWord() == 0; }

    const T& operator[](size_t index) const { return c_str()[index]; }
    /// Writable access; a reference is first turned into an own copy.
    T& operator[](size_t index) { return data()[index]; }
    const T& front() const { return c_str()[0]; }
    T& front() { return data()[0]; }
    const T& back() const { return c_str()[this->m_Size - 1]; }
    T& back() { return data()[this->m_Size - 1]; }
    const T* begin() const { return c_str(); }
    const T* end() const { return c_str() + this->m_Size; }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }
    T* begin() { return data(); }
    T* end() { return data() + this->m_Size; }
    operator std::basic_string_view<T>() const { return std::basic_string_view<T>(c_str(), this->m_Size); }

    /// Sets the capacity to exactly max(n, length); it can shrink, and 15 or less moves the text inline.
    void reserve(size_t n);
    /// Length n; new characters are not cleared. Grows to exactly n when the capacity is short.
    void resize(size_t n)
    {
        // Inline: own or inline storage that already has room (a reader filling short names
        // calls this once per string).
        const size_t room = this->m_Data == nullptr ? Storage::kInlineCapacity : this->GetCapacityWord();
        if (room != 0 && n <= room)
        {
            WritableText()[n] = T();
            this->m_Size = n;
            return;
        }
        ResizeSlow(n);
    }
    /// Length n; new characters are `ch`.
    void resize(size_t n, T ch);
    /// Gives back what the text does not need (inline when it fits).
    void shrink_to_fit() { reserve(this->m_Size); }
    /// Length 0; owned storage is kept, a reference becomes an empty inline string.
    void clear();

    /// Appends `count` characters, which may lie inside this string's text; a short capacity doubles.
    basic_string& append(const T* text, size_t count)
    {
        // Fast path: inline or owned storage with room (a reference has no room word).
        const size_t room = this->m_Data == nullptr ? Storage::kInlineCapacity : this->GetCapacityWord();
        const size_t length = this->m_Size;
        if (room != 0 && count <= room - length && text != nullptr)
        {
            T* current = WritableText();
            std::memmove(current + length, text, count * sizeof(T));
            current[length + count] = T();
            this->m_Size = length + count;
            return *this;
        }
        return AppendSlow(text, count);
    }
    basic_string& append(const T* text);
    basic_string& append(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& append(size_t count, T ch);
    basic_string& operator+=(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& operator+=(const T* text) { return append(text); }
    basic_string& operator+=(T ch) { push_back(ch); return *this; }
    basic_string& operator+=(std::basic_string_view<T> text) { return append(text.data(), text.size()); }
    /// Appends one character; a short capacity grows by exactly one.
    void push_back(T ch)
    {
        const size_t room = this->m_Data == nullptr ? Storage::kInlineCapacity : this->GetCapacityWord();
        const size_t length = this->m_Size;
        if (length < room)
        {
            T* current = WritableText();
            current[length] = ch;
            current[length + 1] = T();
            this->m_Size = length + 1;
            return;
        }
        PushBackSlow(ch);
    }
    /// Drops the last character (nothing when empty).
    void pop_back();
    /// Inserts `count` characters at `pos` (clamped to the length); `text` may lie inside this string.
    basic_string& insert(size_t pos, const T* text, size_t count);
    basic_string& insert(size_t pos, const T* text);
    basic_string& insert(size_t pos, const basic_string& other) { return insert(pos, other.c_str(), other.size()); }
    /// Removes up to `count` characters from `pos`; nothing when `pos` is past the end.
    basic_string& erase(size_t pos = 0, size_t count = npos);

    /// First occurrence of `count` bytes at `text` starting at or after `pos`; npos when none or when
    /// `pos` + `count` exceeds the length. An empty needle is found at `pos` when `pos` <= length.
    size_t find(const T* text, size_t pos, size_t count) const;
    size_t find(const T* text, size_t pos = 0) const
    {
        // Inline, so that the length of a literal needle is known when this is compiled.
        return find(text, pos, text != nullptr ? std::char_traits<T>::length(text) : 0);
    }
    size_t find(const basic_string& other, size_t pos = 0) const { return find(other.c_str(), pos, other.size()); }
    size_t find(T ch, size_t pos = 0) const
    {
        // Inline: the scan itself is the C library's, so the call around it is most of the cost.
        if (pos >= this->m_Size)
            return npos;
        const T* text = c_str();
        const void* hit = std::memchr(text + pos, static_cast<unsigned char>(ch), this->m_Size - pos);
        return hit != nullptr ? size_t(static_cast<const T*>(hit) - text) : npos;
    }
    /// Last occurrence starting at or before `pos`; npos when none.
    size_t rfind(const T* text, size_t pos, size_t count) const;
    size_t rfind(const T* text, size_t pos = npos) const;
    size_t rfind(const basic_string& other, size_t pos = npos) const { return rfind(other.c_str(), pos, other.size()); }
    size_t rfind(T ch, size_t pos = npos) const;
    /// First index at or after `pos` whose byte is (not) one of the NUL-terminated `chars`.
    size_t find_first_of(const T* chars, size_t pos = 0) const;
    size_t find_first_of(T ch, size_t pos = 0) const { return find(ch, pos); }
    size_t find_first_not_of(const T* chars, size_t pos = 0) const;
    /// Last index at or before `pos` whose byte is (not) one of the NUL-terminated `chars`.
    size_t find_last_of(const T* chars, size_t pos = npos) const;
    size_t find_last_of(T ch, size_t pos = npos) const { return rfind(ch, pos); }
    size_t find_last_not_of(const T* chars, size_t pos = npos) const;

    /// Up to `count` characters from `pos` under this string's label; empty when `pos` is past the end.
    basic_string substr(size_t pos = 0, size_t count = npos) const;

    /// Byte order (unsigned), the shorter prefix first: negative, zero or positive.
    int compare(const basic_string& other) const { return compare(other.c_str(), other.size()); }
    int compare(const T* text) const;
    int compare(const T* text, size_t count) const;
    bool starts_with(std::basic_string_view<T> prefix) const;
    bool ends_with(std::basic_string_view<T> suffix) const;

private:
    void ResizeSlow(size_t n);
    void InitFrom(const T* text, size_t length)
    {
        if (length <= Storage::kInlineCapacity)
        {
            this->m_Data = nullptr;
            this->SetCapacityWord(0);
            if (length != 0)
                std::memcpy(this->m_Inline, text, length * sizeof(T));
            this->m_Inline[length] = T();
            this->m_Size = length;
            return;
        }
        InitHeap(text, length);
    }
    void InitHeap(const T* text, size_t length);
    void AssignSlow(const T* text, size_t count);
    basic_string& AppendSlow(const T* text, size_t count);
    void PushBackSlow(T ch);
    /// Frees the block when owned; leaves the fields for the caller to reset or overwrite.
    void Deallocate()
    {
        if (IsOwned())
            FreeBlock();
    }
    void FreeBlock();
    void SetInlineEmpty()
    {
        this->m_Data = nullptr;
        this->SetCapacityWord(0);
        this->m_Size = 0;
    }
    bool Overlaps(const T* text, const T* current) const
    {
        // Compared as integers: the source may belong to an unrelated object.
        const uintptr_t address = reinterpret_cast<uintptr_t>(text);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(current);
        return address - begin < this->m_Size * sizeof(T);
    }
    void MakeOwnCopy() { reserve(this->m_Size); }
    T* WritableText() { return this->m_Data != nullptr ? this->m_Data : this->m_Inline; }
};

extern template class basic_string<char, StringStorageDefault<char>>;

/// The engine string.
using string = basic_string<char, StringStorageDefault<char>>;

/// Equal lengths and equal bytes; labels are not compared.
bool operator==(const string& left, const string& right);
/// Equal to a C text of the same length and bytes.
bool operator==(const string& left, const char* right);
/// Unsigned byte order over the shorter length; a prefix orders first.
std::strong_ordering operator<=>(const string& left, const string& right);
std::strong_ordering operator<=>(const string& left, const char* right);

/// Concatenations: a new string under label String, reserved once.
string operator+(const string& left, const string& right);
string operator+(const string& left, const char* right);
string operator+(const char* left, const string& right);
string operator+(const string& left, char right);
string operator+(char left, const string& right);
}

/// A copy of a C text under label String. Any thread.
core::string ConstructStringFromCString(const char* text);
/// True when the string's text (up to its terminator, not its length) equals the C text. Any thread.
bool StringEqualsCString(const core::string& string, const char* text);
/// Two C texts joined into a new string under label String. Any thread.
core::string ConcatenateCStrings(const char* left, const char* right);
/// A copy under the source's label with only 'A' to 'Z' lowered. Any thread.
core::string ToLower(const core::string& source);

template<>
struct std::hash<core::string>
{
    size_t operator()(const core::string& text) const noexcept
    {
        return std::hash<std::string_view>()(std::string_view(text.c_str(), text.size()));
    }
};
