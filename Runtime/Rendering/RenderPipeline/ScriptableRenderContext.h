#pragma once
// The command list of one managed pipeline call. The scripts' recording calls land here through
// the command sink; nothing is drawn while they record. Submit prepares every recorded draw as jobs,
// plays the commands back in recording order on the main thread and empties the list, so a
// pipeline may record, submit and record again within one call. The per-command data lives in
// page memory that is dropped wholesale; culling results made for the context die with it.
//
// The sink's command codes and the executor's kinds:
//   DrawRenderers, ...WithState, ...WithStateMap (0, 1, 2) -> kind 0, a DrawRenderersCommand
//   DrawShadows (3)                                        -> kind 1, a DrawShadowsCommand
//   ExecuteCommandBuffer (4)                               -> kind 2
//   SetupCameraProperties (8)                              -> kind 3
//   DrawSkybox (9)                                         -> kind 4
//   BeginRenderPass, BeginSubPass, EndRenderPass (5, 6, 7) -> kinds 5, 6, 7
// Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

class Camera;
class JobBatchDispatcher;
class RenderTexture;
struct CullResults;
struct ShadowDrawGroup;

enum RenderLoopCommandKind : uint32_t
{
    kRenderLoopDrawRenderers = 0,
    kRenderLoopDrawShadows = 1,
    kRenderLoopExecuteCommandBuffer = 2,
    kRenderLoopSetupCameraProperties = 3,
    kRenderLoopDrawSkybox = 4,
    kRenderLoopBeginRenderPass = 5,
    kRenderLoopBeginSubPass = 6,
    kRenderLoopEndRenderPass = 7,
};

struct RenderLoopCommand
{
    uint32_t kind;
    /// The record's position in its own array for kinds 0 and 1, -1 for the others.
    int32_t recordIndex;
    /// The command's data in page memory (kinds 2 to 7).
    void* data;
};

/// The bytes of a split's shadow data: the plane count, ten planes and the culling sphere.
inline constexpr size_t kShadowSplitDataSize = 180;

/// A script's shadow-caster draw settings as passed.
struct DrawShadowsCommand
{
    CullResults* cullResults;
    int32_t lightIndex;
    uint8_t splitData[kShadowSplitDataSize];
};
static_assert(sizeof(DrawShadowsCommand) == kDrawShadowsSettingsSize);
static_assert(offsetof(DrawShadowsCommand, splitData) == 12);

/// One entry of a draw's render-state overrides: the shader tag it applies to (0 for all) and the
/// script's state block.
struct TaggedRenderStateOverride
{
    int32_t tag;
    uint8_t state[kRenderStateBlockSize];
};
static_assert(sizeof(TaggedRenderStateOverride) == kRenderStateMappingSize);

/// Where the culling results' pointer sits in the draw settings record (its last field).
inline constexpr size_t kDrawRendererSettingsCullResultsOffset = kDrawRendererSettingsSize - sizeof(void*);

struct DrawRenderersJob;

/// A DrawRenderers request: the script's settings verbatim and its render-state overrides (null
/// for the plain form; owned by the record). The executor prepares every record before it walks
/// the list (the filter-and-sort jobs start then), draws each at its turn and cleans them all up
/// after the walk.
struct DrawRenderersCommand
{
    uint8_t settings[kDrawRendererSettingsSize];
    dynamic_array<TaggedRenderStateOverride>* overrides;

    CullResults* GetCullResults() const;
    void SetCullResults(CullResults* results);

    /// The draw's job, or null (with the error) when it cannot draw.
    static DrawRenderersJob* Prepare(DrawRenderersCommand& command, JobBatchDispatcher& dispatcher);
    /// Draws and drops the job; null is ignored.
    static void Draw(DrawRenderersJob* job);
    /// Frees the override list.
    static void Cleanup(DrawRenderersCommand& command);
};

/// The shadow-caster work of a run of DrawShadows records for one light of one culling result:
/// casters gathered once, culled against every split of the run, drawn split by split.
/// The group, or null (with the error) when the run cannot draw.
ShadowDrawGroup* PrepareShadowDrawGroup(const DrawShadowsCommand* first, int32_t count, JobBatchDispatcher& dispatcher);
void CompleteShadowDrawGroupQueue(ShadowDrawGroup* group);
void ScheduleShadowCasterCollection(ShadowDrawGroup* group, JobBatchDispatcher& dispatcher);
/// Draws the casters visible in the splits of `splitMask`; nothing for null.
void DrawShadowSplit(ShadowDrawGroup* group, uint32_t splitMask);
/// Drops the executor's reference; nothing for null.
void ReleaseShadowDrawGroup(ShadowDrawGroup* group);

/// A run of consecutive DrawShadows records (other commands between them do not count) for one
/// light of one culling result: its casters are gathered once, and record i of the run draws the
/// splits of mask 1 << i.
struct ScriptableShadowRun
{
    uint32_t first;
    uint32_t count;
};
/// Splits `records` into runs; a run ends at 32 records, the bits of a split mask.
void GroupScriptableShadowRuns(const DrawShadowsCommand* records, size_t count, dynamic_array<ScriptableShadowRun>& runs);

class ScriptableRenderContext final : public ScriptableRenderContextCommandSink
{
public:
    ScriptableRenderContext();
    /// Ends a render pass the pipeline left open, destroys the culling results it owns, returns its
    /// temporary, transient and substitute textures to the pool, drops the references of command
    /// buffers recorded after the last Submit, frees its arrays and releases its pages.
    ~ScriptableRenderContext() override;
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The sink.
    void AddCommand(int32_t code, const void* data, size_t size) override;
    void AddCullResults(CullResults* results) override;
    void Submit() override;
    /// Only while its pipeline call runs.
    bool IsAcceptingCommands() const override { return IsExecuting(this); }

    /// Runs the managed pipeline for `cameras` with a fresh context, then clears the cameras'
    /// intermediate renderers and destroys the context. The callback pair goes into every culling
    /// result made through the context.
    static void Execute(const std::vector<Camera*>& cameras, void* cullingCallback, void* cullingUserData);
    /// Runs only the managed call on a context its caller made; the last culling result made
    /// through it (null when none or without a managed runtime).
    static CullResults* Execute(ScriptableRenderContext& context, const std::vector<Camera*>& cameras);

    void SetCullingCallback(void* callback, void* userData)
    {
        m_CullingCallback = callback;
        m_CullingUserData = userData;
    }
    /// Copies the callback pair into a culling made through the context.
    void CopyCullingCallback(void*& callback, void*& userData) const override
    {
        callback = m_CullingCallback;
        userData = m_CullingUserData;
    }

    /// Whether `results` is one of the culling results this context owns.
    bool OwnsCullResults(const CullResults* results) const;
    const dynamic_array<CullResults*>& GetCullResults() const { return m_CullResults; }
    const dynamic_array<RenderLoopCommand>& GetCommands() const { return m_Commands; }
    const dynamic_array<DrawRenderersCommand>& GetDrawRenderersCommands() const { return m_DrawRenderersCommands; }
    const dynamic_array<DrawShadowsCommand>& GetDrawShadowsCommands() const { return m_DrawShadowsCommands; }
    CommandBufferTempRTList& GetTempRenderTextures() { return m_TempRenderTextures; }
    uint32_t GetPageCount() const { return m_Pages.GetPageCount(); }

    /// The render-pass state of execution.
    bool IsRenderPassActive() const { return m_RenderPassActive; }

    /// The context whose pipeline call is running (innermost), or null: scripts reach only it.
    static ScriptableRenderContext* GetExecuting();
    /// Whether `sink` is the context of a running pipeline call.
    static bool IsExecuting(const ScriptableRenderContextCommandSink* sink);

    /// Appends a command of any kind (the unknown kinds are reported at Submit); for tests.
    void AppendCommandForTesting(uint32_t kind, int32_t recordIndex, void* data);

private:
    friend class ScriptableRenderPass;
    void* AllocateData(size_t size);
    void Reset();
    void ExecuteCommands(const dynamic_array<ShadowDrawGroup*>& shadowGroups, const dynamic_array<int32_t>& shadowPositions,
        dynamic_array<RenderingCommandBuffer*>& executedBuffers);
    void ReleaseRecordedBuffers();

    PageAllocator m_Pages;
    PageAllocatorCursor m_Cursor;
    dynamic_array<RenderLoopCommand> m_Commands;
    CommandBufferTempRTList m_TempRenderTextures;
    void* m_CullingCallback = nullptr;
    void* m_CullingUserData = nullptr;
    bool m_FirstSubPassPending = false;
    bool m_RenderPassActive = false;
    dynamic_array<DrawShadowsCommand> m_DrawShadowsCommands;
    dynamic_array<DrawRenderersCommand> m_DrawRenderersCommands;
    dynamic_array<CullResults*> m_CullResults;
    dynamic_array<RenderTexture*> m_TransientRenderTextures;
    RenderTexture* m_SubstituteColorTexture = nullptr;
    RenderTexture* m_SubstituteDepthTexture = nullptr;
    ScriptableRenderContext* m_OuterExecuting = nullptr;
    /// The innermost context whose pipeline call runs.
    static ScriptableRenderContext* s_ExecutingContext;
};
