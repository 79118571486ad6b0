/*
 * Gives the JSON tests plain structures whose templated Transfer hands the fields, in declaration
 * order, to whatever transfer object it receives. That call order is also the order of the members
 * in written text, so moving a line changes the strings the tests expect. Fields start at zero,
 * false or empty, which lets a test set just the ones it checks.
 */
#pragma once
// Small structures the JSON transfer tests run through both kinds.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

// One field of every scalar kind, a string and an array.
struct JsonTestEveryScalar
{
    bool flag = false;
    int8_t tiny = 0;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    uint16_t unsignedShort = 0;
    int32_t integer = 0;
    uint32_t unsignedInteger = 0;
    int64_t wide = 0;
    uint64_t unsignedWide = 0;
    float single = 0.0f;
    double precise = 0.0;
    core::string text;
    dynamic_array<int32_t> numbers;

    static const char* GetTypeString() { return "JsonTestEveryScalar"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(unsignedShort, "unsignedShort");
        transfer.Transfer(integer, "integer");
        transfer.Transfer(unsignedInteger, "unsignedInteger");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(unsignedWide, "unsignedWide");
        transfer.Transfer(single, "single");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(text, "text");
        transfer.Transfer(numbers, "numbers");
    }
};

// A versioned structure holding a nested one and an array of them.
struct JsonTestPoint
{
    // Tests fill a point by braces, as in {1.5f, -2.0f}, so x must stay declared before y.
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "JsonTestPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct JsonTestShape
{
    JsonTestPoint origin;
    dynamic_array<JsonTestPoint> corners;
    // Left without elements by the tests, so that the form of an empty array, [], is covered too.
    dynamic_array<int32_t> empty;
    uint8_t closed = 0;

    static const char* GetTypeString() { return "JsonTestShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes before the fields: the written object then begins with "serializedVersion":"2".
        transfer.SetVersion(2);
        transfer.Transfer(origin, "origin");
        transfer.Transfer(corners, "corners");
        transfer.Transfer(empty, "empty");
        // The flag turns the number into a JSON boolean: closed = 1 is written as true, not as 1.
        transfer.Transfer(closed, "closed", kTransferMetaUInt8IsBool);
    }
};
