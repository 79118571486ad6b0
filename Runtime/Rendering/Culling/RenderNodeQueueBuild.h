#pragma once
// Builds a render-node queue from one view's visible index lists. Jobs walk the visible nodes of
// the five lists as one sequence, each over its own range and its own region of the node array,
// in runs of one renderer type handed to that type's job handler; renderers a job cannot flatten
// (types without handlers, handlers that decline, a region that is full) are flattened afterwards
// on the main thread. The combine step packs the jobs' regions into one prefix; main-thread nodes
// follow it.
//
// Build on the main thread, run the jobs, finish with ExecuteRenderNodeQueueJobs on the main
// thread; the registry must not change in between.
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"

struct JobRange;
struct RenderNode;
struct CullingOutput;
struct LODDataArray;
struct SceneNodeList;

/// Build flag: one node per projector of the render manager after the renderers' nodes.
constexpr uint32_t kRenderNodeBuildProjectors = 1u << 0;
/// Build flag: nodes get their light probes (the batch builder's option of the same bit).
constexpr uint32_t kRenderNodeBuildLightProbes = 1u << 1;
/// Fewest visible nodes a build job takes.
constexpr int64_t kMinNodesPerRenderNodeJob = 128;
/// A large view is split into up to eight jobs per thread, which the threads claim as they finish:
/// with two per thread, a thread another process held back kept the whole frame waiting on its
/// second job while the others idled.
constexpr int64_t kRenderNodeJobsPerThread = 8;
/// Most jobs of one build; each writes through a page cursor of its own.
constexpr int32_t kMaxRenderNodeJobs = 64;
static_assert(kMaxRenderNodeJobs < int32_t(kRenderNodeQueueMaxCursors), "a page cursor per job and the main thread's");

struct RenderNodeBuild;

/// Schedules the build's jobs over the visible nodes of `lists` (the positions in `output`);
/// null when nothing is visible. The queue's existing nodes stay in front. A node of a LOD group
/// takes its fade from the table at its LOD data index (`lodActivityTableCount` tables).
RenderNodeBuild* BuildRenderNodeQueue(RenderNodeQueue& queue, const SceneNodeList* lists, const CullingOutput& output,
    const LODDataArray* lodActivityTables, uint32_t lodActivityTableCount, uint32_t buildFlags);
/// Waits for the build's jobs, flattens the deferred renderers on this thread, appends the
/// projector nodes when asked, sets the queue's length and frees the build. False for null;
/// otherwise whether the queue's node count changed.
bool ExecuteRenderNodeQueueJobs(RenderNodeBuild* build);

/// Fills `ranges` (room for kMaxRenderNodeJobs) with the job ranges of a build over `items` >= 1
/// nodes and answers their count: one job without workers, else as many as `minimumPerJob` allows,
/// up to kRenderNodeJobsPerThread per thread (the workers and the waiting main thread).
int32_t CalculateRenderNodeJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob);

/// The combine step of a build, over `jobCount` job regions of the node array (region j starts at
/// `regions[j].m_Start`, ascending, and holds `regions[j].m_Count` written nodes): while a region
/// has a hole before the next region's start, the last node of the highest-numbered job that still
/// has nodes is moved into it. Each job's own nodes keep their slots. Answers the end of the last
/// non-empty region (0 when all are empty) and leaves the counts as moved.
uint32_t CloseRenderNodeRegionHoles(RenderNode* nodes, JobRange* regions, int32_t jobCount);
