#pragma once
// The engine's growable array of plain elements, charged to a memory label (DynamicArray by
// default). Elements are relocated with byte copies, so only types that allow that are accepted:
// trivially copyable ones and those marked by IsByteRelocatable (arrays of arrays, arrays of
// strings). For the marked ones the array runs their constructors and destructors: copying,
// appending, popping, clearing, shrinking resizes and destruction.
//
// Besides owning a block, an array of trivially copyable elements can view memory it does not own
// (assign_external): bit 63 of the capacity word marks that. Such memory is never reallocated or
// freed; the first operation that needs more room copies the elements into a new owned block.
//
// Growth: appending doubles (1, 2, 4, 8 ...); reserve and resize take exactly what is asked;
// nothing shrinks except shrink_to_fit. No lock: one writer at a time, any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>      // element relocation by byte copy
#include <new>          // placement construction of elements
#include <type_traits>  // trivially-copyable check
#include <utility>      // std::move of elements

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"

template<typename T>
class dynamic_array
{
    static_assert(kIsByteRelocatable<T>, "dynamic_array relocates its elements with byte copies");

public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    /// An empty owning array: no block, size 0, capacity 0.
    explicit dynamic_array(MemLabelIdentifier label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
    }
    /// `count` elements, each a copy of `value`.
    dynamic_array(size_t count, const T& value, MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label)
    {
        resize_initialized(count, value);
    }
    /// A deep copy into owned memory under the source's label.
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { CopyFrom(other); }
    /// A deep copy into owned memory under the given label.
    dynamic_array(const dynamic_array& other, MemLabelIdentifier label) : dynamic_array(label) { CopyFrom(other); }
    /// Takes over the source's memory (owned or viewed) and label; the source is left empty.
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { FreeOwned(); }

    /// A deep copy of the source's elements under this array's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (&other != this)
            CopyFrom(other);
        return *this;
    }
    /// Takes the source's memory when both labels are equal (or it is a view), else copies; this label stays.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (&other == this)
            return *this;
        if (other.m_Label != m_Label && other.owns_data() && other.m_Data != nullptr)
        {
            CopyFrom(other);
            return *this;
        }
        FreeOwned();
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
        return *this;
    }

    /// Makes the capacity at least n; never shrinks. Viewed memory is copied into a new owned block.
    /// False when the memory could not be had (the array is then unchanged). With
    /// kAllocateOptionReturnNullIfOutOfMemory running out of memory is such a failure too, instead
    /// of the out-of-memory report that ends the program.
    bool reserve(size_t n, AllocateOptions options = kAllocateOptionNone)
    {
        if (capacity() >= n)
            return true;
        if (n > kMaxElements)
            return false;
        // An array with no block yet takes the allocation's own path (the thread caches first)
        // rather than a reallocation of nothing.
        if (!owns_data() || m_Data == nullptr)
        {
            T* block = static_cast<T*>(AllocateMemory(n * sizeof(T), alignof(T), m_Label, options));
            if (block == nullptr)
                return false;
            // Only trivially copyable elements can be viewed, so the copy leaves nothing to destroy.
            if (m_Size != 0)
                std::memcpy(static_cast<void*>(block), static_cast<const void*>(m_Data), m_Size * sizeof(T));
            m_Data = block;
            m_Capacity = n;
            return true;
        }
        void* block = ReallocateMemory(m_Data, n * sizeof(T), alignof(T), m_Label, options);
        if (block == nullptr)
            return false;
        m_Data = static_cast<T*>(block);
        m_Capacity = n;
        return true;
    }
    /// Makes the capacity at least n as appending grows it: when short, to twice the capacity (or n
    /// if that is more), else to exactly n when the doubled block cannot be had. For callers that
    /// append through resize: growing to exactly the new size would move every element on each
    /// append. False (array unchanged) when not even n could be had; `options` as for reserve.
    bool reserve_for_append(size_t n, AllocateOptions options = kAllocateOptionNone)
    {
        if (capacity() >= n)
            return true;
        const size_t doubled = capacity() > kMaxElements / 2 ? kMaxElements : capacity() * 2;
        if (doubled > n && reserve(doubled, static_cast<AllocateOptions>(options | kAllocateOptionReturnNullIfOutOfMemory)))
            return true;
        return reserve(n, options);
    }
    /// The growth step of appending: twice the capacity, or 1 from 0. False when it failed.
    bool grow()
    {
        const size_t current = capacity();
        return reserve(current == 0 ? 1 : current * 2);
    }

    /// Copies the value to the end, doubling the capacity when full. False (array unchanged) when
    /// the memory manager could not grow it: the caller must not index the element then.
    bool push_back(const T& value)
    {
        if (capacity() < m_Size + 1)
        {
            T copy(value);  // the value may live in this array's block, which grow() moves
            if (!grow())
                return false;
            ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(copy));
            ++m_Size;
            return true;
        }
        ::new (static_cast<void*>(m_Data + m_Size)) T(value);
        ++m_Size;
        return true;
    }
    /// Moves the value to the end, doubling the capacity when full. False (array unchanged) when
    /// it could not grow.
    bool push_back(T&& value)
    {
        if (capacity() < m_Size + 1)
        {
            T moved(std::move(value));  // as above: the value may live in the block grow() moves
            if (!grow())
                return false;
            ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(moved));
            ++m_Size;
            return true;
        }
        ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(value));
        ++m_Size;
        return true;
    }
    /// Constructs an element at the end, doubling the capacity when full; null when no memory.
    template<typename... Args>
    T* emplace_back(Args&&... args)
    {
        if (capacity() < m_Size + 1)
        {
            // The arguments may refer to elements of this array: build the element before grow() moves them.
            T element(static_cast<Args&&>(args)...);
            grow();
            if (capacity() < m_Size + 1)
                return nullptr;
            T* slot = ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(element));
            ++m_Size;
            return slot;
        }
        T* slot = ::new (static_cast<void*>(m_Data + m_Size)) T(static_cast<Args&&>(args)...);
        ++m_Size;
        return slot;
    }
    /// Drops the last element (nothing when empty).
    void pop_back()
    {
        if (m_Size != 0)
            DestroyFrom(m_Size - 1);
    }
    /// Removes the element at `index` (below size()), the later ones moving down in their order.
    void erase_at(size_t index)
    {
        for (size_t i = index + 1; i < m_Size; ++i)
            m_Data[i - 1] = std::move(m_Data[i]);
        pop_back();
    }
    /// Size n; grows to exactly n when short, new elements uninitialised. Shrinking only lowers the size.
    /// Trivially copyable elements only: other elements need resize_initialized. False (array
    /// unchanged) when it could not grow; `options` as for reserve.
    bool resize_uninitialized(size_t n, AllocateOptions options = kAllocateOptionNone)
    {
        static_assert(std::is_trivially_copyable_v<T>, "elements with constructors cannot be left uninitialised");
        if (!reserve(n, options))
            return false;
        m_Size = n;
        return true;
    }
    /// Size n; grows to exactly n when short, each new element a copy of `value`. Shrinking destroys
    /// the elements from n on and keeps the block. False (array unchanged) when it could not grow.
    bool resize_initialized(size_t n, const T& value = T())
    {
        if (n <= m_Size)
        {
            DestroyFrom(n);
            return true;
        }
        const T copy(value);  // the value may live in this array's block, which reserve() moves
        if (!reserve(n))
            return false;
        for (; m_Size < n; ++m_Size)
            ::new (static_cast<void*>(m_Data + m_Size)) T(copy);
        return true;
    }
    /// Views `count` elements at `pointer`; owned memory is freed first. The caller keeps them alive.
    /// Trivially copyable elements only: the array neither constructs nor destroys what it views.
    void assign_external(T* pointer, size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain elements can be viewed");
        FreeOwned();
        m_Data = pointer;
        m_Size = count;
        m_Capacity = count | kNotOwnedBit;
    }
    /// Owned memory only: the block is reallocated to exactly size elements.
    void shrink_to_fit()
    {
        if (!owns_data() || m_Data == nullptr || capacity() == m_Size)
            return;
        if (m_Size == 0)
        {
            FreeMemory(m_Data, m_Label);
            m_Data = nullptr;
            m_Capacity = 0;
            return;
        }
        void* block = ReallocateMemory(m_Data, m_Size * sizeof(T), alignof(T), m_Label);
        if (block == nullptr)
            return;
        m_Data = static_cast<T*>(block);
        m_Capacity = m_Size;
    }
    /// Size 0, every element destroyed; the memory is kept.
    void clear() { DestroyFrom(0); }
    /// Exchanges storage, size, capacity and label with `other`; no element is touched.
    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    /// Capacity in elements (bit 63 dropped).
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    /// False while viewing memory given by assign_external.
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    static constexpr size_t kNotOwnedBit = size_t(1) << 63;
    // Larger requests are refused before the byte count can wrap.
    static constexpr size_t kMaxElements = (size_t(1) << 62) / sizeof(T);

    // Destroys the elements from index `first` on and lowers the size to it.
    void DestroyFrom(size_t first)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (size_t i = first; i < m_Size; ++i)
                m_Data[i].~T();
        }
        m_Size = first;
    }
    void FreeOwned()
    {
        if (m_Data != nullptr && owns_data())
        {
            DestroyFrom(0);
            FreeMemory(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    // Replaces the elements by copies of the source's: grows to exactly its size when short.
    // Elements with constructors are assigned over where they exist, so the memory they own
    // (an array of arrays) is reused rather than freed and allocated again.
    void CopyFrom(const dynamic_array& other)
    {
        if constexpr (!std::is_trivially_copyable_v<T> && std::is_copy_assignable_v<T>)
        {
            const size_t kept = m_Size < other.m_Size ? m_Size : other.m_Size;
            DestroyFrom(kept);
            if (capacity() < other.m_Size)
            {
                reserve(other.m_Size);
                if (capacity() < other.m_Size)
                {
                    clear();
                    return;
                }
            }
            for (size_t i = 0; i < kept; ++i)
                m_Data[i] = other.m_Data[i];
            for (; m_Size < other.m_Size; ++m_Size)
                ::new (static_cast<void*>(m_Data + m_Size)) T(other.m_Data[m_Size]);
            return;
        }
        if (owns_data())
            DestroyFrom(0);
        else
            FreeOwned();
        if (capacity() < other.m_Size)
        {
            reserve(other.m_Size);
            if (capacity() < other.m_Size)
                return;
        }
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (other.m_Size != 0)
                std::memcpy(static_cast<void*>(m_Data), static_cast<const void*>(other.m_Data), other.m_Size * sizeof(T));
            m_Size = other.m_Size;
        }
        else
        {
            for (; m_Size < other.m_Size; ++m_Size)
                ::new (static_cast<void*>(m_Data + m_Size)) T(other.m_Data[m_Size]);
        }
    }

    T* m_Data;
    MemLabelIdentifier m_Label;
    size_t m_Size;
    size_t m_Capacity;
};
