#version 450
// "Hidden/Internal-GUIRoundedRect"'s Vulkan fragment stage: the GUI texture's colour (the texture
// "_MainTex" times twice the vertex colour) inside the rounded rectangle "_Rect" (its size in zw)
// with corners of radius "_CornerRadius", as an outline "_BorderWidths" (left, top, right, bottom)
// thick; the rest is discarded. The place in the rectangle comes from uv0, which spans it.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 2, binding = 0) uniform GUIRoundedRectFragment
{
    vec4 _Rect;
    vec4 _BorderWidths;
    float _CornerRadius;
};
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec2 size = _Rect.zw;
    vec2 p = vec2(vs_TEXCOORD0.x, 1.0 - vs_TEXCOORD0.y) * size;
    float r = _CornerRadius;
    vec2 nearest = clamp(p, vec2(r), size - vec2(r));
    if (r > 0.0 && distance(p, nearest) > r)
        discard;
    if (p.x > _BorderWidths.x && p.y > _BorderWidths.y && p.x < size.x - _BorderWidths.z && p.y < size.y - _BorderWidths.w)
        discard;
    outColor = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;
}
