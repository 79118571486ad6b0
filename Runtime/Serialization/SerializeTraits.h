#pragma once
// How a field of each type is transferred, whatever the kind: SerializeTraits<T> names the type as
// the type tree shows it (GetTypeString) and calls back into the kind (Transfer). The basic values
// of fixed size are specialised here; containers, strings, pairs, maps and the value types of the
// lower layers have their own headers under FieldTypes/. Any other type is a structure whose
// class lists its fields in a member
//
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
//
// and names itself with a static GetTypeString(). A structure may also declare
//     static constexpr bool kTransferHoldsNoReferences = true;   // the remap kind skips it
//     static constexpr size_t kTransferMinimumBytes = n;         // its least stored size
// and a field type may specialise kTransferPlainWordSize (below).
// The least stored size bounds the element counts a reader accepts before it resizes a container
// (a count whose elements could not fit in the bytes left is corruption); a structure that does
// not declare one is taken to store at least one byte.
#include <cstddef>
#include <cstdint>

/// The transfer of a structure: its own field list.
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

/// True for the types stored as their bytes alone (the basic values below).
template<class T>
inline constexpr bool kIsBasicTransferType = false;

/// False for types known to hold no object reference: the remap kind does not walk them.
template<class T>
inline constexpr bool kTransferMayHoldReferences = []
{
    if constexpr (requires { T::kTransferHoldsNoReferences; })
        return !T::kTransferHoldsNoReferences;
    else
        return !kIsBasicTransferType<T>;
}();

/// The fewest bytes one stored value of the type can take.
template<class T>
inline constexpr size_t kTransferMinimumBytes = []
{
    if constexpr (kIsBasicTransferType<T>)
        return sizeof(T);
    else if constexpr (requires { T::kTransferMinimumBytes; })
        return static_cast<size_t>(T::kTransferMinimumBytes);
    else
        return size_t(1);
}();

/// True for a structure whose elements a type-checked array read takes from a stored element of any
/// type name, field by field, leaving the fields the stored element lacks unchanged: an array of
/// points stored under another point type still holds its "x", "y" and "z".
template<class T>
inline constexpr bool kTransferElementAcceptsAnyStoredType = false;

/// For a structure stored as exactly its bytes in memory (fields of one basic type and size, no
/// padding, no alignment, no count), that size; 0 for every other type. The binary reads copy
/// such a value, or an array of them, in one move; the swapping kind reverses each word.
template<class T>
inline constexpr size_t kTransferPlainWordSize = 0;

// The basic values: their bytes in the machine's order, reversed as a whole by the swapping kinds.
#define QUELT_BASIC_TRANSFER_TYPE(Type, Name) \
    template<> \
    inline constexpr bool kIsBasicTransferType<Type> = true; \
    template<> \
    struct SerializeTraits<Type> \
    { \
        static const char* GetTypeString() { return Name; } \
        template<class TransferFunction> \
        static void Transfer(Type& data, TransferFunction& transfer) \
        { \
            transfer.TransferBasicData(data); \
        } \
    };

QUELT_BASIC_TRANSFER_TYPE(bool, "bool")
QUELT_BASIC_TRANSFER_TYPE(char, "char")
QUELT_BASIC_TRANSFER_TYPE(int8_t, "SInt8")
QUELT_BASIC_TRANSFER_TYPE(uint8_t, "UInt8")
QUELT_BASIC_TRANSFER_TYPE(int16_t, "SInt16")
QUELT_BASIC_TRANSFER_TYPE(uint16_t, "UInt16")
QUELT_BASIC_TRANSFER_TYPE(int32_t, "int")
QUELT_BASIC_TRANSFER_TYPE(uint32_t, "unsigned int")
QUELT_BASIC_TRANSFER_TYPE(int64_t, "SInt64")
QUELT_BASIC_TRANSFER_TYPE(uint64_t, "UInt64")
QUELT_BASIC_TRANSFER_TYPE(float, "float")
QUELT_BASIC_TRANSFER_TYPE(double, "double")

#undef QUELT_BASIC_TRANSFER_TYPE
