#include "Runtime/Objects/Types/RegisterAllClasses.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

void RegisterAllClasses()
{
    RegisterParameterTypes();
    ClassRegistrar::RegisterAll();
    // Through the registry, whose flag lets the engine's and the internal calls' later requests
    // find the modules registered, so no module adds its classes or callbacks a second time.
    GetModuleCallbacks().RegisterModules();
    // Last, so that every class implemented in this program has brought its own factory.
    RegisterClassCatalogue();
}
