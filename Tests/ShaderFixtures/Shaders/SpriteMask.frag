#version 450
// "Sprites/Mask"'s Vulkan fragment stage: the mask writes only the stencil, so a fragment whose
// "_MainTex" alpha lies below "_Cutoff" is discarded and the rest write nothing the colour mask
// lets through.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 2, binding = 0) uniform SpriteMaskFragment
{
    float _Cutoff;
};
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    if (texture(_MainTex, vs_TEXCOORD0).a < _Cutoff)
        discard;
    outColor = vs_COLOR0;
}
