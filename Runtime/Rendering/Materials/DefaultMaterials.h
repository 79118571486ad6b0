#pragma once
// The materials the engine makes for itself: the fallback material without a shader that
// renderers draw for an empty material slot (made once graphics is initialised), and the cached
// materials on "Standard" and on "Hidden/Internal-StencilWrite" (made on first request, on the
// error shader when the name does not resolve). All three carry hide flags 61. The class's
// clean-up forgets them; the objects themselves belong to the object model and are not destroyed
// here. Main thread.
#include <cstdint>

class Material;

/// Hide flags of the built-in materials: hidden in the hierarchy, never saved, not editable, kept
/// through asset unloading.
constexpr uint32_t kBuiltinMaterialHideFlags = 61;

/// The fallback material; null before graphics initialisation and after class clean-up.
Material* GetFallbackMaterial();
/// The cached material on "Standard", made on first use.
Material* GetStandardMaterial();
/// The render pipeline's default material when it has one (not cached), else GetStandardMaterial.
Material* GetBuiltinStandardMaterial();
/// The cached material on "Hidden/Internal-StencilWrite", made on first use.
Material* GetStencilWriteMaterial();

/// The material class's initialisation: puts CreateDefaultMaterial on the graphics-initialised
/// list (a full list is reported and no fallback material is ever made).
void RegisterDefaultMaterialCreation();
/// Makes the fallback material (graphics initialisation).
void CreateDefaultMaterial();
/// The material class's clean-up: the three cached materials become none.
void ForgetDefaultMaterials();
