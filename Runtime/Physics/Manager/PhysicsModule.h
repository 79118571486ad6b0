#pragma once
// The physics module's spine: its registration with the core, the start-up that makes the kit
// layer's physics object and the one scene, the shutdown, and the accessors every other part of
// the module reaches the kit objects through. Main thread.
#include <cstdint>

class KitPhysics;
class KitScene;

/// The module's registration function (slot kModuleSlotPhysics, filled during static
/// initialisation): adds the module's three lifecycle entries to ModuleCallbacks: the script
/// bindings' registration, the publication of the module object (engine initialisation) and its
/// withdrawal (engine clean-up). A full list reports "Callback registration failed. Increase
/// kMaxCallback." and that entry is left out; the others are still added.
void RegisterPhysicsModule();
/// The script-binding entry: the physics script bindings (none are built into the player yet).
void RegisterPhysicsScriptBindings();

/// The class-initialise callback of PhysicsManager: makes the kit objects and the scene, installs
/// the player-loop entries. When the kit cannot start, "Couldn't load physics" is reported and
/// every kit object stays null: the module's operations then do nothing.
void InitializePhysics();
/// The class-cleanup callback: releases what InitializePhysics made.
void CleanupPhysics();

/// The kit's physics object and the scene; null before start-up, after shutdown or when the kit
/// failed to start.
KitPhysics* GetKitPhysics();
KitScene* GetPhysicsScene();

/// True between the end of start-up and the start of shutdown.
bool IsPhysicsInitialized();

/// The kit's error report as the engine logs it: codes 2 and 128 dropped; after start-up nothing
/// while the manager's report-kit-errors flag is off; the text "[Physics.Kit] " and the message
/// cut to 10,239 bytes; code 1 first as a plain message, then every code as an error at the
/// kit's file and line.
void ReportKitError(int32_t code, const char* message, const char* file, int32_t line);
