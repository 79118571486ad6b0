#include "Runtime/Objects/Types/RegisterAllClasses.h"

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

void RegisterAllClasses()
{
    RegisterParameterTypes();
    ClassRegistrar::RegisterAll();
    RegisterAllModules();
    // Last, so that every class implemented in this program has brought its own factory.
    RegisterClassCatalogue();
}
