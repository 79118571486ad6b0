#pragma once
// Registers every class of the program into the process-wide type registry, in this order: the
// message parameter types; the classes that register themselves (ClassRegistration.h); the
// optional modules' registration functions (through ModuleCallbacks::RegisterModules, so once per
// process); then every catalogue class not registered by then.
// Main thread, once, after CreateObjectRegistry and before TypeRegistry::InitializeTypeIndices.
void RegisterAllClasses();
