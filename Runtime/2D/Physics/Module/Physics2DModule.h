#pragma once
// The 2D physics module's start-up: one registration function, put into the module registration
// slot during static initialisation, registers the module's 29 classes in their fixed order and
// hooks the manager's creation and destruction into engine initialisation and clean-up. The
// settings' class callbacks create the solver world, fill the two player-loop entries and renew
// an empty world after each scene change. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Types/TypeRecord.h"

/// One row of the module's class table: the class's factory, size and class callbacks.
struct Physics2DClassRow
{
    PersistentTypeID id;
    ObjectFactory factory;
    int32_t size;
    ClassCallback initialize;
    ClassCallback cleanup;
};

/// The rows in registration order.
const Physics2DClassRow* GetPhysics2DClassTable(size_t& outCount);

/// Registers the classes, then CreatePhysics2DModule and DestroyPhysics2DModule in the module
/// initialise and clean-up lists and RegisterPhysics2DScriptBindings in the script-binding list
/// (a full list reports and refuses).
void RegisterPhysics2DModule();
/// Registers the module's internal calls. The bindings sit above the module (they convert managed
/// values with the bindings layer's conventions), so their registrar installs itself during static
/// initialisation; the module's script-binding callback runs it.
using Physics2DScriptBindingsHook = void (*)();
/// Installs the registrar (null: none, and the module binds nothing).
void SetPhysics2DScriptBindingsHook(Physics2DScriptBindingsHook hook);
Physics2DScriptBindingsHook GetPhysics2DScriptBindingsHook();
/// The module's entry in the script-binding list: runs the installed registrar.
void RegisterPhysics2DScriptBindings();
/// Allocates the manager under "Physics2D" and publishes it (null when the allocation failed),
/// with the 2D query object while the physics query slot is empty.
void CreatePhysics2DModule();
/// Deletes the published manager and publishes null; takes the query object back.
void DestroyPhysics2DModule();

/// The settings' class callbacks: the old field names, the empty-world renewal after scene
/// changes and the world with the player-loop entries; the world's destruction.
void InitializePhysics2DSettingsAndWorld();
void CleanupPhysics2DSettingsAndWorld();
/// Runs after a single-mode load destroyed the previous scene's objects: a world holding only a
/// bare ground body is replaced by one with the settings' current gravity.
void ResetEmptyPhysics2DWorld();
