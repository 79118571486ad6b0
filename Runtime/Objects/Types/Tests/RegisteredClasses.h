#pragma once
// Test helper: the process-wide type registry with every class of the test program registered and
// numbered, as engine start-up leaves it. The first call does the registration; later calls only
// answer the registry.
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

inline TypeRegistry& EnsureAllClassesRegistered()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
    }
    return *GetTypeRegistry();
}
