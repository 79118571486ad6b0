#pragma once
// The procedural-texture kit's calls: a linker that merges packages (README.md) into one linked
// binary, and an engine that evaluates a linked binary's outputs synchronously on the calling
// thread. Every call returns a KitResult, 0 meaning success. A context, linker or handle is used by
// one thread at a time; separate objects may be used on separate threads.
#include <cstddef>
#include <cstdint>

struct KitContext;
struct KitHandle;
struct KitLinkerContext;
struct KitLinkerHandle;

enum KitResult : int32_t
{
    kKitOk = 0,
    kKitErrorInvalidArgument = 1,
    /// Package or linked bytes the kit refuses (another header, a size or link that does not fit).
    kKitErrorBadData = 2,
    kKitErrorOutOfMemory = 3,
    kKitErrorUnknownUid = 4,
    /// A pixel format the kit has no encoder for.
    kKitErrorUnsupportedFormat = 5,
    /// Past the last input or output description.
    kKitErrorNoMore = 6,
    kKitErrorNothingSelected = 7,
};

/// The constants the system creates its contexts with; others are refused.
constexpr uint32_t kKitEngineVersion = 65541;
constexpr uint32_t kKitLinkerVersion = 65537;
constexpr uint32_t kKitLinkerPlatform = 19;

/// KitSetInput flag of a hint: no value.
constexpr uint32_t kKitInputHint = 2048;

/// Kit pixel formats the engine writes: RGBA 8 bits per channel, RGBA float, RG float. The block
/// formats (1, 17, 7, 11) are refused: the kit has no encoder for them.
constexpr uint8_t kKitFormatRGBA8 = 0;
constexpr uint8_t kKitFormatRGBAFloat = 64;
constexpr uint8_t kKitFormatRGFloat = 80;

/// One generated output: every mip level's pixels one after the other, level 0 first.
struct SubstanceTexture
{
    /// From the context's allocation callback; whoever takes the texture frees it.
    void* buffer = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelsOrder = 0;
    /// Levels in `buffer`; 0 would mean a full chain (the kit always writes the count).
    uint8_t mipCount = 0;
};

/// What an image node asks the image-input callback for: a texture description (buffer null,
/// the size and format wanted), then the size again, the kit pixel format (0 RGBA, 8 RGB, 12 grey,
/// + 16 for 16 bits a channel) and the mipmap count. 32 bytes.
struct KitImageRequest
{
    SubstanceTexture texture;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t mipCount = 1;
    uint8_t reserved[6] = {};
};
static_assert(sizeof(SubstanceTexture) == 16 && sizeof(KitImageRequest) == 32, "the kit's records keep their sizes");

/// Resource settings: 112 bytes, one byte per processor at 4..35 and the memory budget at 72. A
/// budget of 0 is unlimited; when a computation's scratch would exceed a budget above 1 byte the
/// kit reports it once through the budget callback and computes all the same.
struct KitResourceSettings
{
    uint8_t bytes[112] = {};
};

struct KitInputDesc
{
    uint32_t uid = 0;
    /// A KitValueType (KitGraph.h).
    uint32_t type = 0;
    /// The default's four components: floats for the float types, int32 for the integer ones.
    const void* defaultValue = nullptr;
};

struct KitOutputDesc
{
    uint32_t uid = 0;
    uint32_t pixelFormat = 0;
    uint32_t mipmaps = 0;
    uint32_t usage = 0;
};

/// One destination channel of a shuffled output: which output and channel it takes, and the
/// levels it maps through when the table's `useLevels` is set.
struct KitChannelSource
{
    uint32_t sourceUid = 0;
    uint32_t sourceChannel = 0;
    float levelMin = 0.0f;
    float levelMax = 0.0f;
};

struct KitChannelShuffle
{
    KitChannelSource channels[4];
    uint32_t useLevels = 0;
};

/// Callback kinds of an engine context, and their signatures.
enum KitCallbackKind : int32_t
{
    kKitCallbackOutputCompleted = 2,
    kKitCallbackBudgetExceeded = 3,
    kKitCallbackMalloc = 5,
    kKitCallbackFree = 6,
    kKitCallbackImageInput = 9,
    kKitCallbackEmpty = 10,
};
using KitOutputCompletedFunction = void (*)(KitHandle* handle, uint32_t outputIndex, void* userData);
using KitBudgetExceededFunction = void (*)(void* userData);
/// Called during a start, once for each image node, before the node reads its image input's
/// texture: the callback may fill or re-point that texture (the one KitSetInput was given).
using KitImageInputFunction = void (*)(KitHandle* handle, uint32_t inputIndex, const KitImageRequest* request, void* userData);
using KitMallocFunction = void* (*)(size_t size, size_t alignment);
using KitFreeFunction = void (*)(void* pointer);
/// Kind of a linker renaming: 0 output, 1 input, 2 node (the system ignores nodes).
using KitUidChangedFunction = void (*)(uint32_t kind, uint32_t previousUid, uint32_t newUid);
constexpr int32_t kKitLinkerCallbackUidChanged = 4;

// Engine.
int32_t KitCreateContext(KitContext** context, void* userData, uint32_t version, uint32_t flags);
/// Kinds 2, 3, 5, 6, 9, 10; the empty kind is accepted and never called.
int32_t KitSetCallback(KitContext* context, int32_t kind, void* function);
int32_t KitReleaseContext(KitContext* context);
/// Reads `size` bytes of a linked binary; the bytes must outlive the handle.
int32_t substanceHandleInit(KitHandle** handle, KitContext* context, const void* linkedData, size_t size, void* reserved);
int32_t KitReleaseHandle(KitHandle* handle);
int32_t KitGetInputDesc(KitHandle* handle, uint32_t index, KitInputDesc* description);
/// An image input (type 5) takes a `const SubstanceTexture*` as its value and keeps the pointer:
/// the texture is read at each start after the image-input callback, and must outlive the start.
int32_t KitSetInput(KitHandle* handle, uint32_t flags, uint32_t inputIndex, uint32_t inputType, const void* value, void* reserved);
int32_t KitPushOutputs(KitHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count, uint32_t reserved);
/// Evaluates the pushed outputs; calls the output-completed callback once per output, in order.
int32_t KitStart(KitHandle* handle, uint32_t flags);
/// Drops the pushed outputs and frees every finished texture nobody took.
int32_t KitFinishJob(KitHandle* handle);
int32_t KitSetResources(KitHandle* handle, uint32_t flags, const KitResourceSettings* settings, void* reserved, uint32_t count);
int32_t KitGetOutputDesc(KitHandle* handle, uint32_t outputIndex, KitOutputDesc* description);
/// Hands a finished output over (mode 2: by UID); the caller then owns its buffer.
int32_t KitGetOutputTexture(KitHandle* handle, uint32_t mode, uint32_t uid, uint32_t count, SubstanceTexture* texture);
/// The budget the handle's last resource settings gave (bytes), for the system's tests.
uint64_t KitGetMemoryBudget(const KitHandle* handle);

// Linker.
int32_t KitCreateLinkerContext(KitLinkerContext** context, uint32_t version, uint32_t platform);
int32_t KitSetLinkerCallback(KitLinkerContext* context, int32_t kind, void* function);
int32_t KitCreateLinkerHandle(KitLinkerHandle** handle, KitLinkerContext* context);
/// Merges a package; a UID that collides with one already merged is renamed and reported.
int32_t substanceLinkerHandlePushAssemblyMemory(KitLinkerHandle* handle, const void* package, size_t size);
int32_t KitShuffleOutput(KitLinkerHandle* handle, uint32_t* newUid, uint32_t pixelFormat, uint32_t mipmaps,
    uint32_t mode, const KitChannelShuffle* shuffle);
int32_t KitSetConstantInput(KitLinkerHandle* handle, uint32_t inputUid, const int32_t value[4]);
/// Mode 2: clear the selection; mode 1: select the output `uid`.
int32_t substanceLinkerHandleSelectOutputs(KitLinkerHandle* handle, uint32_t mode, uint32_t uid);
/// The linked binary belongs to the linker handle: valid until its next link or its release.
int32_t substanceLinkerHandleLink(KitLinkerHandle* handle, const void** data, size_t* size);
int32_t KitReleaseLinkerHandle(KitLinkerHandle* handle);
int32_t KitReleaseLinkerContext(KitLinkerContext* context);
