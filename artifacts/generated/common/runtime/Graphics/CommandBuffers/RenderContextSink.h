#pragma once
// A script's render context stands for the command sink of the pipeline that handed it out; the
// families that record into a context (explicit render passes, the pipeline's draws and culls)
// reach the sink here. Main thread.
class ScriptableRenderContextCommandSink;

/// The sink a script's context names; ArgumentNullException for "context" when it names none (a
/// context a script made itself has no command list behind it); ArgumentException when it names a
/// sink that no longer exists, or a pipeline's context outside its call.
ScriptableRenderContextCommandSink& RenderContextSinkOrRaise(ScriptableRenderContextCommandSink* sink);
