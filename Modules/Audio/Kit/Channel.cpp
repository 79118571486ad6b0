/*
 * Renders one playing sound into the mix and holds the settings that shape it. Start claims the
 * channel, resets its state and hooks a source unit into a group's fader; from then on Generate
 * fills blocks from the sound, following m_Phase, the clocks and the gains. Rendering merely marks
 * an end in m_Ended: the callback, the leaving of the group and the release of the unit happen in
 * End and Finish, reached through stop or ReclaimIfEnded. Changes of use, end and priority are
 * followed by TouchVoices, because they bear on which channels are virtual.
 */
#include "Modules/Audio/Kit/Channel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitResampler.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/SfxReverbDSP.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"

namespace FMOD
{
// Stream preparation and the unit's buffers come before the lock and before m_InUse is set, so if
// either fails only m_SetCount and m_System have changed.
FMOD_RESULT Channel::Start(System& system, Sound& sound, ChannelGroup& group, bool paused)
{
    ++m_SetCount;
    m_System = &system;
    // The stream thread decodes ahead from the first play on; a stream that cannot get its
    // blocks does not start.
    const FMOD_RESULT prepared = sound.PrepareStream();
    if (prepared != FMOD_OK)
        return prepared;
    DSP* dsp = AudioKitNew<DSP>("DSP", system, DSP::Kind::kChannelSource, nullptr);
    if (dsp == nullptr || !dsp->AllocateBuffers(system.BlockLength(), system.MixChannels()))
    {
        AudioKitDelete(dsp, "DSP");
        return FMOD_ERR_MEMORY;
    }
    AudioKitDSPLock lock(system);
    // A stream has a single decode position, so it plays on one channel at a time and the earlier
    // channel is stopped. That stop takes the DSP lock again while this method holds it, so the
    // lock must allow nesting on one thread.
    if (sound.IsStream())
    {
        if (sound.m_StreamChannel != nullptr)
            sound.m_StreamChannel->stop();
        // These follow the stop above, because Finish clears both m_StreamChannel and
        // m_StreamWanted for the channel that lets go.
        sound.m_StreamChannel = this;
        sound.m_StreamWanted.store(true);
        sound.Rewind();
    }
    dsp->SetSource(this);
    dsp->RunCreate();
    m_DSP = dsp;
    m_AddedCount = 0;
    m_Sound = &sound;
    m_InUse = true;
    m_Ended = false;
    m_System->TouchVoices();
    m_Paused = paused;
    m_Mute = false;
    m_Volume = 1.0f;
    m_Frequency = static_cast<float>(sound.Frequency());
    // m_Phase is the position in the sound as 32.32 fixed point: the whole frame in the high 32
    // bits, the fraction in the low 32.
    m_Phase = 0;
    // Zero means unset for all three clocks: start at once, no end, no pause.
    m_StartClock = 0;
    m_EndClock = 0;
    m_PauseClock = 0;
    m_UserData = nullptr;
    m_Callback = nullptr;
    m_Loop = sound.Loops();
    m_Priority = 128;
    m_StartSerial = system.NextChannelSerial();
    system.TouchVoices();
    m_Pan = 0.0f;
    m_Position3D = {};
    m_Velocity3D = {};
    m_ConeOrientation = {0.0f, 0.0f, 1.0f};
    m_ConeInsideAngle = 360.0f;
    m_ConeOutsideAngle = 360.0f;
    m_ConeOutsideVolume = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 10000.0f;
    m_PanLevel = 1.0f;
    m_Spread = 0.0f;
    m_Reverb = {};
    // With m_Group null, setChannelGroup cannot mistake the group for the one already held and
    // makes a real connection. It also needs m_InUse, which is why it comes last.
    m_Group = nullptr;
    return setChannelGroup(&group);
}

// Works in this order: silence the block, narrow it to [begin, end) by the clocks, then either
// skip, copy whole frames or interpolate. An end found here is only marked, since the cleanup in
// End may run a callback and release the unit.
void Channel::Generate(float* output, unsigned int length, int channels)
{
    // Each early return below relies on this silence, and so do output channels that the sound
    // does not have.
    memset(output, 0, static_cast<size_t>(length) * static_cast<size_t>(channels) * sizeof(float));
    if (!m_InUse || m_Ended || m_Paused || m_Sound == nullptr)
        return;
    const uint64_t blockStart = m_System->ClockAtBlockStart();
    unsigned int begin = 0;
    if (m_StartClock > blockStart)
    {
        // A start beyond this block returns before the end and pause clocks are looked at.
        // Otherwise, with a block of 512 starting at clock 1024, a start at 1300 gives begin =
        // 276.
        if (m_StartClock - blockStart >= length)
            return;
        begin = static_cast<unsigned int>(m_StartClock - blockStart);
    }
    unsigned int end = length;
    // An end at clock 1100 in a block starting at 1024 leaves 76 frames; one already past leaves
    // none. An end exactly on the block's far edge is left for the next block, which then renders
    // nothing.
    if (m_EndClock != 0 && m_EndClock < blockStart + length)
    {
        end = m_EndClock > blockStart ? static_cast<unsigned int>(m_EndClock - blockStart) : 0;
        m_Ended = true;
        m_System->TouchVoices();
    }
    if (m_PauseClock != 0 && m_PauseClock < blockStart + length)
    {
        // The channel holds from that clock on, where it is, until it is unpaused.
        const unsigned int pauseAt = m_PauseClock > blockStart ? static_cast<unsigned int>(m_PauseClock - blockStart) : 0;
        // If both clocks fall in this block, an earlier pause wins and the end mark is taken back.
        // m_EndClock stays set, so once that clock has passed, the first block after unpausing
        // ends the channel.
        if (pauseAt < end)
        {
            end = pauseAt;
            m_Ended = false;
            m_System->TouchVoices();
        }
        m_Paused = true;
        // Used up, or the channel would pause again in the first block after it is unpaused.
        m_PauseClock = 0;
    }
    if (begin >= end)
        return;
    const int soundChannels = m_Sound->Channels();
    // The groups' pitches resample the channel with its own frequency, so a group's whole mix
    // moves by their ratio while each channel keeps its own frequency and position.
    const float pitch = m_Group != nullptr ? m_Group->EffectivePitch() : 1.0f;
    const uint64_t step = AudioKitResampleStep(m_Frequency * pitch, m_System->MixRate());
    // A virtual channel stays silent but its position moves on, so it comes back where it would
    // have been.
    if (m_System->IsChannelVirtual(*this))
    {
        SkipFrames(end - begin, step);
        return;
    }
    const bool loops = m_Loop;
    const bool stream = m_Sound->IsStream();
    float gains[8];
    ComputeOutputGains(channels, soundChannels, m_Mute ? 0.0f : m_Volume, gains);
    // Only the copy for differing channel counts uses this. There ComputeOutputGains has set every
    // gain to the plain volume, so the first one stands for all.
    const float gain = gains[0];
    // At the mix rate on a whole frame the sound's frames are copied in runs.
    if (step == kAudioKitPhaseOne && (m_Phase & kAudioKitPhaseFraction) == 0)
    {
        unsigned int frame = begin;
        while (frame < end)
        {
            // m_Phase keeps counting up through the loops of a sample; LoopedFrame folds it back
            // into the sound for each run.
            uint64_t index = m_Phase >> 32;
            if (loops && !stream)
                index = m_Sound->LoopedFrame(index);
            const float* source = nullptr;
            unsigned int run = m_Sound->FrameRun(index, &source);
            // No frames at this index means the sound is over, and the rest of the block stays
            // silent.
            if (run == 0)
            {
                m_Ended = true;
                m_System->TouchVoices();
                break;
            }
            // The loop end is inclusive: with LoopEnd 999 and index 990 the run is cut to 10
            // frames, and the next pass folds to the loop's start.
            if (loops && !stream && index <= m_Sound->LoopEnd())
                run = static_cast<unsigned int>(std::min<uint64_t>(run, m_Sound->LoopEnd() + 1 - index));
            run = std::min(run, end - frame);
            float* destination = output + static_cast<size_t>(frame) * static_cast<size_t>(channels);
            if (soundChannels == 1)
            {
                for (unsigned int at = 0; at < run; ++at)
                {
                    for (int channel = 0; channel < channels; ++channel)
                        destination[at * channels + channel] = source[at] * gains[channel];
                }
            }
            else if (soundChannels == channels)
            {
                for (unsigned int at = 0; at < run; ++at)
                {
                    for (int channel = 0; channel < channels; ++channel)
                        destination[at * channels + channel] = source[at * channels + channel] * gains[channel];
                }
            }
            else
            {
                // Shared channels are copied one to one without mixing down; the sound's surplus
                // channels are not heard.
                const int shared = std::min(channels, soundChannels);
                for (unsigned int at = 0; at < run; ++at)
                {
                    for (int channel = 0; channel < shared; ++channel)
                        destination[at * channels + channel] = source[at * soundChannels + channel] * gain;
                }
            }
            frame += run;
            m_Phase += static_cast<uint64_t>(run) << 32;
        }
        return;
    }
    for (unsigned int frame = begin; frame < end; ++frame)
    {
        const uint64_t index = m_Phase >> 32;
        const float fraction = AudioKitPhaseFraction(m_Phase);
        // A stream's callback goes on producing past the end of a looping sound; a sample wraps.
        const uint64_t first = loops && !stream ? m_Sound->LoopedFrame(index) : index;
        // The block keeps what was written before the end, as in the run copy.
        if (!m_Sound->FetchFrame(first, m_FrameA))
        {
            m_Ended = true;
            m_System->TouchVoices();
            break;
        }
        // Exactly on a frame the second fetch is not needed, so it is skipped.
        if (fraction != 0.0f)
        {
            const uint64_t second = loops && !stream ? m_Sound->LoopedFrame(index + 1) : index + 1;
            // Past the last frame there is nothing to blend towards, so the last frame is held
            // instead of fading into stale data in m_FrameB.
            if (!m_Sound->FetchFrame(second, m_FrameB))
                memcpy(m_FrameB, m_FrameA, sizeof(m_FrameA));
            for (int channel = 0; channel < soundChannels; ++channel)
                m_FrameA[channel] = AudioKitInterpolate(m_FrameA[channel], m_FrameB[channel], fraction);
        }
        float* destination = output + static_cast<size_t>(frame) * static_cast<size_t>(channels);
        if (soundChannels == 1)
        {
            for (int channel = 0; channel < channels; ++channel)
                destination[channel] = m_FrameA[0] * gains[channel];
        }
        else
        {
            for (int channel = 0; channel < channels && channel < soundChannels; ++channel)
                destination[channel] = m_FrameA[channel] * gains[channel];
        }
        m_Phase += step;
    }
}

namespace
{
// The constant-power pan law at x in [-1, 1].
void PanLaw(float x, float& left, float& right)
{
    // Maps x to an angle from 0 to pi/2: -1 gives (1, 0), 0 gives about (0.707, 0.707) and 1 gives
    // (0, 1). The squares of the two gains add up to 1.
    const double angle = (static_cast<double>(std::clamp(x, -1.0f, 1.0f)) + 1.0) * M_PI / 4.0;
    left = static_cast<float>(std::cos(angle));
    right = static_cast<float>(std::sin(angle));
}
} // namespace

// Fills `gains` for all 8 possible output channels, so the array must hold 8. The first two are
// then adjusted for a stereo mix of a mono or stereo sound; other combinations keep the plain
// volume, with neither pan nor 3D placement.
void Channel::ComputeOutputGains(int channels, int soundChannels, float volume, float* gains)
{
    for (int channel = 0; channel < 8; ++channel)
        gains[channel] = volume;
    if (channels != 2 || soundChannels > 2)
        return;
    // The share of 3D placement: 0 is the plain pan, 1 is placement alone. A sound that is not 3D
    // gets 0 and the listener is not read.
    const float blend = m_Sound->Is3D() ? m_PanLevel : 0.0f;
    float attenuation = 1.0f;
    float direction = 0.0f;
    if (blend > 0.0f)
    {
        // Entry 0 is the listener's position, 2 its forward vector and 3 its up vector.
        const FMOD_VECTOR* listener = m_System->ListenerAttributes();
        const double dx = static_cast<double>(m_Position3D.x) - listener[0].x;
        const double dy = static_cast<double>(m_Position3D.y) - listener[0].y;
        const double dz = static_cast<double>(m_Position3D.z) - listener[0].z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Distance lowers the level only through the callback; without one the attenuation stays
        // 1. An answer that is not finite counts as 1 and others are held within 0 to 1.
        if (FMOD_3D_ROLLOFFCALLBACK rolloff = m_System->RolloffCallback())
        {
            const float answered = rolloff(this, static_cast<float>(distance));
            attenuation = std::isfinite(answered) ? std::clamp(answered, 0.0f, 1.0f) : 1.0f;
        }
        // right = up x forward.
        const FMOD_VECTOR& forward = listener[2];
        const FMOD_VECTOR& up = listener[3];
        // With up (0, 1, 0) and forward (0, 0, 1) the right vector is (1, 0, 0).
        const double rx = static_cast<double>(up.y) * forward.z - static_cast<double>(up.z) * forward.y;
        const double ry = static_cast<double>(up.z) * forward.x - static_cast<double>(up.x) * forward.z;
        const double rz = static_cast<double>(up.x) * forward.y - static_cast<double>(up.y) * forward.x;
        const double rightLength = std::sqrt(rx * rx + ry * ry + rz * rz);
        // The cosine of the angle between the source and the listener's right: a source at offset
        // (3, 0, 4) with right (1, 0, 0) gives 3 / 5 = 0.6. A source on the listener, or up
        // parallel to forward, has no usable direction and stays in the centre.
        if (distance > 1e-9 && rightLength > 1e-9 && std::isfinite(distance))
            direction = static_cast<float>((dx * rx + dy * ry + dz * rz) / (distance * rightLength));
    }
    if (soundChannels == 1)
    {
        float panLeft = 0.0f, panRight = 0.0f, placedLeft = 0.0f, placedRight = 0.0f;
        PanLaw(m_Pan, panLeft, panRight);
        // Half the spread angle in radians. Its cosine scales the direction: 0 degrees keeps it,
        // 180 brings it to the centre and 360 mirrors it to the other side.
        const double spread = static_cast<double>(m_Spread) * M_PI / 360.0;
        PanLaw(static_cast<float>(direction * std::cos(spread)), placedLeft, placedRight);
        // Pan and placement are blended as gains, and the attenuation touches only the placed
        // share.
        gains[0] = volume * ((1.0f - blend) * panLeft + blend * attenuation * placedLeft);
        gains[1] = volume * ((1.0f - blend) * panRight + blend * attenuation * placedRight);
        return;
    }
    // A stereo sound takes the distance level but no direction. Its pan is a balance that only
    // lowers the far side: 0.25 gives left 0.75 and right 1.
    const float level = volume * ((1.0f - blend) + blend * attenuation);
    gains[0] = level * (m_Pan > 0.0f ? 1.0f - m_Pan : 1.0f);
    gains[1] = level * (m_Pan < 0.0f ? 1.0f + m_Pan : 1.0f);
}

// Moves the position on as if the frames had been rendered, for a channel whose output is not
// wanted.
void Channel::SkipFrames(unsigned int frames, uint64_t step)
{
    const uint64_t lengthFrames = m_Sound->LengthFrames();
    if (m_Sound->IsStream())
    {
        // A stream decodes in order: its frames are read and dropped.
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            if (!m_Sound->FetchFrame(m_Phase >> 32, m_FrameA))
            {
                m_Ended = true;
                m_System->TouchVoices();
                return;
            }
            m_Phase += step;
        }
        return;
    }
    // A sample can be skipped by arithmetic alone. For a looping one the position runs past the
    // length, and Generate and getPosition fold it back.
    m_Phase += step * frames;
    if (!m_Loop && (m_Phase >> 32) >= lengthFrames)
    {
        m_Ended = true;
        m_System->TouchVoices();
    }
}

void Channel::End()
{
    // The callback may free what the caller's user data points at; it is told once, before the
    // channel lets go of its sound, so that it can still read the channel.
    if (FMOD_CHANNEL_CALLBACK callback = m_Callback)
    {
        // Cleared before the call, so a stop made from inside the callback does not report the end
        // a second time.
        m_Callback = nullptr;
        callback(this, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    }
    AudioKitDSPLock lock(*m_System);
    // Asked again because the callback may itself have stopped the channel, in which case Finish
    // has already run.
    if (m_InUse)
        Finish();
}

// Gives up whatever the channel holds. It takes no lock itself and relies on the DSP lock that End
// holds, since it changes the unit graph.
void Channel::Finish()
{
    // Added units are the caller's: they leave the chain and stay.
    for (int index = m_AddedCount - 1; index >= 0; --index)
        m_Added[index]->disconnectAll(true, true);
    m_AddedCount = 0;
    if (m_Group != nullptr)
        m_Group->RemoveChannel(*this);
    m_Group = nullptr;
    // The stream is let go only if it still belongs to this channel.
    if (m_Sound != nullptr && m_Sound->m_StreamChannel == this)
    {
        m_Sound->m_StreamChannel = nullptr;
        // A block being decoded for it finishes first; none is begun after.
        m_Sound->m_StreamWanted.store(false);
        if (m_Sound->DecodesOnStreamThread())
            m_System->AwaitStreamDecode();
    }
    m_Sound = nullptr;
    m_InUse = false;
    m_System->TouchVoices();
    if (m_DSP != nullptr)
    {
        // The member is cleared first, so nothing reached during the release finds the unit
        // through this channel.
        DSP* dsp = m_DSP;
        m_DSP = nullptr;
        dsp->release();
    }
}

// Completes an end that rendering has marked; until then the channel still counts as in use.
void Channel::ReclaimIfEnded()
{
    if (m_InUse && m_Ended)
        End();
}

// Cuts the head's outputs and forgets the group, but leaves the group's own list alone, unlike
// setChannelGroup and Finish, which call RemoveChannel.
void Channel::DetachFromGroup()
{
    if (Head() != nullptr)
        Head()->disconnectAll(false, true);
    m_Group = nullptr;
}

FMOD_RESULT Channel::stop()
{
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    {
        // Silent from here on, even while the callback runs.
        AudioKitDSPLock lock(*m_System);
        m_Ended = true;
        m_System->TouchVoices();
    }
    // Called after the scope above has given back its lock, so the end callback does not run under
    // it.
    End();
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* playing)
{
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // A channel that has ended but is not yet reclaimed answers false with FMOD_OK; once it is
    // reclaimed the handle is invalid and `playing` is not written.
    AudioKitDSPLock lock(*m_System);
    *playing = !m_Ended;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    // Raised on each call, even one that is refused or changes nothing.
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    AudioKitDSPLock lock(*m_System);
    // The position is untouched, so unpausing resumes on the frame where the channel stopped. A
    // pending pause clock stays set.
    m_Paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *paused = m_Paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // Negative volumes become 0 and there is no upper limit.
    const float held = volume < 0.0f ? 0.0f : volume;
    // Only this thread writes the settings: an unchanged one needs no lock.
    if (held == m_Volume)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_Volume = held;
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *volume = m_Volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (mute == m_Mute)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    // Kept apart from m_Volume, so unmuting restores the volume set before or during the mute.
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    // Playback only moves forward through the sound, so a negative rate is refused; zero is
    // accepted.
    if (frequency < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    if (frequency == m_Frequency)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_Frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *frequency = m_Frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Already there: the connection stays (a new one would cost an allocation each time).
    if (group == m_Group)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    if (m_Group != nullptr)
    {
        // What feeds the fader is the head: the last added unit, or the source unit when none is
        // added. The old link goes first, so the channel is not heard in two groups.
        Head()->disconnectFrom(&m_Group->Fader());
        m_Group->RemoveChannel(*this);
    }
    FMOD_RESULT result = group->Fader().addInput(Head(), nullptr);
    if (result != FMOD_OK)
        return result;
    group->AddChannel(*this);
    m_Group = group;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *group = m_Group;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // The halves form one 64-bit mixer clock: high 1 and low 0 is clock 4294967296. Setting a
    // clock to 0 clears it.
    const uint64_t clock = static_cast<uint64_t>(high) << 32 | low;
    AudioKitDSPLock lock(*m_System);
    switch (type)
    {
    case FMOD_DELAYTYPE_DSPCLOCK_START: m_StartClock = clock; return FMOD_OK;
    case FMOD_DELAYTYPE_DSPCLOCK_END: m_EndClock = clock; return FMOD_OK;
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE: m_PauseClock = clock; return FMOD_OK;
    default: return FMOD_ERR_UNSUPPORTED;
    }
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low)
{
    if (high == nullptr || low == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    uint64_t clock;
    switch (type)
    {
    case FMOD_DELAYTYPE_DSPCLOCK_START: clock = m_StartClock; break;
    case FMOD_DELAYTYPE_DSPCLOCK_END: clock = m_EndClock; break;
    // Reads 0 again once the pause has taken effect, because Generate clears it.
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE: clock = m_PauseClock; break;
    default: return FMOD_ERR_UNSUPPORTED;
    }
    *high = static_cast<unsigned int>(clock >> 32);
    *low = static_cast<unsigned int>(clock);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT unit)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    uint64_t frame = position;
    // Converted at the sound's own rate, not the channel's frequency: 1500 ms at 44100 Hz is frame
    // 66150. The product is 64-bit because 100000 ms at that rate already exceeds 32 bits.
    if (unit == FMOD_TIMEUNIT_MS)
        frame = static_cast<uint64_t>(position) * static_cast<uint64_t>(m_Sound->Frequency()) / 1000;
    else if (unit != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    // The last valid position is the length minus one; seeking to the very end is refused.
    if (frame >= m_Sound->LengthFrames())
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(*m_System);
    // The sound and m_Phase move under one lock, so no block is rendered with only one of them
    // changed. The fraction is dropped.
    m_Sound->SeekTo(frame);
    m_Phase = frame << 32;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT unit)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    AudioKitDSPLock lock(*m_System);
    uint64_t frame = m_Phase >> 32;
    // Reports the frame inside the loop, not the running count. A stream's count is not folded, so
    // it may exceed the sound's length.
    if (m_Loop && !m_Sound->IsStream())
        frame = m_Sound->LoopedFrame(frame);
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM: *position = static_cast<unsigned int>(frame); return FMOD_OK;
    case FMOD_TIMEUNIT_MS:
        *position = static_cast<unsigned int>(frame * 1000 / static_cast<uint64_t>(m_Sound->Frequency()));
        return FMOD_OK;
    default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *sound = m_Sound;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *dsp = Head();
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userData)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *userData = m_UserData;
    return FMOD_OK;
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Null removes the callback. End clears it after use, so it does not carry over to the next
    // sound.
    m_Callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isVirtual)
{
    if (isVirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // A ranking input changed by the mixer since the relaxed read is heard at the next question,
    // as if this one had been asked just before it.
    if (m_System->VoiceGeneration() == m_VirtualGeneration)
    {
        *isVirtual = m_VirtualAnswer;
        return FMOD_OK;
    }
    AudioKitDSPLock lock(*m_System);
    // Taken before the answer: a change arriving in between leaves an older generation stored, and
    // the next call asks again.
    m_VirtualGeneration = m_System->VoiceGeneration();
    m_VirtualAnswer = m_System->IsChannelVirtual(*this);
    *isVirtual = m_VirtualAnswer;
    return FMOD_OK;
}

// Applies several settings under a single lock. Each field is checked on its own, so a refused one
// does not hold back the others; its error goes into its own slot of `results`, and the first
// error in field order is returned.
FMOD_RESULT Channel::ApplyUpdate(const ChannelUpdate& update, ChannelUpdateResults& results)
{
    ++m_SetCount;
    results = ChannelUpdateResults{};
    if (!m_InUse)
    {
        // An unused channel refuses each field that was asked for; an empty update still succeeds.
        for (int field = 0; field < ChannelUpdate::kFieldCount; ++field)
        {
            if ((update.fields & (1u << field)) != 0)
                results.result[field] = FMOD_ERR_INVALID_HANDLE;
        }
        return update.fields != 0 ? FMOD_ERR_INVALID_HANDLE : FMOD_OK;
    }
    // The checks of the single setters, in the order of the field bits; `held` is what each field
    // leaves the channel with.
    const uint32_t fields = update.fields;
    auto has = [fields](ChannelUpdate::Field field) { return (fields & field) != 0; };
    auto refuse = [&results](ChannelUpdate::Field field, FMOD_RESULT result) {
        // A field's bit number is its slot: bit value 8 gives slot 3.
        results.result[std::countr_zero(static_cast<uint32_t>(field))] = result;
    };
    auto same = [](const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    bool changed = false;
    if (has(ChannelUpdate::kAttributes))
        changed |= !same(update.position, m_Position3D) || !same(update.velocity, m_Velocity3D);
    // A NaN fails both comparisons and is refused as out of range; spread, distances and their
    // limits work the same way.
    const bool panLevelTaken = has(ChannelUpdate::kPanLevel) && update.panLevel >= 0.0f && update.panLevel <= 1.0f;
    if (has(ChannelUpdate::kPanLevel) && !panLevelTaken)
        refuse(ChannelUpdate::kPanLevel, FMOD_ERR_INVALID_PARAM);
    changed |= panLevelTaken && update.panLevel != m_PanLevel;
    const bool spreadTaken = has(ChannelUpdate::kSpread) && update.spread >= 0.0f && update.spread <= 360.0f;
    if (has(ChannelUpdate::kSpread) && !spreadTaken)
        refuse(ChannelUpdate::kSpread, FMOD_ERR_INVALID_PARAM);
    changed |= spreadTaken && update.spread != m_Spread;
    const bool panTaken = has(ChannelUpdate::kPan) && std::isfinite(update.pan);
    if (has(ChannelUpdate::kPan) && !panTaken)
        refuse(ChannelUpdate::kPan, FMOD_ERR_INVALID_FLOAT);
    // Without a usable new value this is the current pan, so the store below can be unconditional.
    // The volume is handled alike.
    const float pan = panTaken ? std::clamp(update.pan, -1.0f, 1.0f) : m_Pan;
    changed |= pan != m_Pan;
    const bool distanceTaken =
        has(ChannelUpdate::kMinMaxDistance) && update.minDistance >= 0.0f && update.maxDistance >= update.minDistance;
    if (has(ChannelUpdate::kMinMaxDistance) && !distanceTaken)
        refuse(ChannelUpdate::kMinMaxDistance, FMOD_ERR_INVALID_PARAM);
    changed |= distanceTaken && (update.minDistance != m_MinDistance || update.maxDistance != m_MaxDistance);
    changed |= has(ChannelUpdate::kReverbRoom) && update.reverbRoom != m_Reverb.Room;
    bool frequencyTaken = false;
    if (has(ChannelUpdate::kFrequency))
    {
        // Both infinity and NaN are refused here, before the sign is tested.
        if (!std::isfinite(update.frequency))
            refuse(ChannelUpdate::kFrequency, FMOD_ERR_INVALID_FLOAT);
        else if (update.frequency < 0.0f)
            refuse(ChannelUpdate::kFrequency, FMOD_ERR_INVALID_PARAM);
        else
            frequencyTaken = true;
    }
    changed |= frequencyTaken && update.frequency != m_Frequency;
    const bool volumeTaken = has(ChannelUpdate::kVolume) && std::isfinite(update.volume);
    if (has(ChannelUpdate::kVolume) && !volumeTaken)
        refuse(ChannelUpdate::kVolume, FMOD_ERR_INVALID_FLOAT);
    const float volume = volumeTaken ? (update.volume < 0.0f ? 0.0f : update.volume) : m_Volume;
    changed |= volume != m_Volume;
    changed |= has(ChannelUpdate::kMute) && update.mute != m_Mute;
    const bool priorityTaken = has(ChannelUpdate::kPriority) && update.priority >= 0 && update.priority <= 256;
    if (has(ChannelUpdate::kPriority) && !priorityTaken)
        refuse(ChannelUpdate::kPriority, FMOD_ERR_INVALID_PARAM);
    const bool priorityChanged = priorityTaken && update.priority != m_Priority;
    changed |= priorityChanged;
    // An update that repeats the current values, common when every frame sends its state, takes no
    // lock.
    if (changed)
    {
        // The mixer reads these each block: they change between blocks.
        AudioKitDSPLock lock(*m_System);
        if (has(ChannelUpdate::kAttributes))
        {
            m_Position3D = update.position;
            m_Velocity3D = update.velocity;
        }
        if (panLevelTaken)
            m_PanLevel = update.panLevel;
        if (spreadTaken)
            m_Spread = update.spread;
        m_Pan = pan;
        if (distanceTaken)
        {
            m_MinDistance = update.minDistance;
            m_MaxDistance = update.maxDistance;
        }
        if (has(ChannelUpdate::kReverbRoom))
            m_Reverb.Room = update.reverbRoom;
        if (frequencyTaken)
            m_Frequency = update.frequency;
        m_Volume = volume;
        if (has(ChannelUpdate::kMute))
            m_Mute = update.mute;
        // Of these fields only the priority bumps the voice ranking, and only when it really
        // changed.
        if (priorityChanged)
        {
            m_Priority = update.priority;
            m_System->TouchVoices();
        }
    }
    FMOD_RESULT first = FMOD_OK;
    for (FMOD_RESULT result : results.result)
    {
        if (result != FMOD_OK)
        {
            first = result;
            break;
        }
    }
    return first;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Both 0 and 256 are valid.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    if (priority == m_Priority)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_Priority = priority;
    // The priority takes part in the ranking, so remembered isVirtual answers must be dropped.
    m_System->TouchVoices();
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *priority = m_Priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Only the loop bits matter here; a mode without either is accepted and changes nothing. If
    // both are given, looping wins.
    if ((mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_OFF)) == 0)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    // Changes this channel alone; the sound keeps its own loop setting for later plays.
    m_Loop = (mode & FMOD_LOOP_NORMAL) != 0;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    FMOD_MODE soundMode = 0;
    m_Sound->getMode(&soundMode);
    *mode = (soundMode & ~(FMOD_LOOP_NORMAL | FMOD_LOOP_OFF)) | (m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    // The mixer reads the placement values each block.
    const float held = std::clamp(pan, -1.0f, 1.0f);
    if (held == m_Pan)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_Pan = held;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan)
{
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *pan = m_Pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    auto same = [](const FMOD_VECTOR* given, const FMOD_VECTOR& held) {
        // A null pointer means that value is to be left as it is, so it counts as unchanged.
        return given == nullptr || (given->x == held.x && given->y == held.y && given->z == held.z);
    };
    if (same(position, m_Position3D) && same(velocity, m_Velocity3D))
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    if (position != nullptr)
        m_Position3D = *position;
    if (velocity != nullptr)
        m_Velocity3D = *velocity;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity)
{
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (position != nullptr)
        *position = m_Position3D;
    if (velocity != nullptr)
        *velocity = m_Velocity3D;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    ++m_SetCount;
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    m_ConeOrientation = *orientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *orientation = m_ConeOrientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Requires 0 <= inside <= outside <= 360 and a volume from 0 to 1; a refused call changes none
    // of the three.
    if (insideAngle < 0.0f || outsideAngle < insideAngle || outsideAngle > 360.0f || outsideVolume < 0.0f ||
        outsideVolume > 1.0f)
        return FMOD_ERR_INVALID_PARAM;
    m_ConeInsideAngle = insideAngle;
    m_ConeOutsideAngle = outsideAngle;
    m_ConeOutsideVolume = outsideVolume;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume)
{
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (insideAngle != nullptr)
        *insideAngle = m_ConeInsideAngle;
    if (outsideAngle != nullptr)
        *outsideAngle = m_ConeOutsideAngle;
    if (outsideVolume != nullptr)
        *outsideVolume = m_ConeOutsideVolume;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Written as negated comparisons so that a NaN is refused too. Equal distances are allowed.
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return FMOD_ERR_INVALID_PARAM;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (minDistance != nullptr)
        *minDistance = m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // The negation also catches NaN, which would otherwise reach the gains.
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    if (level == m_PanLevel)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_PanLevel = level;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DPanLevel(float* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *level = m_PanLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    ++m_SetCount;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    if (angle == m_Spread)
        return FMOD_OK;
    AudioKitDSPLock lock(*m_System);
    m_Spread = angle;
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DSpread(float* angle)
{
    if (angle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *angle = m_Spread;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    ++m_SetCount;
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // The whole structure is taken over; ReverbSendOfBlock reads its Room value.
    m_Reverb = *properties;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    *properties = m_Reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    // Handing back the connection is not supported, so asking for it is refused.
    if (dsp == nullptr || connection != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    if (m_AddedCount == static_cast<int>(sizeof(m_Added) / sizeof(m_Added[0])))
        return FMOD_ERR_MEMORY;
    AudioKitDSPLock lock(*m_System);
    DSP* head = Head();
    // The new unit takes the old head as its input before the fader is touched, so a refusal
    // leaves the channel's path to the group intact.
    FMOD_RESULT result = dsp->addInput(head, nullptr);
    if (result != FMOD_OK)
        return result;
    if (m_Group != nullptr)
    {
        // The fader now hears the old head through the new unit, so the direct link must go or the
        // channel would be mixed twice.
        head->disconnectFrom(&m_Group->Fader());
        m_Group->Fader().addInput(dsp, nullptr);
    }
    m_Added[m_AddedCount++] = dsp;
    dsp->setActive(true);
    return FMOD_OK;
}

FMOD_RESULT Channel::removeDSP(DSP* dsp)
{
    if (!m_InUse)
        return FMOD_ERR_INVALID_HANDLE;
    // Units come off in the reverse of the order they were added: only the newest, which is the
    // head, can be removed.
    if (dsp == nullptr || m_AddedCount == 0 || m_Added[m_AddedCount - 1] != dsp)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(*m_System);
    dsp->disconnectAll(true, true);
    // After this Head() is the unit below, which then takes the removed one's place at the fader.
    --m_AddedCount;
    if (m_Group != nullptr)
        m_Group->Fader().addInput(Head(), nullptr);
    return FMOD_OK;
}
}

namespace FMOD
{
// Hands the reverb the channel's output for one block and its send level. The signal is taken at
// the head, so it includes the added units. Null with a gain of 0 means nothing to send: an unused
// channel, a Room of -10000 or less, or no result for that block.
const float* Channel::ReverbSendOfBlock(uint64_t block, float* gain) const
{
    *gain = 0.0f;
    // A channel that ended inside this block still sent the block's beginning: only whether
    // its chain ran in the block counts.
    if (!m_InUse || m_Reverb.Room <= -10000)
        return nullptr;
    const DSP* head = Head();
    const float* sent = head != nullptr ? head->ResultOfBlock(block) : nullptr;
    if (sent != nullptr)
        *gain = static_cast<float>(AudioKitMillibelGain(m_Reverb.Room));
    return sent;
}
}
