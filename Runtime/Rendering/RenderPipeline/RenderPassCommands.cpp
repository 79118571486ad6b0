/*
 * Keeps one list of the command sinks that exist, filled by the constructor and emptied by the
 * destructor, so IsLive can judge a pointer by comparing addresses alone.
 */
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

#include <algorithm>
#include <vector>

namespace
{
// Main thread: sinks are made and scripts record on it.
std::vector<const ScriptableRenderContextCommandSink*>& LiveRenderContextSinks()
{
    // Being local to the function, the list is built on first use, before the first sink is added.
    static std::vector<const ScriptableRenderContextCommandSink*> sinks;
    return sinks;
}
} // namespace

ScriptableRenderContextCommandSink::ScriptableRenderContextCommandSink()
{
    LiveRenderContextSinks().push_back(this);
}

ScriptableRenderContextCommandSink::~ScriptableRenderContextCommandSink()
{
    std::vector<const ScriptableRenderContextCommandSink*>& sinks = LiveRenderContextSinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), this), sinks.end());
}

bool ScriptableRenderContextCommandSink::IsLive(const ScriptableRenderContextCommandSink* sink)
{
    const std::vector<const ScriptableRenderContextCommandSink*>& sinks = LiveRenderContextSinks();
    // Null is never live.
    return sink != nullptr && std::find(sinks.begin(), sinks.end(), sink) != sinks.end();
}
