// The engine half of the kit: contexts with their callbacks, handles over linked binaries, and
// the synchronous computation of pushed outputs.
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Kit/KitEvaluator.h"
#include "Runtime/Procedural/Kit/KitGraph.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

// Callbacks and user data shared by the handles created on this context. A null allocator or free
// function selects the engine defaults, and any other null callback is simply not called. Set
// allocate and release as a pair before a handle computes, because finished buffers are freed with
// whichever function is set at that later moment.
struct KitContext
{
    void* userData = nullptr;
    KitOutputCompletedFunction outputCompleted = nullptr;
    KitBudgetExceededFunction budgetExceeded = nullptr;
    KitImageInputFunction imageInput = nullptr;
    KitMallocFunction allocate = nullptr;
    KitFreeFunction release = nullptr;
};

namespace
{
void* KitDefaultAllocate(size_t size, size_t alignment)
{
    // Returning null on exhaustion lets callers report kKitErrorOutOfMemory, the same path a
    // failing caller-supplied allocator takes.
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}

void KitDefaultFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

}

/// An output computed by the last start and not yet taken.
struct KitFinishedOutput
{
    uint32_t uid = 0;
    // The handle owns the buffer until KitGetOutputTexture hands it out and sets it to null here.
    // A null buffer therefore marks an entry that was already taken.
    SubstanceTexture texture;
};

// State of one linked graph between calls. The usual order is set inputs, push output uids, start,
// take textures, finish the job. values and images run parallel to graph.inputs and are indexed by
// graph index, whereas callers pass visible indices that visibleInputs translates. The context is
// borrowed and must outlive the handle, since releasing the handle still uses its free function.
struct KitHandle
{
    KitContext* context = nullptr;
    KitGraph graph;
    /// The current value of each graph input.
    dynamic_array<KitValue> values{kMemSubstance};
    /// The caller's texture of each image input (null for the others and until one is given).
    dynamic_array<const SubstanceTexture*> images{kMemSubstance};
    /// Indices into graph.inputs of the inputs a caller sees (the linker's constants are hidden).
    dynamic_array<uint32_t> visibleInputs{kMemSubstance};
    // Output uids waiting for the next start. KitPushOutputs admits only uids that exist in the
    // graph, and KitStart relies on that when it looks them up again.
    dynamic_array<uint32_t> pushed{kMemSubstance};
    dynamic_array<KitFinishedOutput> finished{kMemSubstance};
    // Bytes the kit may keep: 0 means unlimited and 1 means keep nothing while idle.
    uint64_t budget = 0;
    /// Node images kept between starts, within the budget.
    KitImagePool pool;
};

namespace
{
// Looked up at each use, not stored in the handle, so a callback set after the handle was created
// still takes effect.
KitMallocFunction AllocatorOf(const KitContext* context)
{
    return context->allocate != nullptr ? context->allocate : KitDefaultAllocate;
}

KitFreeFunction FreeOf(const KitContext* context)
{
    return context->release != nullptr ? context->release : KitDefaultFree;
}

// Buffers the caller has taken are null here and are skipped, so they are not freed a second time.
void FreeFinished(KitHandle* handle)
{
    for (KitFinishedOutput& output : handle->finished)
        if (output.texture.buffer != nullptr)
            FreeOf(handle->context)(output.texture.buffer);
    handle->finished.clear();
}

// Searches all graph inputs, including constants hidden from callers, so a built-in that the
// linker fixed still takes effect. The first match wins, and value is left untouched when null is
// returned.
const KitInput* FindBuiltin(const KitHandle* handle, const char* name, const KitValue*& value)
{
    for (size_t i = 0; i < handle->graph.inputs.size(); ++i)
        if (handle->graph.inputs[i].name == name)
        {
            value = &handle->values[i];
            return &handle->graph.inputs[i];
        }
    return nullptr;
}

int32_t ReadBuiltinInt(const KitInput& input, const KitValue& value, int component)
{
    if (IsKitIntegerType(input.type))
        return value.i[component];
    const float f = value.f[component];
    // Converting a float outside the int32 range is undefined, so such values give 0. The test is
    // negated because NaN fails both comparisons and then lands here too.
    if (!(f > -2147483648.0f && f < 2147483648.0f))
        return 0;
    return int32_t(f);
}

// Reads the built-in inputs as they stand when a start begins. A built-in the graph lacks leaves
// the default of KitEvaluationSettings in place.
KitEvaluationSettings SettingsOf(const KitHandle* handle)
{
    KitEvaluationSettings settings;
    const KitValue* value = nullptr;
    if (const KitInput* size = FindBuiltin(handle, "$outputsize", value))
    {
        // log2 of width and height; 2^12 is the largest side the kit computes.
        auto side = [](int32_t log2) { return uint32_t(1) << (log2 < 0 ? 0 : log2 > 12 ? 12 : log2); };
        // A log2 of 9 gives 1 << 9 = 512 texels, -3 is raised to 0 and gives 1, and 13 is lowered
        // to 12 and gives 4096.
        settings.width = side(ReadBuiltinInt(*size, *value, 0));
        // An input with one component supplies both sides, which makes the image square.
        settings.height = side(ReadBuiltinInt(*size, *value, GetKitValueComponents(size->type) > 1 ? 1 : 0));
    }
    if (const KitInput* seed = FindBuiltin(handle, "$randomseed", value))
        settings.randomSeed = uint32_t(ReadBuiltinInt(*seed, *value, 0));
    if (const KitInput* format = FindBuiltin(handle, "$normalformat", value))
        settings.normalFormat = ReadBuiltinInt(*format, *value, 0);
    return settings;
}

// An image node's request goes to the caller's callback, which may fill or re-point the texture
// the input was given; the node then reads that texture.
const SubstanceTexture* FetchImage(void* user, uint32_t inputIndex, uint8_t format, uint32_t width, uint32_t height)
{
    KitHandle* handle = static_cast<KitHandle*>(user);
    if (inputIndex >= handle->images.size())
        return nullptr;
    // The evaluator speaks in graph indices but the callback expects the index the caller sees. If
    // graph input 0 is a hidden constant, graph index 1 is visible index 0. A hidden input runs
    // the search to the end, and then no callback is made.
    uint32_t visible = 0;
    while (visible < handle->visibleInputs.size() && handle->visibleInputs[visible] != inputIndex)
        ++visible;
    if (handle->context->imageInput != nullptr && visible < handle->visibleInputs.size())
    {
        KitImageRequest request;
        request.texture.width = uint16_t(width);
        request.texture.height = uint16_t(height);
        request.texture.pixelFormat = format;
        request.texture.mipCount = 1;
        request.width = width;
        request.height = height;
        request.pixelFormat = format;
        request.mipCount = 1;
        handle->context->imageInput(handle, visible, &request, handle->context->userData);
    }
    // Read only after the callback has returned, so a texture set through KitSetInput inside the
    // callback is the one used. It is null if no texture was given.
    return handle->images[inputIndex];
}

// Counts levels down to 1x1, halving each side on its own: 8x2, 4x1, 2x1, 1x1 is 4 levels.
// ComputeOutput halves in the same way, and the two must agree or its size total and its writes
// would differ.
uint32_t MipChainLength(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while (width > 1 || height > 1)
    {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

uint32_t BytesPerPixel(uint8_t format)
{
    return format == kKitFormatRGBAFloat ? 16 : format == kKitFormatRGFloat ? 8 : 4;
}

uint8_t ToByte(float value)
{
    // Written as a negation so NaN becomes 0 before the integer cast. In-range values round to
    // nearest: 0.5 gives 127.5 + 0.5, stored as 128.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// The source is always tightly packed with four floats per texel; only the destination layout
// depends on the format. No clamping happens for the float formats.
void WriteLevel(const float* rgba, uint32_t width, uint32_t height, uint8_t format, uint8_t* out)
{
    const size_t texels = size_t(width) * height;
    if (format == kKitFormatRGBA8)
    {
        for (size_t t = 0; t < texels * 4; ++t)
            out[t] = ToByte(rgba[t]);
        return;
    }
    if (format == kKitFormatRGBAFloat)
    {
        std::memcpy(out, rgba, texels * 16);
        return;
    }
    // What remains is the two-channel float format: the first two floats of each 16-byte source
    // texel go into 8 destination bytes.
    for (size_t t = 0; t < texels; ++t)
        std::memcpy(out + t * 8, rgba + t * 4, 8);
}

// Builds the output's level 0 from its channel table, then each smaller level by averaging 2×2
// texels of the one above (a side of 1 repeats its texel).
int32_t ComputeOutput(KitHandle* handle, KitEvaluator& evaluator, const KitEvaluationSettings& settings,
    const KitOutput& output, SubstanceTexture& texture)
{
    // The output buffer comes from the context's allocator because ownership may pass to the
    // caller, after which the kit no longer frees it.
    const KitMallocFunction allocate = AllocatorOf(handle->context);
    const KitFreeFunction release = FreeOf(handle->context);
    const uint32_t w = settings.width, h = settings.height;
    const uint32_t levels = output.mipmaps != 0 ? MipChainLength(w, h) : 1;
    const uint32_t pixelBytes = BytesPerPixel(output.pixelFormat);
    size_t total = 0;
    // Adds up all levels stored back to back. A 4x4 RGBA8 output with mipmaps has 16 + 4 + 1 = 21
    // texels, so 84 bytes.
    for (uint32_t level = 0, lw = w, lh = h; level < levels; ++level)
    {
        total += size_t(lw) * lh * pixelBytes;
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    // Each channel may come from a different node. The evaluator keeps node images until it is
    // destroyed, so these pointers stay valid while later channels are evaluated. A failure here
    // needs no cleanup, since nothing has been allocated yet.
    const float* sources[4];
    size_t strides[4];
    for (int c = 0; c < 4; ++c)
    {
        sources[c] = evaluator.Evaluate(output.channelNode[c]);
        if (sources[c] == nullptr)
            return kKitErrorOutOfMemory;
        // A constant node has stride 0, so indexing with t * stride reads its single texel for the
        // whole image.
        strides[c] = evaluator.Stride(output.channelNode[c]);
    }
    // One level of bytes needs no float copy: the channels convert straight from their nodes.
    if (levels == 1 && output.pixelFormat == kKitFormatRGBA8)
    {
        uint8_t* bytes = static_cast<uint8_t*>(allocate(total, 16));
        if (bytes == nullptr)
            return kKitErrorOutOfMemory;
        for (int c = 0; c < 4; ++c)
        {
            const float* source = sources[c] + output.channelSource[c];
            // Levels map 0..1 onto levelMin..levelMax. With 0.25 and 0.75, a source of 0.5 becomes
            // 0.25 + 0.5 * 0.5 = 0.5, which is byte 128.
            const float low = output.levelMin[c], range = output.levelMax[c] - output.levelMin[c];
            const size_t stride = strides[c];
            if (output.useLevels != 0)
                for (size_t t = 0; t < size_t(w) * h; ++t)
                    bytes[t * 4 + c] = ToByte(low + range * source[t * stride]);
            else
                for (size_t t = 0; t < size_t(w) * h; ++t)
                    bytes[t * 4 + c] = ToByte(source[t * stride]);
        }
        texture.buffer = bytes;
        texture.width = uint16_t(w);
        texture.height = uint16_t(h);
        texture.pixelFormat = output.pixelFormat;
        texture.channelsOrder = 0;
        texture.mipCount = 1;
        return kKitOk;
    }
    float* level = static_cast<float*>(allocate(evaluator.ImageBytes(), 16));
    uint8_t* buffer = static_cast<uint8_t*>(allocate(total, 16));
    // Both allocations are tested together, so whichever one succeeded has to be released before
    // leaving.
    if (level == nullptr || buffer == nullptr)
    {
        if (level != nullptr)
            release(level);
        if (buffer != nullptr)
            release(buffer);
        return kKitErrorOutOfMemory;
    }
    // Gathers the four channels into one interleaved float image. Smaller levels are averaged from
    // these floats and not from rounded bytes, so rounding errors do not build up down the chain.
    for (size_t t = 0; t < size_t(w) * h; ++t)
        for (int c = 0; c < 4; ++c)
        {
            float value = sources[c][t * strides[c] + output.channelSource[c]];
            if (output.useLevels != 0)
                value = output.levelMin[c] + (output.levelMax[c] - output.levelMin[c]) * value;
            level[t * 4 + c] = value;
        }
    uint8_t* out = buffer;
    uint32_t lw = w, lh = h;
    for (uint32_t l = 0; l < levels; ++l)
    {
        // The level must be written out before the reduction below, which overwrites it in place.
        WriteLevel(level, lw, lh, output.pixelFormat, out);
        out += size_t(lw) * lh * pixelBytes;
        if (l + 1 == levels)
            break;
        const uint32_t nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
        // In place: texel (x, y) of the next level reads only texels at or after its own index.
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x)
            {
                // Reducing 4x2 to 2x1, texel (1, 0) averages source texels 2, 3, 6 and 7 and is
                // stored at index 1. When a side is already 1, both coordinates are 0 and that
                // texel counts twice.
                const uint32_t x0 = lw > 1 ? x * 2 : 0, x1 = lw > 1 ? x * 2 + 1 : 0;
                const uint32_t y0 = lh > 1 ? y * 2 : 0, y1 = lh > 1 ? y * 2 + 1 : 0;
                for (int c = 0; c < 4; ++c)
                {
                    const float sum = level[(size_t(y0) * lw + x0) * 4 + c] + level[(size_t(y0) * lw + x1) * 4 + c]
                        + level[(size_t(y1) * lw + x0) * 4 + c] + level[(size_t(y1) * lw + x1) * 4 + c];
                    level[(size_t(y) * nw + x) * 4 + c] = sum * 0.25f;
                }
            }
        // The sizes change only after the whole level is reduced, because lw is the row pitch of
        // the source texels still being read.
        lw = nw;
        lh = nh;
    }
    release(level);
    // From here the texture carries the buffer; KitStart stores it in finished or frees it if that
    // fails.
    texture.buffer = buffer;
    texture.width = uint16_t(w);
    texture.height = uint16_t(h);
    texture.pixelFormat = output.pixelFormat;
    texture.channelsOrder = 0;
    texture.mipCount = uint8_t(levels);
    return kKitOk;
}

const KitOutput* FindOutput(const KitHandle* handle, uint32_t uid)
{
    for (const KitOutput& output : handle->graph.outputs)
        if (output.uid == uid)
            return &output;
    return nullptr;
}
}

// Once the out pointer is known to be valid it is nulled, so later failures leave null in it. The
// version must match exactly and no flags are accepted. The context itself uses engine memory,
// since no callbacks can be set before it exists.
int32_t KitCreateContext(KitContext** context, void* userData, uint32_t version, uint32_t flags)
{
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    *context = nullptr;
    if (version != kKitEngineVersion || flags != 0)
        return kKitErrorInvalidArgument;
    void* memory = AllocateMemory(sizeof(KitContext), alignof(KitContext), kMemSubstance,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return kKitErrorOutOfMemory;
    KitContext* created = new (memory) KitContext();
    created->userData = userData;
    *context = created;
    return kKitOk;
}

// Passing null restores the default for the two memory functions and switches the other callbacks
// off. The pointer arrives untyped, so the caller must make its signature match the kind; nothing
// here can check it.
int32_t KitSetCallback(KitContext* context, int32_t kind, void* function)
{
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    switch (kind)
    {
        case kKitCallbackOutputCompleted: context->outputCompleted = reinterpret_cast<KitOutputCompletedFunction>(function); return kKitOk;
        case kKitCallbackBudgetExceeded: context->budgetExceeded = reinterpret_cast<KitBudgetExceededFunction>(function); return kKitOk;
        case kKitCallbackMalloc: context->allocate = reinterpret_cast<KitMallocFunction>(function); return kKitOk;
        case kKitCallbackFree: context->release = reinterpret_cast<KitFreeFunction>(function); return kKitOk;
        case kKitCallbackImageInput: context->imageInput = reinterpret_cast<KitImageInputFunction>(function); return kKitOk;
        case kKitCallbackEmpty: return kKitOk;
        default: return kKitErrorInvalidArgument;
    }
}

// Handles keep a bare pointer to their context, so release them first.
int32_t KitReleaseContext(KitContext* context)
{
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    context->~KitContext();
    FreeMemory(context, kMemSubstance);
    return kKitOk;
}

int32_t substanceHandleInit(KitHandle** handle, KitContext* context, const void* linkedData, size_t size, void*)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    *handle = nullptr;
    if (context == nullptr || linkedData == nullptr)
        return kKitErrorInvalidArgument;
    void* memory = AllocateMemory(sizeof(KitHandle), alignof(KitHandle), kMemSubstance,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return kKitErrorOutOfMemory;
    KitHandle* created = new (memory) KitHandle();
    created->context = context;
    // Tells the two failures apart at the end: a message means the data was rejected, while
    // failing with no message is reported as out of memory.
    const char* error = nullptr;
    bool ok = ReadKitGraph(linkedData, size, KitGraphForm::kLinked, created->graph, error);
    // The values may start uninitialized because the loop below assigns a default to each one. The
    // images must start as null, which FetchImage returns as "none given".
    ok = ok && created->values.resize_uninitialized(created->graph.inputs.size(), kAllocateOptionReturnNullIfOutOfMemory);
    ok = ok && created->images.resize_initialized(created->graph.inputs.size(), nullptr);
    if (ok)
    {
        for (size_t i = 0; i < created->graph.inputs.size(); ++i)
        {
            created->values[i] = created->graph.inputs[i].defaultValue;
            // Visible order is graph order with the constants left out: for inputs A, constant, B
            // the list is 0, 2, so the caller's index 1 means B.
            if ((created->graph.inputs[i].flags & kKitInputConstant) == 0 && !created->visibleInputs.push_back(uint32_t(i)))
                ok = false;
        }
    }
    if (!ok)
    {
        // A partly built handle is released through the normal path, which copes with empty
        // arrays.
        KitReleaseHandle(created);
        return error != nullptr ? kKitErrorBadData : kKitErrorOutOfMemory;
    }
    *handle = created;
    return kKitOk;
}

int32_t KitReleaseHandle(KitHandle* handle)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    // Finished buffers and pooled images must go back before the destructor runs, as freeing them
    // needs the context pointer and the pool's release function.
    FreeFinished(handle);
    handle->pool.Trim();
    handle->~KitHandle();
    FreeMemory(handle, kMemSubstance);
    return kKitOk;
}

// Callers list inputs by raising index until kKitErrorNoMore. The default value is returned as a
// pointer into the graph, so it is valid only while the handle lives.
int32_t KitGetInputDesc(KitHandle* handle, uint32_t index, KitInputDesc* description)
{
    if (handle == nullptr || description == nullptr)
        return kKitErrorInvalidArgument;
    if (index >= handle->visibleInputs.size())
        return kKitErrorNoMore;
    const KitInput& input = handle->graph.inputs[handle->visibleInputs[index]];
    description->uid = input.uid;
    description->type = input.type;
    description->defaultValue = &input.defaultValue;
    return kKitOk;
}

// Values persist across starts until they are set again. The index is a visible index, and the
// type must equal the input's own type, because it decides how many bytes are read from value.
int32_t KitSetInput(KitHandle* handle, uint32_t flags, uint32_t inputIndex, uint32_t inputType, const void* value, void*)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    // A hint (2048) says an input will change often; it carries no value and the kit keeps no
    // cache it could steer.
    if ((flags & kKitInputHint) != 0)
        return inputIndex < handle->visibleInputs.size() ? int32_t(kKitOk) : int32_t(kKitErrorNoMore);
    if (value == nullptr)
        return kKitErrorInvalidArgument;
    if (inputIndex >= handle->visibleInputs.size())
        return kKitErrorNoMore;
    const uint32_t graphIndex = handle->visibleInputs[inputIndex];
    const KitInput& input = handle->graph.inputs[graphIndex];
    if (inputType != input.type)
        return kKitErrorInvalidArgument;
    if (input.type == kKitValueImage)
    {
        // Only the pointer is kept, so the texture and its buffer must stay valid for each later
        // start that reads this input.
        handle->images[graphIndex] = static_cast<const SubstanceTexture*>(value);
        return kKitOk;
    }
    KitValue& stored = handle->values[graphIndex];
    // Copies four bytes per component, so the caller needs to supply no more than that: 8 bytes
    // for a two-component input.
    std::memcpy(&stored, value, GetKitValueComponents(input.type) * 4);
    return kKitOk;
}

int32_t KitPushOutputs(KitHandle* handle, uint32_t, const uint32_t* uids, uint32_t count, uint32_t)
{
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kKitErrorInvalidArgument;
    // All uids are checked before any is added, so one unknown uid leaves the list as it was.
    for (uint32_t i = 0; i < count; ++i)
        if (FindOutput(handle, uids[i]) == nullptr)
            return kKitErrorUnknownUid;
    for (uint32_t i = 0; i < count; ++i)
        if (!handle->pushed.push_back(uids[i]))
            return kKitErrorOutOfMemory;
    return kKitOk;
}

// Computes the pushed outputs on the calling thread, in push order, and returns when they are
// done. One evaluator serves them all, so a node shared by several outputs is computed once. The
// first failure stops the run, but outputs finished before it can still be taken.
int32_t KitStart(KitHandle* handle, uint32_t)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    KitEvaluationSettings settings = SettingsOf(handle);
    settings.fetchImage = &FetchImage;
    settings.fetchUser = handle;
    // Repeated at each start because the callbacks may have changed. The pool then first returns
    // its old blocks through the old release function.
    handle->pool.SetFunctions(AllocatorOf(handle->context), FreeOf(handle->context));
    int32_t result = kKitOk;
    {
    // The evaluator has its own scope because its destructor gives the node images back to the
    // pool. Without that, the budget check below would run before those images are counted.
    KitEvaluator evaluator(handle->graph, handle->values.data(), settings, AllocatorOf(handle->context),
        FreeOf(handle->context), &handle->pool);
    // The scratch this start may need at most: every node's image and one level image.
    const uint64_t scratch = uint64_t(handle->graph.nodes.size() + 1) * evaluator.ImageBytes();
    // Exceeding the budget only notifies the caller; the computation goes on. Budgets 0 and 1 are
    // excluded, as they stand for unlimited and idle. Five nodes at 512x512 count as 6 images of 4
    // MiB, 24 MiB in all.
    if (handle->budget > 1 && scratch > handle->budget && handle->context->budgetExceeded != nullptr
        && !handle->pushed.empty())
        handle->context->budgetExceeded(handle->context->userData);
    // Callbacks made during this loop must not call KitPushOutputs or KitFinishJob on the same
    // handle, since both change the list being walked.
    for (uint32_t uid : handle->pushed)
    {
        const KitOutput* output = FindOutput(handle, uid);
        KitFinishedOutput finished;
        finished.uid = uid;
        result = ComputeOutput(handle, evaluator, settings, *output, finished.texture);
        if (result != kKitOk)
            break;
        // If the entry cannot be recorded, nothing else refers to the buffer, so it is freed at
        // once.
        if (!handle->finished.push_back(finished))
        {
            FreeOf(handle->context)(finished.texture.buffer);
            result = kKitErrorOutOfMemory;
            break;
        }
        // Called after the output was recorded, so the callback can already take it with
        // KitGetOutputTexture. It receives the position in graph.outputs, not the uid.
        if (handle->context->outputCompleted != nullptr)
            handle->context->outputCompleted(handle, uint32_t(output - handle->graph.outputs.data()),
                handle->context->userData);
    }
    }
    // The node images stay for the next start within the budget: all with 0 (unlimited), none
    // with the idle byte.
    if (handle->budget != 0 && handle->pool.KeptBytes() > handle->budget)
        handle->pool.Trim();
    // Cleared after a failure as well, so the caller has to push again before retrying.
    handle->pushed.clear();
    return result;
}

// Drops pending requests and frees outputs nobody took. Input values and pooled images stay for
// the next start.
int32_t KitFinishJob(KitHandle* handle)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    handle->pushed.clear();
    FreeFinished(handle);
    return kKitOk;
}

int32_t KitSetResources(KitHandle* handle, uint32_t, const KitResourceSettings* settings, void*, uint32_t)
{
    if (handle == nullptr || settings == nullptr)
        return kKitErrorInvalidArgument;
    // Each processor byte is 1 (may be used) or 9 (keep free); the kit computes on the calling
    // thread alone, so only the budget changes what it does.
    std::memcpy(&handle->budget, settings->bytes + 72, 8);
    // A lowered budget takes effect immediately and does not wait for the next start. Trimming is
    // all or nothing.
    if (handle->budget != 0 && handle->pool.KeptBytes() > handle->budget)
        handle->pool.Trim();
    return kKitOk;
}

uint64_t KitGetMemoryBudget(const KitHandle* handle)
{
    return handle != nullptr ? handle->budget : 0;
}

int32_t KitGetOutputDesc(KitHandle* handle, uint32_t outputIndex, KitOutputDesc* description)
{
    if (handle == nullptr || description == nullptr)
        return kKitErrorInvalidArgument;
    if (outputIndex >= handle->graph.outputs.size())
        return kKitErrorNoMore;
    const KitOutput& output = handle->graph.outputs[outputIndex];
    description->uid = output.uid;
    description->pixelFormat = output.pixelFormat;
    description->mipmaps = output.mipmaps;
    description->usage = output.usage;
    return kKitOk;
}

// Accepts only mode 2 with a count of 1. Ownership of the buffer moves to the caller, so a second
// request for the same result finds nothing. A uid that was pushed twice has two entries, which
// two calls return in order.
int32_t KitGetOutputTexture(KitHandle* handle, uint32_t mode, uint32_t uid, uint32_t count, SubstanceTexture* texture)
{
    if (handle == nullptr || texture == nullptr || mode != 2 || count != 1)
        return kKitErrorInvalidArgument;
    for (size_t i = 0; i < handle->finished.size(); ++i)
    {
        if (handle->finished[i].uid != uid || handle->finished[i].texture.buffer == nullptr)
            continue;
        *texture = handle->finished[i].texture;
        handle->finished[i].texture.buffer = nullptr;
        return kKitOk;
    }
    // Also the answer for an output that exists but has not been computed or was already taken.
    return kKitErrorUnknownUid;
}
