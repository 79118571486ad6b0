// The internal calls of the managed LayerMask value: layer names from the tag manager. Without a
// tag manager (before the settings are loaded) no layer has a name.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Tags/TagManager.h"

namespace
{
// A layer outside 0..31 is reported by the tag manager and has the empty name.
ScriptingStringPtr LayerMask_LayerToName(int32_t layer)
{
    const TagManager* tags = GetTagManager();
    const core::string name = tags != nullptr ? tags->LayerToName(layer) : core::string();
    return ScriptingStringFromUTF8(name.c_str());
}

int32_t LayerMask_NameToLayer(ScriptingStringPtr layerName)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->NameToLayer(ScriptingStringToUTF8(layerName)) : -1;
}
} // namespace

#include "LayerMaskBindings.gen.h"
