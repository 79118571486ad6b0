#version 450
// Three corners moved by the fragment stage's block: one block read by both stages.
layout(set = 2, binding = 0) uniform FragmentParams
{
    vec4 tint;
    float threshold;
};

void main()
{
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex] * threshold, 0.0, 1.0) + tint;
}
