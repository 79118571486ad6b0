#version 450
// "Test/Halo"'s Vulkan fragment stage: the vertex colour times the alpha of "_HaloFalloff" (set 1)
// at the halo's texture coordinate; the pass adds it to what is there.
layout(set = 1, binding = 0) uniform sampler2D _HaloFalloff;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vs_COLOR0 * texture(_HaloFalloff, vs_TEXCOORD0).a;
}
