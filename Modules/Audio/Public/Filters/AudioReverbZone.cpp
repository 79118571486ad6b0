/*
 * Keeps a zone's distances, preset and reverb values, and mirrors them into one kit reverb held in
 * m_KitReverb. Setters for distances and single values go through StoreAndApply, which validates
 * and then sends; a preset change goes through ApplyPreset, which copies the row and then sends.
 * ApplyProperties is the common end of both and does nothing without a kit reverb, so values can
 * be set at any time and reach the kit when CreateReverb makes one. Enabling and disabling switch
 * that reverb on and off, and only ReleaseReverb and ReleaseBeforeDestroy give it up.
 */
#include "Modules/Audio/Public/Filters/AudioReverbZone.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Modules/Audio/Kit/Reverb.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Filters/AudioReverbPresets.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioReverbZone, 167)

namespace
{
template<class T>
void HoldTo(T& value, T low, T high)
{
    // The low bound is tested last, so it would win if the two bounds ever crossed.
    if (value > high)
        value = high;
    if (value < low)
        value = low;
}

// NaN fails every comparison: a float that is not a number is taken as the range's low end, so
// the kit never hears one.
void HoldFloatTo(float& value, float low, float high)
{
    value = std::isnan(value) ? low : std::clamp(value, low, high);
}
} // namespace

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioReverbZone::~AudioReverbZone() = default;

void AudioReverbZone::ReleaseBeforeDestroy()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
    // The zone leaves the list by reference here, before the base tears down, so the manager's
    // list does not keep a zone that is going away.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(*this);
    Super::ReleaseBeforeDestroy();
}

void AudioReverbZone::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Under a preset from 0 to 26 the row replaces the thirteen values just loaded; under any
    // other the loaded values are kept and sent to the kit.
    ApplyPreset();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    ValidateProperties();
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    ApplyPreset();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_Reflections, "m_Reflections");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_Reverb, "m_Reverb");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioReverbZone)

void AudioReverbZone::AddToManager()
{
    // The zone joins the list even when no reverb could be made, as with audio disabled;
    // UpdatePosition copes with a null reverb.
    CreateReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    // Only silenced, not released, so CreateReverb finds it again on the next enable and just
    // switches it on.
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(*this);
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int32_t preset) const
{
    if (const FMOD_REVERB_PROPERTIES* row = GetAudioReverbPreset(preset))
        return *row;
    // The fields given fixed numbers below have no stored counterpart in the zone; all the others
    // come from its members.
    FMOD_REVERB_PROPERTIES user{};
    user.Instance = 0;
    user.Environment = -1;
    user.EnvDiffusion = 1.0f;
    user.Room = m_Room;
    user.RoomHF = m_RoomHF;
    user.RoomLF = m_RoomLF;
    user.DecayTime = m_DecayTime;
    user.DecayHFRatio = m_DecayHFRatio;
    user.DecayLFRatio = 1.0f;
    user.Reflections = m_Reflections;
    user.ReflectionsDelay = m_ReflectionsDelay;
    user.Reverb = m_Reverb;
    user.ReverbDelay = m_ReverbDelay;
    user.ModulationTime = 0.25f;
    user.ModulationDepth = 0.0f;
    user.HFReference = m_HFReference;
    user.LFReference = m_LFReference;
    user.Diffusion = m_Diffusion;
    user.Density = m_Density;
    user.Flags = kUserFlags;
    return user;
}

void AudioReverbZone::ValidateProperties()
{
    // A minimum that is not a number becomes 0 and a maximum that is not one the minimum, as a
    // negative minimum and a maximum below the minimum do.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    // Runs after the minimum is settled, because it compares against it: a minimum of 20 with a
    // maximum of 15 gives a maximum of 20.
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    // The integer levels cannot be NaN, so plain comparisons are enough; a reverb level of 2500
    // becomes 2000.
    HoldTo<int32_t>(m_Room, -10000, 0);
    HoldTo<int32_t>(m_RoomHF, -10000, 0);
    HoldTo<int32_t>(m_RoomLF, -10000, 0);
    HoldFloatTo(m_DecayTime, 0.1f, 20.0f);
    HoldFloatTo(m_DecayHFRatio, 0.1f, 2.0f);
    HoldTo<int32_t>(m_Reflections, -10000, 1000);
    HoldFloatTo(m_ReflectionsDelay, 0.0f, 0.3f);
    HoldTo<int32_t>(m_Reverb, -10000, 2000);
    HoldFloatTo(m_ReverbDelay, 0.0f, 0.1f);
    // These two reference ranges are narrower than the reverb filter's, which allow 20 to 20000
    // and 20 to 10000, so a value valid there may be changed here.
    HoldFloatTo(m_HFReference, 1000.0f, 20000.0f);
    HoldFloatTo(m_LFReference, 20.0f, 1000.0f);
    HoldFloatTo(m_Diffusion, 0.0f, 100.0f);
    HoldFloatTo(m_Density, 0.0f, 100.0f);
}

void AudioReverbZone::ApplyProperties()
{
    if (m_KitReverb == nullptr)
        return;
    // Without a Transform the reverb sits at the world origin.
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (const Transform* transform = GetTransformOfObject(this))
        position = transform->GetPosition();
    const FMOD_VECTOR place = {position.x, position.y, position.z};
    m_KitReverb->set3DAttributes(&place, m_MinDistance, m_MaxDistance);
    // The record is chosen by preset, so values changed through the setters are not sent while a
    // preset from 0 to 26 is selected.
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    m_KitReverb->setProperties(&properties);
}

void AudioReverbZone::ApplyPreset()
{
    // For a user preset this record is built from the same members it is copied back to, so the
    // copy changes nothing and only the sending matters.
    const FMOD_REVERB_PROPERTIES p = GetReverbProperties(m_ReverbPreset);
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
    ApplyProperties();
}

void AudioReverbZone::CreateReverb()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_KitReverb == nullptr)
    {
        // A missing system ends the call only when a reverb has to be made; an existing one is
        // still switched on and given its properties.
        if (system == nullptr)
            return;
        const FMOD_RESULT result = system->createReverb(&m_KitReverb);
        if (result != FMOD_OK)
        {
            // Every other method takes a non-null pointer for a live reverb, so a failed call must
            // not leave anything in it. The steps below then pass over the missing reverb.
            m_KitReverb = nullptr;
            ReportError(AudioKitErrorText(result));
        }
    }
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(true);
    // The kit's reverbs take the channels' sends as they are: nothing in its graph to re-route.
    ApplyProperties();
    // Comes last, so the kit's update runs with the reverb already active and its position and
    // character set.
    if (system != nullptr)
        system->update();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb == nullptr)
        return;
    m_KitReverb->release();
    // Clearing the pointer lets CreateReverb make a new reverb later and keeps the other methods
    // off the released one.
    m_KitReverb = nullptr;
}

void AudioReverbZone::UpdatePosition()
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || m_KitReverb == nullptr)
        return;
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (const Transform* transform = GetTransformOfObject(this))
        position = transform->GetPosition();
    const FMOD_VECTOR place = {position.x, position.y, position.z};
    // The call takes position and distances together, so the distances go along each time; the
    // reverb's character is not sent again.
    m_KitReverb->set3DAttributes(&place, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::SetMinDistance(float distance)
{
    // Raising the minimum above the maximum pulls the maximum up with it: 20 against a maximum of
    // 15 leaves both at 20.
    m_MinDistance = distance;
    StoreAndApply();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    // The minimum does not give way: asking for 5 while the minimum is 10 stores 10.
    m_MaxDistance = distance;
    StoreAndApply();
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // Copying the row again would wipe values set since. With preset 1 selected and the room level
    // set to -500, choosing 1 again keeps -500, and choosing 27 makes it heard.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    ApplyPreset();
}

void AudioReverbZone::StoreAndApply()
{
    // Validation comes first, so the kit is sent the held values and not the raw ones.
    ValidateProperties();
    ApplyProperties();
}

// Makes one setter per stored value, all with the same body. The member changes under every
// preset, but it is heard only under a user preset, and the next ApplyPreset with a row from 0 to
// 26 overwrites it.
#define QUELT_REVERB_ZONE_SETTER(Name, Type, member) \
    void AudioReverbZone::Set##Name(Type value) \
    { \
        member = value; \
        StoreAndApply(); \
    }
// Type must match the member's declared type, as the levels are integers and the rest floats; Name
// is pasted after Set to form the method declared in the class.
QUELT_REVERB_ZONE_SETTER(Room, int32_t, m_Room)
QUELT_REVERB_ZONE_SETTER(RoomHF, int32_t, m_RoomHF)
QUELT_REVERB_ZONE_SETTER(RoomLF, int32_t, m_RoomLF)
QUELT_REVERB_ZONE_SETTER(DecayTime, float, m_DecayTime)
QUELT_REVERB_ZONE_SETTER(DecayHFRatio, float, m_DecayHFRatio)
QUELT_REVERB_ZONE_SETTER(Reflections, int32_t, m_Reflections)
QUELT_REVERB_ZONE_SETTER(ReflectionsDelay, float, m_ReflectionsDelay)
QUELT_REVERB_ZONE_SETTER(Reverb, int32_t, m_Reverb)
QUELT_REVERB_ZONE_SETTER(ReverbDelay, float, m_ReverbDelay)
QUELT_REVERB_ZONE_SETTER(HFReference, float, m_HFReference)
QUELT_REVERB_ZONE_SETTER(LFReference, float, m_LFReference)
QUELT_REVERB_ZONE_SETTER(Diffusion, float, m_Diffusion)
QUELT_REVERB_ZONE_SETTER(Density, float, m_Density)
#undef QUELT_REVERB_ZONE_SETTER
