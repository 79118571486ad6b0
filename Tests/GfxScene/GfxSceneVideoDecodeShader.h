#pragma once
// The video scenes' decode shader: the built-in "Hidden/VideoDecode" from the built-in resources,
// and a shader name registry of the scene's own in the script mapper's slot that names it so (the
// decode passes find their shader by that name). Main thread.
//
//     GfxSceneVideoDecodeShader shader;
//     if (!shader.NameBuiltin()) ...   // the scene's passes now find the built-in one
//     ...
//     shader.Release();                // the previous registry is back, the shader unloaded
class Object;
class ScriptMapper;
class Shader;

class GfxSceneVideoDecodeShader
{
public:
    /// Loads the built-in shader and names it; false when it is missing or unsupported.
    bool NameBuiltin();
    /// Names `shader` instead (false when it is null or unsupported); the registry keeps only it.
    bool Name(Shader* shader);
    /// Puts the previous registry back and unloads the built-in shader.
    void Release();

private:
    Shader* m_Builtin = nullptr;
    ScriptMapper* m_Names = nullptr;
    Object* m_PreviousNames = nullptr;
};
