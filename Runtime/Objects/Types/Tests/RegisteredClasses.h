#pragma once
// Test helper: the process-wide type registry with every class of the test program registered and
// numbered, as engine start-up leaves it. The first call does the registration unless the program
// has numbered the registry already (a harness that started the engine's way); later calls only
// answer the registry.
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

inline TypeRegistry& EnsureAllClassesRegistered()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        // Registering twice would report every parameter type as clashing with itself.
        if (GetTypeRegistry()->GetRuntimeTypeCount() == 0)
        {
            RegisterAllClasses();
            GetTypeRegistry()->InitializeTypeIndices();
        }
    }
    return *GetTypeRegistry();
}
