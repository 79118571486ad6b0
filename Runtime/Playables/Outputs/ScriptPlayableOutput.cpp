/*
 * Gives the graph one processing job for script outputs and holds the function that job runs. For
 * each output with a live source, the function builds a frame record and walks the source tree, or
 * the part of it under the chosen input port, and the visitor calls ProcessFrame on playing nodes.
 */
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"

namespace
{
bool ProcessVisitor(PlayableVisitor& visitor, PlayableTraversalContext& context)
{
    (void)visitor;
    Playable& playable = *context.m_Playable;
    // Returning false keeps the walk out of this node's inputs, so one node that is not playing
    // also silences everything reached through it.
    if (playable.GetPlayState() != 1)
        return false;
    playable.ProcessFrame(context.m_OutputValue, *context.m_FrameData, context.m_OutputPointer);
    return true;
}
} // namespace

ScriptingClassPtr ScriptPlayableOutput::GetScriptClass() const
{
    return HasCoreScriptingClasses() ? GetCoreScriptingClasses().Class(kCoreRowScriptPlayableOutput) : nullptr;
}

bool ScriptPlayableOutput::IsOfType(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptClass()) || PlayableOutput::IsOfType(klass);
}

void ScriptPlayableOutput::CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs)
{
    // The job holds a free function, not this output, so one call can serve a whole list of
    // outputs.
    jobs.push_back(OutputProcessJob{&ProcessScriptOutputs, kScriptOutputProcessPhase});
}

void ProcessScriptOutputs(const dynamic_array<PlayableOutput*>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        PlayableOutput* output = outputs[i];
        if (output == nullptr)
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        // A source input port in range starts the pass at that input, below the source.
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output->GetSourceInputPort();
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInput(port);
            parent = source;
            // An empty input in range skips the output; it does not fall back to the whole tree.
            // With two inputs, port 1 starts at input 1, while -1 or 2 keeps the source.
            if (start == nullptr)
                continue;
        }
        FrameData frame;
        // The ID comes from the node the walk starts at, which is the input and not the source
        // when a port was chosen.
        frame.m_FrameID = start->GetLastPreparedFrame();
        frame.m_DeltaTime = output->GetGraph().GetLastDeltaTime();
        frame.m_UserData = output->GetUserData();
        PlayableVisitor visitor;
        visitor.m_Callback = &ProcessVisitor;
        PlayableTraversalContext context;
        context.m_FrameData = &frame;
        context.m_Playable = start;
        context.m_Parent = parent;
        TraversePlayables(visitor, context);
    }
}
