#version 450
// The mesh's position (named after its channel) moved by the object's world matrix, read from one
// block in set 0.
layout(set = 0, binding = 0) uniform ObjectParams
{
    mat4 objectToWorld;
};
layout(location = 0) in vec4 in_POSITION0;

void main()
{
    gl_Position = objectToWorld * in_POSITION0;
}
