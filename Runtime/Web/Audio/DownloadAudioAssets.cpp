#include "Runtime/Web/Audio/DownloadAudioAssets.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"

Object* CreateAudioClipFromDownload(DownloadHandler& handler, const char* url, bool streamed, bool compressed,
    int32_t audioType)
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (audio.IsAudioDisabled())
        return nullptr;
    DownloadHandlerDataStream* stream = DownloadHandlerDataStream::Create(handler);
    if (stream == nullptr)
        return nullptr;
    Object* clip = audio.CreateAudioClipFromStream(*stream, url != nullptr ? url : "", streamed, compressed, audioType);
    // A clip that keeps the stream took a reference of its own.
    stream->Release();
    return clip;
}

Object* CreateMovieTextureFromDownload(DownloadHandler& handler)
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (audio.IsAudioDisabled())
        return nullptr;
    DownloadHandlerDataStream* stream = DownloadHandlerDataStream::Create(handler);
    if (stream == nullptr)
        return nullptr;
    Object* movie = audio.CreateMovieTextureFromStream(*stream);
    // The movie texture took over the stream's first reference; a refusal leaves it with us.
    if (movie == nullptr)
        stream->Release();
    return movie;
}
