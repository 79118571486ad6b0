#pragma once
// Test helpers of the stored texture forms: the fields a file may hold for a Texture2D (any
// values, written by the project's transfer writer) and a resource file for streamed pixels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

// The stored fields of a Texture2D, any values allowed: what a file may hold. Version 1 stores
// "m_MipMap" in place of "m_MipCount".
struct StoredTexture2D
{
    int32_t version = 2;
    core::string name;
    int32_t width = 4, height = 4, completeImageSize = 64, format = 4, mipCount = 1;
    bool mipMap = false;
    bool readable = true;
    int32_t imageCount = 1, dimension = 2;
    GLTextureSettings settings;
    int32_t lightmapFormat = 0, colorSpace = 1;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64, 0x44);
    StreamingInfo stream;

    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name", kTransferMetaHidden);
        transfer.Transfer(width, "m_Width", 16);
        transfer.Transfer(height, "m_Height", 16);
        transfer.Transfer(completeImageSize, "m_CompleteImageSize", 16);
        transfer.Transfer(format, "m_TextureFormat", 1);
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap", 16);
        else
            transfer.Transfer(mipCount, "m_MipCount", 16);
        transfer.Transfer(readable, "m_IsReadable", kTransferMetaAlignBytes);
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", 16);
        transfer.Transfer(dimension, "m_TextureDimension", 1);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        uint32_t count = uint32_t(pixels.size());
        transfer.TransferTypelessData(count, "image data", 1);
        transfer.TransferTypelessDataBytes(count, pixels.data(), 1);
        transfer.TransferStreamingInfo("m_StreamData", stream);
    }
};

/// A stored form named `name` with the given header fields; the rest keep their defaults.
inline StoredTexture2D StoredTexture2DHeader(const char* name, int32_t width, int32_t height, int32_t completeImageSize,
    int32_t format, int32_t mipCount, int32_t imageCount)
{
    StoredTexture2D stored;
    stored.name.assign(name);
    stored.width = width;
    stored.height = height;
    stored.completeImageSize = completeImageSize;
    stored.format = format;
    stored.mipCount = mipCount;
    stored.imageCount = imageCount;
    return stored;
}

// A resource file of `bytes` in the temporary folder, removed with the holder; the file system
// front end and the asynchronous reader are made for it when the runner has none.
struct ResourceFile
{
    explicit ResourceFile(const std::vector<uint8_t>& bytes, const char* name)
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            ownsFileSystem = true;
        }
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            ownsReader = true;
        }
        path = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~ResourceFile()
    {
        if (ownsReader)
            DestroyAsyncReadManager();
        std::remove(path.c_str());
        if (ownsFileSystem)
            DestroyFileSystem();
    }
    std::string path;
    bool ownsFileSystem = false;
    bool ownsReader = false;
};


/// Every image's bytes of a texture's pixel data; empty without one.
inline std::vector<uint8_t> StoredPixelBytes(const Texture2D& texture)
{
    const SharedPixelData* data = texture.GetPixelData();
    if (data == nullptr)
        return {};
    return std::vector<uint8_t>(data->GetBytes(), data->GetBytes() + data->m_ImageSize * uint64_t(data->m_ImageCount));
}

/// Writes one seed of the texture-kinds fuzz target: the selector byte, then a stored form.
/// False when the file cannot be written.
inline bool WriteTextureKindsFuzzSeed(const char* folder, const char* name, uint8_t selector, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), selector);
    const std::string path = std::string(folder) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
