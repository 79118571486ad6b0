/*
 * Allocates the movie texture handler and makes its texture on first request, with the handler
 * itself as the body to read.
 */
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Audio/DownloadAudioAssets.h"

DownloadHandlerMovieTexture* DownloadHandlerMovieTexture::Create()
{
    void* block = AllocateMemory(sizeof(DownloadHandlerMovieTexture), alignof(DownloadHandlerMovieTexture), kMemWebRequest);
    return block != nullptr ? new (block) DownloadHandlerMovieTexture() : nullptr;
}

Object* DownloadHandlerMovieTexture::GetMovieTexture()
{
    // Null is not kept, so a later call tries again.
    if (m_MovieTexture == nullptr)
        m_MovieTexture = CreateMovieTextureFromDownload(*this);
    return m_MovieTexture;
}
