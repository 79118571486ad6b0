// The internal calls of a script-made clip: a bare clip with its wrapper, then its samples' shape
// and the callbacks that fill them.
#include "Modules/Audio/Public/Bindings/AudioClipBindings.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
ScriptingObjectPtr AudioClip_Construct_Internal()
{
    Object* clip = CreateObjectOfType(AudioClip::GetClassTypeRecord());
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    return GetOrCreateManagedWrapper(clip);
}

void AudioClip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels,
    int32_t frequency, uint8_t stream)
{
    // The receiver is checked before anything is converted: raising runs no destructor.
    auto* clip = static_cast<AudioClip*>(static_cast<Object*>(GetWrapperNativePointer(self)));
    if (clip == nullptr)
        RaiseNullReferenceException();
    const core::string text = ScriptingStringToUTF8(name);
    clip->InitScriptClip(text.c_str(), lengthSamples, channels, frequency, stream != 0);
}
} // namespace

#include "AudioClipBindings.gen.h"
