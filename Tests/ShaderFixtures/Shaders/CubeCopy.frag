#version 450
// "Hidden/CubeCopy"'s Vulkan fragment stage: the cubemap "_MainTex" in the quad's direction at
// mip level "_Level".
layout(set = 1, binding = 0) uniform samplerCube _MainTex;
layout(set = 2, binding = 0) uniform CubeCopyFragment
{
    float _Level;
};
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}
