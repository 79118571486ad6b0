#pragma once
// The motion-vector shader as this project writes it into the built-in resources file (outside
// the built-in table: the graphics settings name it), "Hidden/Internal-MotionVectors", three
// passes writing the screen-space motion since the last frame (uv units, red and green) as
// MotionVectors.vert/.frag describe it:
//   0 "OBJECT"            LIGHTMODE MotionVectors (ZTest LEqual, no depth write, both faces): an
//                         object's own motion from "_PreviousM", "_PreviousVP" and
//                         "_NonJitteredVP", none with "_ForceNoMotion"; with
//                         "_HasLastPositionData" last frame's position is the vertex's normal
//                         (a skinned mesh's previous skinned vertex), else this frame's;
//   1 "CAMERA"            the camera's motion over the scene's depth ("_CameraDepthTexture"),
//                         drawn on the full-screen quad without depth test or write;
//   2 "CAMERA_OWN_DEPTH"  the same into a target of its own depth, writing the depth texture's
//                         value as its depth (depth write on) for the object pass to test against.
// GLSL (platform 15) and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kMotionVectorsShaderName = "Hidden/Internal-MotionVectors";
constexpr int64_t kBuiltinMotionVectorsLocalIdentifier = 20008;

/// Adds the shader at its local identifier. False with `error` set when a program could not be
/// encoded.
bool AddMotionVectorsShader(SerializedFileFixture& fixture, std::string& error);
