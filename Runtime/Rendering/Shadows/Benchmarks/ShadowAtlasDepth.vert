#version 450
// The hand-written Vulkan shadow atlas's only stage: the cube's corner through its clip matrix.
layout(push_constant) uniform AtlasDraw
{
    mat4 objectToClip;
};
layout(location = 0) in vec3 position;
void main()
{
    gl_Position = objectToClip * vec4(position, 1.0);
}
