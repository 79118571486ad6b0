#version 450
// Two triangles with no vertex input: the left one clockwise as clip space runs (x right, y up),
// the right one counter-clockwise.
void main()
{
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(-0.5, 1.0), vec2(0.0, -1.0),
                                    vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(0.5, 1.0));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
