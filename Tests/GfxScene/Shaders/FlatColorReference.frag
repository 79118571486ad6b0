#version 450
// The flat-colour references' fragment stage: each range's colour as it is.
#ifdef VULKAN
layout(push_constant) uniform FlatColorDraw
{
    vec4 color;
} u_Draw;
#define DRAW_COLOR u_Draw.color
#else
uniform vec4 u_Color;
#define DRAW_COLOR u_Color
#endif
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = DRAW_COLOR;
}
