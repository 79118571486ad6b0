#include "artifacts/generated/common/runtime/Graphics/Renderers/ReflectionProbeBlendList.h"

#include <cstddef>

#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

namespace
{
// A script's ReflectionProbeBlendInfo: the native record with the probe's wrapper in the
// pointer's place, so the two stay the same size and the weight at the same offset.
struct ManagedReflectionProbeBlendInfo
{
    ScriptingObjectPtr probe;
    float weight;
};
static_assert(sizeof(ManagedReflectionProbeBlendInfo) == sizeof(ReflectionProbeBlendInfo) &&
        offsetof(ManagedReflectionProbeBlendInfo, weight) == offsetof(ReflectionProbeBlendInfo, weight),
    "a script's probe blend record is laid out as the native one");

void FillProbeBlendInfo(const ReflectionProbeBlendInfo& info, ManagedReflectionProbeBlendInfo& out)
{
    out.weight = info.weight;
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(&out.probe,
        reinterpret_cast<MonoObject*>(GetOrCreateManagedWrapper(info.probe)));
}

} // namespace

void FillReflectionProbeBlendList(ScriptingObjectPtr list, ScriptingClassPtr recordClass,
    const dynamic_array<ReflectionProbeBlendInfo>& found)
{
    // An engine assembly whose record is not the native layout gets no records written over it.
    const int elementSize = GetScriptingArrayElementSize(recordClass);
    if (!found.empty() && elementSize != int(sizeof(ManagedReflectionProbeBlendInfo)))
        return;
    const uint32_t count = uint32_t(found.size());
    ManagedListFill fill(list, recordClass, elementSize, count);
    if (!fill.IsValid())
        return;
    for (uint32_t i = 0; i < count; ++i)
        FillProbeBlendInfo(found[i], *static_cast<ManagedReflectionProbeBlendInfo*>(fill.ElementPtr(i)));
    fill.Finish(count);
}
