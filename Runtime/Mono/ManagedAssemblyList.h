#pragma once
// The loaded script assemblies by file name ("QueltEngine.CoreModule.dll"), through which class
// lookups by assembly find their image. The assembly loader fills it as it loads; main thread.
#include "Runtime/Mono/ScriptingTypes.h"

/// Loads the assembly at `path` into the current domain and records its image under the path's
/// file name; null when the runtime cannot load it.
ScriptingImagePtr LoadManagedAssembly(const char* path);
/// Records an image under a file name (replacing an earlier one of that name).
void RegisterManagedAssemblyImage(const char* fileName, ScriptingImagePtr image);
/// Forgets every file name the image is recorded under (its assembly is being torn down).
void ForgetManagedAssemblyImage(ScriptingImagePtr image);
/// The image recorded under the file name, or null.
ScriptingImagePtr FindManagedAssemblyImage(const char* fileName);
/// The class in the core library, else in the first loaded assembly (in load order) that has it.
ScriptingClassPtr FindClassInLoadedAssemblies(const char* nameSpace, const char* name);
/// Forgets every recorded image.
void ClearManagedAssemblyImages();
