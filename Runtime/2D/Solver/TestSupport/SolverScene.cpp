/*
 * Turns a line-based scene text into a Scene and builds that Scene either in the engine's own
 * world or in the peer solver, so both can step the same setup. ParseScene appends bodies in text
 * order, attaches shape and velocity lines to the latest body, and stores joints as indices into
 * the body list. Both builders create bodies in that same order and add joints last, so an index
 * names the same body in the Scene and in each world.
 */
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"

#include <cmath>
#include <sstream>

#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Solver/TestSupport/TestBodyOwner.h"

namespace solver2d
{
namespace
{
// Appends the rest of the line to values. The loop ends at the first failed read, and eof() tells
// the two reasons apart: the line ran out (true), or something that is no number stood in the way
// (false). Numbers read before a failure stay in the vector.
bool ReadFloats(std::istringstream& in, std::vector<float>* values)
{
    float value;
    while (in >> value)
    {
        if (!std::isfinite(value))
            return false;
        values->push_back(value);
    }
    return in.eof();
}

// A count read as a float: true with it when it lies in [0, limit]. Checked before the conversion,
// which is undefined for a float past int32_t's range; the limit keeps a typo from filling memory.
bool ReadCount(float value, int32_t limit, int32_t* count)
{
    // Written as a negated range so that NaN fails too. A fraction within the range is cut off by
    // the conversion, so 2.7 counts as 2.
    if (!(value >= 0.0f && value <= static_cast<float>(limit)))
        return false;
    *count = static_cast<int32_t>(value);
    return true;
}

// Far beyond any scene the tests step: 500,500 boxes, a million circles.
constexpr int32_t kMaxPyramidRows = 1000;
// Both limits hold per statement, so a scene with several statements can exceed them.
constexpr int32_t kMaxSceneCircles = 1000000;
} // namespace

// Starts from an empty Scene and stops at the first bad line. It then returns false with the
// message in error, and scene keeps what the earlier lines added; on success error is left
// untouched. Body and joint lines mix words with numbers and are handled first; the remaining
// statements share one numeric read.
bool ParseScene(const std::string& text, Scene* scene, std::string* error)
{
    *scene = Scene();
    std::istringstream lines(text);
    std::string line;
    int32_t lineNumber = 0;
    // Captures by reference, so the message carries the line number at the moment of failure.
    auto fail = [&](const char* what) {
        *error = "scene line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the text.
        ++lineNumber;
        size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;

        if (word == "body")
        {
            std::string type;
            in >> type;
            SceneBody body = {};
            if (type == "static")
                body.type = kStaticBody;
            else if (type == "kinematic")
                body.type = kKinematicBody;
            else if (type == "dynamic")
                body.type = kDynamicBody;
            else
                return fail("unknown body type");
            if (!(in >> body.x >> body.y))
                return fail("a body needs a position");
            if (!(in >> body.angle))
                body.angle = 0.0f;
            // The angle is optional. A failed read leaves the stream in a failed state, and
            // without this reset the flag loop would not run.
            in.clear();
            body.allowSleep = true;
            std::string flag;
            while (in >> flag)
            {
                if (flag == "bullet")
                    body.bullet = true;
                else if (flag == "awake")
                    body.allowSleep = false;
                else
                    return fail("a body flag is bullet or awake");
            }
            scene->bodies.push_back(body);
            continue;
        }

        if (word == "joint")
        {
            std::string kind;
            in >> kind;
            SceneJoint joint = {};
            // Two body indices and a point; the sliding kinds add two numbers for the axis.
            size_t required = 4;
            if (kind == "revolute")
                joint.kind = SceneJoint::kRevolute;
            else if (kind == "weld")
                joint.kind = SceneJoint::kWeld;
            else if (kind == "wheel" || kind == "prismatic")
            {
                joint.kind = kind == "wheel" ? SceneJoint::kWheel : SceneJoint::kPrismatic;
                required = 6;
            }
            else
                return fail("unknown joint kind");
            std::vector<float> values;
            if (!ReadFloats(in, &values) || values.size() != required)
                return fail("a joint takes two bodies and a point (and an axis for wheel and prismatic)");
            // Indices start at 0 in the order bodies were added, including those a pyramid or
            // circles line expands to. With no bodies yet the limit is -1, which ReadCount refuses
            // for every value.
            int32_t limit = static_cast<int32_t>(scene->bodies.size()) - 1;
            if (!ReadCount(values[0], limit, &joint.bodyA) || !ReadCount(values[1], limit, &joint.bodyB)
                || joint.bodyA == joint.bodyB)
                return fail("a joint names two different bodies listed before it");
            joint.x = values[2];
            joint.y = values[3];
            if (required == 6)
            {
                joint.axisX = values[4];
                joint.axisY = values[5];
            }
            scene->joints.push_back(joint);
            continue;
        }

        std::vector<float> values;
        // A chain line has a word before its numbers. It must be taken off the stream first, or
        // ReadFloats would stop at it.
        bool isChain = word == "chain";
        std::string chainKind;
        if (isChain)
            in >> chainKind;
        // Runs before the statement word is checked, so a misspelt statement followed by text
        // reports this error rather than an unknown statement.
        if (!ReadFloats(in, &values))
            return fail("expected numbers");

        if (word == "gravity")
        {
            if (values.size() != 2)
                return fail("gravity takes two numbers");
            scene->gravityX = values[0];
            scene->gravityY = values[1];
            continue;
        }
        if (word == "pyramid")
        {
            if (values.size() != 4 && values.size() != 6)
                return fail("pyramid takes rows, half size, x, y [density friction]");
            int32_t rows = 0;
            if (!ReadCount(values[0], kMaxPyramidRows, &rows))
                return fail("pyramid rows lie in 0 to 1000");
            float half = values[1];
            for (int32_t row = 0; row < rows; ++row)
            {
                // Row 0 is the bottom and the widest; each row above has one box fewer.
                int32_t count = rows - row;
                for (int32_t i = 0; i < count; ++i)
                {
                    SceneBody body = {};
                    body.type = kDynamicBody;
                    // Boxes touch side by side, centred on x, and y is the underside of the bottom
                    // row. With 3 rows, half size 0.5 and x = y = 0, row 0 has centres at x -1, 0,
                    // 1 and y 0.5; row 1 at x -0.5, 0.5 and y 1.5; the top box sits at (0, 2.5).
                    body.x = values[2] + (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * 2.0f * half;
                    body.y = values[3] + half + static_cast<float>(row) * 2.0f * half;
                    SceneShape box = {SceneShape::kBox, {half, half}};
                    if (values.size() == 6)
                    {
                        box.density = values[4];
                        box.friction = values[5];
                    }
                    body.shapes.push_back(box);
                    scene->bodies.push_back(body);
                }
            }
            continue;
        }
        if (word == "circles")
        {
            if (values.size() != 6 && values.size() != 8)
                return fail("circles takes count, columns, radius, x, y, spacing [density friction]");
            int32_t count = 0;
            int32_t columns = 0;
            if (!ReadCount(values[0], kMaxSceneCircles, &count))
                return fail("circles count lies in 0 to 1000000");
            // The zero test follows the conversion, so 0.5 columns is refused as well; i % columns
            // below would otherwise divide by zero.
            if (!ReadCount(values[1], kMaxSceneCircles, &columns) || columns <= 0)
                return fail("circles needs a positive column count");
            for (int32_t i = 0; i < count; ++i)
            {
                SceneBody body = {};
                body.type = kDynamicBody;
                // Fills a grid row by row, with x, y as the centre of the first circle. With 3
                // columns, circle 7 lands in column 1 of row 2, at x + spacing, y + 2 * spacing.
                body.x = values[3] + static_cast<float>(i % columns) * values[5];
                body.y = values[4] + static_cast<float>(i / columns) * values[5];
                // The two zeros are the centre offset; both builders read values[1] and values[2]
                // of a circle.
                SceneShape circle = {SceneShape::kCircle, {values[2], 0.0f, 0.0f}};
                if (values.size() == 8)
                {
                    circle.density = values[6];
                    circle.friction = values[7];
                }
                body.shapes.push_back(circle);
                scene->bodies.push_back(body);
            }
            continue;
        }

        if (scene->bodies.empty())
            return fail("a statement before the first body");
        // Statements from here on change the latest body. After a pyramid of one or more rows that
        // is its top box. The reference holds because nothing below adds to scene->bodies in this
        // pass.
        SceneBody& body = scene->bodies.back();
        if (word == "velocity")
        {
            if (values.size() != 2 && values.size() != 3)
                return fail("velocity takes two or three numbers");
            body.vx = values[0];
            body.vy = values[1];
            // A velocity line replaces any earlier one for the body, and leaving out the third
            // number sets the spin to 0.
            body.w = values.size() == 3 ? values[2] : 0.0f;
            continue;
        }

        SceneShape shape;
        size_t required;
        if (word == "box")
        {
            shape.kind = SceneShape::kBox;
            required = 2;
        }
        else if (word == "circle")
        {
            shape.kind = SceneShape::kCircle;
            required = 1;
        }
        else if (word == "edge")
        {
            shape.kind = SceneShape::kEdge;
            required = 4;
        }
        else if (isChain)
        {
            shape.kind = SceneShape::kChain;
            if (chainKind != "open" && chainKind != "loop")
                return fail("a chain is open or loop");
            shape.loop = chainKind == "loop";
            // One friction and at least two points make five numbers, and whole pairs keep the
            // total odd: "chain open 0.5 0 0 10 0" is friction 0.5 and the points (0, 0) and (10,
            // 0).
            if (values.size() < 5 || values.size() % 2 != 1)
                return fail("a chain takes a friction and point pairs");
            shape.friction = values[0];
            shape.values.assign(values.begin() + 1, values.end());
            body.shapes.push_back(shape);
            continue;
        }
        else
        {
            return fail("unknown statement");
        }
        if (values.size() < required)
            return fail("too few numbers");
        shape.values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(required));
        // Splits off the optional numbers; what they mean depends on the shape.
        std::vector<float> extra(values.begin() + static_cast<std::ptrdiff_t>(required), values.end());
        if (shape.kind == SceneShape::kCircle)
        {
            // Pads the circle to radius and centre, so it has three values however many were
            // given. In "circle 0.5 1 2 3 0.4" the centre is (1, 2), the density 3 and the
            // friction 0.4; a density can therefore be given only after a centre.
            shape.values.push_back(extra.size() > 0 ? extra[0] : 0.0f);
            shape.values.push_back(extra.size() > 1 ? extra[1] : 0.0f);
            if (extra.size() >= 2)
                extra.erase(extra.begin(), extra.begin() + 2);
            else
                extra.clear();
        }
        if (shape.kind == SceneShape::kEdge)
        {
            // An edge has no density slot, so its fifth number is the friction.
            if (!extra.empty())
                shape.friction = extra[0];
        }
        else
        {
            // Each number left out keeps the value SceneShape starts with.
            if (extra.size() > 0)
                shape.density = extra[0];
            if (extra.size() > 1)
                shape.friction = extra[1];
            if (extra.size() > 2)
                shape.restitution = extra[2];
        }
        body.shapes.push_back(shape);
    }
    return true;
}

// Creates the bodies with their fixtures, then the joints. bodies is filled in scene order, which
// CreateSceneJoint relies on to look up its indices.
SolverSceneWorld::SolverSceneWorld(const Scene& scene)
{
    world = std::make_unique<b2PhysicsWorld>(b2Vec2{scene.gravityX, scene.gravityY});
    for (const SceneBody& sceneBody : scene.bodies)
    {
        b2BodyDef def = {};
        def.type = sceneBody.type;
        def.position = {sceneBody.x, sceneBody.y};
        def.angle = sceneBody.angle;
        def.linearVelocity = {sceneBody.vx, sceneBody.vy};
        def.angularVelocity = sceneBody.w;
        def.allowSleep = sceneBody.allowSleep;
        def.awake = true;
        def.active = true;
        def.bullet = sceneBody.bullet;
        def.gravityScale = 1.0f;
        if (sceneBody.type == kDynamicBody)
        {
            // The definition takes a plain pointer. Holding each owner through a unique_ptr keeps
            // its address fixed while the vector grows.
            owners.push_back(std::make_unique<TestBodyOwner>());
            def.owner = owners.back().get();
        }
        b2Body* body = world->CreateBody(def);
        bodies.push_back(body);
        for (const SceneShape& shape : sceneBody.shapes)
        {
            b2FixtureDef fixture = {};
            fixture.density = shape.density;
            fixture.friction = shape.friction;
            fixture.restitution = shape.restitution;
            // Declared outside the switch because fixture.shape points at one of them until
            // CreateFixture has run.
            b2PolygonShape box;
            b2CircleShape circle;
            b2EdgeShape edge;
            b2ChainShape chain;
            switch (shape.kind)
            {
            case SceneShape::kBox:
                box.SetRectangle(shape.values[0], shape.values[1]);
                fixture.shape = &box;
                break;
            case SceneShape::kCircle:
                circle.m_radius = shape.values[0];
                circle.m_p = {shape.values[1], shape.values[2]};
                fixture.shape = &circle;
                break;
            case SceneShape::kEdge:
                edge.Set({shape.values[0], shape.values[1]}, {shape.values[2], shape.values[3]});
                fixture.shape = &edge;
                // Overrides whatever density the shape carries. The peer's edges and chains have
                // density 0 too, so the masses agree.
                fixture.density = 0.0f;
                break;
            case SceneShape::kChain:
            {
                std::vector<b2Vec2> points;
                for (size_t i = 0; i + 1 < shape.values.size(); i += 2)
                    points.push_back({shape.values[i], shape.values[i + 1]});
                // The points go in as listed, whereas the peer's AddChain may reverse them to turn
                // its one-sided segments.
                if (shape.loop)
                    chain.CreateClosedChain(points.data(), static_cast<int32_t>(points.size()));
                else
                    chain.CreateChain(points.data(), static_cast<int32_t>(points.size()));
                fixture.shape = &chain;
                fixture.density = 0.0f;
                break;
            }
            }
            body->CreateFixture(fixture, true);
        }
    }
    for (const SceneJoint& joint : scene.joints)
        joints.push_back(CreateSceneJoint(joint));
}

namespace
{
// A definition joining a and b at one world point, holding their current relative angle.
template <typename Def>
Def JoinedAt(b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    Def def;
    def.bodyA = a;
    def.bodyB = b;
    // Both local anchors come from the same world point, so the joint starts with no gap to close.
    // With a at angle 0.25 and b at 1.0, the reference angle is 0.75.
    def.localAnchorA = InvApply(a->m_Pose, anchor);
    def.localAnchorB = InvApply(b->m_Pose, anchor);
    def.referenceAngle = b->GetAngle() - a->GetAngle();
    return def;
}
} // namespace

// The bodies must already stand at their starting poses, because anchors, reference angle and axis
// are derived from them.
b2Joint* SolverSceneWorld::CreateSceneJoint(const SceneJoint& joint)
{
    b2Body* a = bodies[static_cast<size_t>(joint.bodyA)];
    b2Body* b = bodies[static_cast<size_t>(joint.bodyB)];
    b2Vec2 anchor = {joint.x, joint.y};
    b2Vec2 axis = {joint.axisX, joint.axisY};
    axis.Normalize();
    switch (joint.kind)
    {
    case SceneJoint::kRevolute:
    {
        b2RevoluteJointDef def = JoinedAt<b2RevoluteJointDef>(a, b, anchor);
        return world->CreateJoint(&def);
    }
    case SceneJoint::kWeld:
    {
        b2WeldJointDef def = JoinedAt<b2WeldJointDef>(a, b, anchor);
        return world->CreateJoint(&def);
    }
    case SceneJoint::kWheel:
    {
        b2WheelJointDef def;
        // This definition takes the world anchor and axis directly, so it does not go through
        // JoinedAt.
        def.SetFromWorldAnchors(a, b, anchor, axis);
        return world->CreateJoint(&def);
    }
    case SceneJoint::kPrismatic:
    {
        b2PrismaticJointDef def = JoinedAt<b2PrismaticJointDef>(a, b, anchor);
        // The axis is stored in a's frame and turns with it. If a is turned by 90 degrees, the
        // world axis (0, 1) becomes (1, 0).
        def.localAxisA = InvRotate(a->m_Pose.rotation, axis);
        return world->CreateJoint(&def);
    }
    }
    return nullptr;
}

SolverSceneWorld::~SolverSceneWorld() = default;

// Gravity is not copied: PeerWorld takes it in its constructor, so the caller has to pass the
// scene's there. The peer must hold no bodies yet, since joints hand over scene indices unchanged.
void BuildPeerScene(const Scene& scene, solverpeer::PeerWorld* peer)
{
    for (const SceneBody& sceneBody : scene.bodies)
    {
        // The cast relies on the scene's body types being numbered as AddBody expects: 0 static, 1
        // kinematic, 2 dynamic.
        int32_t body = peer->AddBody(static_cast<int32_t>(sceneBody.type), sceneBody.x, sceneBody.y, sceneBody.angle,
            sceneBody.bullet, sceneBody.allowSleep);
        peer->SetVelocity(body, sceneBody.vx, sceneBody.vy, sceneBody.w);
        for (const SceneShape& shape : sceneBody.shapes)
        {
            switch (shape.kind)
            {
            case SceneShape::kBox:
                peer->AddBox(body, shape.values[0], shape.values[1], 0.0f, 0.0f, 0.0f, shape.density, shape.friction,
                    shape.restitution);
                break;
            case SceneShape::kCircle:
                peer->AddCircle(body, shape.values[0], shape.values[1], shape.values[2], shape.density, shape.friction,
                    shape.restitution);
                break;
            case SceneShape::kEdge:
                peer->AddEdge(body, shape.values[0], shape.values[1], shape.values[2], shape.values[3], shape.friction);
                break;
            case SceneShape::kChain:
                // The friction was split off during parsing, so values holds just coordinates and
                // half its size is the point count. facingOut keeps its default, so the normals of
                // a loop face inwards.
                peer->AddChain(body, shape.values.data(), static_cast<int32_t>(shape.values.size() / 2), shape.loop,
                    shape.friction);
                break;
            }
        }
    }
    for (const SceneJoint& joint : scene.joints)
    {
        solverpeer::PeerJointKind kind = solverpeer::PeerJointKind::kRevolute;
        // Maps the kinds by name, so the two enums need not share their numbering.
        switch (joint.kind)
        {
        case SceneJoint::kRevolute:
            kind = solverpeer::PeerJointKind::kRevolute;
            break;
        case SceneJoint::kWeld:
            kind = solverpeer::PeerJointKind::kWeld;
            break;
        case SceneJoint::kWheel:
            kind = solverpeer::PeerJointKind::kWheel;
            break;
        case SceneJoint::kPrismatic:
            kind = solverpeer::PeerJointKind::kPrismatic;
            break;
        }
        peer->AddJoint(kind, joint.bodyA, joint.bodyB, joint.x, joint.y, joint.axisX, joint.axisY);
    }
}
} // namespace solver2d
