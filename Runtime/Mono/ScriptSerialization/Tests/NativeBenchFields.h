#pragma once
// A native class stored as FieldReadBenchScript's fields are (an int, a float, a bool, a string, a
// Vector3, a colour, an int array and a double): its bytes are what the script object's read must
// take, and its own read is the peer the script field read is measured against.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

struct NativeBenchFields
{
    int32_t count = 0;
    float speed = 0;
    bool enabled = false;
    core::string label;
    Vector3f position;
    ColorRGBAf tint;
    dynamic_array<int32_t> values;
    double weight = 0;

    static const char* GetTypeString() { return "NativeBenchFields"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(label, "label");
        transfer.Transfer(position, "position");
        transfer.Transfer(tint, "tint");
        transfer.Transfer(values, "values");
        transfer.Transfer(weight, "weight");
    }
};

/// The bytes of `fields` under the binary write kind `WriteTransfer` (either byte order).
template<class WriteTransfer>
dynamic_array<uint8_t> WriteNativeBenchFields(NativeBenchFields& fields)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    WriteTransfer transfer;
    transfer.Init(0, -2, 0).Init(target);
    transfer.TransferRoot(fields, NativeBenchFields::GetTypeString());
    transfer.GetCache().Finish();
    return bytes;
}
