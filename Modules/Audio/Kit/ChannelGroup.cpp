/*
 * Joins groups into a tree through which the mix flows: a group's fader feeds its chain of added
 * units in order, and the last unit of that chain (the fader itself while the chain is empty) is
 * linked into the parent group's fader. Volume, mute and pause are kept as separate values and
 * turned together into the fader's gain and active state, while pitch is not applied here but
 * multiplied up through the parents when asked for. Wave data and spectra come from one history
 * buffer tapped off the fader, made at the first request. Relinking in addGroup, addDSP and
 * release happens under the DSP lock.
 */
#include "Modules/Audio/Kit/ChannelGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitSpectrum.h"
#include "Modules/Audio/Kit/AudioKitWaveHistory.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/System.h"

namespace FMOD
{
ChannelGroup::ChannelGroup(System& system, DSP& fader, const char* name, bool master)
    : m_System(system), m_Fader(fader), m_Master(master)
{
    if (name != nullptr)
    {
        // Leaves the last byte of m_Name unwritten and copies no terminator, so the array must
        // already be zeroed for a name that is cut to fit.
        const size_t length = strnlen(name, sizeof(m_Name) - 1);
        memcpy(m_Name, name, length);
    }
    m_Fader.SetOwnerGroup(nullptr);
}

ChannelGroup::~ChannelGroup()
{
    AudioKitWaveHistory::Destroy(m_History);
}

// Created on first use, so audio mixed before the first request is not in it. Both callers hold
// the DSP lock, which keeps the tap from changing in the middle of a block. After a failed
// creation m_History stays null and the next call tries again.
AudioKitWaveHistory* ChannelGroup::History()
{
    if (m_History == nullptr)
    {
        m_History = AudioKitWaveHistory::Create(m_System.MixChannels());
        m_Fader.SetTap(m_History);
    }
    return m_History;
}

FMOD_RESULT ChannelGroup::getWaveData(float* waveArray, int count, int channelOffset)
{
    if (waveArray == nullptr || count < 0 || count > static_cast<int>(kAudioKitWaveHistoryFrames) || channelOffset < 0 ||
        channelOffset >= m_System.MixChannels())
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    AudioKitWaveHistory* history = History();
    if (history == nullptr)
        return FMOD_ERR_MEMORY;
    history->Read(waveArray, static_cast<unsigned int>(count), channelOffset);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumArray, int count, int channelOffset, FMOD_DSP_FFT_WINDOW window)
{
    // The bit test admits powers of two only: 512 & 511 is 0, while 768 & 767 is 512 and is
    // refused.
    if (spectrumArray == nullptr || count < kAudioKitSpectrumMinValues || count > kAudioKitSpectrumMaxValues ||
        (count & (count - 1)) != 0 || channelOffset < 0 || channelOffset >= m_System.MixChannels() ||
        window < FMOD_DSP_FFT_WINDOW_RECT || window > FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    AudioKitWaveHistory* history = History();
    if (history == nullptr)
        return FMOD_ERR_MEMORY;
    // A spectrum of `count` values takes twice as many samples, so 512 values read 1024. The
    // samples and the working space both live in the shared history, so the lock has to be held
    // until the spectrum is computed.
    history->Read(history->recent, static_cast<unsigned int>(2 * count), channelOffset);
    ComputeAudioKitSpectrum(history->recent, count, window, history->scratch, spectrumArray);
    return FMOD_OK;
}

DSP& ChannelGroup::Head() const
{
    return m_Chain.empty() ? m_Fader : *m_Chain.back();
}

// Unhooks the group from parent, children, channels and added units under the lock, then frees the
// fader and the group itself. The pointer is dead after FMOD_OK. Child groups survive with no
// parent; they are not handed to this group's parent.
FMOD_RESULT ChannelGroup::release()
{
    if (m_Master)
        return FMOD_ERR_INVALID_HANDLE;
    {
        AudioKitDSPLock lock(m_System);
        if (m_Parent != nullptr)
        {
            m_Parent->m_Children.erase(std::find(m_Parent->m_Children.begin(), m_Parent->m_Children.end(), this));
            m_Parent = nullptr;
        }
        for (ChannelGroup* child : m_Children)
            child->m_Parent = nullptr;
        m_Children.clear();
        // The loop walks m_ChannelList itself, so DetachFromGroup must not add to or remove from
        // that list; it is emptied afterwards.
        for (Channel* channel : m_ChannelList)
            channel->DetachFromGroup();
        m_ChannelList.clear();
        // Units the caller added stay the caller's: they leave the chain, linked to nothing.
        while (!m_Chain.empty())
        {
            DSP* top = m_Chain.back();
            m_Chain.pop_back();
            top->SetOwnerGroup(nullptr);
            top->disconnectAll(true, true);
        }
        m_System.Unlink(*this);
    }
    // The fader is reached through this object, so it has to go before the object is deleted.
    m_Fader.release();
    AudioKitDelete(this, "channel group");
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    if (group == nullptr || group == this || group->m_Master)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    // Walks from this group up to the root and refuses a group found on the way, since linking it
    // would close a loop. If A holds B, B.addGroup(A) visits B, then A, and fails.
    for (ChannelGroup* above = this; above != nullptr; above = above->m_Parent)
    {
        if (above == group)
            return FMOD_ERR_INVALID_PARAM;
    }
    if (group->m_Parent != nullptr)
    {
        // The link to the old parent starts at the group's head, not at its fader, which differ
        // once units were added. A group that is already a child here is also unlinked and
        // appended again, so its index becomes the last.
        group->Head().disconnectFrom(&group->m_Parent->m_Fader);
        group->m_Parent->m_Children.erase(
            std::find(group->m_Parent->m_Children.begin(), group->m_Parent->m_Children.end(), group));
    }
    FMOD_RESULT result = m_Fader.addInput(&group->Head(), nullptr);
    if (result != FMOD_OK)
        return result;
    m_Children.push_back(group);
    group->m_Parent = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = static_cast<int>(m_Children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    if (group == nullptr || index < 0 || static_cast<size_t>(index) >= m_Children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Children[index];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (dsp == nullptr || dsp == &m_Fader)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    if (std::find(m_Chain.begin(), m_Chain.end(), dsp) != m_Chain.end())
        return FMOD_ERR_INVALID_PARAM;
    DSP& head = Head();
    // Outputs move before the new link is made; the other way round, the link from the old head to
    // `dsp` would be moved too. With an empty chain, fader -> parent becomes dsp -> parent, then
    // fader -> dsp. If linking fails, the outputs go back to the old head.
    head.MoveOutputsTo(*dsp);
    FMOD_RESULT result = dsp->addInput(&head, connection);
    if (result != FMOD_OK)
    {
        dsp->MoveOutputsTo(head);
        return result;
    }
    m_Chain.push_back(dsp);
    dsp->SetOwnerGroup(this);
    dsp->setActive(true);
    return FMOD_OK;
}

// Closes the gap at any place in the chain. With units A, B after the fader, removing A cuts fader
// -> A and hands A's output to the fader, leaving fader -> B. A unit not in the chain is ignored.
// Takes no lock itself.
void ChannelGroup::RemoveFromChain(DSP& dsp)
{
    auto found = std::find(m_Chain.begin(), m_Chain.end(), &dsp);
    if (found == m_Chain.end())
        return;
    DSP& below = found == m_Chain.begin() ? m_Fader : **(found - 1);
    dsp.disconnectFrom(&below);
    dsp.MoveOutputsTo(below);
    m_Chain.erase(found);
    dsp.SetOwnerGroup(nullptr);
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    *dsp = &Head();
    return FMOD_OK;
}

// Muting sends gain 0 but leaves m_Volume alone, so unmuting restores the volume set last, even
// one set while muted.
void ChannelGroup::ApplyGain()
{
    m_Fader.SetGain(m_Mute ? 0.0f : m_Volume);
    m_Fader.setActive(!m_Paused);
}

// `state` refers to one of the group's own members. Storing it and refreshing the fader under one
// lock keeps the mixer from seeing one without the other.
template <typename T>
FMOD_RESULT ChannelGroup::SetGainState(T& state, T value)
{
    AudioKitDSPLock lock(m_System);
    state = value;
    ApplyGain();
    return FMOD_OK;
}

template <typename T>
FMOD_RESULT ChannelGroup::GetGainState(const T& state, T* value) const
{
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *value = state;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // A negative volume becomes 0, but there is no upper limit, so values above 1 amplify.
    return SetGainState(m_Volume, std::max(volume, 0.0f));
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    return GetGainState(m_Volume, volume);
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    return SetGainState(m_Mute, mute);
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    return GetGainState(m_Mute, mute);
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    // Unlike a negative volume, a negative pitch is refused rather than clamped. Zero is accepted
    // and makes the effective pitch of every group below zero as well.
    if (pitch < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    return GetGainState(m_Pitch, pitch);
}

// The product of the pitches from this group to the root: 1.5 here under a parent at 0.5 gives
// 0.75. Nothing is cached, so a parent's change shows at the next call.
float ChannelGroup::EffectivePitch() const
{
    float pitch = 1.0f;
    for (const ChannelGroup* group = this; group != nullptr; group = group->m_Parent)
        pitch *= group->m_Pitch;
    return pitch;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    // NaN must be caught here because it fails both comparisons of the clamp and would be stored.
    // Infinities pass and are clamped to 0 or 1.
    if (std::isnan(factor))
        return FMOD_ERR_INVALID_FLOAT;
    m_AudibilityFactor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor)
{
    if (factor == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *factor = m_AudibilityFactor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setUserData(void* userData)
{
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userData = m_UserData;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    return SetGainState(m_Paused, paused);
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused)
{
    return GetGainState(m_Paused, paused);
}

FMOD_RESULT ChannelGroup::getName(char* name, int nameLength)
{
    if (name == nullptr || nameLength <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // One byte is kept for the terminator, so a longer name is cut without an error: "Music" into
    // 4 bytes gives "Mus", and a length of 1 gives an empty string.
    const size_t length = std::min(strlen(m_Name), static_cast<size_t>(nameLength - 1));
    memcpy(name, m_Name, length);
    name[length] = '\0';
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = static_cast<int>(m_ChannelList.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    // The output is already null here, so a bad index leaves the caller with null, whereas
    // getGroup leaves its output untouched.
    if (index < 0 || static_cast<size_t>(index) >= m_ChannelList.size())
        return FMOD_ERR_INVALID_PARAM;
    *channel = m_ChannelList[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = &m_System;
    return FMOD_OK;
}

// Does not look for duplicates; a channel added twice would be listed twice, and RemoveChannel
// takes out only the first entry.
void ChannelGroup::AddChannel(Channel& channel)
{
    m_ChannelList.push_back(&channel);
}

void ChannelGroup::RemoveChannel(Channel& channel)
{
    auto found = std::find(m_ChannelList.begin(), m_ChannelList.end(), &channel);
    if (found != m_ChannelList.end())
        m_ChannelList.erase(found);
}
}
