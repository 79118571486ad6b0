#pragma once
// A body kept in memory that scripts turn into one movie texture, made on the first access and
// kept; it can start playing while the body still arrives. Main thread, except the buffer's own
// threads.
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"

class Object;

class DownloadHandlerMovieTexture final : public DownloadHandlerBuffer
{
public:
    /// A new handler (label "WebRequest"), or null.
    static DownloadHandlerMovieTexture* Create();

    /// The movie texture, made on the first call; null when none can be.
    Object* GetMovieTexture();

private:
    DownloadHandlerMovieTexture() = default;
    /// Forgets the movie texture; it belongs to the object system.
    ~DownloadHandlerMovieTexture() override { m_MovieTexture = nullptr; }

    Object* m_MovieTexture = nullptr;
};
