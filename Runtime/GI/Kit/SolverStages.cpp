#include "Runtime/GI/Kit/SolverStages.h"

#include "Runtime/GI/Kit/CpuSystem.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"
#include "Runtime/GI/Kit/ThreadGroup.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace Enlighten
{
namespace
{
struct StageContext
{
    SolveFrame* m_Frame;
    const SphericalHarmonicsL2* m_Environment;
    const SphericalHarmonicsL2* m_Dark;
};

void InputLightingItem(void* data, int32_t item, int32_t)
{
    const StageContext& context = *static_cast<const StageContext*>(data);
    SystemSolveTask& task = context.m_Frame->m_Systems[item];
    task.m_Solved = false;
    if (!task.m_UpdateDirectLight || task.m_Workspace == nullptr || task.m_Space == nullptr ||
        task.m_Space->m_Solution == nullptr)
        return;
    const SolveFrame& frame = *context.m_Frame;
    ComputeDirectLight(*task.m_Workspace, task.m_Visibility, frame.m_Lights, frame.m_LightCount, frame.m_Occluders,
        frame.m_OccluderCount, *task.m_Space->m_Solution, frame.m_OccluderGrids);
}

void SolverItem(void* data, int32_t item, int32_t)
{
    const StageContext& context = *static_cast<const StageContext*>(data);
    SystemSolveTask& task = context.m_Frame->m_Systems[item];
    task.m_Solved = false;
    if (task.m_Workspace == nullptr || task.m_Core == nullptr || task.m_Albedo == nullptr ||
        task.m_Emission == nullptr || task.m_Space == nullptr || task.m_Space->m_Solution == nullptr)
        return;
    const RadiositySolveSettings& settings = context.m_Frame->m_Settings;
    const SphericalHarmonicsL2& environment = task.m_SeesEnvironment ? *context.m_Environment : *context.m_Dark;
    if (!SolveRadiosity(*task.m_Core, *task.m_Albedo, *task.m_Emission, environment, settings, *task.m_Space->m_Solution))
        return;
    task.m_Solved = task.m_System != nullptr
                        ? task.m_System->UpdateSolutionSpaces(settings)
                        : UpdateSolutionSpace(*task.m_Space, *task.m_Workspace, *task.m_Core, settings);
}

void ProbeInterpolationItem(void* data, int32_t item, int32_t)
{
    const StageContext& context = *static_cast<const StageContext*>(data);
    ProbeSetSolveTask& task = context.m_Frame->m_ProbeSets[item];
    const SphericalHarmonicsL2& environment = task.m_SeesEnvironment ? *context.m_Environment : *context.m_Dark;
    task.m_Solved = task.m_Core != nullptr && SolveProbeSet(*task.m_Core, task.m_Solutions, task.m_SolutionCount,
                                                  environment, task.m_Output, task.m_OutputCount);
}

bool RunStage(IThreadGroup* group, TaskProcessor::ItemFunction function, StageContext& context, uint32_t count,
    const char* stageName)
{
    TaskProcessor processor;
    processor.m_Function = function;
    processor.m_Data = &context;
    processor.m_ItemCount = int32_t(count);
    const int32_t workers = group != nullptr ? group->GetNumThreads() : 0;
    if (count == 0)
        return true;
    if (workers < 1 || workers > kMaxSolverStageWorkers)
    {
        RunThreadGroupTask({&processor, nullptr, 0});
        return true;
    }
    ThreadGroupTask tasks[kMaxSolverStageWorkers];
    for (int32_t w = 0; w < workers; ++w)
        tasks[w] = {&processor, nullptr, w};
    return group->RunTasks(tasks, stageName);
}
} // namespace

bool RunSolverStages(IThreadGroup* group, SolveFrame& frame)
{
    SphericalHarmonicsL2 dark;
    dark.SetZero();
    StageContext context = {&frame, frame.m_Environment != nullptr ? frame.m_Environment : &dark, &dark};
    const uint32_t systems = frame.m_Systems != nullptr ? frame.m_SystemCount : 0;
    const uint32_t probeSets = frame.m_ProbeSets != nullptr ? frame.m_ProbeSetCount : 0;
    return RunStage(group, &InputLightingItem, context, systems, "Enlighten Input Lighting") &&
           RunStage(group, &SolverItem, context, systems, "Enlighten Solvers") &&
           RunStage(group, &ProbeInterpolationItem, context, probeSets, "Enlighten Dynamic Object Interpolation");
}
} // namespace Enlighten
