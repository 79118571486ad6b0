#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

ScriptableRenderContextCommandSink::~ScriptableRenderContextCommandSink() = default;
