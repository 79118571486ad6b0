/*
 * Turns a finished body into a texture in two steps. OnCompleteContent checks the signature and
 * decodes; Complete registers the result, notes its instance ID and marks the handler done.
 * m_Registered records which side owns the texture, and the destructor relies on it.
 */
#include "Runtime/Web/Texture/DownloadHandlerTexture.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Images/LoadImage.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Only these two reach the decoder: anything else (a text or HTML body from a misconfigured
// server) must give no texture rather than the decoder's error image.
bool IsPNGOrJPEG(const uint8_t* data, uint64_t size)
{
    static const uint8_t kPNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= sizeof(kPNG) && std::memcmp(data, kPNG, sizeof(kPNG)) == 0)
        return true;
    // The shorter JPEG signature needs its own length check, since bodies under eight bytes also
    // get here.
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}
} // namespace

DownloadHandlerTexture* DownloadHandlerTexture::Create(bool readable)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerTexture), alignof(DownloadHandlerTexture), kMemWebRequest);
    return block != nullptr ? new (block) DownloadHandlerTexture(readable) : nullptr;
}

DownloadHandlerTexture::~DownloadHandlerTexture()
{
    // After registration the object system owns the texture and a script may already have
    // destroyed it, so the pointer must not be touched then.
    if (m_Texture != nullptr && !m_Registered)
        DestroyObjectInstance(m_Texture);
    m_Texture = nullptr;
}

void DownloadHandlerTexture::OnCompleteContent()
{
    if (m_Texture != nullptr || GetDataLength() == 0 || !IsPNGOrJPEG(GetData(), GetDataLength()))
        return;
    m_Texture = CreateTexture2DFromImageData(GetData(), static_cast<size_t>(GetDataLength()), m_NonReadable);
}

void DownloadHandlerTexture::Complete()
{
    if (m_Texture != nullptr && !m_Registered)
    {
        FinishDownloadedTexture(*m_Texture);
        m_TextureInstanceID = m_Texture->GetInstanceID();
        m_Registered = true;
    }
    // Done comes last, and also without a texture: script access checks IsDone before it reads the
    // instance ID.
    SetDone();
}
