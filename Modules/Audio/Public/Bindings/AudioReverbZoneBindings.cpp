// The internal calls of the reverb zone: the getters read the stored members; the setters go
// through the zone's own, which validate and apply and never change the preset (a value stored
// under a named preset is heard once the preset is the user one).
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/Filters/AudioReverbZone.h"

namespace audiobindings
{
// Writes one getter and one setter per use, with names made by token pasting: minDistance gives
// AudioReverbZone_get_minDistance and AudioReverbZone_set_minDistance. Type serves as both the
// getter's result and the setter's parameter, so a wrong one would convert the number silently in
// both directions. The receiver is resolved again on each call and nothing is kept between calls.
// The setters return nothing, so a script sees what was really stored only by reading the property
// back.
#define QUELT_AUDIO_REVERB_ZONE_PROPERTY(name, Type, Getter, Setter)                                                   \
    Type AudioReverbZone_get_##name(ScriptingObjectPtr self)                                                           \
    {                                                                                                                  \
        return NativeOrRaise<AudioReverbZone>(self).Getter();                                                          \
    }                                                                                                                  \
    void AudioReverbZone_set_##name(ScriptingObjectPtr self, Type value)                                               \
    {                                                                                                                  \
        NativeOrRaise<AudioReverbZone>(self).Setter(value);                                                            \
    }

// A further property needs one more line here. The first column is pasted as it stands, capitals
// included, so HFReference gives AudioReverbZone_get_HFReference; changing its spelling renames
// the functions. Distances, times and ratios are float, while the preset and the room, reflections
// and reverb values are int32_t.
QUELT_AUDIO_REVERB_ZONE_PROPERTY(minDistance, float, GetMinDistance, SetMinDistance)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(maxDistance, float, GetMaxDistance, SetMaxDistance)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(reverbPreset, int32_t, GetReverbPreset, SetReverbPreset)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(room, int32_t, GetRoom, SetRoom)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(roomHF, int32_t, GetRoomHF, SetRoomHF)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(roomLF, int32_t, GetRoomLF, SetRoomLF)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(decayTime, float, GetDecayTime, SetDecayTime)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(decayHFRatio, float, GetDecayHFRatio, SetDecayHFRatio)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(reflections, int32_t, GetReflections, SetReflections)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(reflectionsDelay, float, GetReflectionsDelay, SetReflectionsDelay)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(reverb, int32_t, GetReverb, SetReverb)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(reverbDelay, float, GetReverbDelay, SetReverbDelay)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(HFReference, float, GetHFReference, SetHFReference)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(LFReference, float, GetLFReference, SetLFReference)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(diffusion, float, GetDiffusion, SetDiffusion)
QUELT_AUDIO_REVERB_ZONE_PROPERTY(density, float, GetDensity, SetDensity)
#undef QUELT_AUDIO_REVERB_ZONE_PROPERTY
} // namespace audiobindings
