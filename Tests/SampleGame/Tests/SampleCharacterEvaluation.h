#pragma once
// The animated character level worked out again from its exported table, by none of the engine's
// animation code: curves as cubic Hermite segments, the speed blend tree's weights, the state
// machine's transitions with their durations and exit times, rotations blended as the normalised
// weighted sum of sign-aligned quaternions at every node that blends, the Propeller's legacy
// cross-fade as a linear fade, and the frames in which the "Run" clip passes its step event.
// The state machine's times are kept in single precision with the operations in the order the
// controller's evaluation takes them, so that a decision that falls on a frame (an exit time
// reached, a transition ending) falls on the same one; the poses are computed in double.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using CharacterQuaternion = std::array<double, 4>;

struct CharacterKey
{
    double time, value, inSlope, outSlope;
};

struct CharacterClipTable
{
    double length = 0.0;
    bool loop = true;
    /// Per animated bone (or "Propeller"), the keys of components x, y, z, w.
    std::map<std::string, std::array<std::vector<CharacterKey>, 4>> curves;
};

struct CharacterBoneTable
{
    std::string name, parent;
    double position[3] = {0, 0, 0};
    CharacterQuaternion rotation{0, 0, 0, 1};
};

struct CharacterVertexTable
{
    double position[3];
    int32_t bones[2];
    double weights[2];
};

struct CharacterStateTable
{
    std::string name;
    int32_t hash = 0;
    std::vector<std::string> clips;
    /// One per clip for a blend tree.
    std::vector<double> thresholds;
};

struct CharacterTransitionTable
{
    int32_t from = 0, to = 0;
    /// 3: the parameter above the threshold, 4: below.
    int32_t mode = 3;
    float threshold = 0.0f;
    bool hasExitTime = false;
    float exitTime = 0.0f;
    bool fixed = false;
    float duration = 0.0f;
    float offset = 0.0f;
};

struct CharacterTable
{
    std::vector<CharacterBoneTable> bones;
    std::map<std::string, std::array<double, 16>> bindposes;
    std::vector<CharacterVertexTable> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    double material[4] = {1, 1, 1, 1};
    double cameraPosition[3] = {0, 0, 0};
    CharacterQuaternion cameraRotation{0, 0, 0, 1};
    double fieldOfView = 60, nearPlane = 0.3, farPlane = 1000;
    double background[4] = {0, 0, 0, 1};
    std::map<std::string, CharacterClipTable> clips;
    std::string eventClip, eventFunction;
    double eventTime = 0, eventFloat = 0;
    std::vector<CharacterStateTable> states;
    std::vector<CharacterTransitionTable> transitions;
    std::vector<std::pair<int32_t, float>> speeds;
    int32_t crossFadeFrame = -1;
    std::string crossFadeFrom, crossFadeTo;
    double crossFadeSeconds = 0;
    std::vector<std::pair<int32_t, std::string>> shots;
    int32_t quitFrame = -1;
};

/// Reads the table; false with the line and the reason in `error` for anything it does not hold
/// as the writer writes it (an unknown record, a missing or extra field, a name it has not seen).
bool ReadCharacterTable(const std::string& text, CharacterTable& table, std::string& error);

/// The cubic Hermite of the keys at `time`, held at the first and last keys outside them.
double CharacterHermite(const std::vector<CharacterKey>& keys, double time);
/// A clip's rotation of one bone at clip time `time` (wrapped into the clip when it loops);
/// false when the clip has no curve for the bone.
bool SampleCharacterClip(const CharacterClipTable& clip, const std::string& bone, double time, CharacterQuaternion& out);
/// The 1D blend weights of `value` over the thresholds (ascending): piecewise linear, clamped.
std::vector<float> CharacterBlendWeights(const std::vector<double>& thresholds, float value);
/// normalise(Σ w·q), each q turned to the side of the first one with a weight.
CharacterQuaternion BlendCharacterRotations(const std::vector<CharacterQuaternion>& rotations, const std::vector<double>& weights);
CharacterQuaternion NormalizeCharacterRotation(const CharacterQuaternion& q);
/// The largest component difference of two rotations, taking q and -q as the same rotation.
double CharacterRotationDistance(const CharacterQuaternion& a, const CharacterQuaternion& b);

/// One frame as the character level's log should show it.
struct CharacterFrame
{
    int32_t frame = 0;
    /// Layer 0: current and next state's full path hashes (next 0 without a transition), the
    /// current state's normalized time.
    int32_t currentHash = 0, nextHash = 0;
    float normalizedTime = 0.0f;
    /// Hip, Spine, Chest, Head, then Propeller: local rotation (positions stay at the rest pose).
    std::vector<CharacterQuaternion> rotations;
    /// The "Run" clip's step event: whether this frame's range passes it, and whether a pass lies
    /// so close to either end of the range that single-precision rounding may move it to the
    /// frame before or after.
    bool step = false;
    bool stepOnEdge = false;
};

/// Every frame from 1 to the last delta given: `deltas[i]` is frame i + 1's Time.deltaTime as the
/// log gives it. The Propeller's spin plays from the first frame (its time counts from frame 2 on)
/// and the cross-fade starts in its frame with the wobble's time at 0.
std::vector<CharacterFrame> EvaluateCharacterFrames(const CharacterTable& table, const std::vector<float>& deltas);
