#pragma once
// A body kept in memory and decoded into a Texture2D once it is complete: the PNG or JPEG decode
// runs on the request's worker, the texture is registered and uploaded on the main thread. A body
// that is neither gives no texture.
//
// Threads: the buffer's (transfer thread); OnCompleteContent on a worker; Complete and the
// texture on the main thread.
#include <cstdint>

#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"

class Texture2D;

class DownloadHandlerTexture final : public DownloadHandlerBuffer
{
public:
    /// A new handler (label "WebRequest"), or null; a texture of a non-readable handler keeps no
    /// pixels readable by scripts after its upload.
    static DownloadHandlerTexture* Create(bool readable);

    /// Decodes the body once, when it is not empty and is a PNG or JPEG.
    void OnCompleteContent() override;
    /// Registers and uploads the decoded texture, then the handler is done.
    void Complete() override;
    bool RequiresMainThreadCompletion() const override { return true; }

    /// The texture once decoded (registered only after Complete), else null.
    Texture2D* GetTexture() const { return m_Texture; }
    /// The texture's instance ID once registered (0 before): scripts may destroy the texture, so
    /// script access finds it by this ID and never through the pointer.
    int32_t GetTextureInstanceID() const { return m_TextureInstanceID; }
    bool IsNonReadable() const { return m_NonReadable; }

private:
    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}
    /// A texture decoded but never finished (the request failed afterwards) belongs to nobody else.
    ~DownloadHandlerTexture() override;

    Texture2D* m_Texture = nullptr;
    bool m_NonReadable = false;
    bool m_Registered = false;
    int32_t m_TextureInstanceID = 0;
};
