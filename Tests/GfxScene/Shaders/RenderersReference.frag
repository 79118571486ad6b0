#version 450
// The renderers scene's reference fragment stage: the flat colour, or for the textured child cube
// the texel of the scene's 4 x 4 checker its uv falls in (nearest, clamped): red 255 where x + y
// is even and 64 elsewhere, green 85 x, blue 85 y.
layout(location = 0) flat in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) flat in int vs_TEXTURED0;
layout(location = 0) out vec4 SV_Target0;

void main()
{
    if (vs_TEXTURED0 == 0)
    {
        SV_Target0 = vs_COLOR0;
        return;
    }
    ivec2 texel = clamp(ivec2(floor(vs_TEXCOORD0 * 4.0)), ivec2(0), ivec2(3));
    float red = (texel.x + texel.y) % 2 == 0 ? 255.0 : 64.0;
    SV_Target0 = vec4(red, 85.0 * float(texel.x), 85.0 * float(texel.y), 255.0) / 255.0 * vs_COLOR0;
}
