#version 450
// Two overlapping quads of six vertices each with no vertex input, drawn in one call: the first,
// red, covers clip x -0.75 to 0.25 and y -0.5 to 0.5 at depth 0.6; the second, blue, x 0 to 0.75
// and y -0.75 to 0.25 at depth 0.3, farther under the device's reversed depth, both wound
// the same way; drawn with culling off.
layout(location = 0) out vec4 vs_COLOR0;

void main()
{
    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(1.0, 0.0));
    const bool near = gl_VertexIndex < 6;
    const vec2 low = near ? vec2(-0.75, -0.5) : vec2(0.0, -0.75);
    const vec2 high = near ? vec2(0.25, 0.5) : vec2(0.75, 0.25);
    const vec2 at = mix(low, high, corners[gl_VertexIndex % 6]);
    gl_Position = vec4(at, near ? 0.6 : 0.3, 1.0);
    vs_COLOR0 = near ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);
}
