#version 450
// A push-constant block of its own: no program layout provides its range.
layout(push_constant) uniform Push
{
    vec4 color;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = color;
}
