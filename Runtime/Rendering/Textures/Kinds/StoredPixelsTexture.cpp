/*
 * Decides when the shared pixel block goes to the device, while the derived kind supplies the
 * test, the upload and the mip rebuild. Loading, the script Apply and device re-uploads end in the
 * same pair: CanUploadPixels, then UploadToDevice. Creation replaces the block through
 * AdoptCreatedBlock, and a read record finishes in SettleStoredGeometry.
 */
#include "Runtime/Rendering/Textures/Kinds/StoredPixelsTexture.h"

StoredPixelsTexture::StoredPixelsTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

StoredPixelsTexture::~StoredPixelsTexture()
{
    m_Storage.FreeBlock();
    m_Storage.ReleaseDeviceTexture(GetOwnTextureID(), true);
}

void StoredPixelsTexture::ReleaseBeforeDestroy()
{
    ReleasePendingUpload();
    m_Storage.ReleaseDeviceTexture(GetOwnTextureID(), true);
    Texture::ReleaseBeforeDestroy();
}

void StoredPixelsTexture::ApplyLoadedState(int32_t mode)
{
    // These two modes stop here without a block, before the streamed path is tried.
    if ((mode == 0 || mode == 4) && m_Storage.data == nullptr)
        return;
    // Streamed pixels come first; the block is uploaded only when that path did not take the job.
    if (UploadFromStreamedData())
        return;
    if (CanUploadPixels())
        UploadToDevice();
}

void StoredPixelsTexture::ApplyLoadedStateThreaded()
{
    QueueAsyncUpload(0, 0);
}

void StoredPixelsTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool StoredPixelsTexture::HasReloadableData() const
{
    return m_Storage.data != nullptr || IsReloadableFromStoredFile();
}

void StoredPixelsTexture::UpdateImageData(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMips();
    if (CanUploadPixels())
        UploadToDevice();
}

void StoredPixelsTexture::ReleasePixelData()
{
    m_Storage.ReleasePixelData(GetOwnTextureID());
}

void StoredPixelsTexture::MakeDeviceCopyOnly()
{
    m_Storage.MakeDeviceCopyOnly();
}

void StoredPixelsTexture::ReleaseDeviceTexture(bool force)
{
    m_Storage.ReleaseDeviceTexture(GetOwnTextureID(), force);
}

void StoredPixelsTexture::UploadPixelsToDevice()
{
    if (m_Storage.ReuploadIsHandled(*this))
        return;
    if (CanUploadPixels())
        UploadToDevice();
}

void StoredPixelsTexture::SettleStoredGeometry(bool fits, int32_t mipCount, int32_t width, int32_t height)
{
    if (!fits)
    {
        m_Format = 5;
        mipCount = 1;
    }
    SetMipCount(mipCount);
    // A record that did not fit may leave 0 x 0, which must not be divided by.
    if (width > 0 && height > 0)
        SetTexelSize(1.0f / float(width), 1.0f / float(height));
}

void StoredPixelsTexture::AdoptCreatedBlock(const ArrayTextureBlock& created, int32_t format)
{
    // Must precede Adopt, or the release would hit the new block.
    ReleasePixelData();
    m_Format = format;
    SetMipCount(created.mipCount);
    m_Storage.Adopt(created.block, created.size, created.layerSize);
}
