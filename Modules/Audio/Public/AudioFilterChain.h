#pragma once
// The filter units of a GameObject's components, in component order, as an audio source or an
// audio listener builds its chain from them: a built-in filter's unit (made when it has none) and a
// script behaviour's OnAudioFilterRead unit. Main thread.
#include "Runtime/Memory/Containers/DynamicArray.h"

class AudioFilter;
class GameObject;
class ScriptAudioFilter;
namespace FMOD
{
class DSP;
}

struct AudioFilterChainEntry
{
    FMOD::DSP* dsp;
    /// Exactly one of the two is set.
    AudioFilter* builtIn;
    ScriptAudioFilter* script;
};

/// The units, skipping components that yield none. With `createUnits` a missing unit is made (a
/// script behaviour's only when its class has OnAudioFilterRead); without it only existing units
/// count, as when a chain is taken apart (a unit not made is in no chain).
void CollectAudioFilterChain(GameObject& gameObject, bool createUnits, dynamic_array<AudioFilterChainEntry>& entries);

/// Releases the built-in filters' units and cleans the script filters up (which stops a source
/// that plays one as its generator).
void ReleaseAudioFilterUnits(GameObject& gameObject);
