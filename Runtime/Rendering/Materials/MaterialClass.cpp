// The material class's registration: catalogue class 21 ("Material", base NamedObject), made by
// Material::CreateInstance (the class factory, Material::Produce).
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"

// The built-in materials' class callbacks (created once graphics is initialised, forgotten at
// class clean-up) join this registration with the default materials.
QUELT_IMPLEMENT_CATALOGUE_CLASS(Material, 21)
