#pragma once
// A step's scratch list of 32-bit integers, in temporary build blocks (BuildAllocator.h). Growth
// can fail: the array then keeps its contents and size and remembers the failure, so that a step
// can test once after a loop of pushes and fail instead of writing through a missing block.
#include <cstdint>

namespace NavBuild
{
class IntArray
{
public:
    IntArray() = default;
    /// An array of n integers (not initialised); Failed() tells whether they were allocated.
    explicit IntArray(int32_t n) { Resize(n); }
    ~IntArray();
    IntArray(const IntArray&) = delete;
    IntArray& operator=(const IntArray&) = delete;

    /// Sets the size to n, growing the capacity to n (from 0) or by doubling until it holds n;
    /// shrinking keeps the memory. False (size unchanged, Failed() set) when the block cannot be
    /// allocated or n is negative.
    bool Resize(int32_t n);
    /// Appends one value; false as Resize.
    bool Push(int32_t value)
    {
        if (!Resize(m_Size + 1))
            return false;
        m_Data[m_Size - 1] = value;
        return true;
    }
    /// Takes the last value off; the array must not be empty.
    int32_t Pop() { return m_Data[--m_Size]; }
    int32_t& operator[](int32_t i) { return m_Data[i]; }
    int32_t operator[](int32_t i) const { return m_Data[i]; }
    int32_t* Data() { return m_Data; }
    const int32_t* Data() const { return m_Data; }
    int32_t Size() const { return m_Size; }
    int32_t Capacity() const { return m_Capacity; }
    /// True once a growth has failed.
    bool Failed() const { return m_Failed; }

private:
    int32_t* m_Data = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
    bool m_Failed = false;
};
} // namespace NavBuild
