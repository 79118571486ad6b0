#version 450
// Three corners covering the whole target, moved by one uniform block in set 0.
layout(set = 0, binding = 0) uniform VertexParams
{
    vec4 offset;
};

void main()
{
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0) + offset;
}
