#pragma once
// The argument that travels with a sent message: the parameter's type record (null for none), a
// 64-bit value holding an integer, a float, a boolean or an object pointer as that type says, and a
// pointer for a managed object. Empty message data is all zero.
#include <cstdint>
#include <cstring>      // value bits copied without aliasing
#include <type_traits>  // only plain values fit the value field

struct TypeRecord;

struct MessageData
{
    /// The parameter's type, null for none.
    const TypeRecord* m_Type = nullptr;
    /// The value's bits: an integer, a float, a boolean or a pointer, by type.
    uint64_t m_Value = 0;
    /// A managed object that goes with the message, or null.
    void* m_ManagedObject = nullptr;

    /// Message data carrying `value` of the parameter type `type`.
    template <typename T>
    static MessageData Make(const TypeRecord* type, T value)
    {
        MessageData data;
        data.m_Type = type;
        data.SetValue(value);
        return data;
    }

    /// Stores `value` in the low bytes of the value field, the rest cleared.
    template <typename T>
    void SetValue(T value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(uint64_t), "a message value is a plain 64-bit value");
        m_Value = 0;
        std::memcpy(&m_Value, &value, sizeof(T));
    }

    /// The value read as a T (the type the sender stored).
    template <typename T>
    T GetValue() const
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(uint64_t), "a message value is a plain 64-bit value");
        T value;
        std::memcpy(&value, &m_Value, sizeof(T));
        return value;
    }
};
