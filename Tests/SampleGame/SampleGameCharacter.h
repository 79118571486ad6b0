#pragma once
// The animated character level of the sample game: what the writer makes, what its "Character"
// script does, and the plain table the writer exports so that tests and the scene harness can
// work the frames out by their own means.
//
// "Character" (an Animator with a generic Avatar built over its own hierarchy, not optimised)
// stands at the origin: "Root" under it, then the chain "Hip", "Spine", "Chest", "Head", each
// kSampleGameCharacterBoneStep above its father on y. Its child "Body" carries a
// SkinnedMeshRenderer of a tube of kSampleGameCharacterTubeSegments segments round y from the Hip
// to the Head, skinned to the four bones below the Root with two weights per vertex. The
// controller "CharacterController" has the float "Speed" and the states "Idle" (one looping
// clip bending the Spine about z) and "Move" (a 1D blend tree on "Speed", thresholds 0 and 1,
// over "Walk" and "Run", both kSampleGameCharacterMoveLength long, bending the Hip, Spine and
// Chest about x); "Run" calls "OnStep" at kSampleGameCharacterStepTime with
// kSampleGameCharacterStepFloat. The character has a camera of its own ("Character Camera", on
// top of the main scene's and seeing only kSampleGameCharacterLayer) and an unlit material on the
// game's white texture. "Propeller" carries kSampleGameCharacterSpinClip and
// kSampleGameCharacterWobbleClip besides its own clip.
//
// The "CharacterDriver" script (on the scene's scripted node) gives the Character its "Character"
// script at start, whose OnStep receives the event. The driver sets a capture frame rate of 30, Speed at the frames of
// kSampleGameCharacterSpeedChanges, plays the Propeller's spin and cross-fades it to the wobble
// over kSampleGameCharacterCrossFadeSeconds at kSampleGameCharacterCrossFadeFrame, captures the
// screen at kSampleGameCharacterShotFrames and quits at kSampleGameCharacterQuitFrame. Every frame
// (after the animation update) it logs
//   "delta frame=F dt=T"                                 the frame's Time.deltaTime (round trip)
//   "pose frame=F bone=NAME pos=(X,Y,Z) rot=(X,Y,Z,W)"   Hip, Spine, Chest, Head, then Propeller
//   "state frame=F hash=H next=N t=T"                    layer 0's current full path hash, the
//                                                        next state's (0 when none), normalized time
// and its OnStep logs "event frame=F OnStep V".
#include <cstdint>
#include <string>
#include <vector>

class Animation;
class Object;
struct SerializedFileFixture;

constexpr int64_t kSampleGameCharacterPathID = 9700;
constexpr int32_t kSampleGameCharacterLayer = 8;
constexpr float kSampleGameCharacterBoneStep = 0.5f;
constexpr int32_t kSampleGameCharacterBoneCount = 4;
constexpr const char* kSampleGameCharacterBones[kSampleGameCharacterBoneCount] = {"Hip", "Spine", "Chest", "Head"};
constexpr int32_t kSampleGameCharacterTubeSegments = 16;
constexpr int32_t kSampleGameCharacterTubeRings = 9;
constexpr float kSampleGameCharacterTubeRadius = 0.25f;
constexpr float kSampleGameCharacterColor[4] = {0.95f, 0.55f, 0.15f, 1.0f};
constexpr float kSampleGameCharacterCameraPosition[3] = {0.0f, 1.25f, -4.5f};
constexpr float kSampleGameCharacterCameraFieldOfView = 45.0f;
constexpr float kSampleGameCharacterCameraNear = 0.3f;
constexpr float kSampleGameCharacterCameraFar = 20.0f;
constexpr float kSampleGameCharacterBackground[4] = {0.1f, 0.12f, 0.2f, 1.0f};

constexpr float kSampleGameCharacterIdleLength = 1.0f;
constexpr float kSampleGameCharacterMoveLength = 0.8f;
constexpr float kSampleGameCharacterStepTime = 0.4f;
constexpr float kSampleGameCharacterStepFloat = 1.5f;
constexpr const char* kSampleGameCharacterStepFunction = "OnStep";
/// Idle → Move when Speed > kSampleGameCharacterSpeedThreshold after a fixed 0.2 s, no exit time;
/// Move → Idle when Speed < the threshold, exit time 0.9, 0.25 normalized.
constexpr float kSampleGameCharacterSpeedThreshold = 0.1f;
constexpr float kSampleGameCharacterEnterDuration = 0.2f;
constexpr float kSampleGameCharacterLeaveExitTime = 0.9f;
constexpr float kSampleGameCharacterLeaveDuration = 0.25f;

struct SampleGameCharacterSpeedChange
{
    int32_t frame;
    float speed;
};
constexpr SampleGameCharacterSpeedChange kSampleGameCharacterSpeedChanges[3] = {{10, 0.4f}, {40, 1.0f}, {80, 0.0f}};
constexpr int32_t kSampleGameCharacterShotFrames[3] = {30, 60, 100};
constexpr const char* kSampleGameCharacterShotNames[3] = {"Character30.png", "Character60.png", "Character100.png"};
constexpr int32_t kSampleGameCharacterQuitFrame = 130;
constexpr int32_t kSampleGameCharacterCrossFadeFrame = 60;
constexpr float kSampleGameCharacterCrossFadeSeconds = 0.3f;
constexpr const char* kSampleGameCharacterSpinClip = "Spin";
constexpr const char* kSampleGameCharacterWobbleClip = "Wobble";
constexpr float kSampleGameCharacterSpinLength = 2.0f;
constexpr float kSampleGameCharacterWobbleLength = 1.0f;

/// Writes the character level's table at `path`. One record per line, fields separated by single
/// spaces, '#' lines are comments, numbers as printf's %.9g prints them:
///   bone NAME PARENT PX PY PZ QX QY QZ QW       the rest pose below "Character" (PARENT "-" at the
///                                               top), the four skinned bones and the Propeller
///   bindpose BONE M00 M10 M20 M30 M01 ... M33   column-major inverse rest matrix of each skin bone
///   vertex I X Y Z B0 W0 B1 W1                  the tube's vertices (bone numbers of the list above)
///   triangle I0 I1 I2
///   material R G B A                            the unlit colour (white texture)
///   camera PX PY PZ QX QY QZ QW FOV NEAR FAR R G B A
///   clip NAME LENGTH LOOP                       every clip, legacy ones too
///   key CLIP PATH COMPONENT TIME VALUE IN OUT   rotation curve keys: PATH a bone or Propeller,
///                                               COMPONENT 0-3 for x, y, z, w
///   event CLIP TIME FUNCTION FLOAT
///   parameter NAME DEFAULT
///   state NAME HASH CLIPS...                    HASH the full path hash; one clip, or a 1D tree
///   threshold STATE CLIP VALUE
///   transition FROM TO MODE THRESHOLD HAS_EXIT EXIT FIXED DURATION OFFSET   MODE 3 greater, 4 less
///   speed FRAME VALUE
///   crossfade FRAME FROM TO SECONDS
///   shot FRAME NAME
///   quit FRAME
/// False with the reason in `error` when the file cannot be written.
bool WriteSampleGameCharacterTable(const char* path, std::string* error);

/// The writers of the level's objects, for the animation level's writer (they are the animation
/// module's objects): every object made goes to `made`, every object to store to `objects`, which
/// are stored from kSampleGameCharacterPathID on in that order. WriteSampleGameCharacter appends
/// the character's objects to those `objects` holds already, maps and stores them all; false with
/// `error` set when one could not be made.
bool WriteSampleGameCharacter(SerializedFileFixture& fixture, std::vector<Object*>& made, std::vector<Object*>& objects,
    std::string& error);
/// Maps `objects` to their path IDs from kSampleGameCharacterPathID on.
void MapSampleGameCharacterObjects(SerializedFileFixture& fixture, const std::vector<Object*>& objects);
/// Adds the spin and wobble clips to the Propeller's Animation.
bool WriteSampleGameCharacterClipsOnPropeller(Animation& animation, std::vector<Object*>& made, std::vector<Object*>& objects,
    std::string& error);
