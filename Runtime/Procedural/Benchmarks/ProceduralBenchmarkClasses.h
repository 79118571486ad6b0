#pragma once
// The benchmark program's classes registered and numbered once, whichever benchmark runs first.
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

inline void EnsureProceduralBenchmarkClasses()
{
    static const bool registered = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        return true;
    }();
    (void)registered;
}
