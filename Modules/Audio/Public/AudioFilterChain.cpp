/*
 * Walks a GameObject's components by index to gather their DSP units into a chain, or to release
 * those units again. Built-in filters are tried first and script behaviours second; whatever
 * yields no unit is passed over.
 */
#include "Modules/Audio/Public/AudioFilterChain.h"

#include "Modules/Audio/Public/Filters/AudioFilter.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject/GameObject.h"

void CollectAudioFilterChain(GameObject& gameObject, bool createUnits, dynamic_array<AudioFilterChainEntry>& entries)
{
    // The caller's array is emptied first, so it can be reused between calls.
    entries.clear();
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component& component = gameObject.GetComponentAtIndex(index);
        if (auto* filter = dynamic_cast<AudioFilter*>(&component))
        {
            // Without `createUnits` this only looks, so taking a chain apart makes no new unit.
            if (FMOD::DSP* dsp = createUnits ? filter->GetOrCreateDSP() : filter->GetDSP())
                entries.push_back({dsp, filter, nullptr});
            continue;
        }
        auto* behaviour = dynamic_cast<MonoBehaviour*>(&component);
        if (behaviour == nullptr)
            continue;
        ScriptAudioFilter* script = createUnits ? behaviour->GetOrCreateAudioScriptFilter() : behaviour->GetAudioScriptFilter();
        if (script == nullptr)
            continue;
        // A script filter may exist with no unit yet, hence a second null test.
        FMOD::DSP* dsp = createUnits ? script->GetOrCreateDSP() : script->GetDSP();
        if (dsp != nullptr)
            entries.push_back({dsp, nullptr, script});
    }
}

void ReleaseAudioFilterUnits(GameObject& gameObject)
{
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component& component = gameObject.GetComponentAtIndex(index);
        if (auto* filter = dynamic_cast<AudioFilter*>(&component))
            filter->ReleaseDSP();
        else if (auto* behaviour = dynamic_cast<MonoBehaviour*>(&component))
        {
            // Uses the plain getter, so cleaning up creates no script filter.
            if (ScriptAudioFilter* script = behaviour->GetAudioScriptFilter())
                script->Cleanup();
        }
    }
}
