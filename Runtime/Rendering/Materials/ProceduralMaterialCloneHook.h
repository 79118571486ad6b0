#pragma once
// How a material instance is made from a procedural material (class 185), which lives in a module
// above this one: its own clone keeps the package, inputs and output textures, where a plain
// material clone would lose them. Installed by the procedural-material module at start-up; without
// it every instance is a plain material. Main thread.
class Material;

/// The copy of `source` (a procedural material exactly), or null when none could be made.
using ProceduralMaterialCloneFunction = Material* (*)(Material& source);

/// Null removes it.
void SetProceduralMaterialCloneHook(ProceduralMaterialCloneFunction clone);
ProceduralMaterialCloneFunction GetProceduralMaterialCloneHook();
