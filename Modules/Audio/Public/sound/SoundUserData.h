#pragma once
// The record a kit sound's or channel's user data points at: a type id, the owner and the type's
// name. Kit callbacks get only the pointer; the id tells them whether the owner is the type they
// expect before they trust it.
#include <cstdint>

struct SoundUserDataGeneric
{
    uint32_t typeId = 0;
    void* owner = nullptr;
    const char* typeName = nullptr;

    /// The id of a type named `typeName`: the CRC-32 of the text.
    static uint32_t TypeIdOf(const char* typeName);
    /// The owner when the record carries `typeId`, else null (also for a null record).
    static void* OwnerIf(const void* record, uint32_t typeId);
};
