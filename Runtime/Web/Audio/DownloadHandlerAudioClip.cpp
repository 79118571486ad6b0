/*
 * Allocates the audio clip handler under the web request label and makes its clip lazily from the
 * URL and audio type stored at construction.
 */
#include "Runtime/Web/Audio/DownloadHandlerAudioClip.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"

DownloadHandlerAudioClip* DownloadHandlerAudioClip::Create(const char* url, int32_t audioType)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerAudioClip), alignof(DownloadHandlerAudioClip), kMemWebRequest);
    return block != nullptr ? new (block) DownloadHandlerAudioClip(url, audioType) : nullptr;
}

DownloadHandlerAudioClip::DownloadHandlerAudioClip(const char* url, int32_t audioType)
    : m_Url(url != nullptr ? url : "", kMemWebRequest), m_AudioType(audioType)
{
}

Object* DownloadHandlerAudioClip::GetAudioClip()
{
    // A null result is not remembered: after a refusal the next call tries again with a new
    // stream.
    if (m_AudioClip == nullptr)
        m_AudioClip = CreateAudioClipFromDownload(*this, m_Url.c_str(), false, false, m_AudioType);
    return m_AudioClip;
}
