#pragma once
// The hand-over of cameras to a managed render pipeline: whether the graphics settings name a
// pipeline asset that is alive while the managed runtime runs, the asset's default shader, and
// (ScriptableRenderContext::Execute) the managed call that renders cameras through a context.
// Main thread.
class Material;
class Object;
class Shader;

/// The managed runtime runs and the graphics settings' pipeline asset resolves to an object.
bool IsRenderPipelineActive();
/// The asset's "GetDefaultShader", or null (no asset, no such method, a null result or an
/// exception, which is logged).
Shader* GetDefaultShaderFromRenderPipeline();
/// The engine object behind what the asset's parameterless managed method `methodName` returns;
/// null as for GetDefaultShaderFromRenderPipeline.
Object* CallRenderPipelineAssetMethod(const char* methodName);
/// The material of "Hidden/BlitCopyWithDepth" that render passes copy with; null until an
/// Execute found the shader.
Material* GetRenderPipelineBlitMaterial();
/// Hands that material to the caller, who destroys it, and forgets it: for a program whose
/// shaders go before it ends. The next Execute looks the shader up again.
Material* ForgetRenderPipelineBlitMaterial();
