// A script calling the 2D components' members as games do, for the component binding tests: each
// method answers what the calls returned as text the native test compares (counts, flags,
// instance IDs, distances in hundredths, or the exception's class and message).
using System;
using QueltEngine;

namespace QueltTests
{
    public static class Physics2DComponentCalls
    {
        static int IdOf(QueltEngine.Object target) { return target != null ? target.GetInstanceID() : 0; }

        static string Failure(Exception exception)
        {
            return exception.GetType().Name + ":" + exception.Message;
        }

        // Sets the constraints, then one of the two rotation locks (0 freezeRotation, 1 fixedAngle);
        // answers "constraints:freezeRotation:fixedAngle".
        public static string RotationLock(Rigidbody2D body, int constraints, int which, bool value)
        {
            body.constraints = (RigidbodyConstraints2D)constraints;
            if (which == 0)
                body.freezeRotation = value;
            else
                body.fixedAngle = value;
            return (int)body.constraints + ":" + body.freezeRotation + ":" + body.fixedAngle;
        }

        // "awake,sleeping" now, after Sleep() and after WakeUp().
        public static string SleepStates(Rigidbody2D body)
        {
            string text = body.IsAwake() + "," + body.IsSleeping();
            body.Sleep();
            text += ":" + body.IsAwake() + "," + body.IsSleeping();
            body.WakeUp();
            return text + ":" + body.IsAwake() + "," + body.IsSleeping();
        }

        public static string EdgeCounts(EdgeCollider2D edge)
        {
            return edge.pointCount + ":" + edge.edgeCount;
        }

        // The length of the path, or the exception.
        public static string PolygonPath(PolygonCollider2D polygon, int index)
        {
            try
            {
                return polygon.GetPath(index).Length.ToString();
            }
            catch (Exception exception)
            {
                return Failure(exception);
            }
        }

        // Sets a path of `count` points along +x; answers "pathCount:totalPoints" or the exception.
        public static string SetPolygonPath(PolygonCollider2D polygon, int index, int count)
        {
            try
            {
                Vector2[] points = new Vector2[count];
                for (int i = 0; i < count; ++i)
                    points[i] = new Vector2(i, i * i);
                polygon.SetPath(index, points);
                return polygon.pathCount + ":" + polygon.GetTotalPointCount();
            }
            catch (Exception exception)
            {
                return Failure(exception);
            }
        }

        public static string SetPolygonPathCount(PolygonCollider2D polygon, int count)
        {
            try
            {
                polygon.pathCount = count;
                return polygon.pathCount + ":" + polygon.GetTotalPointCount() + ":" + polygon.points.Length;
            }
            catch (Exception exception)
            {
                return Failure(exception);
            }
        }

        // "pathCount:points of path 0", or the exception.
        public static string CreatePrimitive(PolygonCollider2D polygon, int sides, float scaleX, float scaleY)
        {
            try
            {
                polygon.CreatePrimitive(sides, new Vector2(scaleX, scaleY));
                return polygon != null ? polygon.pathCount + ":" + polygon.points.Length : "done";
            }
            catch (Exception exception)
            {
                return Failure(exception);
            }
        }

        // "pathCount:pointCount", then per index "count/copied" with a two-slot array: the first
        // path, then indices outside the paths.
        public static string CompositePaths(CompositeCollider2D composite)
        {
            string text = composite.pathCount + ":" + composite.pointCount;
            Vector2[] slots = new Vector2[2];
            foreach (int index in new int[] { 0, -1, 1, 1000000, int.MinValue })
                text += ":" + composite.GetPathPointCount(index) + "/" + composite.GetPath(index, slots);
            return text;
        }

        // The distance in hundredths and the validity, or the exception.
        public static string BodyDistance(Rigidbody2D body, Collider2D collider)
        {
            try
            {
                ColliderDistanceResult2D result = body.Distance(collider);
                return (int)Math.Round(result.distance * 100.0f) + ":" + result.isValid;
            }
            catch (Exception exception)
            {
                return Failure(exception);
            }
        }

        // The count, then every slot's collider ID (a negative slot count passes null).
        public static string AttachedColliders(Rigidbody2D body, int slots)
        {
            try
            {
                Collider2D[] results = slots < 0 ? null : new Collider2D[slots];
                string text = body.GetAttachedColliders(results).ToString();
                for (int i = 0; i < slots; ++i)
                    text += ":" + IdOf(results[i]);
                return text;
            }
            catch (ArgumentNullException exception)
            {
                return "ArgumentNullException:" + exception.ParamName;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name;
            }
        }

        public static int AttachedColliderCount(Rigidbody2D body) { return body.attachedColliderCount; }

        // The body's cast along +x into `slots` hits: the count, then every slot's collider ID.
        public static string CastRight(Rigidbody2D body, int slots)
        {
            RaycastHit2D[] results = new RaycastHit2D[slots];
            string text = body.Cast(new Vector2(1.0f, 0.0f), results, 100.0f).ToString();
            for (int i = 0; i < slots; ++i)
                text += ":" + IdOf(results[i].collider);
            return text;
        }

        public static string OverlapColliders(Rigidbody2D body, int slots)
        {
            Collider2D[] results = new Collider2D[slots];
            ContactFilter2D filter = new ContactFilter2D();
            filter.NoFilter();
            string text = body.OverlapCollider(filter, results).ToString();
            for (int i = 0; i < slots; ++i)
                text += ":" + IdOf(results[i]);
            return text;
        }

        // A new material given to the collider: answers the material the collider then holds.
        public static PhysicsMaterial2D NewMaterial(Collider2D collider, string name)
        {
            PhysicsMaterial2D material = new PhysicsMaterial2D(name);
            material.bounciness = 0.25f;
            collider.sharedMaterial = material;
            return collider.sharedMaterial;
        }

        // The joint records written whole and read back, as "a,b" per record in tenths.
        public static string JointRecords(HingeJoint2D hinge, SliderJoint2D slider, WheelJoint2D wheel, Rigidbody2D connected)
        {
            JointMotor2D motor = new JointMotor2D();
            motor.motorSpeed = 30.0f;
            motor.maxMotorTorque = 50.0f;
            hinge.motor = motor;
            JointAngleLimits2D angles = new JointAngleLimits2D();
            angles.min = -10.0f;
            angles.max = 45.0f;
            hinge.limits = angles;
            JointTranslationLimits2D translations = new JointTranslationLimits2D();
            translations.min = -1.5f;
            translations.max = 2.5f;
            slider.limits = translations;
            JointSuspension2D suspension = new JointSuspension2D();
            suspension.dampingRatio = 0.5f;
            suspension.frequency = 3.0f;
            suspension.angle = 80.0f;
            wheel.suspension = suspension;
            hinge.connectedBody = connected;
            hinge.anchor = new Vector2(0.5f, -1.5f);
            return Tenths(hinge.motor.motorSpeed) + "," + Tenths(hinge.motor.maxMotorTorque) + ":" + Tenths(hinge.limits.min) + ","
                + Tenths(hinge.limits.max) + ":" + Tenths(slider.limits.min) + "," + Tenths(slider.limits.max) + ":"
                + Tenths(wheel.suspension.dampingRatio) + "," + Tenths(wheel.suspension.frequency) + "," + Tenths(wheel.suspension.angle)
                + ":" + IdOf(hinge.connectedBody) + ":" + Tenths(hinge.anchor.x) + "," + Tenths(hinge.anchor.y);
        }

        static int Tenths(float value) { return (int)Math.Round(value * 10.0f); }

        public static int ConnectedBodyId(Joint2D joint) { return IdOf(joint.connectedBody); }

        // Each kind's settings written through its properties (a NaN after a good value) and read
        // back, with what each kind is designed for, as "kind:values" joined by spaces.
        public static string EffectorSettings(AreaEffector2D area, PointEffector2D point, BuoyancyEffector2D buoyancy,
            PlatformEffector2D platform, SurfaceEffector2D surface, ConstantForce2D constant)
        {
            area.forceMagnitude = 12.5f;
            area.forceMagnitude = float.NaN;
            area.forceTarget = EffectorSelection2D.Collider;
            area.useColliderMask = true;
            area.colliderMask = 5;
            point.forceMode = EffectorForceMode2D.InverseSquared;
            point.distanceScale = 0.5f;
            buoyancy.density = 2.0f;
            buoyancy.surfaceLevel = float.PositiveInfinity;
            platform.surfaceArc = 90.0f;
            platform.useOneWay = false;
            surface.speed = 2.0f;
            surface.useBounce = true;
            constant.force = new Vector2(1.0f, 2.0f);
            constant.relativeForce = new Vector2(float.NaN, 4.0f);
            constant.torque = 180.0f;
            return "area:" + Tenths(area.forceMagnitude) + "," + (int)area.forceTarget + "," + area.useColliderMask + "," + area.colliderMask
                + "," + area.designedForTrigger + "," + area.designedForNonTrigger + "," + area.requiresCollider
                + " point:" + (int)point.forceMode + "," + Tenths(point.distanceScale)
                + " buoyancy:" + Tenths(buoyancy.density) + "," + Tenths(buoyancy.surfaceLevel)
                + " platform:" + Tenths(platform.surfaceArc) + "," + platform.useOneWay + "," + platform.designedForTrigger + "," + platform.designedForNonTrigger
                + " surface:" + Tenths(surface.speed) + "," + surface.useBounce
                + " constant:" + Tenths(constant.force.x) + "," + Tenths(constant.force.y) + "," + Tenths(constant.relativeForce.x) + ","
                + Tenths(constant.relativeForce.y) + "," + Tenths(constant.torque);
        }
    }
}
