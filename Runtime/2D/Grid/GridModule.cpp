/*
 * Connects the grid module to engine start-up without any other file naming it directly. A static
 * object's constructor puts RegisterGridModule into the module's slot; when that hook is called,
 * it registers the classes and then adds the module's lifecycle entries.
 */
#include "Runtime/2D/Grid/GridModule.h"

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
struct GridModuleRegistration
{
    // Only a function pointer is stored here, so class registration waits for the hook call rather
    // than running in the unspecified order of static constructors.
    GridModuleRegistration() { SetModuleRegistrationHook(kModuleSlotGrid1, &RegisterGridModule); }
};
GridModuleRegistration s_GridModuleRegistration;
} // namespace

void InitializeGridModule() {}
void CleanupGridModule() {}

void RegisterGridModule()
{
    RegisterCatalogueClass(GridLayout::GetClassTypeRecord()->persistentTypeID, &GridLayout::CreateInstance,
        int32_t(sizeof(GridLayout)), ClassCallbacks{nullptr, nullptr, nullptr});
    RegisterCatalogueClass(Grid::GetClassTypeRecord()->persistentTypeID, &Grid::CreateInstance, int32_t(sizeof(Grid)),
        ClassCallbacks{nullptr, nullptr, nullptr});
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterGridScriptBindings);
    callbacks.initialize.Register(&InitializeGridModule);
    callbacks.cleanup.Register(&CleanupGridModule);
}
