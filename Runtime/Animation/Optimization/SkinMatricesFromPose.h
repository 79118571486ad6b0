#pragma once
// Skin matrices for a skinned renderer whose bones come from an Animator's skeleton: per bone, the
// node's global matrix brought into the space of the renderer's root bone (the inverse of the
// root's rigid transform applied), times the bone's bind pose when the request holds the mesh's
// geometry; or, with the raw flag, the node matrix as it is. Without a pose every matrix is the
// identity and "no animated pose. thread failure." is logged. The request's geometry reference
// and record are the caller's to release. Writes only the request's output; any thread.
#include <cstdint>

struct AnimatorPoseRequest;

/// The request flag that asks for the node matrices without the root's inverse or bind poses.
constexpr uint8_t kAnimatorPoseRawMatrices = 1;

void ComputeSkinMatricesFromPose(AnimatorPoseRequest* request);
