#pragma once
// Test helper: the "QueltWeb" fixture of Data/web-payload.lzma. The payload is rebuilt here from
// its recipe (Data/README.md), so tests compare decoded bytes with bytes made without any codec.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"

struct WebPayload
{
    /// "mainData", "level0.resS", "sharedassets0.assets".
    std::vector<ArchiveBytes> files;
    /// The node list followed by the three files.
    ArchiveBytes payload;
};

inline WebPayload MakeWebPayload()
{
    WebPayload web;
    ArchiveBytes mainData(40000);
    for (size_t index = 0; index < mainData.size(); ++index)
        mainData[index] = uint8_t(index * 31 + index / 7);
    ArchiveBytes resource(80000);
    uint32_t state = 12345;
    for (uint8_t& byte : resource)
    {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        byte = uint8_t(state >> 16);
    }
    ArchiveBytes shared;
    const std::string text = "shared assets text ";
    for (int repeat = 0; repeat < 1500; ++repeat)
        shared.insert(shared.end(), text.begin(), text.end());
    web.files = {mainData, resource, shared};

    const char* const names[] = {"mainData", "level0.resS", "sharedassets0.assets"};
    uint32_t offset = 4;
    for (const char* name : names)
        offset += uint32_t(std::string(name).size()) + 1 + 8;
    ArchiveByteBuilder list;
    list.U32(3);
    for (size_t index = 0; index < 3; ++index)
    {
        list.Text(names[index]).U32(offset).U32(uint32_t(web.files[index].size()));
        offset += uint32_t(web.files[index].size());
    }
    web.payload = list.Get();
    for (const ArchiveBytes& file : web.files)
        web.payload.insert(web.payload.end(), file.begin(), file.end());
    return web;
}

/// A version-5 "QueltWeb" archive around an LZMA payload stream (properties, length, stream).
inline ArchiveBytes BuildWebArchive(const ArchiveBytes& stream, uint32_t payloadSize)
{
    constexpr uint32_t kPayloadOffset = 80;
    ArchiveByteBuilder archive;
    archive.Text("QueltWeb").U32(5).Text("ev").Text("pv").Zeros(20).U32(0).U32(kPayloadOffset).U32(1).U32(1);
    archive.U32(uint32_t(stream.size())).U32(payloadSize).U32(kPayloadOffset + uint32_t(stream.size())).U32(0);
    archive.Zeros(kPayloadOffset - archive.Size()).Bytes(stream);
    return archive.Get();
}
