/*
 * Implements the clip's derived length, its bounds-checked audio track access and its stored form.
 * The audio data is kept in three parallel arrays indexed by track; SetAudioTrackCount sizes them
 * together, and the per-track setters write only to tracks that already exist, so the count has to
 * be set first. Transfer defines the field order for the type tree, for writing and for reading
 * alike.
 */
#include "Runtime/Video/Clip/VideoClip.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(VideoClip, 329)

VideoClip::VideoClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

VideoClip::~VideoClip() = default;

double VideoClip::GetLength() const
{
    // The comparison is also false for a NaN rate, which therefore gives 0 as well.
    return m_FrameRate > 0.0 ? double(m_FrameCount) / m_FrameRate : 0.0;
}

uint16_t VideoClip::GetAudioChannelCount(uint16_t track) const
{
    // Each getter checks the array it reads, not a shared count, because Transfer reads the three
    // arrays independently of each other.
    return track < m_AudioChannelCount.size() ? m_AudioChannelCount[track] : 0;
}

uint32_t VideoClip::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioSampleRate.size() ? m_AudioSampleRate[track] : 0;
}

core::string VideoClip::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioLanguage.size() ? m_AudioLanguage[track] : core::string();
}

void VideoClip::SetAudioTrackCount(uint16_t count)
{
    // Existing tracks keep their values: going from 2 to 3 adds one zeroed entry to each array,
    // and going to 1 cuts the tail.
    m_AudioChannelCount.resize_initialized(count, 0);
    m_AudioSampleRate.resize_initialized(count, 0);
    m_AudioLanguage.resize_initialized(count, core::string());
}

void VideoClip::SetAudioChannelCount(uint16_t track, uint16_t channels)
{
    if (track < m_AudioChannelCount.size())
        m_AudioChannelCount[track] = channels;
}

void VideoClip::SetAudioSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_AudioSampleRate.size())
        m_AudioSampleRate[track] = rate;
}

void VideoClip::SetAudioLanguage(uint16_t track, const core::string& language)
{
    if (track < m_AudioLanguage.size())
        m_AudioLanguage[track] = language;
}

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    // The base class goes first, which puts the name ahead of the clip's own fields. Stored order
    // doesn't follow declaration order: m_Format is the first member but the eleventh stored
    // field.
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_OriginalPath, "m_OriginalPath", kTransferMetaHidden);
        // A string can end at any byte, so the stream is aligned before the integers.
        transfer.Align();
        transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", kTransferMetaHidden);
        transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", kTransferMetaHidden);
        transfer.Transfer(m_Width, "Width", kTransferMetaHidden);
        transfer.Transfer(m_Height, "Height", kTransferMetaHidden);
        transfer.Transfer(m_PixelAspectRatioNumerator, "m_PixelAspecRatioNum", kTransferMetaHidden);
        transfer.Transfer(m_PixelAspectRatioDenominator, "m_PixelAspecRatioDen", kTransferMetaHidden);
        transfer.Transfer(m_FrameRate, "m_FrameRate", kTransferMetaHidden);
        transfer.Transfer(m_FrameCount, "m_FrameCount", kTransferMetaHidden);
        transfer.Transfer(m_Format, "m_Format", kTransferMetaHidden);
        transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", kTransferMetaHidden);
        // The elements are 16 bits wide: three tracks take 6 bytes, which would leave the next
        // array off a four-byte boundary.
        transfer.Align();
        transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", kTransferMetaHidden);
        transfer.Align();
        transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", kTransferMetaHidden);
        transfer.Align();
        transfer.Transfer(m_ExternalResources, "m_ExternalResources");
        transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(VideoClip)
