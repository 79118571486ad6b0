#version 450
// "Hidden/UI/Overdraw"'s Vulkan fragment stage with "QUELT_UI_CLIP_RECT": a faint constant colour that adds up where
// interface geometry overlaps, nothing outside "_ClipRect".
#define QUELT_UI_CLIP_RECT 1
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
    vec4 color = vec4(0.1, 0.04, 0.02, 0.0);
#ifdef QUELT_UI_CLIP_RECT
    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);
    color *= inside.x * inside.y;
#endif
    outColor = color;
}
