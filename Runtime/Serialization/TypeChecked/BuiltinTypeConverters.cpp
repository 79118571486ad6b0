#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

// Every converter reads the stored value in the stored type's width at the open field's position
// (through the block reader, byte-reversed for the other byte order) and writes the expected
// type's width. Integers widen by the stored type's signedness and then keep their low bytes;
// "bool" as a stored type is its raw byte, as an expected type 1 for any value but 0.

namespace
{
// A stored "bool" is read as its raw byte, so a stored 2 stays 2 until it meets an expected type.
template<class Type>
using StoredIntegerType = std::conditional_t<std::is_same_v<Type, bool>, uint8_t, Type>;

template<class Stored>
uint64_t ReadStoredInteger(TypeCheckedReadTransfer& transfer)
{
    StoredIntegerType<Stored> value{};
    transfer.ReadFieldValue(&value, sizeof(value));
    if constexpr (std::is_signed_v<StoredIntegerType<Stored>>)
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    else
        return static_cast<uint64_t>(value);
}

template<class Stored, class Expected>
bool ConvertInteger(void* destination, TypeCheckedReadTransfer& transfer)
{
    const uint64_t value = ReadStoredInteger<Stored>(transfer);
    if constexpr (std::is_same_v<Expected, bool>)
        *static_cast<bool*>(destination) = value != 0;
    else
        *static_cast<Expected*>(destination) = static_cast<Expected>(value);
    return true;
}

template<class Stored, class Expected>
bool ConvertFloating(void* destination, TypeCheckedReadTransfer& transfer)
{
    Stored value{};
    transfer.ReadFieldValue(&value, sizeof(value));
    *static_cast<Expected*>(destination) = static_cast<Expected>(value);
    return true;
}

// A persistent class ID; all one bits in the stored width name no class.
template<class Stored>
bool ConvertClassID(void* destination, TypeCheckedReadTransfer& transfer)
{
    Stored value{};
    transfer.ReadFieldValue(&value, sizeof(value));
    const TypeRecord* type = nullptr;
    using Unsigned = std::make_unsigned_t<Stored>;
    if (static_cast<Unsigned>(value) != static_cast<Unsigned>(~Unsigned(0)))
    {
        const int32_t classID = static_cast<int32_t>(value);
        if (const TypeRecordServices* services = GetTypeRecordServices())
        {
            type = services->findByPersistentID(classID);
            if (type == nullptr)
                type = services->findByPersistentIDLocked(classID);
        }
    }
    *static_cast<const TypeRecord**>(destination) = type;
    return true;
}

template<class Stored>
void RegisterIntegerRow(const char* storedName)
{
    RegisterTypeConverter(storedName, "UInt64", &ConvertInteger<Stored, uint64_t>);
    RegisterTypeConverter(storedName, "SInt64", &ConvertInteger<Stored, int64_t>);
    RegisterTypeConverter(storedName, "int", &ConvertInteger<Stored, int32_t>);
    RegisterTypeConverter(storedName, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    RegisterTypeConverter(storedName, "UInt16", &ConvertInteger<Stored, uint16_t>);
    RegisterTypeConverter(storedName, "SInt16", &ConvertInteger<Stored, int16_t>);
    RegisterTypeConverter(storedName, "UInt8", &ConvertInteger<Stored, uint8_t>);
    RegisterTypeConverter(storedName, "SInt8", &ConvertInteger<Stored, int8_t>);
    RegisterTypeConverter(storedName, "bool", &ConvertInteger<Stored, bool>);
}
} // namespace

void RegisterBuiltinTypeConverters()
{
    RegisterTypeConverter("float", "double", &ConvertFloating<float, double>);
    RegisterTypeConverter("double", "float", &ConvertFloating<double, float>);
    RegisterTypeConverter("int", "float", &ConvertFloating<int32_t, float>);

    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterIntegerRow<bool>("bool");

    RegisterTypeConverter("SInt16", "Type*", &ConvertClassID<int16_t>);
    RegisterTypeConverter("UInt16", "Type*", &ConvertClassID<uint16_t>);
    RegisterTypeConverter("int", "Type*", &ConvertClassID<int32_t>);
    RegisterTypeConverter("unsigned int", "Type*", &ConvertClassID<uint32_t>);
}
