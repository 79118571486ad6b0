/*
 * Records a script's rendering commands and replays them in order on Submit. AddCommand copies
 * each payload into a typed array or page memory and appends an entry to m_Commands that refers to
 * it by index or pointer. Submit first prepares all shadow groups and draw jobs, then walks the
 * entries against the device, and finally releases what the recording held and calls Reset. Cull
 * results and temporary textures are not part of that reset: they last until the context is
 * destroyed, so several Submits can share them.
 */
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderPass.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
// Room taken up front so that a typical recording does not regrow the command list.
constexpr size_t kRenderContextReservedCommands = 128;
/// A camera's instance ID takes 8 bytes of page memory.
constexpr size_t kRenderContextCameraDataSize = 8;
/// Splits a shadow group holds at most: its split bits must fit the 32-bit mask.
constexpr int32_t kRenderContextMaxShadowGroupSplits = 32;
/// SetupCameraProperties sets up the view and projection without binding the targets.
constexpr uint32_t kRenderContextSetupCameraFlags = 4;
/// The command buffer's execution keeps the device state it changed.
constexpr int32_t kRenderContextCommandBufferFlags = 1;

/// The bytes the sink's command `code` carries; 0 for a code it does not know.
size_t RenderContextCommandDataSize(int32_t code)
{
    // AddCommand compares this with the size it is given before it casts the payload, so a new
    // code needs its case here as well as in AddCommand.
    switch (code)
    {
        case kRenderContextDrawRenderers:
            return sizeof(RenderContextDrawRenderersData);
        case kRenderContextDrawRenderersWithState:
            return sizeof(RenderContextDrawRenderersWithStateData);
        case kRenderContextDrawRenderersWithStateMap:
            return sizeof(RenderContextDrawRenderersWithStateMapData);
        case kRenderContextDrawShadows:
            return sizeof(RenderContextDrawShadowsData);
        case kRenderContextExecuteCommandBuffer:
            return sizeof(RenderContextExecuteCommandBufferData);
        case kRenderContextSetupCameraProperties:
        case kRenderContextDrawSkybox:
            return sizeof(RenderContextCameraData);
        case kRenderContextBeginRenderPass:
            return sizeof(RenderPassBeginData);
        case kRenderContextBeginSubPass:
            return sizeof(RenderSubPassData);
        case kRenderContextEndRenderPass:
            return sizeof(RenderPassEndData);
        default:
            return 0;
    }
}

void ReleaseRenderContextTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}
} // namespace

// Head of a chain of executing contexts, innermost first, linked through m_OuterExecuting.
ScriptableRenderContext* ScriptableRenderContext::s_ExecutingContext = nullptr;

CullResults* DrawRenderersCommand::GetCullResults() const
{
    CullResults* results = nullptr;
    // The settings are a raw byte block, so the pointer is copied out bytewise; that needs no
    // alignment at the offset and breaks no aliasing rule.
    std::memcpy(&results, settings + kDrawRendererSettingsCullResultsOffset, sizeof(results));
    return results;
}

void DrawRenderersCommand::SetCullResults(CullResults* results)
{
    std::memcpy(settings + kDrawRendererSettingsCullResultsOffset, &results, sizeof(results));
}

// Joins neighbouring records alone, so replay order is kept. Light indices 3, 3, 5, 3 with the
// same results give the runs (0, 2), (2, 1), (3, 1) as first and count.
void GroupScriptableShadowRuns(const DrawShadowsCommand* records, size_t count, dynamic_array<ScriptableShadowRun>& runs)
{
    runs.clear();
    for (size_t first = 0; first < count;)
    {
        // A run has at least one record, so the outer loop always advances. 40 matching records
        // split into runs of 32 and 8, because each split needs its own mask bit.
        size_t end = first + 1;
        // Two cameras' results may use the same light index for different lights.
        while (end < count && end - first < size_t(kRenderContextMaxShadowGroupSplits) && records[end].lightIndex == records[first].lightIndex
               && records[end].cullResults == records[first].cullResults)
            ++end;
        runs.push_back(ScriptableShadowRun{uint32_t(first), uint32_t(end - first)});
        first = end;
    }
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_Commands(kMemDynamicArray)
    , m_TempRenderTextures(kMemTempAlloc)
    , m_DrawShadowsCommands(kMemTempAlloc)
    , m_DrawRenderersCommands(kMemTempAlloc)
    , m_CullResults(kMemTempJobAlloc)
    , m_TransientRenderTextures(kMemTempAlloc)
{
    // The pages come first, since the cursor is initialised on them.
    m_Pages.Init("ScriptableRenderContext", kMemTempJobAlloc);
    m_Cursor.Init(m_Pages);
    m_Commands.reserve(kRenderContextReservedCommands);
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // A pass the pipeline never ended would leave the device inside it for the frames after.
    if (m_RenderPassActive)
    {
        if (GfxDevice* device = GetGfxDevice())
            EndRenderPassValidate(*device);
        m_RenderPassActive = false;
        ScriptableRenderPass::Finish(*this);
    }
    // Needs the pages, where the buffer pointers are stored, so it runs before they are released
    // at the end.
    ReleaseRecordedBuffers();
    // Holds just records added since the last Submit, which cleans up its own before resetting the
    // arrays.
    for (DrawRenderersCommand& command : m_DrawRenderersCommands)
        DrawRenderersCommand::Cleanup(command);
    // The context owns the results added to it. Destroying them also ends their handles, so a
    // script that kept one finds nothing.
    for (CullResults* results : m_CullResults)
        DestroyScriptableCullResults(results);
    for (const CommandBufferTempRT& entry : m_TempRenderTextures)
        ReleaseRenderContextTexture(entry.texture);
    for (RenderTexture* texture : m_TransientRenderTextures)
        ReleaseRenderContextTexture(texture);
    ReleaseRenderContextTexture(m_SubstituteColorTexture);
    ReleaseRenderContextTexture(m_SubstituteDepthTexture);
    m_Cursor.Clear();
    // Released last, because recorded commands point into this memory.
    m_Pages.ReleaseAllPages();
}

// Cannot release a buffer twice: Submit drops its references itself and then empties m_Commands,
// so what is found here was never replayed.
void ScriptableRenderContext::ReleaseRecordedBuffers()
{
    // Buffers recorded after the last Submit were never executed; their recording reference goes
    // with the context, or they would stay alive for good.
    for (const RenderLoopCommand& command : m_Commands)
        if (command.kind == kRenderLoopExecuteCommandBuffer && command.data != nullptr)
        {
            RenderingCommandBuffer* buffer = *static_cast<RenderingCommandBuffer**>(command.data);
            if (buffer != nullptr)
                buffer->Release();
        }
}

// May return null; callers then record nothing.
void* ScriptableRenderContext::AllocateData(size_t size)
{
    // Pointer-aligned so that the records read back in place.
    const uint32_t aligned = static_cast<uint32_t>((size + alignof(void*) - 1) & ~(alignof(void*) - 1));
    // The start is aligned as well as the size. With 8-byte pointers a request for 12 bytes takes
    // 16, and a cursor at 20 moves to 24 first. Capping at the capacity keeps the used count from
    // running past the page.
    if (m_Cursor.m_Page != nullptr)
    {
        const uint32_t used = (m_Cursor.m_Used + alignof(void*) - 1) & ~static_cast<uint32_t>(alignof(void*) - 1);
        m_Cursor.m_Used = used < m_Cursor.m_Capacity ? used : m_Cursor.m_Capacity;
    }
    return m_Cursor.Allocate(aligned);
}

void ScriptableRenderContext::AddCommand(int32_t code, const void* data, size_t size)
{
    const size_t expected = RenderContextCommandDataSize(code);
    if (expected == 0)
    {
        LogOnce(FormatString("Unknown RenderLoop command: %d", code), kLogModeError, 0);
        return;
    }
    // Every cast in the switch relies on this check: past it, the payload has exactly the size of
    // the code's structure.
    if (size != expected || data == nullptr)
    {
        ReportError(FormatString("A render context command %d of %zu bytes where %zu were expected was refused.", code, size, expected).c_str());
        return;
    }
    switch (code)
    {
        case kRenderContextDrawRenderers:
        case kRenderContextDrawRenderersWithState:
        case kRenderContextDrawRenderersWithStateMap:
        {
            DrawRenderersCommand command{};
            // Reads the settings from the start of the payload for all three draw codes, so their
            // structures must keep the settings first.
            std::memcpy(command.settings, data, kDrawRendererSettingsSize);
            const TaggedRenderStateOverride* entries = nullptr;
            int32_t count = 0;
            TaggedRenderStateOverride single{};
            if (code == kRenderContextDrawRenderersWithState)
            {
                std::memcpy(single.state, static_cast<const RenderContextDrawRenderersWithStateData*>(data)->stateBlock,
                    kRenderStateBlockSize);
                entries = &single;
                count = 1;
            }
            else if (code == kRenderContextDrawRenderersWithStateMap)
            {
                const auto* map = static_cast<const RenderContextDrawRenderersWithStateMapData*>(data);
                entries = static_cast<const TaggedRenderStateOverride*>(map->stateMappings);
                // A null array or a count of 0 or less records an empty override list instead of
                // failing.
                count = map->stateMappingCount > 0 && entries != nullptr ? map->stateMappingCount : 0;
            }
            if (code != kRenderContextDrawRenderers)
            {
                // Both state variants get a list, even an empty one, while a plain draw keeps a
                // null pointer. The list outlives this call, so it is built on the heap and freed
                // by DrawRenderersCommand::Cleanup.
                void* block = AllocateMemory(sizeof(dynamic_array<TaggedRenderStateOverride>),
                    alignof(dynamic_array<TaggedRenderStateOverride>), kMemTempJobAlloc);
                command.overrides = ::new (block) dynamic_array<TaggedRenderStateOverride>(kMemTempJobAlloc);
                if (count > 0 && command.overrides->resize_uninitialized(static_cast<size_t>(count)))
                    std::memcpy(command.overrides->data(), entries, sizeof(TaggedRenderStateOverride) * static_cast<size_t>(count));
            }
            // The stored record takes over the override pointer of the local one.
            m_DrawRenderersCommands.push_back(command);
            // Refers to the record by index, because growing the array may move the records.
            m_Commands.push_back(RenderLoopCommand{kRenderLoopDrawRenderers, static_cast<int32_t>(m_DrawRenderersCommands.size() - 1), nullptr});
            return;
        }
        case kRenderContextDrawShadows:
        {
            DrawShadowsCommand command;
            std::memcpy(&command, data, sizeof(command));
            m_DrawShadowsCommands.push_back(command);
            m_Commands.push_back(RenderLoopCommand{kRenderLoopDrawShadows, static_cast<int32_t>(m_DrawShadowsCommands.size() - 1), nullptr});
            return;
        }
        case kRenderContextExecuteCommandBuffer:
        {
            RenderingCommandBuffer* buffer = static_cast<const RenderContextExecuteCommandBufferData*>(data)->buffer;
            auto* slot = static_cast<RenderingCommandBuffer**>(AllocateData(sizeof(RenderingCommandBuffer*)));
            // Leaves before AddRef, so a buffer gains a reference exactly when a command that will
            // release it is recorded.
            if (slot == nullptr || buffer == nullptr)
                return;
            *slot = buffer;
            // Alive until the Submit that executes it.
            buffer->AddRef();
            m_Commands.push_back(RenderLoopCommand{kRenderLoopExecuteCommandBuffer, -1, slot});
            return;
        }
        case kRenderContextSetupCameraProperties:
        case kRenderContextDrawSkybox:
        {
            // The camera's ID is stored rather than its pointer, since the camera may be destroyed
            // before Submit looks it up. A null camera is recorded as 0.
            const Camera* camera = static_cast<const RenderContextCameraData*>(data)->camera;
            auto* slot = static_cast<int32_t*>(AllocateData(kRenderContextCameraDataSize));
            if (slot == nullptr)
                return;
            *slot = camera != nullptr ? camera->GetInstanceID() : 0;
            const uint32_t kind = code == kRenderContextSetupCameraProperties ? kRenderLoopSetupCameraProperties : kRenderLoopDrawSkybox;
            m_Commands.push_back(RenderLoopCommand{kind, -1, slot});
            return;
        }
        case kRenderContextBeginRenderPass:
        case kRenderContextBeginSubPass:
        case kRenderContextEndRenderPass:
        {
            // The size comes from ScriptableRenderPass, as Record writes its own form of the
            // payload, which need not be as large as the incoming data.
            void* slot = AllocateData(ScriptableRenderPass::RecordedSize(code));
            if (slot == nullptr)
                return;
            ScriptableRenderPass::Record(code, data, slot);
            const uint32_t kind = code == kRenderContextBeginRenderPass ? kRenderLoopBeginRenderPass
                : code == kRenderContextBeginSubPass                   ? kRenderLoopBeginSubPass
                                                                        : kRenderLoopEndRenderPass;
            m_Commands.push_back(RenderLoopCommand{kind, -1, slot});
            return;
        }
        default:
            return;
    }
}

// Appends without any check. Replay reads through `data` for buffer and camera commands, so those
// kinds need a valid slot.
void ScriptableRenderContext::AppendCommandForTesting(uint32_t kind, int32_t recordIndex, void* data)
{
    m_Commands.push_back(RenderLoopCommand{kind, recordIndex, data});
}

// Takes ownership: the destructor destroys each entry, so the same results must not be added
// twice.
void ScriptableRenderContext::AddCullResults(CullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

// Compares pointers without following them, so even a pointer to freed results can be tested.
bool ScriptableRenderContext::OwnsCullResults(const CullResults* results) const
{
    if (results == nullptr)
        return false;
    for (const CullResults* owned : m_CullResults)
        if (owned == results)
            return true;
    return false;
}

ScriptableRenderContext* ScriptableRenderContext::GetExecuting()
{
    return s_ExecutingContext;
}

bool ScriptableRenderContext::IsExecuting(const ScriptableRenderContextCommandSink* sink)
{
    // Walks outwards from the innermost context, so an outer one counts as executing while a
    // nested one runs.
    for (const ScriptableRenderContext* context = s_ExecutingContext; context != nullptr; context = context->m_OuterExecuting)
        if (static_cast<const ScriptableRenderContextCommandSink*>(context) == sink)
            return true;
    return false;
}

void ScriptableRenderContext::Submit()
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    JobBatchDispatcher dispatcher;

    // Culling results a script kept from another context, or forged, would be read after they
    // are gone: such records draw nothing.
    for (DrawShadowsCommand& command : m_DrawShadowsCommands)
        if (!OwnsCullResults(command.cullResults))
            command.cullResults = nullptr;
    // Both ownership passes must come before the prepare steps, which follow the results pointer
    // and refuse a null one.
    for (DrawRenderersCommand& command : m_DrawRenderersCommands)
        if (!OwnsCullResults(command.GetCullResults()))
            command.SetCullResults(nullptr);

    dynamic_array<ScriptableShadowRun> runs(kMemTempAlloc);
    GroupScriptableShadowRuns(m_DrawShadowsCommands.data(), m_DrawShadowsCommands.size(), runs);
    dynamic_array<ShadowDrawGroup*> groups(kMemTempAlloc);
    dynamic_array<ShadowDrawGroup*> recordGroups(kMemTempAlloc);
    dynamic_array<int32_t> recordPositions(kMemTempAlloc);
    // One slot per shadow record: its group, and its position within the run. Replay meets the
    // records one by one and looks both up by record index.
    recordGroups.resize_initialized(m_DrawShadowsCommands.size(), nullptr);
    recordPositions.resize_initialized(m_DrawShadowsCommands.size(), 0);
    for (const ScriptableShadowRun& run : runs)
    {
        ShadowDrawGroup* group = PrepareShadowDrawGroup(&m_DrawShadowsCommands[run.first], static_cast<int32_t>(run.count), dispatcher);
        // A refused run is left out of the groups to complete and release, while its records keep
        // a null group.
        if (group != nullptr)
            groups.push_back(group);
        for (uint32_t i = 0; i < run.count; ++i)
        {
            recordGroups[run.first + i] = group;
            // Runs (0, 2) and (2, 1) give the positions 0, 1, 0, so records 0 and 1 draw the first
            // two splits of one group and record 2 the first split of another.
            recordPositions[run.first + i] = static_cast<int32_t>(i);
        }
    }
    // Kicked here so that jobs given out while preparing are under way before the loop below
    // completes the groups' queues.
    dispatcher.KickJobs();
    for (ShadowDrawGroup* group : groups)
        CompleteShadowDrawGroupQueue(group);

    dynamic_array<DrawRenderersJob*> drawJobs(kMemTempAlloc);
    drawJobs.resize_initialized(m_DrawRenderersCommands.size(), nullptr);
    // All draws are prepared before the first command is replayed, so their jobs can overlap with
    // the replay instead of each starting when its turn comes.
    for (size_t i = 0; i < m_DrawRenderersCommands.size(); ++i)
        drawJobs[i] = DrawRenderersCommand::Prepare(m_DrawRenderersCommands[i], dispatcher);
    for (ShadowDrawGroup* group : groups)
        ScheduleShadowCasterCollection(group, dispatcher);
    dispatcher.KickJobs();

    // Collects buffers in replay order, one entry per recorded command. A buffer recorded twice
    // appears twice and gives back two references.
    dynamic_array<RenderingCommandBuffer*> executedBuffers(kMemTempAlloc);
    for (size_t position = 0; position < m_Commands.size(); ++position)
    {
        const RenderLoopCommand& command = m_Commands[position];
        switch (command.kind)
        {
            case kRenderLoopDrawRenderers:
                // The index is tested because AppendCommandForTesting stores whatever it is given.
                if (command.recordIndex >= 0 && size_t(command.recordIndex) < drawJobs.size())
                {
                    // Draw drops the job: each record draws once.
                    DrawRenderersCommand::Draw(drawJobs[size_t(command.recordIndex)]);
                    drawJobs[size_t(command.recordIndex)] = nullptr;
                }
                break;
            case kRenderLoopDrawShadows:
                // Position 0 gives mask 1, position 3 gives mask 8. Runs hold at most 32 records,
                // so the modulo leaves the position as it is and the shift stays defined.
                if (command.recordIndex >= 0 && size_t(command.recordIndex) < recordGroups.size())
                    DrawShadowSplit(recordGroups[size_t(command.recordIndex)],
                        1u << (uint32_t(recordPositions[size_t(command.recordIndex)]) % 32u));
                break;
            case kRenderLoopExecuteCommandBuffer:
            {
                RenderingCommandBuffer* buffer = *static_cast<RenderingCommandBuffer**>(command.data);
                RenderNodeQueue queue{kMemTempAlloc};
                // Temporary textures a buffer leaves open are tracked in the context's list, so
                // later buffers can share them and the destructor releases what remains.
                buffer->Execute(GetGlobalShaderState(), queue, kRenderContextCommandBufferFlags, &m_TempRenderTextures);
                queue.Cleanup();
                executedBuffers.push_back(buffer);
                break;
            }
            case kRenderLoopSetupCameraProperties:
                // A camera that can no longer be found is skipped without a message, and the
                // replay goes on.
                if (Camera* camera = FindCameraForInstanceID(*static_cast<const int32_t*>(command.data)))
                    camera->SetupViewProjectionForRendering(GetGlobalShaderState(), kRenderContextSetupCameraFlags);
                break;
            case kRenderLoopDrawSkybox:
                if (Camera* camera = FindCameraForInstanceID(*static_cast<const int32_t*>(command.data)))
                    (void)camera->ClearWithSkyboxIfNeeded(GetGlobalShaderState());
                break;
            case kRenderLoopBeginRenderPass:
                // Gets the position in the command list rather than the payload alone, so the
                // context must still hold its commands unchanged.
                ScriptableRenderPass::BeginFromCommand(*this, position);
                break;
            case kRenderLoopBeginSubPass:
                // Without an active pass the command is ignored, as when the pass could not be
                // begun.
                if (m_RenderPassActive)
                {
                    // While the flag is set, beginning the pass has already entered the first
                    // sub-pass, so the first command just clears it. Three sub-pass commands in
                    // one pass therefore advance the device twice.
                    if (m_FirstSubPassPending)
                        m_FirstSubPassPending = false;
                    else if (GfxDevice* device = GetGfxDevice())
                        NextSubPassValidate(*device);
                }
                break;
            case kRenderLoopEndRenderPass:
                if (m_RenderPassActive)
                {
                    if (GfxDevice* device = GetGfxDevice())
                        EndRenderPassValidate(*device);
                    // Cleared even without a device, so that neither a second end command nor the
                    // destructor ends the pass again.
                    m_RenderPassActive = false;
                    ScriptableRenderPass::Finish(*this);
                }
                break;
            default:
                LogOnce(FormatString("Unknown RenderLoop command: %d", int32_t(command.kind)), kLogModeError, 0);
                break;
        }
    }

    // Done after the whole replay, so a buffer recorded more than once is not cleaned up between
    // its executions. Release gives back the reference AddCommand took.
    for (RenderingCommandBuffer* buffer : executedBuffers)
    {
        buffer->CleanupAfterExecution();
        buffer->Release();
    }
    for (ShadowDrawGroup* group : groups)
        ReleaseShadowDrawGroup(group);
    // Has to come before Reset, which drops the records and with them the last pointers to the
    // override lists.
    for (DrawRenderersCommand& command : m_DrawRenderersCommands)
        DrawRenderersCommand::Cleanup(command);
    // From here the payload pointers are invalid. An active render pass is not touched, so a pass
    // begun in this Submit can be ended by a later one.
    Reset();
    // Starts whatever was still queued on the dispatcher since the previous kick.
    dispatcher.KickJobs();
}

// Prepares the context for another recording. Cull results and textures stay; override lists and
// buffer references must already have been released by the caller.
void ScriptableRenderContext::Reset()
{
    // Assigning new arrays gives the old storage back, which clearing them need not do; the
    // initial reservation is not repeated.
    m_Commands = dynamic_array<RenderLoopCommand>(kMemDynamicArray);
    m_DrawShadowsCommands = dynamic_array<DrawShadowsCommand>(kMemTempAlloc);
    m_DrawRenderersCommands = dynamic_array<DrawRenderersCommand>(kMemTempAlloc);
    m_Pages.ReleaseAllPages();
    // Follows the release of the pages, as the cursor would otherwise still point into freed
    // memory.
    m_Cursor.Reset(m_Pages);
}
