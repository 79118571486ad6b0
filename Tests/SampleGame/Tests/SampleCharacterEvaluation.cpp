/*
 * Reads a line-based text table of a character (bones, mesh, clips, states, transitions, events)
 * and works out from it the rotations and state-machine values expected at each frame.
 * ReadCharacterTable must succeed first: it fills the table and checks the references that
 * EvaluateCharacterFrames later follows without checking. The evaluation then takes a list of
 * frame times and carries its clocks from one frame to the next, so a frame's result depends on
 * the frames before it. The small curve, weight and quaternion functions below are shared by the
 * state machine's clips and the cross-faded Propeller.
 */
#include "Tests/SampleGame/Tests/SampleCharacterEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace
{
// The fields of one line after its record name, read in order; every read checks the line.
class CharacterLine
{
public:
    // Takes the record name at once, so later reads start at the first field. A line of blanks
    // leaves the name empty, which ReadLine refuses as an unknown record.
    explicit CharacterLine(const std::string& text) : m_Stream(text) { m_Stream >> m_Kind; }

    const std::string& Kind() const { return m_Kind; }
    bool Word(std::string& out) { return static_cast<bool>(m_Stream >> out); }
    // The whole word must be a finite number: "1.5x", "nan" and a value too large for a double all
    // fail. The output may already be overwritten when the read fails.
    bool Number(double& out)
    {
        std::string word;
        if (!(m_Stream >> word))
            return false;
        char* end = nullptr;
        out = std::strtod(word.c_str(), &end);
        return end != word.c_str() && *end == '\0' && std::isfinite(out);
    }
    bool Number(float& out)
    {
        double value = 0;
        if (!Number(value))
            return false;
        out = float(value);
        return true;
    }
    // Goes through the double parser, so "3.0" and "1e2" pass as 3 and 100 while "3.5" fails. The
    // magnitude test comes before the cast, which would be undefined outside the 32-bit range; it
    // also refuses -2147483648.
    bool Integer(int32_t& out)
    {
        double value = 0;
        if (!Number(value) || value != std::floor(value) || std::fabs(value) > 2147483647.0)
            return false;
        out = int32_t(value);
        return true;
    }
    // Stops at the first bad field, with the elements before it already written, so callers read
    // into a local or give up on the table.
    bool Numbers(double* out, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!Number(out[i]))
                return false;
        return true;
    }
    /// Nothing left on the line.
    bool End()
    {
        // Extraction skips white space, so trailing blanks do not count as a leftover field.
        std::string rest;
        return !(m_Stream >> rest);
    }

private:
    std::istringstream m_Stream;
    std::string m_Kind;
};

// The first state of that name wins; -1 means unknown, and the record readers turn it into a
// failed line.
int32_t StateIndex(const CharacterTable& table, const std::string& name)
{
    for (size_t i = 0; i < table.states.size(); ++i)
        if (table.states[i].name == name)
            return int32_t(i);
    return -1;
}

// Reads one record into the table. References are resolved as the line is read, so order in the
// text matters: bind poses come before vertices, vertices before triangles, clips before the keys,
// states, event and cross-fade that name them, and states before their thresholds and transitions.
// A false result can leave part of a record in the table.
bool ReadLine(CharacterLine& line, CharacterTable& table)
{
    const std::string& kind = line.Kind();
    if (kind == "bone")
    {
        CharacterBoneTable bone;
        // Three position values, then the rotation as x, y, z, w, the order in which {0, 0, 0, 1}
        // is the identity.
        double pose[7];
        if (!line.Word(bone.name) || !line.Word(bone.parent) || !line.Numbers(pose, 7))
            return false;
        std::copy(pose, pose + 3, bone.position);
        bone.rotation = {pose[3], pose[4], pose[5], pose[6]};
        table.bones.push_back(bone);
        return true;
    }
    if (kind == "bindpose")
    {
        std::string bone;
        std::array<double, 16> matrix;
        if (!line.Word(bone) || !line.Numbers(matrix.data(), 16))
            return false;
        // A second bind pose for the same bone replaces the first and does not raise the count
        // that vertex bone indices are checked against.
        table.bindposes[bone] = matrix;
        return true;
    }
    if (kind == "vertex")
    {
        int32_t index = 0;
        CharacterVertexTable vertex;
        // The written index must equal the number of vertices read so far (0, then 1, and so on),
        // so a missing, repeated or reordered vertex line fails here instead of shifting the
        // triangles' indices.
        if (!line.Integer(index) || index != int32_t(table.vertices.size()) || !line.Numbers(vertex.position, 3) ||
            !line.Integer(vertex.bones[0]) || !line.Number(vertex.weights[0]) || !line.Integer(vertex.bones[1]) ||
            !line.Number(vertex.weights[1]))
            return false;
        // Both bone indices must lie in the range of the bind poses read so far, even where the
        // weight is zero.
        for (int32_t bone : vertex.bones)
            if (bone < 0 || bone >= int32_t(table.bindposes.size()))
                return false;
        table.vertices.push_back(vertex);
        return true;
    }
    if (kind == "triangle")
    {
        std::array<int32_t, 3> triangle;
        for (int32_t& index : triangle)
            if (!line.Integer(index) || index < 0 || index >= int32_t(table.vertices.size()))
                return false;
        table.triangles.push_back(triangle);
        return true;
    }
    if (kind == "material")
        return line.Numbers(table.material, 4);
    if (kind == "camera")
    {
        // Fourteen fields: position (3), rotation (4), field of view, near plane, far plane,
        // background (4).
        double values[14];
        if (!line.Numbers(values, 14))
            return false;
        std::copy(values, values + 3, table.cameraPosition);
        table.cameraRotation = {values[3], values[4], values[5], values[6]};
        table.fieldOfView = values[7];
        table.nearPlane = values[8];
        table.farPlane = values[9];
        std::copy(values + 10, values + 14, table.background);
        return true;
    }
    if (kind == "clip")
    {
        std::string name;
        CharacterClipTable clip;
        int32_t loop = 0;
        // The length must be above zero because the evaluation wraps time by it and divides by it.
        // Writing the test as a negated comparison makes it refuse anything that does not compare
        // as greater.
        if (!line.Word(name) || !line.Number(clip.length) || !(clip.length > 0) || !line.Integer(loop))
            return false;
        clip.loop = loop != 0;
        // A repeated clip name replaces the earlier clip together with the keys already read for
        // it.
        table.clips[name] = clip;
        return true;
    }
    if (kind == "key")
    {
        std::string clip, bone;
        int32_t component = 0;
        CharacterKey key;
        // The component, 0 to 3, picks which of the rotation's x, y, z and w curves the key
        // belongs to.
        if (!line.Word(clip) || !line.Word(bone) || !line.Integer(component) || component < 0 || component > 3 ||
            !line.Number(key.time) || !line.Number(key.value) || !line.Number(key.inSlope) || !line.Number(key.outSlope))
            return false;
        const auto found = table.clips.find(clip);
        if (found == table.clips.end())
            return false;
        std::vector<CharacterKey>& keys = found->second.curves[bone][size_t(component)];
        // Key times must rise strictly within a curve: after a key at 0.5, another at 0.5 is
        // refused. CharacterHermite relies on this for its search and for a span that is never
        // zero.
        if (!keys.empty() && !(key.time > keys.back().time))
            return false;
        keys.push_back(key);
        return true;
    }
    if (kind == "event")
        return line.Word(table.eventClip) && table.clips.count(table.eventClip) != 0 && line.Number(table.eventTime) &&
               line.Word(table.eventFunction) && line.Number(table.eventFloat);
    if (kind == "parameter")
    {
        std::string name;
        double value = 0;
        // The record is checked for form but not stored; the evaluation starts its parameter at 0
        // and changes it through the "speed" records.
        return line.Word(name) && line.Number(value);
    }
    if (kind == "state")
    {
        CharacterStateTable state;
        std::string clip;
        if (!line.Word(state.name) || !line.Integer(state.hash))
            return false;
        // The clip list runs to the end of the line, so this loop uses up the stream itself. A
        // state needs at least one clip, since the evaluation reads clips[0].
        while (line.Word(clip))
        {
            if (table.clips.count(clip) == 0)
                return false;
            state.clips.push_back(clip);
        }
        if (state.clips.empty())
            return false;
        table.states.push_back(state);
        return true;
    }
    if (kind == "threshold")
    {
        std::string state, clip;
        double value = 0;
        if (!line.Word(state) || !line.Word(clip) || !line.Number(value))
            return false;
        const int32_t index = StateIndex(table, state);
        if (index < 0)
            return false;
        CharacterStateTable& entry = table.states[size_t(index)];
        // The number of thresholds so far is the index of the clip whose turn it is. For a state
        // with clips A and B, the first threshold line must name A, the second B with a larger
        // value, and a third is refused. This keeps thresholds parallel to the clips and
        // ascending, as CharacterBlendWeights expects.
        if (entry.thresholds.size() >= entry.clips.size() || entry.clips[entry.thresholds.size()] != clip ||
            (!entry.thresholds.empty() && !(value > entry.thresholds.back())))
            return false;
        entry.thresholds.push_back(value);
        return true;
    }
    if (kind == "transition")
    {
        std::string from, to;
        CharacterTransitionTable transition;
        int32_t hasExit = 0, fixed = 0;
        if (!line.Word(from) || !line.Word(to) || !line.Integer(transition.mode) || !line.Number(transition.threshold) ||
            !line.Integer(hasExit) || !line.Number(transition.exitTime) || !line.Integer(fixed) || !line.Number(transition.duration) ||
            !line.Number(transition.offset))
            return false;
        transition.from = StateIndex(table, from);
        transition.to = StateIndex(table, to);
        transition.hasExitTime = hasExit != 0;
        transition.fixed = fixed != 0;
        // Both ends must be known states, and the mode must be one that TransitionConditionHolds
        // can tell apart: 3 for greater, 4 for less.
        if (transition.from < 0 || transition.to < 0 || (transition.mode != 3 && transition.mode != 4))
            return false;
        table.transitions.push_back(transition);
        return true;
    }
    if (kind == "speed")
    {
        int32_t frame = 0;
        float value = 0;
        if (!line.Integer(frame) || !line.Number(value))
            return false;
        // Frames here count from 1, as in EvaluateCharacterFrames. Entries are kept in text order,
        // so the later of two for the same frame takes effect.
        table.speeds.emplace_back(frame, value);
        return true;
    }
    // The seconds must be positive because both fades divide by them, and both clips must exist
    // because the evaluation looks them up with at(), which throws on a missing name.
    if (kind == "crossfade")
        return line.Integer(table.crossFadeFrame) && line.Word(table.crossFadeFrom) && table.clips.count(table.crossFadeFrom) != 0 &&
               line.Word(table.crossFadeTo) && table.clips.count(table.crossFadeTo) != 0 && line.Number(table.crossFadeSeconds) &&
               table.crossFadeSeconds > 0;
    if (kind == "shot")
    {
        int32_t frame = 0;
        std::string name;
        if (!line.Integer(frame) || !line.Word(name))
            return false;
        table.shots.emplace_back(frame, name);
        return true;
    }
    if (kind == "quit")
        return line.Integer(table.quitFrame);
    // An unknown record name fails the table, so a misspelt record cannot pass as absent.
    return false;
}

// This order is also the order of the first four rotations in a CharacterFrame; the Propeller
// follows as the fifth. Code that reads a frame by index depends on it.
constexpr const char* kPosedBones[] = {"Hip", "Spine", "Chest", "Head"};

// The pointer refers into table.bones and holds until that vector changes. It is null for an
// unknown bone.
const CharacterBoneTable* FindBone(const CharacterTable& table, const std::string& name)
{
    for (const CharacterBoneTable& bone : table.bones)
        if (bone.name == name)
            return &bone;
    return nullptr;
}

// The base duration of a state at the parameter's value, as the controller sums it in single
// precision: the tree's clips' lengths by their weights (1 for a single clip).
float StateBaseDuration(const CharacterTable& table, const CharacterStateTable& state, float speed)
{
    if (state.clips.size() == 1)
        return float(table.clips.at(state.clips[0]).length);
    // With clip lengths 1 s and 2 s at weights 0.75 and 0.25 the state lasts 0.75 + 0.5 = 1.25 s,
    // so the pace of its normalized time changes with the parameter.
    const std::vector<float> weights = CharacterBlendWeights(state.thresholds, speed);
    float sum = 0.0f;
    for (size_t i = 0; i < state.clips.size(); ++i)
        sum += weights[i] * float(table.clips.at(state.clips[i]).length);
    // A zero sum becomes one second, because callers divide the frame's step by this value.
    return sum == 0.0f ? 1.0f : sum;
}

// Gives the weights in the order of state.clips. A single clip weighs 1 whatever the parameter is,
// so such a state needs no thresholds.
std::vector<float> StateClipWeights(const CharacterStateTable& state, float speed)
{
    if (state.clips.size() == 1)
        return {1.0f};
    return CharacterBlendWeights(state.thresholds, speed);
}

// One side of the state mixer: the state's clips at its normalized time, blended when more than
// one has a weight; a bone a clip leaves alone keeps its rest rotation in that clip.
CharacterQuaternion StateRotation(const CharacterTable& table, const CharacterStateTable& state, float normalizedTime, float speed,
    const std::string& bone)
{
    const std::vector<float> weights = StateClipWeights(state, speed);
    std::vector<CharacterQuaternion> rotations;
    std::vector<double> used;
    // Not tested for null: ReadCharacterTable has made sure that the bones in kPosedBones, the
    // ones asked for here, have a rest pose.
    const CharacterBoneTable* rest = FindBone(table, bone);
    for (size_t i = 0; i < state.clips.size(); ++i)
    {
        if (!(weights[i] > 0.0f))
            continue;
        const CharacterClipTable& clip = table.clips.at(state.clips[i]);
        // Starting from the rest rotation is what keeps it for a bone without curves, as
        // SampleCharacterClip then leaves its output alone.
        CharacterQuaternion q = rest->rotation;
        // The clip playable's time is its length times the state's normalized time.
        SampleCharacterClip(clip, bone, double(float(clip.length)) * double(normalizedTime), q);
        // A clip's four rotation curves give its rotation normalised, before any blending.
        q = NormalizeCharacterRotation(q);
        rotations.push_back(q);
        used.push_back(weights[i]);
    }
    // One remaining clip is returned as it is, without another round of weighting and normalising.
    if (rotations.size() == 1)
        return rotations[0];
    return BlendCharacterRotations(rotations, used);
}

// Both comparisons are strict: a parameter equal to the threshold fires neither mode.
bool TransitionConditionHolds(const CharacterTransitionTable& transition, float speed)
{
    return transition.mode == 3 ? speed > transition.threshold : speed < transition.threshold;
}

// The exit-time test of a transition between two normalized times, with the share of the step
// past the exit time: an exit time within the loop fires in every loop that crosses it.
bool ExitTimeReached(float exitTime, float before, float now, float& offset)
{
    offset = 0.0f;
    if (exitTime <= 1.0f)
    {
        // Times are unwrapped, so the exit time is tested first in the loop where the step began.
        // For an exit at 0.75 and a step from 1.70 to 1.80, the share 0.70 to 0.80 crosses it with
        // offset 0.05. The start is exclusive and the end inclusive, so an exit time that falls
        // exactly on a frame's end fires in that frame and not again in the next.
        const float wholeBefore = std::trunc(before), wholeNow = std::trunc(now);
        if (exitTime > before - wholeBefore && now - wholeBefore >= exitTime)
        {
            offset = now - wholeBefore - exitTime;
            return true;
        }
        // The step entered a new loop and may cross the exit time there. For an exit at 0.1 and a
        // step from 0.95 to 1.15, the range relative to loop 1 is -0.05 to 0.15, which crosses it
        // with offset 0.05.
        if (wholeBefore != wholeNow && exitTime > before - wholeNow && now - wholeNow >= exitTime)
        {
            offset = now - wholeNow - exitTime;
            return true;
        }
        return false;
    }
    // An exit time above 1 is compared with the unwrapped time, so it is crossed once: 2.5 fires
    // halfway through the third loop and not in later ones.
    if (exitTime > before && now >= exitTime)
    {
        offset = now - exitTime;
        return true;
    }
    return false;
}
} // namespace

// Starts from an empty table, so nothing of an earlier read survives. It stops at the first bad
// line and reports its number, counted from 1 with blank and "#" lines included. After a failure
// the table holds what was read up to then and must not be evaluated.
bool ReadCharacterTable(const std::string& text, CharacterTable& table, std::string& error)
{
    table = CharacterTable();
    std::istringstream lines(text);
    std::string text_line;
    int32_t number = 0;
    while (std::getline(lines, text_line))
    {
        ++number;
        if (text_line.empty() || text_line[0] == '#')
            continue;
        CharacterLine line(text_line);
        const std::string kind = line.Kind();
        // A record with a list ends where the line does; the others must end there too.
        if (!ReadLine(line, table) || (kind != "state" && !line.End()))
        {
            error = "line " + std::to_string(number) + ": " + text_line;
            return false;
        }
    }
    // These checks need the whole text. StateRotation dereferences the rest pose of these bones
    // without testing it.
    for (const char* bone : kPosedBones)
        if (FindBone(table, bone) == nullptr || table.bindposes.count(bone) == 0)
        {
            error = std::string("no rest pose or bind pose for ") + bone;
            return false;
        }
    // The evaluation starts in states[0], so at least one state must exist, and its frames count
    // from 1, so a cross-fade frame below 1 would never be met.
    if (FindBone(table, "Propeller") == nullptr || table.states.empty() || table.eventClip.empty() || table.crossFadeFrame < 1)
    {
        error = "the table lacks the Propeller, the states, the event or the cross-fade";
        return false;
    }
    return true;
}

// Values are held before the first key and after the last; an empty curve gives 0. Slopes are per
// second, hence the factor span. With keys at 0 s and 2 s, values 0 and 1, an outgoing slope of 1
// on the first and an incoming slope of 0 on the second, time 1 gives s = 0.5 and 0.5 + 0.125 * 2
// = 0.75.
double CharacterHermite(const std::vector<CharacterKey>& keys, double time)
{
    if (keys.empty())
        return 0.0;
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    size_t right = 1;
    // Needs no bounds test: the time is below the last key's here. A time exactly on an inner key
    // makes that key the right end, with s = 1, and yields its value.
    while (keys[right].time < time)
        ++right;
    const CharacterKey& a = keys[right - 1];
    const CharacterKey& b = keys[right];
    const double span = b.time - a.time;
    const double s = (time - a.time) / span;
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outSlope + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * span * b.inSlope;
}

// Returns false and leaves the output untouched when the clip has no curves for the bone, so
// callers set their fallback first. The four components are interpolated separately, so the result
// is generally not of unit length and has to be normalised by the caller.
bool SampleCharacterClip(const CharacterClipTable& clip, const std::string& bone, double time, CharacterQuaternion& out)
{
    const auto found = clip.curves.find(bone);
    if (found == clip.curves.end())
        return false;
    double t = time;
    if (clip.loop)
    {
        // fmod keeps the sign of the time, so a negative time is moved up by one length: -0.25 in
        // a clip of 1 s becomes 0.75. A time of exactly one length wraps to 0. Clips that do not
        // loop skip this and are held at their last key.
        t = std::fmod(time, clip.length);
        if (t < 0)
            t += clip.length;
    }
    for (size_t c = 0; c < 4; ++c)
        out[c] = CharacterHermite(found->second[c], t);
    return true;
}

std::vector<float> CharacterBlendWeights(const std::vector<double>& thresholds, float value)
{
    std::vector<float> weights(thresholds.size(), 0.0f);
    if (thresholds.empty())
        return weights;
    if (value <= float(thresholds.front()))
    {
        weights.front() = 1.0f;
        return weights;
    }
    if (value >= float(thresholds.back()))
    {
        weights.back() = 1.0f;
        return weights;
    }
    for (size_t i = 1; i < thresholds.size(); ++i)
        if (value <= float(thresholds[i]))
        {
            const float lower = float(thresholds[i - 1]), upper = float(thresholds[i]);
            const float share = (value - lower) / (upper - lower);
            weights[i - 1] = 1.0f - share;
            weights[i] = share;
            break;
        }
    return weights;
}

CharacterQuaternion NormalizeCharacterRotation(const CharacterQuaternion& q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero quaternion has no direction, so the identity stands in for it and the division is
    // avoided.
    if (!(length > 0))
        return {0, 0, 0, 1};
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// A weighted sum brought back to unit length, so the weights need not add up to 1. Without any
// positive weight the sum stays zero and the result is the identity.
CharacterQuaternion BlendCharacterRotations(const std::vector<CharacterQuaternion>& rotations, const std::vector<double>& weights)
{
    CharacterQuaternion sum{0, 0, 0, 0};
    const CharacterQuaternion* first = nullptr;
    for (size_t i = 0; i < rotations.size(); ++i)
    {
        if (!(weights[i] > 0))
            continue;
        const CharacterQuaternion& q = rotations[i];
        if (first == nullptr)
            first = &q;
        // q and -q are the same rotation, so each one is flipped to the side of the first that
        // weighs. Otherwise (1, 0, 0, 0) and (-1, 0, 0, 0) at equal weights would cancel to zero
        // and come out as the identity.
        const double dot = q[0] * (*first)[0] + q[1] * (*first)[1] + q[2] * (*first)[2] + q[3] * (*first)[3];
        const double sign = dot < 0 ? -1.0 : 1.0;
        for (size_t c = 0; c < 4; ++c)
            sum[c] += sign * weights[i] * q[c];
    }
    return NormalizeCharacterRotation(sum);
}

// The largest component difference, taken against b and against -b, with the smaller of the two
// returned: opposite signs of one rotation compare as equal.
double CharacterRotationDistance(const CharacterQuaternion& a, const CharacterQuaternion& b)
{
    double same = 0, opposite = 0;
    for (size_t c = 0; c < 4; ++c)
    {
        same = std::max(same, std::fabs(a[c] - b[c]));
        opposite = std::max(opposite, std::fabs(a[c] + b[c]));
    }
    return std::min(same, opposite);
}

// Replays one frame per delta, in a fixed order: parameter, current state's time, start of a
// transition, its progress, pose, event, Propeller, and last the end of a transition. Later steps
// use the values of earlier ones, so the order is part of the result. The table must have passed
// ReadCharacterTable.
std::vector<CharacterFrame> EvaluateCharacterFrames(const CharacterTable& table, const std::vector<float>& deltas)
{
    std::vector<CharacterFrame> frames;
    // Layer 0's state machine, in the controller's single precision.
    int32_t current = 0, next = -1;
    // Normalized times are not wrapped: 1.5 is halfway through the second loop. The exit-time and
    // event tests depend on this.
    float currentTime = 0.0f, nextTime = 0.0f, nextPrevious = 0.0f;
    float transitionTime = 0.0f, transitionDuration = 0.0f;
    bool fixedTransition = false;
    float speed = 0.0f;
    // The "Run" clip's unwrapped time when it plays on either side (for its event), in double.
    const double eventTime = table.eventTime;
    double eventPasses = 0.0;
    bool eventPassesKnown = false;
    // The legacy clock: the game time at each frame, the spin from the first frame's.
    double gameTime = 0.0, crossFadeStart = 0.0, fadeOutStart = 0.0;
    const CharacterClipTable& spin = table.clips.at(table.crossFadeFrom);
    const CharacterClipTable& wobble = table.clips.at(table.crossFadeTo);
    double previousGameTime = 0.0;
    for (size_t i = 0; i < deltas.size(); ++i)
    {
        const int32_t frameNumber = int32_t(i) + 1;
        const float dt = deltas[i];
        // A value stays in force until another entry changes it, and it is set before any duration
        // or condition of this frame is computed.
        for (const auto& [frame, value] : table.speeds)
            if (frame == frameNumber)
                speed = value;
        CharacterFrame frame;
        frame.frame = frameNumber;

        const CharacterStateTable& from = table.states[size_t(current)];
        const float scaledStep = dt * 1.0f;
        const float currentBase = StateBaseDuration(table, from, speed);
        const float currentDuration = currentBase;
        // Kept because the exit-time test and the event test both need the whole range covered by
        // this frame, not just its end.
        const float before = currentTime;
        currentTime = currentTime + 1.0f * dt / currentBase;
        bool started = false, matched = false;
        float exitOffset = 0.0f;
        // A running transition is not interrupted: others are looked at again once it has ended.
        // Among several that hold, the first in the table's order wins.
        if (next < 0)
        {
            for (const CharacterTransitionTable& transition : table.transitions)
            {
                if (transition.from != current)
                    continue;
                float offset = 0.0f;
                bool holds = true;
                if (transition.hasExitTime)
                    holds = ExitTimeReached(transition.exitTime, before, currentTime, offset);
                holds = holds && TransitionConditionHolds(transition, speed);
                if (!holds)
                    continue;
                matched = started = true;
                exitOffset = offset;
                next = transition.to;
                transitionTime = 0.0f;
                transitionDuration = transition.duration;
                fixedTransition = transition.fixed;
                nextTime = transition.offset;
                break;
            }
        }
        float blend = 0.0f;
        float nextBefore = 0.0f;
        if (next >= 0)
        {
            // A fixed duration is in seconds; otherwise it is a share of the source state's
            // duration, so the step is converted to the same unit.
            const float divisor = fixedTransition || currentDuration == 0.0f ? 1.0f : currentDuration;
            // The starting frame advances by the carry past the exit time alone. With a source of
            // 2 s, an offset of 0.05 and a relative duration of 0.25, blend starts at 0.2, and a
            // following step of 0.1 s adds 0.05 / 0.25 = 0.2. If the 0.25 is fixed, the carry is
            // 0.05 * 2 = 0.1 s and blend starts at 0.4. A zero duration completes at once.
            const float progress = matched ? 0.0f : scaledStep / divisor;
            const float carry = exitOffset * (fixedTransition ? currentDuration : 1.0f);
            const float increment = transitionDuration == 0.0f ? 1.0f : (carry + progress) / transitionDuration;
            transitionTime += increment;
            blend = transitionTime < 0.0f ? 0.0f : std::min(1.0f, transitionTime);
            const CharacterStateTable& to = table.states[size_t(next)];
            const float nextBase = StateBaseDuration(table, to, speed);
            const float step = 1.0f * dt / nextBase;
            if (started)
            {
                // Entered with the share of the source's step past the exit time, in seconds.
                const float carried = exitOffset * currentDuration;
                // The transition's offset is already in nextTime, so the carry is added to it. The
                // start of the range is set one full step back, which gives the event test a range
                // although the state had no previous frame.
                nextTime = carried / nextBase + nextTime;
                nextBefore = nextTime - step;
            }
            else
            {
                nextBefore = nextPrevious;
                nextTime = nextTime + step;
            }
            nextPrevious = nextTime;
        }

        // The pose: each side's clips, then the state mixer between the sides that weigh.
        const CharacterStateTable& source = table.states[size_t(current)];
        for (const char* bone : kPosedBones)
        {
            const CharacterQuaternion a = StateRotation(table, source, currentTime, speed, bone);
            CharacterQuaternion q = a;
            if (next >= 0 && blend > 0.0f)
            {
                const CharacterQuaternion b = StateRotation(table, table.states[size_t(next)], nextTime, speed, bone);
                // At full blend the target's rotation is taken directly, so the source leaves no
                // rounding in it.
                q = blend >= 1.0f ? b : BlendCharacterRotations({a, b}, {1.0 - double(blend), double(blend)});
            }
            frame.rotations.push_back(NormalizeCharacterRotation(q));
        }

        // The step event: the clip's range this frame on each side where it weighs. A pass of the
        // event is counted once, in the frame whose range ends at or after it: the passes up to a
        // range's end carry over to the next frame, so that one on a frame's end is not counted
        // again from the next range's start.
        bool eventClipPlays = false;
        const auto reaches = [&](const CharacterStateTable& state, float previousNormalized, float normalized, double sideWeight) {
            for (size_t c = 0; c < state.clips.size(); ++c)
            {
                if (state.clips[c] != table.eventClip)
                    continue;
                eventClipPlays = true;
                const double length = table.clips.at(state.clips[c]).length;
                const double fromSeconds = double(previousNormalized) * length, toSeconds = double(normalized) * length;
                // Counts the event's passes up to a time. With a length of 1 s and the event at
                // 0.4 s, 0.3 gives 0, 0.4 gives 1 and 1.5 gives 2; a step fires when this count
                // grows.
                const auto passes = [&](double seconds) { return std::floor((seconds - eventTime) / length) + 1.0; };
                if (!eventPassesKnown)
                    eventPasses = passes(fromSeconds);
                const double reached = passes(toSeconds);
                const double weight = sideWeight * double(StateClipWeights(state, speed)[c]);
                // The count moves on below even when the weight is zero, so a pass that went by
                // unweighted is not reported in a later frame.
                if (reached > eventPasses && weight > 0)
                    frame.step = true;
                eventPasses = reached;
                eventPassesKnown = true;
                for (const double edge : {fromSeconds, toSeconds})
                {
                    // Finds the pass closest to either end of the range. Within 1e-5 s of it,
                    // rounding can decide which of two neighbouring frames gets the event, and
                    // stepOnEdge marks such frames.
                    const double nearest = eventTime + std::round((edge - eventTime) / length) * length;
                    if (std::fabs(edge - nearest) < 1e-5)
                        frame.stepOnEdge = frame.stepOnEdge || weight > 0;
                }
            }
        };
        reaches(source, before, currentTime, next >= 0 ? 1.0 - double(blend) : 1.0);
        if (next >= 0)
            reaches(table.states[size_t(next)], nextBefore, nextTime, double(blend));
        // Once the clip plays on neither side the count is dropped, so its next entry takes a new
        // baseline from the start of its own range.
        if (!eventClipPlays)
            eventPassesKnown = false;

        // The Propeller: the spin alone, then the cross-fade; the state that fades out has its
        // fade advanced by its own step in the cross-fade's frame, the one that fades in from the
        // next frame; the weights share the pose by their sum.
        previousGameTime = gameTime;
        // The first delta moves the state machine but not this clock, so the spin is at time 0 in
        // frame 1.
        if (frameNumber > 1)
            gameTime += double(dt);
        if (frameNumber == table.crossFadeFrame)
        {
            crossFadeStart = gameTime;
            fadeOutStart = previousGameTime;
        }
        CharacterQuaternion spun{0, 0, 0, 1};
        SampleCharacterClip(spin, "Propeller", gameTime, spun);
        CharacterQuaternion propeller = spun;
        if (frameNumber >= table.crossFadeFrame)
        {
            // With a fade of 0.5 s and steps of 0.1 s, the cross-fade's frame has fades of 0 in
            // and 0.8 out, and the next 0.2 and 0.6, which gives the incoming clip a share of
            // 0.25.
            const double fadeIn = std::min(1.0, (gameTime - crossFadeStart) / table.crossFadeSeconds);
            const double fadeOut = std::max(0.0, 1.0 - (gameTime - fadeOutStart) / table.crossFadeSeconds);
            CharacterQuaternion wobbled{0, 0, 0, 1};
            SampleCharacterClip(wobble, "Propeller", gameTime - crossFadeStart, wobbled);
            const double total = fadeIn + fadeOut;
            // Both fades are zero when the cross-fade's own step is as long as the whole fade; the
            // spin is kept then, and the division by zero avoided.
            propeller = total > 0 ? BlendCharacterRotations({spun, wobbled}, {fadeOut / total, fadeIn / total}) : spun;
        }
        frame.rotations.push_back(NormalizeCharacterRotation(propeller));

        // The switch comes after the pose and the event, which still need both sides. The hashes
        // and time stored below therefore already name the new state in the frame where the blend
        // completes, with the time it reached while fading in.
        if (next >= 0 && transitionTime >= 1.0f)
        {
            current = next;
            currentTime = nextTime;
            next = -1;
            transitionTime = 0.0f;
        }
        frame.currentHash = table.states[size_t(current)].hash;
        // Zero stands for no transition under way.
        frame.nextHash = next >= 0 ? table.states[size_t(next)].hash : 0;
        frame.normalizedTime = currentTime;
        frames.push_back(frame);
    }
    return frames;
}
