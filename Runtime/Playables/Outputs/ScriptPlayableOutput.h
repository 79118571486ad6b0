#pragma once
// The script kind of output (kind 3): in phase 2 its processing function calls ProcessFrame on
// every playing playable of its source tree. Managed code runs there, so the phase function runs
// on the main thread.
#include "Runtime/Playables/Outputs/PlayableOutput.h"

class ScriptPlayableOutput final : public PlayableOutput
{
public:
    ScriptPlayableOutput(uint32_t nameHash, PlayableGraph& graph) : PlayableOutput(nameHash, graph) {}

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    int32_t GetKind() const override { return kPlayableKindScript; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) override;
    void OnChangesApplied() override {}
};

/// The phase the script outputs process in.
constexpr int32_t kScriptOutputProcessPhase = 2;

/// The script outputs' processing function: each output's tree in output order, a playable's
/// inputs only while it plays.
void ProcessScriptOutputs(const dynamic_array<PlayableOutput*>& outputs);
