// The material class's registration: catalogue class 21 ("Material", base NamedObject), made by
// Material::CreateInstance (the class factory, Material::Produce).
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"

// The class callbacks: the fallback material is made once graphics is initialised, and the
// built-in materials are forgotten at class clean-up.
QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Material, 21, &RegisterDefaultMaterialCreation, nullptr, &ForgetDefaultMaterials)
