#version 450
// "UI/DefaultETC1"'s Vulkan fragment stage with "QUELT_UI_CLIP_RECT": as "UI/Default"'s, the alpha taken from the red
// channel of "_AlphaTex" (set 1, binding 1).
#define QUELT_UI_CLIP_RECT 1
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 1, binding = 1) uniform sampler2D _AlphaTex;
layout(set = 2, binding = 0) uniform UIDefaultFragment
{
    vec4 _TextureSampleAdd;
    vec4 _ClipRect;
};
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    texel.a = texture(_AlphaTex, vs_TEXCOORD0).r;
    vec4 color = (texel + _TextureSampleAdd) * vs_COLOR0;
#ifdef QUELT_UI_CLIP_RECT
    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
    outColor = color;
}
