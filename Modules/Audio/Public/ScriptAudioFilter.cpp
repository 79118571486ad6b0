#include "Modules/Audio/Public/ScriptAudioFilter.h"

#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The widest frame the kit mixes.
constexpr uint32_t kWidestFrame = 8;

Mutex s_FilterArrayLock;
ScriptingGCHandleRecord s_FilterArray;
uint32_t s_FilterArrayCapacity = 0;

void SetArrayLength(ScriptingArrayPtr array, uint64_t length)
{
    memcpy(reinterpret_cast<char*>(array) + kScriptingArrayLengthOffset, &length, sizeof(length));
}

// Main thread: the array holds a block of the kit's length at its widest frame.
void EnsureFilterArray(FMOD::System& system)
{
    unsigned int blockLength = 0;
    system.getDSPBufferSize(&blockLength, nullptr);
    int outputChannels = 0;
    int inputChannels = 0;
    system.getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    const uint32_t widest = std::max<uint32_t>(kWidestFrame, static_cast<uint32_t>(std::max(outputChannels, inputChannels)));
    const uint32_t needed = blockLength * widest;
    MutexAutoLock lock(s_FilterArrayLock);
    if (needed <= s_FilterArrayCapacity && s_FilterArray.HasHandle())
        return;
    ScriptingClassPtr single = GetCommonScriptingClasses().single;
    if (single == nullptr || needed == 0)
        return;
    ScriptingArrayPtr array = NewScriptingArray(single, sizeof(float), needed);
    if (array == nullptr)
        return;
    if (s_FilterArray.HasHandle())
        ReleaseScriptingGCHandle(s_FilterArray);
    AcquireScriptingGCHandle(s_FilterArray, reinterpret_cast<ScriptingObjectPtr>(array), kScriptingGCHandleStrong);
    s_FilterArrayCapacity = needed;
}

class ScopedMixerThreadAttach
{
public:
    explicit ScopedMixerThreadAttach(MonoDomain* domain) { AttachCurrentThreadToScripting(domain); }
    ~ScopedMixerThreadAttach() { DetachCurrentThreadFromScripting(); }
    ScopedMixerThreadAttach(const ScopedMixerThreadAttach&) = delete;
    ScopedMixerThreadAttach& operator=(const ScopedMixerThreadAttach&) = delete;
};
} // namespace

ScriptAudioFilter::ScriptAudioFilter(MonoBehaviour& behaviour) : m_Behaviour(behaviour)
{
    CreateDSP();
}

ScriptAudioFilter::~ScriptAudioFilter()
{
    Cleanup();
}

void ScriptAudioFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    FMOD_DSP_DESCRIPTION dspdesc{};
    dspdesc.read = &ScriptAudioFilter::ReadCallback;
    dspdesc.userdata = this;
    if (!CheckAudioKitCall(manager->GetFMODSystem()->createDSP(&dspdesc, &m_DSP), "Modules/Audio/Public/AudioCustomFilter",
            __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
    {
        m_DSP = nullptr;
        return;
    }
    m_DSP->setUserData(this);
    m_DSP->setBypass(true);
    m_InstanceID = m_Behaviour.GetInstanceID();
    m_Enabled.store(m_Behaviour.GetEnabled());
    if (IsThreadInScriptingDomain())
    {
        m_Domain = GetCurrentScriptingDomain();
        m_Instance = m_Behaviour.GetInstance();
        m_Method = m_Behaviour.GetMethod(kSlotOnAudioFilterRead);
        EnsureFilterArray(*manager->GetFMODSystem());
    }
}

FMOD::DSP* ScriptAudioFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void ScriptAudioFilter::SetBypass(bool bypass)
{
    m_Enabled.store(!bypass);
    if (m_DSP != nullptr)
        m_DSP->setBypass(bypass);
}

void ScriptAudioFilter::Cleanup()
{
    // The source's channel plays this unit: it stops before the unit goes.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    if (m_DSP == nullptr)
        return;
    CheckAudioKitCall(m_DSP->release(), "Modules/Audio/Public/AudioCustomFilter", __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

FMOD_RESULT ScriptAudioFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
    int inChannels, int outChannels)
{
    (void)outChannels;
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != FMOD_OK ||
        userData == nullptr)
        return FMOD_OK;
    static_cast<ScriptAudioFilter*>(userData)->Process(in, out, length, inChannels);
    return FMOD_OK;
}

void ScriptAudioFilter::Process(const float* in, float* out, unsigned int length, int channels)
{
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(channels);
    // Whatever keeps the script from running, the block goes on as it came.
    memcpy(out, in, count * sizeof(float));
    if (!m_Enabled.load() || m_Instance == nullptr || m_Method == nullptr || !IsManagedRuntimeBound())
        return;
    ScopedMixerThreadAttach attach(m_Domain);
    MutexAutoLock lock(s_FilterArrayLock);
    ScriptingObjectPtr held = GetScriptingGCHandleRecordTarget(s_FilterArray);
    if (held == nullptr || count > s_FilterArrayCapacity)
        return;
    auto array = reinterpret_cast<ScriptingArrayPtr>(held);
    SetArrayLength(array, count);
    float* elements = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
    memcpy(elements, in, count * sizeof(float));
    ManagedMethodCall call;
    call.InitForTarget(m_Instance, m_Method);
    call.AddObject(held);
    call.AddInt(channels);
    call.SetContextInstanceID(m_InstanceID);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception == nullptr)
        memcpy(out, elements, count * sizeof(float));
    SetArrayLength(array, s_FilterArrayCapacity);
}

void ReleaseScriptAudioFilterArray()
{
    MutexAutoLock lock(s_FilterArrayLock);
    if (s_FilterArray.HasHandle())
        ReleaseScriptingGCHandle(s_FilterArray);
    s_FilterArrayCapacity = 0;
}

uint32_t GetScriptAudioFilterArrayCapacity()
{
    MutexAutoLock lock(s_FilterArrayLock);
    return s_FilterArrayCapacity;
}
