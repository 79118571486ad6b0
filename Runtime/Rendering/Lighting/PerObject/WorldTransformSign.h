#pragma once
// The handedness of the object being drawn: shaders flip their binormals by the w of
// "quelt_WorldTransformParams", -1 for a node whose world matrix mirrors (odd negative scale),
// else 1. The thread that drives the device.
struct BuiltinShaderParamValues;

void SetWorldTransformSign(BuiltinShaderParamValues& builtins, bool oddNegativeScale);
