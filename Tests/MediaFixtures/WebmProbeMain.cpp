// Prints what the WebM decoder makes of a file: size, rate, frame count, alpha mode and audio
// tracks, then decodes every frame to planes and, from the start again, to RGBA, and prints one
// hash of each frame's planes and of its RGBA:
//
//     QueltWebmProbe [--alpha-mode N] FILE.webm
//
// --alpha-mode passes the alpha mode a clip asks for (3: colour and alpha side by side).
// Exit status 1 when the file does not open.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"

namespace
{
// FNV-1a over a byte range, continued from the hash given.
uint64_t HashBytes(const std::vector<uint8_t>& bytes, uint64_t hash = 14695981039346656037ull)
{
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

int Probe(const char* path, int alphaMode)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(kVideoMediaKindWebM);
    VideoMediaInfo request;
    request.SetAlphaMode(alphaMode);
    if (decoder == nullptr || !decoder->Open(core::string(path), core::string(), 0, 0, 'r', &request))
    {
        std::printf("refused\n");
        DestroyVideoMediaDecoder(decoder);
        return 1;
    }
    const VideoMediaInfo& info = *decoder->GetInfo();
    int32_t width = 0;
    int32_t height = 0;
    info.GetSize(width, height);
    std::printf("size %dx%d\nfps %.3f\nframes %" PRId64 "\nalpha %d\naudio tracks %d\n", width, height, info.GetFrameRate(),
        decoder->GetFrameCount(), info.GetAlphaMode(), info.GetAudioTrackCount());
    for (uint16_t track = 0; track < info.GetAudioTrackCount(); ++track)
        std::printf("audio %d: %d channels, %d Hz, language '%s'\n", track, info.GetAudioChannelCount(track),
            info.GetAudioSampleRate(track), info.GetAudioLanguage(track).c_str());

    // The Y image has room for an alpha stream beside the colour.
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = (height + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(2 * width) * height), u(static_cast<size_t>(chromaWidth) * chromaHeight), v(u.size());
    std::vector<uint8_t> rgba(static_cast<size_t>(4 * width) * height);
    VideoImage yImage{2 * width, height, 2 * width, y.data()};
    VideoImage uImage{chromaWidth, chromaHeight, chromaWidth, u.data()};
    VideoImage vImage{chromaWidth, chromaHeight, chromaWidth, v.data()};
    VideoImage rgbaImage{width, height, 4 * width, rgba.data()};
    std::vector<uint64_t> planeHashes;
    VideoFrameInfo frame;
    while (decoder->DecodeNextFramePlanes(yImage, uImage, vImage, frame))
        planeHashes.push_back(HashBytes(v, HashBytes(u, HashBytes(y))));
    decoder->Rewind();
    for (size_t i = 0; i < planeHashes.size() && decoder->DecodeNextFrameRGBA(rgbaImage, frame); ++i)
        std::printf("frame %zu planes %016" PRIx64 " rgba %016" PRIx64 "\n", i, planeHashes[i], HashBytes(rgba));
    DestroyVideoMediaDecoder(decoder);
    return 0;
}
}

int main(int argc, char** argv)
{
    int alphaMode = 0;
    if (argc == 4 && std::strcmp(argv[1], "--alpha-mode") == 0)
        alphaMode = std::atoi(argv[2]);
    else if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s [--alpha-mode N] FILE.webm\n", argv[0]);
        return 2;
    }
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    CreateFileSystem();
    const int result = Probe(argv[argc - 1], alphaMode);
    DestroyFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return result;
}
