/*
 * Implements the nodes of the mixing graph and the links between them. Audio is pulled: asking a
 * node for a block makes it pull its inputs, sum them by connection mix, run its read callback,
 * apply its gain and cache the result for other listeners of the same block. Buffers must have
 * been allocated before a node is pulled. Links sit in the lists of both nodes they join, so edits
 * change both sides together under the system's DSP lock, which is taken again inside calls that
 * already hold it and so must be re-entrant. Plug-in callbacks reach their node through the
 * state's instance pointer.
 */
#include "Modules/Audio/Kit/DSP.h"

#include "Modules/Audio/Kit/AudioKitWaveHistory.h"
#include "Modules/Audio/Kit/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/System.h"

namespace
{
// Cuts the text to fit and always terminates it: with a capacity of 16, a 20-character source
// leaves 15 characters and the zero. A null destination is skipped, which lets callers pass on
// optional outputs unchecked; the source must not be null.
void CopyAudioKitText(char* destination, size_t capacity, const char* source)
{
    if (destination == nullptr || capacity == 0)
        return;
    size_t length = strnlen(source, capacity - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

// True when `target` is `from` or lies below it, so linking `from` under `target` would close a loop.
bool AudioKitReaches(FMOD::DSP& from, FMOD::DSP& target, int depth = 0)
{
    if (&from == &target)
        return true;
    // A chain this deep is reported as a loop, so addInput refuses the link and the recursion
    // stays bounded.
    if (depth > 4096)
        return true;
    int count = 0;
    from.getNumInputs(&count);
    for (int index = 0; index < count; ++index)
    {
        FMOD::DSP* input = nullptr;
        from.getInput(index, &input, nullptr);
        if (input != nullptr && AudioKitReaches(*input, target, depth + 1))
            return true;
    }
    return false;
}
}

namespace FMOD
{
// The description is copied, so the caller's struct may go away afterwards. The copy is shallow,
// though: the parameter table it points to must outlive the unit. A mixer's type is fixed here
// whatever `type` says.
DSP::DSP(System& system, Kind kind, const FMOD_DSP_DESCRIPTION* description, FMOD_DSP_TYPE type)
    : m_System(system), m_Kind(kind), m_Type(kind == Kind::kMixer ? FMOD_DSP_TYPE_MIXER : type)
{
    if (description != nullptr)
    {
        m_Description = *description;
        m_UserData = description->userdata;
    }
    else
        CopyAudioKitText(m_Description.name, sizeof(m_Description.name), kind == Kind::kMixer ? "Mixer" : "Channel");
    // Callbacks get just the state; this pointer is their way back to the unit, as when
    // ChorusCreate asks for the system.
    m_State.instance = this;
}

DSP::~DSP()
{
    AudioKitFree(m_InputBuffer, FMOD_MEMORY_DSP_OUTPUTBUFFER, "DSP input");
    AudioKitFree(m_OutputBuffer, FMOD_MEMORY_DSP_OUTPUTBUFFER, "DSP output");
}

// Both buffers hold one interleaved block: 1024 frames of 2 channels make 2048 floats each. On
// failure, whichever buffer was obtained stays with the unit and is left to the destructor.
bool DSP::AllocateBuffers(unsigned int blockLength, int channels)
{
    m_BufferFloats = static_cast<size_t>(blockLength) * static_cast<size_t>(channels);
    m_InputBuffer = static_cast<float*>(
        AudioKitAllocate(m_BufferFloats * sizeof(float), FMOD_MEMORY_DSP_OUTPUTBUFFER, "DSP input"));
    m_OutputBuffer = static_cast<float*>(
        AudioKitAllocate(m_BufferFloats * sizeof(float), FMOD_MEMORY_DSP_OUTPUTBUFFER, "DSP output"));
    if (m_InputBuffer == nullptr || m_OutputBuffer == nullptr)
        return false;
    memset(m_InputBuffer, 0, m_BufferFloats * sizeof(float));
    memset(m_OutputBuffer, 0, m_BufferFloats * sizeof(float));
    return true;
}

FMOD_RESULT DSP::RunCreate()
{
    // User units start inactive and give silence until something activates them, while the kit's
    // own mixers and channel sources run at once.
    m_Active = m_Kind != Kind::kUser;
    return m_Description.create != nullptr ? m_Description.create(&m_State) : FMOD_OK;
}

// Returns the unit's block, computing it at most once per block number. The pointer leads into one
// of the unit's own buffers, so it belongs to the unit and its contents last until a later block
// is pulled. It takes no lock itself, and it walks the same lists that addInput and Disconnect
// change.
const float* DSP::Pull(uint64_t block, unsigned int length, int channels)
{
    // A unit feeding two outputs is pulled twice per block. Handing back the cached result keeps
    // its state, such as a delay line's position, from advancing twice.
    if (m_ProcessedBlock == block)
        return m_Result;
    m_ProcessedBlock = block;
    // Never more than the buffers hold, even if a larger block is asked for.
    const size_t count = std::min(m_BufferFloats, static_cast<size_t>(length) * static_cast<size_t>(channels));
    // An inactive unit does not pull its inputs, so units reached through it alone stand still,
    // and its tap gets nothing.
    if (!m_Active)
    {
        memset(m_OutputBuffer, 0, count * sizeof(float));
        m_Result = m_OutputBuffer;
        return m_Result;
    }
    if (m_Kind == Kind::kChannelSource && m_Source != nullptr)
    {
        m_Source->Generate(m_InputBuffer, length, channels);
    }
    else
    {
        // The first input is written, the others added: no pass clears the buffer first.
        bool written = false;
        for (DSPConnection* connection : m_Inputs)
        {
            const float mix = connection->Mix();
            // A silent connection is not pulled at all, which saves the work but also means its
            // input does not advance through this path.
            if (mix == 0.0f)
                continue;
            const float* input = connection->Input().Pull(block, length, channels);
            // With mixes 0, 1 and 0.5, the first input is skipped, the second copied as it is, and
            // the third added at half level.
            if (!written && mix == 1.0f)
                memcpy(m_InputBuffer, input, count * sizeof(float));
            else if (!written)
            {
                for (size_t index = 0; index < count; ++index)
                    m_InputBuffer[index] = input[index] * mix;
            }
            else if (mix == 1.0f)
            {
                for (size_t index = 0; index < count; ++index)
                    m_InputBuffer[index] += input[index];
            }
            else
            {
                for (size_t index = 0; index < count; ++index)
                    m_InputBuffer[index] += input[index] * mix;
            }
            written = true;
        }
        // No audible input: the buffer still holds the previous block, which would otherwise be
        // played again.
        if (!written)
            memset(m_InputBuffer, 0, count * sizeof(float));
    }
    // Points at whichever buffer holds the latest stage. A bypassed unit, or one without a read
    // callback, passes its summed input on.
    const float* result = m_InputBuffer;
    if (!m_Bypass && m_Description.read != nullptr)
    {
        m_LastReadResult = m_Description.read(&m_State, m_InputBuffer, m_OutputBuffer, length, channels, channels);
        result = m_OutputBuffer;
    }
    // Applied after the bypass check, so the gain counts for bypassed units too. Source and
    // destination may be the same buffer, which is fine as each sample is read before it is
    // overwritten.
    if (m_Gain != 1.0f)
    {
        for (size_t index = 0; index < count; ++index)
            m_OutputBuffer[index] = result[index] * m_Gain;
        result = m_OutputBuffer;
    }
    m_Result = result;
    // The tap sees the finished block, gain included.
    if (m_Tap != nullptr)
        m_Tap->Append(m_Result, length, channels);
    return m_Result;
}

// Runs the read callback on a caller's block, outside the graph: no inputs, gain, tap or block
// cache. The caller must go on with the returned pointer, which is its own input when there is
// nothing to run or the block is larger than the output buffer, and the unit's buffer otherwise.
const float* DSP::ProcessBlock(float* input, unsigned int length, int channels)
{
    if (m_Description.read == nullptr || m_Bypass ||
        static_cast<size_t>(length) * static_cast<size_t>(channels) > m_BufferFloats)
        return input;
    m_LastReadResult = m_Description.read(&m_State, input, m_OutputBuffer, length, channels, channels);
    return m_OutputBuffer;
}

FMOD_RESULT DSP::Generate(float* out, unsigned int frames, int channels)
{
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    // Cleared before the early return, so a unit that is bypassed, inactive or without a read
    // callback leaves silence.
    memset(out, 0, count * sizeof(float));
    if (m_Description.read == nullptr || m_Bypass || !m_Active)
        return FMOD_OK;
    // In place: a generator reads nothing of its input but may look at it.
    return m_Description.read(&m_State, out, out, frames, channels, channels);
}

void DSP::ReleaseGeneratorSound()
{
    if (m_GeneratorSound != nullptr)
        m_GeneratorSound->release();
    m_GeneratorSound = nullptr;
}

// Destroys the unit, so the pointer is dead once this returns. It is taken out of the graph under
// the lock first; the plug-in's release callback runs next, while the state it needs still exists,
// and the object goes last.
FMOD_RESULT DSP::release()
{
    ReleaseGeneratorSound();
    {
        AudioKitDSPLock lock(m_System);
        // The group is told while the unit's links still exist; disconnectAll then drops whatever
        // is left.
        if (m_OwnerGroup != nullptr)
            m_OwnerGroup->RemoveFromChain(*this);
        disconnectAll(true, true);
        m_System.Unlink(*this);
    }
    if (m_Description.release != nullptr)
        m_Description.release(&m_State);
    AudioKitDelete(this, "DSP");
    return FMOD_OK;
}

// Takes the unit out of the graph but keeps it alive for reuse. For a unit in a group's chain the
// group does the unlinking.
FMOD_RESULT DSP::remove()
{
    AudioKitDSPLock lock(m_System);
    if (m_OwnerGroup != nullptr)
        m_OwnerGroup->RemoveFromChain(*this);
    else
        disconnectAll(true, true);
    return FMOD_OK;
}

// Linking the same input twice makes two connections, each with its own mix, and Pull sums both.
// The connection handed back stays valid until it is disconnected, since Disconnect deletes it.
FMOD_RESULT DSP::addInput(DSP* input, DSPConnection** connection)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    // Also refuses linking a unit to itself. A loop would send Pull back to a unit still being
    // computed, which would hand out an unfinished result.
    if (AudioKitReaches(*input, *this))
        return FMOD_ERR_INVALID_PARAM;
    DSPConnection* made = AudioKitNew<DSPConnection>("DSP connection", *input, *this);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    m_Inputs.push_back(made);
    input->m_Outputs.push_back(made);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}

// Deletes the connection after taking it out of both units' lists. Callers must hold the DSP lock,
// and the connection must be in both lists, because erasing at a failed find's end iterator is
// undefined.
FMOD_RESULT DSP::Disconnect(DSPConnection* connection)
{
    DSP& input = connection->Input();
    DSP& output = connection->Output();
    output.m_Inputs.erase(std::find(output.m_Inputs.begin(), output.m_Inputs.end(), connection));
    input.m_Outputs.erase(std::find(input.m_Outputs.begin(), input.m_Outputs.end(), connection));
    AudioKitDelete(connection, "DSP connection");
    return FMOD_OK;
}

// Removes the links in both directions, including several to the same target.
FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    // Counting down keeps the unvisited indexes right while Disconnect erases: with three links,
    // removing index 1 shifts down just the one already checked.
    for (size_t index = m_Inputs.size(); index-- > 0;)
    {
        if (&m_Inputs[index]->Input() == target)
            Disconnect(m_Inputs[index]);
    }
    for (size_t index = m_Outputs.size(); index-- > 0;)
    {
        if (&m_Outputs[index]->Output() == target)
            Disconnect(m_Outputs[index]);
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    AudioKitDSPLock lock(m_System);
    // Disconnect shortens the list each time, which is what ends the loop.
    while (inputs && !m_Inputs.empty())
        Disconnect(m_Inputs.back());
    while (outputs && !m_Outputs.empty())
        Disconnect(m_Outputs.back());
    return FMOD_OK;
}

// Puts `replacement` in this unit's place towards its outputs, keeping each link's mix. It must be
// another unit: with this one, each new link would land back in m_Outputs and the loop would not
// end. New links go to the end of each output's input list.
void DSP::MoveOutputsTo(DSP& replacement)
{
    while (!m_Outputs.empty())
    {
        DSPConnection* connection = m_Outputs.back();
        DSP& output = connection->Output();
        // Read now, because Disconnect deletes the connection.
        const float mix = connection->Mix();
        Disconnect(connection);
        DSPConnection* made = nullptr;
        if (output.addInput(&replacement, &made) == FMOD_OK)
            made->setMix(mix);
    }
}

FMOD_RESULT DSP::getNumInputs(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    *count = static_cast<int>(m_Inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    *count = static_cast<int>(m_Outputs.size());
    return FMOD_OK;
}

// Indexes follow the order of linking and shift down when an earlier link is removed. Either
// output pointer may be null.
FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    AudioKitDSPLock lock(m_System);
    if (index < 0 || static_cast<size_t>(index) >= m_Inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input != nullptr)
        *input = &m_Inputs[index]->Input();
    if (connection != nullptr)
        *connection = m_Inputs[index];
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    AudioKitDSPLock lock(m_System);
    if (index < 0 || static_cast<size_t>(index) >= m_Outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output != nullptr)
        *output = &m_Outputs[index]->Output();
    if (connection != nullptr)
        *connection = m_Outputs[index];
    return FMOD_OK;
}

// Inactive means silence from Pull, whereas bypass lets the input through unprocessed.
FMOD_RESULT DSP::setActive(bool active)
{
    AudioKitDSPLock lock(m_System);
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    *active = m_Active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    AudioKitDSPLock lock(m_System);
    m_Bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    AudioKitDSPLock lock(m_System);
    *bypass = m_Bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // Must come before the clamp, which would let a NaN through, as comparisons with it are false.
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    // Callbacks can rely on the declared range: a chorus delay of 250 ms arrives as 100, which its
    // line is sized for.
    if (m_Description.paramdesc != nullptr)
        value = std::clamp(value, m_Description.paramdesc[index].min, m_Description.paramdesc[index].max);
    if (m_Description.setparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    AudioKitDSPLock lock(m_System);
    return m_Description.setparameter(&m_State, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (m_Description.getparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    float read = 0.0f;
    // The callback writes here rather than to the caller's buffer, whose length it is not told.
    char text[16] = {};
    FMOD_RESULT result;
    {
        // Held just for the callback, which reads state the mixer may be using.
        AudioKitDSPLock lock(m_System);
        result = m_Description.getparameter(&m_State, index, &read, text);
    }
    // Ends the text even if the callback filled all 16 bytes.
    text[sizeof(text) - 1] = '\0';
    if (value != nullptr)
        *value = read;
    if (valueText != nullptr && valueTextLength > 0)
        CopyAudioKitText(valueText, static_cast<size_t>(valueTextLength), text);
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = m_Description.numparameters;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength,
    float* minimum, float* maximum)
{
    if (index < 0 || index >= m_Description.numparameters || m_Description.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& parameter = m_Description.paramdesc[index];
    // One byte longer than a 16-byte field and zeroed, so a name that fills its field without a
    // terminator still ends.
    char nameText[17] = {};
    char labelText[17] = {};
    memcpy(nameText, parameter.name, sizeof(parameter.name));
    memcpy(labelText, parameter.label, sizeof(parameter.label));
    // Name and label carry no length, so the caller's buffers need room for 16 bytes; null skips
    // either one.
    CopyAudioKitText(name, 16, nameText);
    CopyAudioKitText(label, 16, labelText);
    if (description != nullptr && descriptionLength > 0)
        CopyAudioKitText(description, static_cast<size_t>(descriptionLength),
            parameter.description != nullptr ? parameter.description : "");
    if (minimum != nullptr)
        *minimum = parameter.min;
    if (maximum != nullptr)
        *maximum = parameter.max;
    return FMOD_OK;
}

// A unit without a reset callback has nothing to clear and counts as success. Otherwise the lock
// keeps the callback from clearing state in the middle of a block.
FMOD_RESULT DSP::reset()
{
    if (m_Description.reset == nullptr)
        return FMOD_OK;
    AudioKitDSPLock lock(m_System);
    return m_Description.reset(&m_State);
}

FMOD_RESULT DSP::setPosition(unsigned int position)
{
    if (m_Description.setposition == nullptr)
        return FMOD_OK;
    AudioKitDSPLock lock(m_System);
    return m_Description.setposition(&m_State, position);
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight)
{
    // Same spare-byte approach as in getParameterInfo. The caller's name buffer needs 32 bytes and
    // receives at most 31 characters.
    char nameText[33] = {};
    memcpy(nameText, m_Description.name, sizeof(m_Description.name));
    CopyAudioKitText(name, 32, nameText);
    if (version != nullptr)
        *version = m_Description.version;
    if (channels != nullptr)
        *channels = m_Description.channels;
    // Both sizes are reported as zero, whatever the description holds.
    if (configWidth != nullptr)
        *configWidth = 0;
    if (configHeight != nullptr)
        *configHeight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type)
{
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *type = m_Type;
    return FMOD_OK;
}

// Replaces the pointer first taken from the description. It is merely stored, so what it points to
// stays the caller's to free.
FMOD_RESULT DSP::setUserData(void* userData)
{
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userData = m_UserData;
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = &m_System;
    return FMOD_OK;
}
}
