/*
 * Turns a scene record into a text table with one record per line, and reads such a table back
 * with checks. Writing gathers the whole text in memory and then saves it. Reading splits each
 * line into fields, which ReadRecord takes in turn through a TableReader, so its reads must follow
 * the order in which the writer put the values. The first failure is kept in the shared error text
 * with its line number and ends the read. Records that must appear once and the four wheels are
 * ticked off on the way and looked for at the end.
 */
#include "Tests/PhysicsGame/PhysicsGameTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// Each list is in the order of its enum: the writer indexes it with the enum's value, and the
// reader casts the found position back. A new enum value needs its name at the same place.
const char* const kRoleNames[] = {"compared", "probe", "ball", "slider"};
const char* const kShapeNames[] = {"box", "sphere", "capsule"};
const char* const kJointNames[] = {"hinge", "configurable"};
constexpr int32_t kMostFloorCells = 255; // (cells + 1)² points must fit 16-bit indices
constexpr size_t kMostBodies = 4096;
constexpr size_t kMostJoints = 4096;
constexpr size_t kMostStairs = 64;
constexpr int32_t kMostSteps = 1000000;

// ------------------------------------------------------------------ [SECTION] Writing

struct TableWriter
{
    std::string text;

    void Record(const char* kind) { text += kind; }
    // Nine significant digits bring a float back exactly: 0.02f is written as 0.0199999996 and
    // reads as the same float. Whole numbers below a billion come out without an exponent, as the
    // reader's Integer needs them.
    void Number(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " %.9g", value);
        text += buffer;
    }
    void Vector(const Vector3f& v)
    {
        Number(v.x);
        Number(v.y);
        Number(v.z);
    }
    void Word(const std::string& word) { text += " " + word; }
    void Material(const PhysicsGameMaterial& material)
    {
        Number(material.friction);
        Number(material.bounciness);
        Number(material.frictionCombine);
        Number(material.bounceCombine);
    }
    void End() { text += "\n"; }
};

// ------------------------------------------------------------------ [SECTION] Reading

struct TableLine
{
    int number = 0;
    // The kind at index 0, then the values, and for a named record the name once more as the last
    // entry.
    std::vector<std::string> fields;
    std::string rest;
};

// Hands out one line's fields in turn, converted and checked. A failed read records an error and
// still returns a value, so ReadRecord can take a run of fields and test Failed once after them.
// The error text belongs to the caller and is shared by the readers of all lines.
class TableReader
{
public:
    TableReader(const TableLine& line, std::string& error) : m_Line(line), m_Error(error) {}

    // Keeps the first reason, since later failures on the line may only follow from it, and
    // returns false so that callers can fail and return in one statement.
    bool Fail(const std::string& reason)
    {
        if (m_Error.empty())
            m_Error = "line " + std::to_string(m_Line.number) + ": " + reason;
        return false;
    }
    bool Failed() const { return !m_Error.empty(); }

    /// Exactly `count` fields after the kind, or at least `count` and a name after them.
    bool Fields(size_t count, bool named)
    {
        // The kind is not counted. SplitLine stores at least one field, so this does not wrap
        // below 0.
        const size_t have = m_Line.fields.size() - 1;
        if (named ? (have != count + 1 || m_Line.rest.empty()) : have != count)
            return Fail("\"" + m_Line.fields[0] + "\" takes " + std::to_string(count) + " fields" + (named ? " and a name" : "") +
                        ", not " + std::to_string(have));
        return true;
    }
    float Number(const char* what)
    {
        const std::string& text = NextField();
        char* end = nullptr;
        // strtof sets errno on a range error but does not clear it, so an older value would look
        // like a failure.
        errno = 0;
        const float value = std::strtof(text.c_str(), &end);
        // An empty text needs its own test, because there the end pointer equals the text's end
        // although nothing was converted. strtof also accepts "inf" and "nan", which isfinite
        // turns away.
        if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value))
        {
            Fail(std::string(what) + " is not a finite number: \"" + text + "\"");
            return 0.0f;
        }
        return value;
    }
    float Within(const char* what, float lowest, float highest)
    {
        const float value = Number(what);
        // m_Next already points past the field just read, so m_Next - 1 quotes the text as it
        // stands in the table.
        if (!Failed() && (value < lowest || value > highest))
            Fail(std::string(what) + " " + m_Line.fields[m_Next - 1] + " is outside [" + Print(lowest) + ", " + Print(highest) + "]");
        return value;
    }
    float Positive(const char* what)
    {
        const float value = Number(what);
        if (!Failed() && !(value > 0.0f))
            Fail(std::string(what) + " must be above 0, not " + m_Line.fields[m_Next - 1]);
        return value;
    }
    int32_t Integer(const char* what, int32_t lowest, int32_t highest)
    {
        const std::string& text = NextField();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        // The range is tested on the long before it is narrowed, so a large value cannot wrap into
        // it. Text such as 1.5 or 1e3 stops strtol early and fails.
        if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || value < lowest || value > highest)
        {
            Fail(std::string(what) + " is not a whole number in [" + std::to_string(lowest) + ", " + std::to_string(highest) + "]: \"" +
                 text + "\"");
            return lowest;
        }
        return int32_t(value);
    }
    Vector3f Vector(const char* what)
    {
        // Read into locals first, because C++ does not fix the order in which constructor
        // arguments are evaluated and each call takes the next field.
        const float x = Number(what);
        const float y = Number(what);
        const float z = Number(what);
        return Vector3f(x, y, z);
    }
    Vector3f PositiveVector(const char* what)
    {
        const float x = Positive(what);
        const float y = Positive(what);
        const float z = Positive(what);
        return Vector3f(x, y, z);
    }
    template<size_t N>
    int32_t Word(const char* what, const char* const (&names)[N])
    {
        const std::string& text = NextField();
        // The position in the list is the result, ready to be cast to the enum; an empty text
        // matches no name.
        for (size_t i = 0; i < N; ++i)
            if (text == names[i])
                return int32_t(i);
        Fail("unknown " + std::string(what) + " \"" + text + "\"");
        return 0;
    }
    PhysicsGameMaterial Material()
    {
        PhysicsGameMaterial material;
        material.friction = Within("friction", 0.0f, 1e6f);
        material.bounciness = Within("bounciness", 0.0f, 1.0f);
        material.frictionCombine = Integer("friction combine", 0, 3);
        material.bounceCombine = Integer("bounce combine", 0, 3);
        return material;
    }
    const std::string& Name() const { return m_Line.rest; }

private:
    // Past the last field it gives an empty text, which Number, Integer and Word report as an
    // error.
    const std::string& NextField()
    {
        static const std::string s_None;
        return m_Next < m_Line.fields.size() ? m_Line.fields[m_Next++] : s_None;
    }
    static std::string Print(float value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%g", value);
        return buffer;
    }

    const TableLine& m_Line;
    std::string& m_Error;
    size_t m_Next = 1;
};

// The fields of a line split at single spaces, and what follows `named` fields after the kind
// (a name, which may hold spaces).
TableLine SplitLine(int number, const std::string& text, size_t named)
{
    TableLine line;
    line.number = number;
    size_t start = 0;
    // The bound includes the text's size so that a trailing space yields an empty last field,
    // which the later checks can refuse.
    while (start <= text.size())
    {
        const size_t space = text.find(' ', start);
        const size_t end = space == std::string::npos ? text.size() : space;
        // Once the kind and `named` fields are in, the rest is the name, spaces and all: "trigger
        // 5 3 -6 2 0.2 2 Trigger Slab" stores seven fields and then "Trigger Slab" as the eighth.
        // Without the test on `named`, an unnamed record would have all its values taken as a
        // name.
        if (line.fields.size() == named + 1 && named > 0)
        {
            line.rest = text.substr(start);
            line.fields.push_back(line.rest);
            break;
        }
        line.fields.push_back(text.substr(start, end - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    return line;
}

// How many fields come before a record's name; 0 for an unnamed record (or an unknown kind).
size_t NamedAfter(const std::string& kind)
{
    // These counts must agree with the ones ReadRecord passes to Fields and with what it then
    // reads. A body's 21 are index, role, shape, 3 of size, 3 of position, 4 of rotation, mass, 3
    // of velocity and 4 of material.
    if (kind == "body")
        return 21;
    if (kind == "trigger")
        return 6;
    if (kind == "controller")
        return 10;
    if (kind == "car")
        return 19;
    return 0;
}

// Reads one line into the scene. `seen` counts the records allowed once, with slots 0 to 4 for
// settings, floor, trigger, controller and car, the order of kOnce in ReadPhysicsGameTable;
// `wheels` marks the wheels given. After a failure the scene may hold part of the record.
bool ReadRecord(const TableLine& line, PhysicsGameScene& scene, int32_t (&seen)[5], bool (&wheels)[4], std::string& error)
{
    TableReader read(line, error);
    const std::string& kind = line.fields[0];
    const auto once = [&](int32_t slot) {
        if (seen[slot]++ != 0)
            return read.Fail("a second \"" + kind + "\" record");
        return true;
    };
    if (kind == "settings")
    {
        // The field count is checked before the first value is read, so each read below finds its
        // field.
        if (!once(0) || !read.Fields(5, false))
            return false;
        scene.gravity = read.Vector("gravity");
        scene.fixedTimestep = read.Within("timestep", 0.0001f, 1.0f);
        scene.steps = read.Integer("steps", 0, kMostSteps);
    }
    else if (kind == "floor")
    {
        if (!once(1) || !read.Fields(6, false))
            return false;
        scene.floorCells = read.Integer("cells", 1, kMostFloorCells);
        scene.floorCellSize = read.Within("cell size", 1e-3f, 1e3f);
        scene.floorMaterial = read.Material();
    }
    else if (kind == "body")
    {
        if (!read.Fields(21, true))
            return false;
        if (scene.bodies.size() >= kMostBodies)
            return read.Fail("more than " + std::to_string(kMostBodies) + " bodies");
        PhysicsGameBody body;
        // The index is only checked, not stored: it must equal the number of bodies so far, which
        // keeps the joints' body numbers true. If the field itself is bad, its own error stands
        // and the Failed test below ends the record.
        if (read.Integer("body index", 0, int32_t(kMostBodies)) != int32_t(scene.bodies.size()) && !read.Failed())
            return read.Fail("body " + line.fields[1] + " out of order: the next is " + std::to_string(scene.bodies.size()));
        body.role = PhysicsGameRole(read.Word("role", kRoleNames));
        body.shape = PhysicsGameShape(read.Word("shape", kShapeNames));
        body.size = read.Vector("size");
        body.position = read.Vector("position");
        const float qx = read.Number("rotation"), qy = read.Number("rotation"), qz = read.Number("rotation"), qw = read.Number("rotation");
        body.rotation = Quaternionf(qx, qy, qz, qw);
        body.mass = read.Positive("mass");
        body.velocity = read.Vector("velocity");
        body.material = read.Material();
        body.name = read.Name();
        // Tested before the checks across fields, which would otherwise work on the values that
        // failed reads return.
        if (read.Failed())
            return false;
        // The length may differ from 1 by 0.0001, which leaves room for rounded digits; a length
        // of 1.001 is refused.
        if (std::fabs(std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw) - 1.0f) > 1e-4f)
            return read.Fail("the rotation is not a unit quaternion");
        const bool box = body.shape == PhysicsGameShape::kBox;
        const bool capsule = body.shape == PhysicsGameShape::kCapsule;
        // A sphere uses only x, so its y and z are not looked at.
        if (!(body.size.x > 0.0f) || (box && !(body.size.y > 0.0f && body.size.z > 0.0f)) || (capsule && body.size.y < 0.0f))
            return read.Fail("a body's size must be above 0");
        if (capsule && body.size.z != 0.0f && body.size.z != 1.0f && body.size.z != 2.0f)
            return read.Fail("a capsule's direction is 0, 1 or 2");
        scene.bodies.push_back(body);
    }
    else if (kind == "joint")
    {
        if (!read.Fields(12, false))
            return false;
        if (scene.joints.size() >= kMostJoints)
            return read.Fail("more than " + std::to_string(kMostJoints) + " joints");
        PhysicsGameJoint joint;
        joint.kind = PhysicsGameJointKind(read.Word("joint kind", kJointNames));
        joint.body = read.Integer("joint body", 0, int32_t(kMostBodies));
        joint.anchor = read.Vector("anchor");
        joint.axis = read.Vector("axis");
        joint.limit = read.Within("limit", 0.0f, 180.0f);
        joint.targetAngle = read.Within("target", -180.0f, 180.0f);
        joint.driveSpring = read.Within("drive spring", 0.0f, 3.4e38f);
        joint.driveDamper = read.Within("drive damper", 0.0f, 3.4e38f);
        if (read.Failed())
            return false;
        // A joint may only name a body already read, because the native scene indexes its bodies
        // with this number unchecked. After 3 bodies, 2 is the highest allowed.
        if (size_t(joint.body) >= scene.bodies.size())
            return read.Fail("joint body " + std::to_string(joint.body) + " is not a body before it");
        if (SqrMagnitude(joint.axis) == 0.0f)
            return read.Fail("a joint's axis is not a direction");
        scene.joints.push_back(joint);
    }
    else if (kind == "trigger")
    {
        if (!once(2) || !read.Fields(6, true))
            return false;
        scene.trigger.position = read.Vector("trigger position");
        scene.trigger.size = read.PositiveVector("trigger size");
        scene.trigger.name = read.Name();
    }
    else if (kind == "stair")
    {
        if (!read.Fields(6, false))
            return false;
        if (scene.stairs.size() >= kMostStairs)
            return read.Fail("more than " + std::to_string(kMostStairs) + " stairs");
        PhysicsGameStairStep stair;
        stair.position = read.Vector("stair position");
        stair.size = read.PositiveVector("stair size");
        scene.stairs.push_back(stair);
    }
    else if (kind == "controller")
    {
        if (!once(3) || !read.Fields(10, true))
            return false;
        PhysicsGameController& walker = scene.controller;
        walker.position = read.Vector("controller position");
        walker.height = read.Positive("controller height");
        walker.radius = read.Positive("controller radius");
        walker.stepOffset = read.Within("step offset", 0.0f, 1e3f);
        walker.speed = read.Within("controller speed", 0.0f, 1e3f);
        walker.direction = read.Vector("controller direction");
        walker.name = read.Name();
    }
    else if (kind == "car")
    {
        if (!once(4) || !read.Fields(19, true))
            return false;
        PhysicsGameCar& car = scene.car;
        car.position = read.Vector("car position");
        car.yaw = read.Within("yaw", -360.0f, 360.0f);
        car.mass = read.Positive("car mass");
        car.chassisSize = read.PositiveVector("chassis size");
        car.chassisOffset = read.Vector("chassis offset");
        car.centerOfMass = read.Vector("centre of mass");
        car.wheelRadius = read.Positive("wheel radius");
        car.spring = read.Positive("spring");
        car.damper = read.Within("damper", 0.0f, 3.4e38f);
        car.motorTorque = read.Number("motor torque");
        car.torqueFromStep = read.Integer("torque step", 0, kMostSteps);
        car.name = read.Name();
    }
    else if (kind == "wheel")
    {
        if (!read.Fields(4, false))
            return false;
        const int32_t index = read.Integer("wheel", 0, 3);
        const Vector3f place = read.Vector("wheel place");
        // A bad index reads as 0, so without this test wheel 0 would be marked as given.
        if (read.Failed())
            return false;
        if (wheels[index])
            return read.Fail("wheel " + std::to_string(index) + " twice");
        wheels[index] = true;
        scene.car.wheels[index] = place;
    }
    else
        return read.Fail("unknown record \"" + kind + "\"");
    return !read.Failed();
}
} // namespace

bool WritePhysicsGameTable(const PhysicsGameScene& scene, const std::string& path, std::string* error)
{
    TableWriter w;
    w.text = "# The physics game's scene (QueltPhysicsGameWriter --export-table)\n";
    w.Record("settings");
    w.Vector(scene.gravity);
    w.Number(scene.fixedTimestep);
    w.Number(scene.steps);
    w.End();
    w.Record("floor");
    w.Number(scene.floorCells);
    w.Number(scene.floorCellSize);
    w.Material(scene.floorMaterial);
    w.End();
    // Bodies go out numbered from 0 and before the joints, as the reader demands both.
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        const PhysicsGameBody& body = scene.bodies[i];
        w.Record("body");
        w.Number(double(i));
        w.Word(kRoleNames[int32_t(body.role)]);
        w.Word(kShapeNames[int32_t(body.shape)]);
        w.Vector(body.size);
        w.Vector(body.position);
        w.Number(body.rotation.x);
        w.Number(body.rotation.y);
        w.Number(body.rotation.z);
        w.Number(body.rotation.w);
        w.Number(body.mass);
        w.Vector(body.velocity);
        w.Material(body.material);
        w.Word(body.name);
        w.End();
    }
    for (const PhysicsGameJoint& joint : scene.joints)
    {
        w.Record("joint");
        w.Word(kJointNames[int32_t(joint.kind)]);
        w.Number(joint.body);
        w.Vector(joint.anchor);
        w.Vector(joint.axis);
        w.Number(joint.limit);
        w.Number(joint.targetAngle);
        w.Number(joint.driveSpring);
        w.Number(joint.driveDamper);
        w.End();
    }
    w.Record("trigger");
    w.Vector(scene.trigger.position);
    w.Vector(scene.trigger.size);
    w.Word(scene.trigger.name);
    w.End();
    for (const PhysicsGameStairStep& stair : scene.stairs)
    {
        w.Record("stair");
        w.Vector(stair.position);
        w.Vector(stair.size);
        w.End();
    }
    const PhysicsGameController& walker = scene.controller;
    w.Record("controller");
    w.Vector(walker.position);
    w.Number(walker.height);
    w.Number(walker.radius);
    w.Number(walker.stepOffset);
    w.Number(walker.speed);
    w.Vector(walker.direction);
    w.Word(walker.name);
    w.End();
    const PhysicsGameCar& car = scene.car;
    w.Record("car");
    w.Vector(car.position);
    w.Number(car.yaw);
    w.Number(car.mass);
    w.Vector(car.chassisSize);
    w.Vector(car.chassisOffset);
    w.Vector(car.centerOfMass);
    w.Number(car.wheelRadius);
    w.Number(car.spring);
    w.Number(car.damper);
    w.Number(car.motorTorque);
    w.Number(car.torqueFromStep);
    w.Word(car.name);
    w.End();
    for (int i = 0; i < 4; ++i)
    {
        w.Record("wheel");
        w.Number(i);
        w.Vector(car.wheels[i]);
        w.End();
    }

    // Binary mode keeps each line end a single newline character on Windows too.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << w.text;
    file.close();
    // Tested after close, so a failed open, write or final flush all end up here.
    if (!file)
    {
        if (error != nullptr)
            *error = "cannot write the physics game's table " + path;
        return false;
    }
    return true;
}

bool WritePhysicsGameTable(const std::string& path, std::string* error)
{
    return WritePhysicsGameTable(GetPhysicsGameScene(), path, error);
}

bool ReadPhysicsGameTable(const std::string& path, PhysicsGameScene& scene, std::string& error)
{
    // TableReader takes any text in here for a failure, so one left over from an earlier call
    // would make the first record fail.
    error.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot open the physics game's table " + path;
        return false;
    }
    // Starts from a default record, so nothing of an earlier scene is mixed in; a failed read
    // leaves it partly filled.
    scene = PhysicsGameScene();
    int32_t seen[5] = {};
    bool wheels[4] = {};
    std::string text;
    int number = 0;
    while (std::getline(file, text))
    {
        ++number;
        // Binary mode leaves the carriage return of a Windows line end on the line; kept, it would
        // become part of the last field.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty() || text[0] == '#')
            continue;
        const size_t space = text.find(' ');
        const TableLine line = SplitLine(number, text, NamedAfter(text.substr(0, space)));
        if (!ReadRecord(line, scene, seen, wheels, error))
            return false;
    }
    static const char* const kOnce[] = {"settings", "floor", "trigger", "controller", "car"};
    for (int i = 0; i < 5; ++i)
        if (seen[i] == 0)
        {
            // The number is that of the last line read, 0 for an empty file.
            error = "line " + std::to_string(number) + ": the table ends without its \"" + kOnce[i] + "\" record";
            return false;
        }
    for (int i = 0; i < 4; ++i)
        if (!wheels[i])
        {
            error = "line " + std::to_string(number) + ": the table ends without the car's wheel " + std::to_string(i);
            return false;
        }
    return true;
}
