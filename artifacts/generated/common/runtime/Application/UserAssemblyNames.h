#pragma once
// The file names of the game's loaded script assemblies, as ScriptingRuntime reports them to
// scripts. Main thread.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// The names of the loaded user assemblies in slot order (label "DynamicArray"): slots whose
/// assembly failed to load and the engine's and system assemblies are left out; empty before the
/// managed manager exists.
dynamic_array<core::string> GetUserAssemblyNames();
