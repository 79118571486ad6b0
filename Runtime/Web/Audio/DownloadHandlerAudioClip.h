#pragma once
// A body kept in memory that scripts turn into one audio clip, made on the first access and kept.
// Main thread, except the buffer's own threads.
#include <cstdint>

#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"

class Object;

class DownloadHandlerAudioClip final : public DownloadHandlerBuffer
{
public:
    /// A new handler (label "WebRequest") for the URL and audio type (0: from the URL), or null.
    static DownloadHandlerAudioClip* Create(const char* url, int32_t audioType);

    /// The clip, made on the first call (neither streamed nor compressed); null when none can be.
    Object* GetAudioClip();
    const core::string& GetUrl() const { return m_Url; }
    int32_t GetAudioType() const { return m_AudioType; }

private:
    DownloadHandlerAudioClip(const char* url, int32_t audioType);
    /// Forgets the clip; the clip belongs to the object system.
    ~DownloadHandlerAudioClip() override { m_AudioClip = nullptr; }

    core::string m_Url;
    int32_t m_AudioType = 0;
    Object* m_AudioClip = nullptr;
};
