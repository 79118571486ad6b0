#version 450
// "Hidden/CubeBlend"'s Vulkan fragment stage: "_TexA" and "_TexB" in the quad's direction at mip
// level "_Level", mixed by "_value" (0: A, 1: B).
layout(set = 1, binding = 0) uniform samplerCube _TexA;
layout(set = 1, binding = 1) uniform samplerCube _TexB;
layout(set = 2, binding = 0) uniform CubeBlendFragment
{
    float _Level;
    float _value;
};
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}
