// The internal call of PropertyNameUtils: a property name's identifier is the CRC-32 of its text
// (the UTF-8 form; an ASCII name's units are its bytes), 0 for a null name.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"

namespace
{
void PropertyNameUtils_PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* result)
{
    *result = static_cast<int32_t>(PropertyNameIdFromString(name));
}
} // namespace

#include "PropertyNameUtilsBindings.gen.h"
