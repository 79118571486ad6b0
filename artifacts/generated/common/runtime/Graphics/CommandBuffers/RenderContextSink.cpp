/*
 * Checks a script's sink pointer and hands it back as a reference, or raises a managed exception.
 */
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderContextSink.h"

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

ScriptableRenderContextCommandSink& RenderContextSinkOrRaise(ScriptableRenderContextCommandSink* sink)
{
    if (sink == nullptr)
        RaiseScriptingExceptionObject(CreateArgumentNullException("context"));
    // The short circuit matters: IsAcceptingCommands dereferences the pointer, so IsLive has to
    // vouch for it first.
    if (!ScriptableRenderContextCommandSink::IsLive(sink) || !sink->IsAcceptingCommands())
        RaiseArgumentException("The render context is not the context of a running render pipeline call.");
    return *sink;
}
