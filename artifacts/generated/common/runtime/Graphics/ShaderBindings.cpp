// The Shader, ShaderVariantCollection.ShaderVariant and ShaderVariantCollection internal calls: three registrars, which the row runs around the material's.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

namespace
{
} // namespace

#include "ShaderBindings.gen.h"
