/*
 * Plays an Ogg movie, held as stored bytes or arriving through a stream, into a video texture.
 * LoadMovie hands the source to the playback and, when video was found, sizes the image to the
 * picture; after that Update uploads only when the playback wrote a new frame. IsLoaded, true once
 * the playback has video or sound, gates playing, updating and the device texture calls.
 * InitStream belongs before the load, since LoadMovie picks its source by m_Stream.
 */
#include "Modules/Audio/Public/Movies/MovieTexture.h"

#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(MovieTexture, 152)

namespace
{
// The buffer format of a movie's image: RGBA32.
constexpr int32_t kMovieBufferTextureFormat = 4;
} // namespace

MovieTexture::MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_MovieData(label), m_Playback(this)
{
    // 1 is the clamp mode; with it, filtering at a picture edge does not blend in the opposite
    // edge.
    GLTextureSettings& settings = GetSettingsForWrite();
    settings.m_WrapU = 1;
    settings.m_WrapV = 1;
    settings.m_WrapW = 1;
}

MovieTexture::~MovieTexture()
{
    // Drops only the reference InitStream took. The members go after this body, m_Playback before
    // m_MovieData, because the playback reads those bytes in place.
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Stream = nullptr;
}

void MovieTexture::ReleaseBeforeDestroy()
{
    m_Playback.Cleanup();
    m_Playback.SetAudioClip(nullptr);
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag lives in the playback, so it passes through a local: a write puts the same value
    // back, a read stores the new one.
    bool loop = m_Playback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    m_Playback.SetLoop(loop);
    transfer.Align();
    transfer.Transfer(m_AudioClip, "m_AudioClip", kTransferMetaClipCompressionFlag);
    // A reference remap visits only fields that refer to objects; the movie bytes and the colour
    // space hold no reference.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_MovieData, "m_MovieData", kTransferMetaHidden);
        transfer.Align();
        int32_t colorSpace = GetStoredColorSpace();
        transfer.Transfer(colorSpace, "m_ColorSpace", kTransferMetaHidden);
        if constexpr (TransferFunction::kIsReading)
            StoreColorSpace(colorSpace);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MovieTexture)

AudioClip* MovieTexture::GetAudioClip() const
{
    if (m_AudioClip.m_InstanceID == 0)
        return nullptr;
    return static_cast<AudioClip*>(ResolveReferenceOfClass(m_AudioClip.m_InstanceID, AudioClip::GetClassTypeRecord()));
}

void MovieTexture::SetMovieData(const uint8_t* data, size_t size)
{
    // No fill is needed, as the copy overwrites every byte. The playback keeps a pointer into this
    // storage once loaded, so the bytes must be set before that.
    m_MovieData.resize_uninitialized(size);
    if (size != 0)
        memcpy(m_MovieData.data(), data, size);
}

void MovieTexture::LoadMovie()
{
    // The results are not kept: whether the load worked is read back through HasVideo and
    // HasAudio. A movie with sound alone leaves the image size untouched.
    if (m_Stream == nullptr)
        m_Playback.LoadMovieData(m_MovieData.data(), static_cast<uint32_t>(m_MovieData.size()));
    else
        m_Playback.LoadMovieData(m_Stream);
    if (m_Playback.HasVideo())
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
}

void MovieTexture::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (AudioClip* clip = GetAudioClip())
        m_Playback.SetAudioClip(clip);
    LoadMovie();
}

void MovieTexture::ReleaseDeviceTexture(bool force)
{
    (void)force;
    if (!IsLoaded())
        return;
    // Only the device's texture goes. The image buffer stays, which lets UploadPixelsToDevice
    // rebuild from it when the size still matches.
    if (GfxDevice* device = GetGfxDeviceOrMainDevice(); device != nullptr && GetOwnTextureID() != 0)
        device->DeleteTexture(GetOwnTextureID());
}

void MovieTexture::UploadPixelsToDevice()
{
    if (!IsLoaded())
        return;
    const int32_t width = m_Playback.GetMovieWidth();
    const int32_t height = m_Playback.GetMovieHeight();
    if (GetImageBuffer() == nullptr || width != GetWidth() || height != GetHeight())
    {
        ReleaseVideoMemory();
        InitVideoMemory(width, height);
    }
    else
        RecreateDeviceTexture();
    UploadTextureData();
}

void MovieTexture::Update()
{
    if (IsLoaded() && m_Playback.Update())
        UploadTextureData();
}

void MovieTexture::Play()
{
    // A download may have had fewer than kStreamStartBytes at the last attempt, so each Play tries
    // the load again.
    if (!IsLoaded())
        LoadMovie();
    if (!IsLoaded())
        return;
    m_Playback.Play();
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    if (!IsLoaded())
        return;
    m_Playback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    if (!IsLoaded())
        return;
    m_Playback.Stop();
    m_IsPlaying = false;
}

bool MovieTexture::IsPlaying() const
{
    return IsLoaded() && m_Playback.IsPlaying();
}

int32_t MovieTexture::GetBufferTextureFormat() const
{
    return kMovieBufferTextureFormat;
}

void MovieTexture::InitStream(MovieDataStream* stream)
{
    // The new reference is taken before the old one is dropped, so passing the stream already held
    // cannot free it in between.
    if (stream != nullptr)
        stream->AddRef();
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Stream = stream;
    if (stream == nullptr)
    {
        m_AudioClip.m_InstanceID = 0;
        return;
    }
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    if (clip == nullptr)
    {
        m_AudioClip.m_InstanceID = 0;
        return;
    }
    clip->Reset();
    m_AudioClip.m_InstanceID = clip->GetInstanceID();
    m_Playback.SetAudioClip(GetAudioClip());
}

bool MovieTexture::IsReadyToPlay()
{
    if (!IsLoaded())
        LoadMovie();
    if (!IsLoaded())
        return false;
    if (m_Stream == nullptr)
        return true;
    m_Stream->Lock();
    // Written as a negation so that -1 (unknown) and NaN both lead to an estimate. Once positive,
    // the duration is not estimated again.
    if (!(m_Playback.GetDuration() > 0.0f))
    {
        // The whole file's size from the share received, and its playing time at the movie's rate.
        // Without progress there is no estimate yet (and no size to truncate to 32 bits).
        const float progress = m_Stream->GetProgress();
        const float total = progress > 0.0f ? static_cast<float>(m_Stream->GetSize()) / progress : 0.0f;
        if (total >= 1.0f && total < 2147483648.0f)
        {
            // Bits per second times 0.125 is bytes per second. With 2000000 bytes at progress 0.25
            // the total is 8000000; at 500000 bits per second, or 62500 bytes, that lasts 128
            // seconds.
            const auto totalBytes = static_cast<int32_t>(total);
            // A movie without any bit rate gets an infinite estimate.
            m_Playback.SetDuration(static_cast<float>(totalBytes / (m_Playback.GetMovieBitrate() * 0.125)));
        }
    }
    const double eta = m_Stream->GetETA();
    m_Stream->Unlock();
    // The duration gets a tenth on top: 128 seconds count as ready while the download needs less
    // than about 140.8. An unknown duration gives -1.1, which no wait of zero or more lies below.
    return m_Playback.GetDuration() * 1.1f > eta;
}
