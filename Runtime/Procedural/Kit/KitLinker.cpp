// The linker half of the kit: merges pushed packages into one graph, renaming colliding UIDs,
// adds shuffled outputs and constant inputs, and writes the selected outputs as a linked binary.
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Kit/KitGraph.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

// Shared by the linker handles created on it. Each handle keeps a bare pointer to it and a push
// reads `uidChanged` through that pointer, so the context has to outlive the last push of its
// handles.
struct KitLinkerContext
{
    // While this is null, pushes still rename colliding UIDs but report nothing.
    KitUidChangedFunction uidChanged = nullptr;
};

// Collects packages and shuffled outputs until a link writes them out. `merged.outputs`,
// `shuffled` and `shuffleBase` run in parallel: index o describes the same output in all three, so
// code that appends to, removes from or reorders one has to do the same to the others.
struct KitLinkerHandle
{
    // Borrowed: releasing the handle leaves the context alone.
    KitLinkerContext* context = nullptr;
    /// Every pushed package merged; `outputs` holds the package outputs and then the shuffled ones.
    KitGraph merged;
    /// Which of merged.outputs are shuffled (linked form) rather than a package's.
    dynamic_array<uint8_t> shuffled{kMemSubstance};
    /// Per output: the output a shuffled one was made from (the source most of its channels
    /// take), 0 for a package output. Selecting an output selects what was made from it.
    dynamic_array<uint32_t> shuffleBase{kMemSubstance};
    // UIDs without duplicates. The order of selection does not reach the binary, where outputs
    // keep their order in `merged.outputs`.
    dynamic_array<uint32_t> selected{kMemSubstance};
    // Backs the pointer the last successful link handed out.
    dynamic_array<uint8_t> linked{kMemSubstance};
    // The next candidate for FreshUid. It is kept off 0, which means "no input" in a parameter's
    // `inputUid` and "package output" in `shuffleBase`.
    uint32_t nextUid = 1;
};

namespace
{
// Allocation and construction are separate so that running out of memory comes back as null, which
// the callers turn into kKitErrorOutOfMemory. Objects made here go back through DestroyKitObject,
// which runs the destructor and frees under the same memory label.
template<class T>
T* CreateKitObject()
{
    void* memory = AllocateMemory(sizeof(T), alignof(T), kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class T>
void DestroyKitObject(T* object)
{
    object->~T();
    FreeMemory(object, kMemSubstance);
}

// Inputs, nodes and outputs share one UID space, so a pushed node also collides with a merged
// input or output of the same UID.
bool MergedHasUid(const KitLinkerHandle* handle, uint32_t uid)
{
    for (const KitInput& input : handle->merged.inputs)
        if (input.uid == uid)
            return true;
    for (const KitNode& node : handle->merged.nodes)
        if (node.uid == uid)
            return true;
    for (const KitOutput& output : handle->merged.outputs)
        if (output.uid == uid)
            return true;
    return false;
}

// Counts up from `nextUid`, passing over UIDs used in the merged graph or in `pushed`. With 1 and
// 2 merged and 3 in the package, it returns 4 and leaves 5 as the next candidate. The package has
// to be searched too: a fresh UID equal to one it already uses would give two records the same
// UID, and references to it would become ambiguous.
uint32_t FreshUid(KitLinkerHandle* handle, const KitGraph& pushed)
{
    for (;;)
    {
        const uint32_t uid = handle->nextUid++;
        // After 0xFFFFFFFF the counter wraps to 0 and starts again at 1; UIDs still in use are
        // passed over by the searches below.
        if (handle->nextUid == 0)
            handle->nextUid = 1;
        if (uid == 0 || MergedHasUid(handle, uid))
            continue;
        bool inPushed = false;
        for (const KitInput& input : pushed.inputs)
            inPushed = inPushed || input.uid == uid;
        for (const KitNode& node : pushed.nodes)
            inPushed = inPushed || node.uid == uid;
        for (const KitOutput& output : pushed.outputs)
            inPushed = inPushed || output.uid == uid;
        if (!inPushed)
            return uid;
    }
}

struct KitRenaming
{
    uint32_t from;
    uint32_t to;
};

// A UID without an entry did not collide and is returned unchanged.
uint32_t Renamed(const dynamic_array<KitRenaming>& renamings, uint32_t uid)
{
    for (const KitRenaming& renaming : renamings)
        if (renaming.from == uid)
            return renaming.to;
    return uid;
}

// The result points into `merged.outputs`, so it holds only until the next append there.
// `isShuffled` is written only when the output is found.
const KitOutput* FindMergedOutput(const KitLinkerHandle* handle, uint32_t uid, bool& isShuffled)
{
    for (size_t o = 0; o < handle->merged.outputs.size(); ++o)
        if (handle->merged.outputs[o].uid == uid)
        {
            isShuffled = handle->shuffled[o] != 0;
            return &handle->merged.outputs[o];
        }
    return nullptr;
}
}

// `*context` is cleared before the constants are compared, so a refused call leaves null behind.
int32_t KitCreateLinkerContext(KitLinkerContext** context, uint32_t version, uint32_t platform)
{
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    *context = nullptr;
    if (version != kKitLinkerVersion || platform != kKitLinkerPlatform)
        return kKitErrorInvalidArgument;
    *context = CreateKitObject<KitLinkerContext>();
    return *context != nullptr ? kKitOk : kKitErrorOutOfMemory;
}

// A null function switches reporting off. The setting applies to later pushes of every handle on
// this context.
int32_t KitSetLinkerCallback(KitLinkerContext* context, int32_t kind, void* function)
{
    if (context == nullptr || kind != kKitLinkerCallbackUidChanged)
        return kKitErrorInvalidArgument;
    context->uidChanged = reinterpret_cast<KitUidChangedFunction>(function);
    return kKitOk;
}

int32_t KitCreateLinkerHandle(KitLinkerHandle** handle, KitLinkerContext* context)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    *handle = nullptr;
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    KitLinkerHandle* created = CreateKitObject<KitLinkerHandle>();
    if (created == nullptr)
        return kKitErrorOutOfMemory;
    created->context = context;
    *handle = created;
    return kKitOk;
}

// Works on a private copy of the package: parse it, give colliding records new UIDs, rewrite the
// references to them, append everything to the merged graph, then report the renamings.
int32_t substanceLinkerHandlePushAssemblyMemory(KitLinkerHandle* handle, const void* package, size_t size)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    KitGraph pushed;
    const char* error = nullptr;
    if (!ReadKitGraph(package, size, KitGraphForm::kPackage, pushed, error))
        return kKitErrorBadData;
    // The limit applies to the merged graph as a whole. It is tested before anything is appended,
    // so a package refused here leaves the handle as it was.
    if (handle->merged.inputs.size() + handle->merged.nodes.size() + handle->merged.outputs.size()
            + pushed.inputs.size() + pushed.nodes.size() + pushed.outputs.size()
        > kKitMaxRecords)
        return kKitErrorBadData;

    // Every colliding UID gets a fresh one; the renamings are reported after all are chosen, so a
    // callback sees each package UID once.
    dynamic_array<KitRenaming> renamings(kMemSubstance);
    struct Reported
    {
        uint32_t kind, from, to;
    };
    dynamic_array<Reported> reports(kMemSubstance);
    // Collisions are sought in the merged graph, which receives no pushed record until all are
    // renamed, so a package does not collide with itself. The old UID is recorded before it is
    // overwritten: once for rewriting references, once for the callback.
    auto rename = [&](uint32_t& uid, uint32_t kind) {
        if (!MergedHasUid(handle, uid))
            return true;
        const uint32_t fresh = FreshUid(handle, pushed);
        if (!renamings.push_back({uid, fresh}) || !reports.push_back({kind, uid, fresh}))
            return false;
        uid = fresh;
        return true;
    };
    for (KitInput& input : pushed.inputs)
        if (!rename(input.uid, 1))
            return kKitErrorOutOfMemory;
    for (KitNode& node : pushed.nodes)
        if (!rename(node.uid, 2))
            return kKitErrorOutOfMemory;
    for (KitOutput& output : pushed.outputs)
        if (!rename(output.uid, 0))
            return kKitErrorOutOfMemory;
    // References are rewritten after all records have their final UIDs, so a link is followed
    // correctly wherever its target stands in the package.
    for (KitNode& node : pushed.nodes)
    {
        for (uint8_t l = 0; l < node.linkCount; ++l)
            node.links[l] = Renamed(renamings, node.links[l]);
        // An `inputUid` of 0 means that no input drives the parameter.
        for (uint8_t p = 0; p < node.parameterCount; ++p)
            if (node.parameters[p].inputUid != 0)
                node.parameters[p].inputUid = Renamed(renamings, node.parameters[p].inputUid);
    }
    for (KitOutput& output : pushed.outputs)
    {
        output.nodeUid = Renamed(renamings, output.nodeUid);
        // A package output passes its node through unchanged, channel c from channel c. With these
        // fields filled in, KitShuffleOutput can read package and shuffled outputs alike.
        for (int c = 0; c < 4; ++c)
        {
            output.channelNode[c] = output.nodeUid;
            output.channelSource[c] = uint32_t(c);
        }
    }
    for (KitInput& input : pushed.inputs)
        if (!handle->merged.inputs.push_back(std::move(input)))
            return kKitErrorOutOfMemory;
    for (const KitNode& node : pushed.nodes)
        if (!handle->merged.nodes.push_back(node))
            return kKitErrorOutOfMemory;
    for (const KitOutput& output : pushed.outputs)
        if (!handle->merged.outputs.push_back(output) || !handle->shuffled.push_back(0) || !handle->shuffleBase.push_back(0))
            return kKitErrorOutOfMemory;
    // The callback runs once the records are merged, so a push that fails earlier reports nothing.
    // The order is inputs, nodes, outputs.
    if (handle->context->uidChanged != nullptr)
        for (const Reported& report : reports)
            handle->context->uidChanged(report.kind, report.from, report.to);
    return kKitOk;
}

// Adds an output whose four channels are each taken from an existing output. Sources are resolved
// to node channels here, so a shuffle of a shuffled output refers directly to the nodes beneath
// it. `*newUid` is written only on success.
int32_t KitShuffleOutput(KitLinkerHandle* handle, uint32_t* newUid, uint32_t pixelFormat, uint32_t mipmaps,
    uint32_t, const KitChannelShuffle* shuffle)
{
    if (handle == nullptr || newUid == nullptr || shuffle == nullptr)
        return kKitErrorInvalidArgument;
    if (pixelFormat != kKitFormatRGBA8 && pixelFormat != kKitFormatRGBAFloat && pixelFormat != kKitFormatRGFloat)
        return kKitErrorUnsupportedFormat;
    KitOutput output;
    output.pixelFormat = uint8_t(pixelFormat);
    output.mipmaps = mipmaps != 0 ? 1 : 0;
    output.useLevels = shuffle->useLevels != 0 ? 1 : 0;
    for (int c = 0; c < 4; ++c)
    {
        const KitChannelSource& source = shuffle->channels[c];
        bool sourceShuffled = false;
        const KitOutput* from = FindMergedOutput(handle, source.sourceUid, sourceShuffled);
        // A channel number above 3 gets the same error as an unknown output.
        if (from == nullptr || source.sourceChannel > 3)
            return kKitErrorUnknownUid;
        output.channelNode[c] = from->channelNode[source.sourceChannel];
        output.channelSource[c] = from->channelSource[source.sourceChannel];
        output.levelMin[c] = source.levelMin;
        output.levelMax[c] = source.levelMax;
        // An output has one usage, so it takes that of channel 0's source.
        if (c == 0)
            output.usage = from->usage;
    }
    output.nodeUid = output.channelNode[0];
    // Finds the source named by the most channels. Sources A, B, B, B give B. With A, A, B, B the
    // counts tie at 2, and the strict comparison below keeps A, the earlier one.
    uint32_t base = shuffle->channels[0].sourceUid;
    int baseCount = 0;
    for (int c = 0; c < 4; ++c)
    {
        int count = 0;
        for (int d = 0; d < 4; ++d)
            count += shuffle->channels[d].sourceUid == shuffle->channels[c].sourceUid;
        if (count > baseCount)
        {
            base = shuffle->channels[c].sourceUid;
            baseCount = count;
        }
    }
    // No package is being pushed, so the new UID has to avoid only the merged graph.
    KitGraph none;
    output.uid = FreshUid(handle, none);
    if (!handle->merged.outputs.push_back(output) || !handle->shuffled.push_back(1) || !handle->shuffleBase.push_back(base))
        return kKitErrorOutOfMemory;
    *newUid = output.uid;
    return kKitOk;
}

// `inputUid` is the UID in the merged graph, after any renaming. A binary linked earlier does not
// change; the next link carries the new value and flag.
int32_t KitSetConstantInput(KitLinkerHandle* handle, uint32_t inputUid, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kKitErrorInvalidArgument;
    for (KitInput& input : handle->merged.inputs)
    {
        if (input.uid != inputUid)
            continue;
        // An image comes from the caller at each start; it has no value to fix.
        if (input.type == kKitValueImage)
            return kKitErrorInvalidArgument;
        input.flags |= kKitInputConstant;
        // Values arrive as integers: 3 is stored as 3 for an integer type and as 3.0f for a float
        // type. All four components are written, whatever the type's width.
        for (int c = 0; c < 4; ++c)
        {
            if (IsKitIntegerType(input.type))
                input.defaultValue.i[c] = value[c];
            else
                input.defaultValue.f[c] = float(value[c]);
        }
        return kKitOk;
    }
    return kKitErrorUnknownUid;
}

int32_t substanceLinkerHandleSelectOutputs(KitLinkerHandle* handle, uint32_t mode, uint32_t uid)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    if (mode == 2)
    {
        handle->selected.clear();
        return kKitOk;
    }
    if (mode != 1)
        return kKitErrorInvalidArgument;
    bool isShuffled = false;
    // The output must exist already, so selection comes after the push or shuffle that creates it.
    if (FindMergedOutput(handle, uid, isShuffled) == nullptr)
        return kKitErrorUnknownUid;
    // Selecting an output twice succeeds and keeps one entry.
    for (uint32_t already : handle->selected)
        if (already == uid)
            return kKitOk;
    return handle->selected.push_back(uid) ? kKitOk : kKitErrorOutOfMemory;
}

int32_t substanceLinkerHandleLink(KitLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kKitErrorInvalidArgument;
    *data = nullptr;
    *size = 0;
    if (handle->selected.empty())
        return kKitErrorNothingSelected;
    // Every input and node goes into the binary (the engine evaluates only what an output needs);
    // the outputs are the selected ones, package outputs taking their node's four channels.
    KitGraph linked;
    for (const KitInput& input : handle->merged.inputs)
    {
        // The input is copied member by member, so a member added to KitInput needs a line here or
        // the linked binary gets its default instead.
        KitInput copy;
        copy.uid = input.uid;
        copy.type = input.type;
        copy.widget = input.widget;
        copy.flags = input.flags;
        copy.name = input.name;
        copy.defaultValue = input.defaultValue;
        copy.minimum = input.minimum;
        copy.maximum = input.maximum;
        if (!linked.inputs.push_back(std::move(copy)))
            return kKitErrorOutOfMemory;
    }
    for (const KitNode& node : handle->merged.nodes)
        if (!linked.nodes.push_back(node))
            return kKitErrorOutOfMemory;
    for (size_t o = 0; o < handle->merged.outputs.size(); ++o)
    {
        const KitOutput& output = handle->merged.outputs[o];
        bool wanted = false;
        // If package output 5 is the base of shuffled output 9, selecting 5 links both, while
        // selecting 9 links 9 alone. The test against 0 keeps package outputs from matching
        // through their empty base.
        for (uint32_t uid : handle->selected)
            wanted = wanted || uid == output.uid || (handle->shuffleBase[o] != 0 && uid == handle->shuffleBase[o]);
        if (wanted && !linked.outputs.push_back(output))
            return kKitErrorOutOfMemory;
    }
    if (!WriteKitGraph(linked, KitGraphForm::kLinked, handle->linked))
        return kKitErrorOutOfMemory;
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kKitOk;
}

// This also frees the bytes of the last link, so a caller that still needs them copies them first.
int32_t KitReleaseLinkerHandle(KitLinkerHandle* handle)
{
    if (handle == nullptr)
        return kKitErrorInvalidArgument;
    DestroyKitObject(handle);
    return kKitOk;
}

int32_t KitReleaseLinkerContext(KitLinkerContext* context)
{
    if (context == nullptr)
        return kKitErrorInvalidArgument;
    DestroyKitObject(context);
    return kKitOk;
}
