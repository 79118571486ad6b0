#version 450
// The harness's own Vulkan path for the renderers scene: the same vertex arrays from the vertex
// index, each object's matrix composed here from the transforms' local values. Vertices 0-5 are
// the plane's two triangles, 6-41 the cube's faces, 42-77 the child cube's, drawn in that order
// (the cubes stand in front of the plane, the child cube in front of its parent, so the order
// gives what the depth test gives).
layout(location = 0) flat out vec4 vs_COLOR0;
// The child cube's uv (its colour is white, so its texel alone), level 2 only.
layout(location = 1) out vec2 vs_TEXCOORD0;
layout(location = 2) flat out int vs_TEXTURED0;

const int kCorners[6] = int[6](0, 1, 2, 2, 1, 3);
const vec3 kPositions[3] = vec3[3](vec3(-1.0, -1.0, -1.0), vec3(0.25, 0.25, 1.0), vec3(0.5, 0.5, 0.5));
const vec3 kScales[3] = vec3[3](vec3(4.0, 4.0, 1.0), vec3(0.5, 0.5, 1.0), vec3(0.5, 0.5, 0.5));
const vec4 kColors[3] = vec4[3](vec4(0.25, 0.5, 0.75, 1.0), vec4(1.0, 0.5, 0.0, 1.0), vec4(1.0, 1.0, 1.0, 1.0));

mat4 LocalMatrix(int level)
{
    mat4 matrix = mat4(1.0);
    for (int axis = 0; axis < 3; ++axis)
    {
        matrix[axis][axis] = kScales[level][axis];
        matrix[3][axis] = kPositions[level][axis];
    }
    return matrix;
}

void main()
{
    int index = gl_VertexIndex;
    int level = index < 6 ? 0 : (index < 42 ? 1 : 2);
    vec3 position = vec3(0.0);
    vec2 uv = vec2(0.0);
    if (level == 0)
    {
        int v = kCorners[index];
        position = vec3((v & 1) != 0 ? 0.5 : -0.5, (v & 2) != 0 ? 0.5 : -0.5, 0.0);
    }
    else
    {
        int local = index - (level == 1 ? 6 : 42);
        int face = local / 6;
        int v = face * 4 + kCorners[local % 6];
        int axis = face / 2;
        position[(axis + 1) % 3] = (v & 1) != 0 ? 0.5 : -0.5;
        position[(axis + 2) % 3] = (v & 2) != 0 ? 0.5 : -0.5;
        position[axis] = face % 2 == 0 ? 0.5 : -0.5;
        uv = vec2((v & 1) != 0 ? 1.0 : 0.0, (v & 2) != 0 ? 1.0 : 0.0);
    }
    mat4 world = LocalMatrix(0);
    for (int parent = 1; parent <= level; ++parent)
        world = world * LocalMatrix(parent);
    // The camera: x and y in [-4, 4] over the target, looking down -z from z = 4.
    mat4 view = mat4(1.0);
    view[3][2] = -4.0;
    mat4 projection = mat4(1.0);
    projection[0][0] = 0.25;
    projection[1][1] = 0.25;
    projection[2][2] = -0.125;
    gl_Position = (projection * view) * (world * vec4(position, 1.0));
    vs_COLOR0 = kColors[level];
    vs_TEXCOORD0 = uv;
    vs_TEXTURED0 = level == 2 ? 1 : 0;
}
