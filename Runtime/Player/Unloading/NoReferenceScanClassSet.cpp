#include "Runtime/Player/Unloading/NoReferenceScanClassSet.h"

#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
constexpr uint32_t kNoReferenceScanWordCount = kMaxRuntimeTypeCount / 32;

uint32_t g_NoReferenceScanBits[kNoReferenceScanWordCount] = {};
bool g_NoReferenceScanSetBuilt = false;

bool HasNoReferenceScanAttribute(const TypeRecord& type)
{
    for (uint64_t index = 0; index < type.attributeCount; ++index)
    {
        const TypeAttribute& attribute = type.attributes[index];
        if (attribute.kind == &GetNoReferenceSweepAttributeKind() && attribute.value != nullptr)
            return true;
    }
    return false;
}
} // namespace

void BuildNoReferenceScanClassSet()
{
    for (uint32_t& word : g_NoReferenceScanBits)
        word = 0;
    const TypeRegistry* registry = GetTypeRegistry();
    if (registry == nullptr)
        return;
    const TypeRecord& scriptComponent = GetScriptComponentTypeRecord();
    for (uint32_t index = 0; index < registry->GetRuntimeTypeCount() && index < kMaxRuntimeTypeCount; ++index)
    {
        const TypeRecord* type = registry->GetTypeByRuntimeIndex(index);
        if (type == nullptr || !type->HasRuntimeIndex() || !HasNoReferenceScanAttribute(*type))
            continue;
        // The catalogue gives script components the attribute too, but their serialized fields are
        // what keeps a scene's assets: skipping their scan would unload assets a live behaviour
        // uses. They have a scan of their own instead.
        if (type == &scriptComponent)
            continue;
        g_NoReferenceScanBits[index / 32] |= 1u << (index % 32);
    }
    // Before the classes are numbered there is nothing to build from yet; a later call builds it.
    g_NoReferenceScanSetBuilt = registry->GetRuntimeTypeCount() != 0;
}

bool IsNoReferenceScanClass(uint32_t runtimeTypeIndex)
{
    if (!g_NoReferenceScanSetBuilt)
        BuildNoReferenceScanClassSet();
    if (runtimeTypeIndex >= kMaxRuntimeTypeCount)
        return false;
    return (g_NoReferenceScanBits[runtimeTypeIndex / 32] & (1u << (runtimeTypeIndex % 32))) != 0;
}
