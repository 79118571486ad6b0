#pragma once
// What a render loop draws an object with: whether a pass may be drawn at the current quality
// level (passes tagged "SOFTVEGETATION" only with soft vegetation on), and which sub-shader draws
// it when the camera renders with a replacement shader (the sub-shader whose tag matches the one
// the object's material answers, its own override first, else its shader's). Main thread (the
// quality settings); the replacement choice reads only the shaders and may run on any thread.
#include <cstdint>

class Material;
class MaterialSharedState;
class Shader;

/// A camera's replacement: the shader (null when it renders normally) and the tag that picks the
/// sub-shader (a shader tag id; 0 or less: none, the replacement's first sub-shader draws).
struct ShaderReplacement
{
    Shader* shader = nullptr;
    int32_t tagID = 0;
};

/// The current quality level's "softVegetation"; false without quality settings.
bool IsSoftVegetationEnabled();
/// False when pass `passIndex` of the material's shader (its active sub-shader) needs soft
/// vegetation and the level has it off, and for a pass the sub-shader does not have.
bool IsPassEnabledForQuality(int32_t passIndex, const Material& material);
/// The sub-shader to draw `material` with: without a replacement, `own`'s active one (-1 without
/// `own`); with one, the index in the replacement shader, or -1 when the object is not drawn (no
/// value for the tag, or no sub-shader of the replacement with that value).
int32_t FindReplacementSubShader(const Shader* own, const ShaderReplacement& replacement, const Material& material);
/// The same for a material's shared state (null: no tag override), as render nodes carry it.
int32_t FindReplacementSubShader(const Shader* own, const ShaderReplacement& replacement, const MaterialSharedState* state);
