#version 450
// "Test/ParticleUnlit"'s Vulkan fragment stage: the texture "_MainTex" (set 1) times the vertex
// colour, written over what is there.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
}
