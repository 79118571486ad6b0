// The engine's C# API checked against values written down from its definitions, one method per
// group; each returns the failed checks, one a line, or "" when all held. The object checks run
// in a behaviour across frames, as a game's null checks after Destroy do.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Xml;
using QueltEngine;
using Object = QueltEngine.Object;

namespace QueltTests
{
    /// The failed checks of one group.
    public sealed class ApiFailures
    {
        readonly StringBuilder m_Text = new StringBuilder();

        public void True(bool condition, string what)
        {
            if (!condition)
                m_Text.Append(what).Append('\n');
        }

        public void Near(float expected, float actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                m_Text.Append(what).Append(": expected ").Append(expected.ToString("R")).Append(", got ").Append(actual.ToString("R")).Append('\n');
        }

        public void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            if (!(Vector3.Distance(expected, actual) <= tolerance))
                m_Text.Append(what).Append(": expected ").Append(expected.ToString("R")).Append(", got ").Append(actual.ToString("R")).Append('\n');
        }

        public void Same(string expected, string actual, string what)
        {
            if (expected != actual)
                m_Text.Append(what).Append(": expected \"").Append(expected).Append("\", got \"").Append(actual).Append("\"\n");
        }

        /// The action throws IndexOutOfRangeException naming the index.
        public void ThrowsIndex(Action action, int index, string what)
        {
            try
            {
                action();
                m_Text.Append(what).Append(": threw nothing\n");
            }
            catch (IndexOutOfRangeException exception)
            {
                if (!exception.Message.Contains(index.ToString()))
                    m_Text.Append(what).Append(": the message \"").Append(exception.Message).Append("\" does not name ").Append(index).Append('\n');
            }
            catch (Exception exception)
            {
                m_Text.Append(what).Append(": threw ").Append(exception.GetType().Name).Append('\n');
            }
        }

        public override string ToString() { return m_Text.ToString(); }
    }

    public static class ScriptApiChecks
    {
        const float kTolerance = 1e-5f;

        public static string Vector3Group()
        {
            ApiFailures check = new ApiFailures();
            check.Near(90f, Vector3.Angle(Vector3.right, Vector3.up), kTolerance, "Angle(right, up)");
            check.Near(180f, Vector3.Angle(Vector3.forward, Vector3.back), kTolerance, "Angle(forward, back)");
            check.Near(0f, Vector3.Angle(Vector3.zero, Vector3.up), 0f, "Angle with the zero vector");
            check.Near(Vector3.forward, Vector3.Cross(Vector3.right, Vector3.up), 0f, "Cross(right, up) is forward");
            check.Near(32f, Vector3.Dot(new Vector3(1, 2, 3), new Vector3(4, 5, 6)), 0f, "Dot");
            check.Near(5f, new Vector3(3, 4, 0).magnitude, 0f, "magnitude of (3, 4, 0)");
            check.Near(25f, new Vector3(3, 4, 0).sqrMagnitude, 0f, "sqrMagnitude of (3, 4, 0)");
            check.Near(new Vector3(0.6f, 0.8f, 0f), new Vector3(3, 4, 0).normalized, kTolerance, "normalized of (3, 4, 0)");
            check.Near(Vector3.zero, new Vector3(0f, 9e-6f, 0f).normalized, 0f, "normalized shorter than 1e-5 is zero");
            Vector3 inPlace = new Vector3(0f, 0f, 2f);
            inPlace.Normalize();
            check.Near(Vector3.forward, inPlace, 0f, "Normalize() in place");
            check.Near(new Vector3(5, 7, 9), new Vector3(1, 2, 3) + new Vector3(4, 5, 6), 0f, "+");
            check.Near(new Vector3(-3, -3, -3), new Vector3(1, 2, 3) - new Vector3(4, 5, 6), 0f, "binary -");
            check.Near(new Vector3(-1, -2, -3), -new Vector3(1, 2, 3), 0f, "unary -");
            check.Near(new Vector3(2, 4, 6), 2f * new Vector3(1, 2, 3), 0f, "float * vector");
            check.Near(new Vector3(0.5f, 1f, 1.5f), new Vector3(1, 2, 3) / 2f, 0f, "/");
            check.Near(new Vector3(3, 0, 0), Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 3f), 0f, "MoveTowards by 3");
            check.Near(new Vector3(10, 0, 0), Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 30f), 0f, "MoveTowards never overshoots");
            check.Near(new Vector3(10, 0, 0), Vector3.Lerp(Vector3.zero, new Vector3(10, 0, 0), 2f), 0f, "Lerp clamps t");
            check.Near(new Vector3(20, 0, 0), Vector3.LerpUnclamped(Vector3.zero, new Vector3(10, 0, 0), 2f), 0f, "LerpUnclamped extrapolates");
            check.Near(5f, Vector3.Distance(new Vector3(1, 1, 1), new Vector3(4, 5, 1)), 0f, "Distance");
            check.Near(new Vector3(2, 0, 0), Vector3.Project(new Vector3(2, 3, 0), new Vector3(5, 0, 0)), kTolerance, "Project onto a long normal");
            check.Near(Vector3.zero, Vector3.Project(new Vector3(2, 3, 0), Vector3.zero), 0f, "Project onto no normal");
            check.Near(new Vector3(2, 0, 4), Vector3.ProjectOnPlane(new Vector3(2, 3, 4), Vector3.up), kTolerance, "ProjectOnPlane");
            check.Near(new Vector3(1, 1, 0), Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up), 0f, "Reflect off the floor");
            check.Near(new Vector3(4, 10, 18), Vector3.Scale(new Vector3(1, 2, 3), new Vector3(4, 5, 6)), 0f, "Scale");
            check.Near(new Vector3(1, 2, 1), Vector3.Min(new Vector3(1, 5, 1), new Vector3(3, 2, 2)), 0f, "Min");
            check.Near(new Vector3(3, 5, 2), Vector3.Max(new Vector3(1, 5, 1), new Vector3(3, 2, 2)), 0f, "Max");
            check.Near(new Vector3(3, 4, 0), Vector3.ClampMagnitude(new Vector3(6, 8, 0), 5f), kTolerance, "ClampMagnitude shortens");
            check.Near(new Vector3(1, 1, 0), Vector3.ClampMagnitude(new Vector3(1, 1, 0), 5f), 0f, "ClampMagnitude keeps a short one");
            Vector3 set = Vector3.zero;
            set.Set(7, 8, 9);
            check.Near(new Vector3(7, 8, 9), set, 0f, "Set");

            // Equality within a squared distance of 1e-10; Equals is exact.
            check.True(new Vector3(1, 0, 0) == new Vector3(1.000001f, 0, 0), "== within the tolerance");
            check.True(new Vector3(1, 0, 0) != new Vector3(1.0001f, 0, 0), "!= beyond the tolerance");
            check.True(!new Vector3(1, 0, 0).Equals(new Vector3(1.000001f, 0, 0)), "Equals is exact");
            check.True(Vector3.up == new Vector3(0, 1, 0) && Vector3.one == new Vector3(1, 1, 1), "up and one");
            check.True(Vector3.left == -Vector3.right && Vector3.down == -Vector3.up && Vector3.back == -Vector3.forward, "the opposite directions");

            // Conversions between the vectors drop or fill with zeros.
            Vector2 flat = new Vector3(1, 2, 3);
            Vector3 lifted = new Vector2(1, 2);
            Vector4 widened = new Vector3(1, 2, 3);
            Vector3 narrowed = new Vector4(1, 2, 3, 4);
            check.True(flat == new Vector2(1, 2) && lifted == new Vector3(1, 2, 0), "Vector3 and Vector2 conversions");
            check.True(widened == new Vector4(1, 2, 3, 0) && narrowed == new Vector3(1, 2, 3), "Vector3 and Vector4 conversions");

            Vector3 indexed = new Vector3(1, 2, 3);
            indexed[2] = 5f;
            check.True(indexed[0] == 1f && indexed[1] == 2f && indexed[2] == 5f, "indexer get and set");
            check.ThrowsIndex(() => { float unused = indexed[3]; }, 3, "indexer 3");
            check.ThrowsIndex(() => { indexed[-1] = 0f; }, -1, "indexer -1 set");

            check.Same("(1.0, 2.5, -3.0)", new Vector3(1f, 2.5f, -3f).ToString(), "ToString");
            check.Same("(1.000, 2.500, -3.000)", new Vector3(1f, 2.5f, -3f).ToString("F3"), "ToString(F3)");

            // IEEE: NaN spreads and compares unequal, infinities stay, nothing throws.
            Vector3 nan = new Vector3(float.NaN, 0, 0);
            Vector3 sameNaN = nan;
            check.True(float.IsNaN((nan + Vector3.one).x) && nan != sameNaN && float.IsNaN(nan.magnitude), "NaN arithmetic");
            check.True(float.IsNaN(new Vector3(float.PositiveInfinity, 0, 0).normalized.x), "normalized of an infinite vector is NaN");
            check.True(float.IsPositiveInfinity((Vector3.one / 0f).x), "division by zero is infinite");
            check.True(float.IsNaN(Vector3.Angle(nan, Vector3.up)), "Angle with NaN is NaN");
            return check.ToString();
        }

        public static string Vector2And4Group()
        {
            ApiFailures check = new ApiFailures();
            check.Near(90f, Vector2.Angle(Vector2.right, Vector2.up), kTolerance, "Vector2.Angle(right, up)");
            check.Near(5f, new Vector2(3, 4).magnitude, 0f, "Vector2 magnitude");
            check.True(new Vector2(0.6f, 0.8f) == new Vector2(3, 4).normalized, "Vector2 normalized");
            check.True(new Vector2(0, 9e-6f).normalized == Vector2.zero && new Vector2(0, 9e-6f).normalized.Equals(Vector2.zero),
                "Vector2 normalized shorter than 1e-5 is zero");
            check.True(Vector2.Reflect(new Vector2(1, -1), Vector2.up) == new Vector2(1, 1), "Vector2.Reflect");
            check.True(Vector2.MoveTowards(Vector2.zero, new Vector2(0, 10), 4f) == new Vector2(0, 4), "Vector2.MoveTowards");
            check.True(Vector2.left == -Vector2.right && Vector2.down == -Vector2.up, "Vector2 directions");
            check.True(Vector2.ClampMagnitude(new Vector2(0, 10), 2f) == new Vector2(0, 2), "Vector2.ClampMagnitude");
            check.Near(2f, Vector2.Distance(new Vector2(1, 1), new Vector2(1, 3)), 0f, "Vector2.Distance");
            Vector2 two = new Vector2(1, 2);
            check.ThrowsIndex(() => { float unused = two[2]; }, 2, "Vector2 indexer 2");

            check.Near(70f, Vector4.Dot(new Vector4(1, 2, 3, 4), new Vector4(5, 6, 7, 8)), 0f, "Vector4.Dot");
            check.Near(2f, new Vector4(1, 1, 1, 1).magnitude, 0f, "Vector4 magnitude");
            check.True(new Vector4(0.5f, 0.5f, 0.5f, 0.5f) == Vector4.one.normalized, "Vector4 normalized");
            check.True(new Vector4(0, 0, 0, 9e-6f).normalized.Equals(Vector4.zero), "Vector4 normalized shorter than 1e-5 is zero");
            check.True(Vector4.Lerp(Vector4.zero, new Vector4(2, 4, 6, 8), 0.5f) == new Vector4(1, 2, 3, 4), "Vector4.Lerp");
            check.True(Vector4.Project(new Vector4(3, 4, 5, 6), new Vector4(0, 0, 0, 2)) == new Vector4(0, 0, 0, 6), "Vector4.Project");
            Vector2 fromFour = new Vector4(1, 2, 3, 4);
            Vector4 fromTwo = new Vector2(1, 2);
            check.True(fromFour == new Vector2(1, 2) && fromTwo == new Vector4(1, 2, 0, 0), "Vector4 and Vector2 conversions");
            Vector4 four = Vector4.zero;
            four[3] = 2f;
            check.True(four.w == 2f, "Vector4 indexer set");
            check.ThrowsIndex(() => { float unused = four[4]; }, 4, "Vector4 indexer 4");
            check.Same("(1.0, 2.0, 3.0, 4.0)", new Vector4(1, 2, 3, 4).ToString(), "Vector4 ToString");
            return check.ToString();
        }

        public static string QuaternionGroup()
        {
            ApiFailures check = new ApiFailures();
            check.Near(Vector3.up, Quaternion.Euler(0, 0, 90) * Vector3.right, kTolerance, "Euler(0, 0, 90) turns right onto up");
            check.Near(Vector3.right, Quaternion.Euler(0, 90, 0) * Vector3.forward, kTolerance, "Euler(0, 90, 0) turns forward onto right");
            check.Near(Vector3.up, Quaternion.Euler(-90, 0, 0) * Vector3.forward, kTolerance, "Euler(-90, 0, 0) turns forward onto up");
            Quaternion quarter = Quaternion.Euler(0, 90, 0);
            check.True(quarter * quarter == Quaternion.Euler(0, 180, 0), "two quarter turns are a half turn");
            // The right-hand factor turns first: about y, forward goes to right, which x keeps; about
            // x, forward goes down, which y keeps.
            Quaternion yThenX = Quaternion.Euler(90, 0, 0) * Quaternion.Euler(0, 90, 0);
            Quaternion xThenY = Quaternion.Euler(0, 90, 0) * Quaternion.Euler(90, 0, 0);
            check.Near(Vector3.right, yThenX * Vector3.forward, kTolerance, "y then x");
            check.Near(Vector3.down, xThenY * Vector3.forward, kTolerance, "x then y");
            check.True(quarter * Quaternion.Inverse(quarter) == Quaternion.identity, "q * inverse(q) is the identity");
            Quaternion negated = new Quaternion(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
            check.True(!(quarter == negated) && quarter != Quaternion.Euler(0, 91, 0), "== compares the dot product, not its magnitude");
            check.True(Quaternion.identity == new Quaternion(0, 0, 0, 1), "identity");
            check.Near(0.5f, Quaternion.Dot(new Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Quaternion.identity), 0f, "Dot");
            check.Near(90f, Quaternion.Angle(Quaternion.identity, quarter), 1e-3f, "Angle of a quarter turn");
            check.Near(90f, Quaternion.Angle(Quaternion.identity, negated), 1e-3f, "Angle is the same for -q");
            check.Near(0f, Quaternion.Angle(quarter, quarter), 0f, "Angle of a rotation with itself");
            check.Near(30f, Quaternion.Angle(Quaternion.identity, Quaternion.RotateTowards(Quaternion.identity, quarter, 30f)), 1e-3f,
                "RotateTowards by 30 degrees");
            check.True(Quaternion.RotateTowards(Quaternion.identity, quarter, 200f) == quarter, "RotateTowards stops at the target");

            Quaternion byEuler = Quaternion.identity;
            byEuler.eulerAngles = new Vector3(0, 90, 0);
            check.Near(Vector3.right, byEuler * Vector3.forward, kTolerance, "eulerAngles set");
            check.Near(new Vector3(10, 20, 30), Quaternion.Euler(10, 20, 30).eulerAngles, 1e-3f, "eulerAngles get");

            float angle;
            Vector3 axis;
            Quaternion.AngleAxis(60f, Vector3.up).ToAngleAxis(out angle, out axis);
            check.Near(60f, angle, 1e-3f, "ToAngleAxis angle");
            check.Near(Vector3.up, axis, kTolerance, "ToAngleAxis axis");

            Quaternion longer = new Quaternion(0, 0, 0, 2);
            longer.Normalize();
            check.True(longer.w == 1f, "Normalize");
            Quaternion none = Quaternion.Normalize(new Quaternion(0, 0, 0, 0));
            check.True(none.x == 0f && none.w == 1f, "Normalize of no length is the identity");
            Quaternion indexed = quarter;
            check.True(indexed[1] == quarter.y && indexed[3] == quarter.w, "indexer");
            check.ThrowsIndex(() => { float unused = indexed[4]; }, 4, "indexer 4");
            Quaternion nan = new Quaternion(float.NaN, 0, 0, 1);
            Quaternion sameNaN = nan;
            check.True(float.IsNaN((nan * Vector3.right).y) && nan != sameNaN, "NaN spreads through *");
            return check.ToString();
        }

        public static string ColorGroup()
        {
            ApiFailures check = new ApiFailures();
            check.True(Color.Lerp(Color.black, Color.white, 0.5f) == Color.gray, "Lerp(black, white, 0.5) is gray");
            check.True(Color.Lerp(Color.black, Color.white, 3f) == Color.white, "Lerp clamps t");
            check.True(Color.red + Color.blue == new Color(1, 0, 1, 2), "+ adds every channel");
            check.True(Color.white - Color.red == new Color(0, 1, 1, 0), "- subtracts every channel");
            check.True(Color.gray * Color.red == new Color(0.5f, 0, 0, 1), "colour * colour");
            check.True(Color.white * 0.25f == new Color(0.25f, 0.25f, 0.25f, 0.25f) && Color.white / 4f == Color.white * 0.25f, "* and / by a float");
            check.True(Color.cyan == new Color(0, 1, 1, 1) && Color.magenta == new Color(1, 0, 1, 1) && Color.clear == new Color(0, 0, 0, 0),
                "cyan, magenta and clear");
            check.True(Color.green == new Color(0, 1, 0, 1) && Color.blue == new Color(0, 0, 1, 1) && Color.yellow.r == 1f
                && Color.yellow.g > 0.9f && Color.yellow.b < 0.05f, "green, blue and yellow");

            Color32 bytes = new Color(1f, 0.5f, 0f, 1f);
            check.True(bytes.r == 255 && bytes.g == 128 && bytes.b == 0 && bytes.a == 255, "Color to Color32 rounds: " + bytes);
            Color32 clamped = new Color(2f, -1f, float.NaN, 0.25f);
            check.True(clamped.r == 255 && clamped.g == 0 && clamped.b == 0 && clamped.a == 64, "Color to Color32 clamps, NaN is 0: " + clamped);
            Color back = new Color32(51, 102, 255, 0);
            check.True(back == new Color(0.2f, 0.4f, 1f, 0f), "Color32 to Color divides by 255");
            Color32 half = Color32.Lerp(new Color32(0, 0, 0, 0), new Color32(255, 255, 255, 255), 0.5f);
            check.True(half.r == 127 && half.a == 127, "Color32.Lerp truncates: " + half);

            // sRGB: 0.5 encoded is ((0.5 + 0.055) / 1.055)^2.4 in linear light; alpha is kept.
            Color mid = new Color(0.5f, 0f, 1f, 0.5f);
            check.Near(0.21404114f, mid.linear.r, kTolerance, "linear of 0.5");
            check.True(mid.linear.g == 0f && mid.linear.b == 1f && mid.linear.a == 0.5f, "linear keeps 0, 1 and alpha");
            check.Near(0.5f, mid.linear.gamma.r, kTolerance, "gamma undoes linear");
            Color indexed = Color.red;
            check.True(indexed[0] == 1f && indexed[3] == 1f, "indexer");
            check.ThrowsIndex(() => { float unused = indexed[7]; }, 7, "indexer 7");
            return check.ToString();
        }

        public static string Matrix4x4Group()
        {
            ApiFailures check = new ApiFailures();
            Vector3 translation = new Vector3(1, 2, 3);
            Quaternion rotation = Quaternion.Euler(0, 90, 0);
            Vector3 scale = new Vector3(2, 2, 2);
            Matrix4x4 trs = Matrix4x4.TRS(translation, rotation, scale);
            // Scale, then turn, then move.
            check.Near(new Vector3(1, 2, 1), trs.MultiplyPoint3x4(Vector3.right), kTolerance, "MultiplyPoint3x4 of right");
            check.Near(new Vector3(1, 2, 1), trs.MultiplyPoint(Vector3.right), kTolerance, "MultiplyPoint of an affine matrix");
            check.Near(new Vector3(0, 0, -2), trs.MultiplyVector(Vector3.right), kTolerance, "MultiplyVector leaves out the translation");
            Vector4 column = trs.GetColumn(3);
            check.True(column == new Vector4(1, 2, 3, 1), "the translation column");
            check.True(trs * new Vector4(1, 0, 0, 1) == new Vector4(1, 2, 1, 1), "matrix * Vector4 point");
            check.True(trs * new Vector4(1, 0, 0, 0) == new Vector4(0, 0, -2, 0), "matrix * Vector4 direction");
            check.True(trs * trs.inverse == Matrix4x4.identity, "m * inverse(m) is the identity");
            check.True(Matrix4x4.identity * trs == trs && trs * Matrix4x4.identity == trs, "the identity is neutral");
            check.True(Matrix4x4.zero * trs == Matrix4x4.zero, "zero times anything is zero");
            Matrix4x4 moves = Matrix4x4.TRS(new Vector3(1, 0, 0), Quaternion.identity, Vector3.one)
                * Matrix4x4.TRS(new Vector3(0, 5, 0), Quaternion.identity, Vector3.one);
            check.True(moves.GetColumn(3) == new Vector4(1, 5, 0, 1), "two moves add up");
            // The projective divide: a point on the far plane of a perspective lands at depth 1.
            Matrix4x4 perspective = Matrix4x4.Perspective(90f, 1f, 1f, 10f);
            check.Near(1f, perspective.MultiplyPoint(new Vector3(0, 0, -10)).z, kTolerance, "MultiplyPoint divides by w");
            check.Near(-1f, perspective.MultiplyPoint(new Vector3(0, 0, -1)).z, kTolerance, "the near plane lands at depth -1");

            Matrix4x4 m = Matrix4x4.zero;
            m.SetRow(1, new Vector4(1, 2, 3, 4));
            m.SetColumn(3, new Vector4(9, 8, 7, 6));
            check.True(m.GetRow(1) == new Vector4(1, 2, 3, 8), "SetRow then SetColumn: " + m.GetRow(1));
            check.True(m[1, 0] == 1f && m.m10 == 1f && m[1 + 4 * 2] == 3f && m.m13 == 8f && m[2, 3] == 7f, "[row, column], [index] and the fields agree");
            m[15] = 5f;
            check.True(m.m33 == 5f, "indexer set");
            check.ThrowsIndex(() => { float unused = m[16]; }, 16, "indexer 16");
            check.ThrowsIndex(() => { float unused = m[-1]; }, -1, "indexer -1");
            check.ThrowsIndex(() => { float unused = m[0, 4]; }, 4, "indexer [0, 4]");
            check.ThrowsIndex(() => { m.GetColumn(4); }, 4, "GetColumn(4)");
            check.ThrowsIndex(() => { m.SetRow(-2, Vector4.zero); }, -2, "SetRow(-2)");
            return check.ToString();
        }

        public static string RectAndBoundsGroup()
        {
            ApiFailures check = new ApiFailures();
            Rect rect = new Rect(0, 0, 2, 1);
            check.True(rect.Contains(new Vector2(0, 0)) && rect.Contains(new Vector2(1.99f, 0.99f)), "Contains the lower edges and the inside");
            check.True(!rect.Contains(new Vector2(2, 0.5f)) && !rect.Contains(new Vector2(1, 1)), "Contains not the upper edges");
            check.True(rect.Contains(new Vector3(1, 0.5f, 99f)), "Contains a Vector3 by its x and y");
            check.True(rect.center == new Vector2(1, 0.5f) && rect.size == new Vector2(2, 1), "center and size");
            check.True(rect.min == Vector2.zero && rect.max == new Vector2(2, 1), "min and max");
            check.True(rect.Overlaps(new Rect(1.5f, 0.5f, 2, 2)) && !rect.Overlaps(new Rect(2, 0, 1, 1)), "Overlaps, not at a shared edge");
            Rect moved = rect;
            moved.center = new Vector2(5, 5);
            check.True(moved.xMin == 4f && moved.yMin == 4.5f && moved.size == rect.size, "setting the center moves it");
            Rect edged = rect;
            edged.xMin = 1f;
            check.True(edged.xMax == 2f && edged.width == 1f, "setting xMin keeps xMax");
            check.True(Rect.MinMaxRect(1, 2, 4, 6) == new Rect(1, 2, 3, 4), "MinMaxRect");

            Bounds box = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
            check.True(box.min == -Vector3.one && box.max == Vector3.one && box.size == new Vector3(2, 2, 2), "min, max and size");
            box.Encapsulate(new Vector3(3, 0, 0));
            check.True(box.min == -Vector3.one && box.max == new Vector3(3, 1, 1) && box.center == new Vector3(1, 0, 0), "Encapsulate a point");
            box.Encapsulate(new Bounds(new Vector3(0, -5, 0), Vector3.zero));
            check.True(box.min == new Vector3(-1, -5, -1) && box.max == new Vector3(3, 1, 1), "Encapsulate a box");
            Bounds unit = new Bounds(Vector3.zero, Vector3.one);
            check.True(unit.Intersects(new Bounds(new Vector3(1, 0, 0), Vector3.one)), "Intersects at a shared face");
            check.True(!unit.Intersects(new Bounds(new Vector3(1.01f, 0, 0), Vector3.one)), "Intersects not when apart");
            check.True(unit.Contains(new Vector3(0.5f, 0, 0)), "Contains a face point");
            unit.size = new Vector3(4, 4, 4);
            check.True(unit.extents == new Vector3(2, 2, 2), "size sets the extents");
            return check.ToString();
        }

        public static string MathfGroup()
        {
            ApiFailures check = new ApiFailures();
            check.Near((float)Math.PI, Mathf.PI, 0f, "PI");
            check.Near(Mathf.PI, 180f * Mathf.Deg2Rad, kTolerance, "Deg2Rad");
            check.Near(180f, Mathf.PI * Mathf.Rad2Deg, 1e-4f, "Rad2Deg");
            check.True(Mathf.Infinity > float.MaxValue && Mathf.NegativeInfinity < -float.MaxValue && Mathf.Epsilon > 0f
                && Mathf.Epsilon / 2f == 0f, "Infinity, NegativeInfinity and Epsilon");
            check.True(Mathf.Abs(-3) == 3 && Mathf.Abs(-2.5f) == 2.5f, "Abs");
            check.True(Mathf.Min(3f, 1f) == 1f && Mathf.Max(3, 1) == 3 && Mathf.Min(4f, 2f, 3f) == 2f && Mathf.Max(1, 5, 2) == 5
                && Mathf.Max(new float[0]) == 0f, "Min and Max of two and of many");
            check.True(Mathf.Clamp(5f, 0f, 2f) == 2f && Mathf.Clamp(-1, 0, 2) == 0 && Mathf.Clamp01(0.3f) == 0.3f && Mathf.Clamp01(7f) == 1f, "Clamp");
            check.True(Mathf.Lerp(10f, 20f, 0.25f) == 12.5f && Mathf.Lerp(10f, 20f, -1f) == 10f && Mathf.LerpUnclamped(10f, 20f, 2f) == 30f, "Lerp");
            check.True(Mathf.InverseLerp(10f, 20f, 15f) == 0.5f && Mathf.InverseLerp(10f, 20f, 30f) == 1f && Mathf.InverseLerp(5f, 5f, 9f) == 0f,
                "InverseLerp");
            check.Near(20f, Mathf.DeltaAngle(350f, 10f), kTolerance, "DeltaAngle across 0");
            check.Near(-20f, Mathf.DeltaAngle(10f, 350f), kTolerance, "DeltaAngle backwards");
            check.Near(180f, Mathf.DeltaAngle(0f, 180f), 0f, "DeltaAngle of a half turn");
            check.Near(0f, Mathf.DeltaAngle(30f, 750f), kTolerance, "DeltaAngle of whole turns");
            check.Near(360f, Mathf.LerpAngle(350f, 10f, 0.5f), kTolerance, "LerpAngle the short way");
            check.True(Mathf.MoveTowards(0f, 10f, 3f) == 3f && Mathf.MoveTowards(9f, 10f, 3f) == 10f && Mathf.MoveTowards(5f, 0f, 2f) == 3f,
                "MoveTowards");
            check.Near(355f, Mathf.MoveTowardsAngle(350f, 10f, 5f), kTolerance, "MoveTowardsAngle the short way");
            check.Near(10f, Mathf.MoveTowardsAngle(350f, 10f, 50f), 0f, "MoveTowardsAngle arrives");
            check.True(Mathf.SmoothStep(0f, 1f, 0.5f) == 0.5f && Mathf.SmoothStep(0f, 1f, 0.25f) == 0.15625f && Mathf.SmoothStep(0f, 1f, 2f) == 1f,
                "SmoothStep is 3t^2 - 2t^3");

            // SmoothDamp: 60 steps of 1/60 s with a smoothing time of 0.1 s reach the target, never
            // passing it.
            float current = 0f;
            float velocity = 0f;
            bool passed = false;
            for (int step = 0; step < 60; ++step)
            {
                current = Mathf.SmoothDamp(current, 10f, ref velocity, 0.1f, Mathf.Infinity, 1f / 60f);
                passed |= current > 10f;
            }
            check.Near(10f, current, 1e-3f, "SmoothDamp over 60 steps");
            check.True(!passed, "SmoothDamp never passes the target");
            float slowVelocity = 0f;
            float slow = Mathf.SmoothDamp(0f, 10f, ref slowVelocity, 0.1f, 1f, 0.1f);
            check.True(slow > 0f && slow <= 0.1f, "SmoothDamp keeps to its top speed: " + slow);

            check.True(Mathf.Approximately(1f, 1.0000001f) && !Mathf.Approximately(1f, 1.001f) && Mathf.Approximately(0f, 0f), "Approximately");
            check.True(Mathf.Sign(0f) == 1f && Mathf.Sign(-2f) == -1f && Mathf.Sign(3f) == 1f, "Sign");
            check.True(Mathf.Sqrt(16f) == 4f && Mathf.Pow(2f, 10f) == 1024f && Mathf.Exp(0f) == 1f && Mathf.Log(1f) == 0f
                && Mathf.Log10(1000f) == 3f && Mathf.Log(8f, 2f) == 3f, "Sqrt, Pow, Exp and Log");
            check.Near(1f, Mathf.Sin(Mathf.PI / 2f), kTolerance, "Sin");
            check.Near(-1f, Mathf.Cos(Mathf.PI), kTolerance, "Cos");
            check.Near(1f, Mathf.Tan(Mathf.PI / 4f), kTolerance, "Tan");
            check.Near(Mathf.PI / 2f, Mathf.Asin(1f), kTolerance, "Asin");
            check.Near(Mathf.PI, Mathf.Acos(-1f), kTolerance, "Acos");
            check.Near(Mathf.PI / 4f, Mathf.Atan(1f), kTolerance, "Atan");
            check.Near(-3f * Mathf.PI / 4f, Mathf.Atan2(-1f, -1f), kTolerance, "Atan2 in the third quadrant");
            check.True(Mathf.Floor(-0.5f) == -1f && Mathf.Ceil(0.1f) == 1f && Mathf.FloorToInt(-0.5f) == -1 && Mathf.CeilToInt(0.1f) == 1,
                "Floor and Ceil");
            check.True(Mathf.Round(2.5f) == 2f && Mathf.Round(3.5f) == 4f && Mathf.RoundToInt(-2.5f) == -2 && Mathf.RoundToInt(2.6f) == 3,
                "Round to the even neighbour");
            check.True(Mathf.Repeat(7f, 3f) == 1f && Mathf.Repeat(-1f, 3f) == 2f, "Repeat");
            check.True(Mathf.PingPong(1f, 3f) == 1f && Mathf.PingPong(4f, 3f) == 2f && Mathf.PingPong(6f, 3f) == 0f, "PingPong");
            check.True(Mathf.IsPowerOfTwo(64) && Mathf.NextPowerOfTwo(65) == 128, "the bound powers of two beside them");

            // IEEE: NaN passes through, nothing throws.
            check.True(float.IsNaN(Mathf.Clamp(float.NaN, 0f, 1f)) && float.IsNaN(Mathf.Lerp(0f, 1f, float.NaN)) && float.IsNaN(Mathf.Sqrt(-1f)),
                "NaN passes through");
            check.True(float.IsPositiveInfinity(Mathf.Max(1f, Mathf.Infinity)) && Mathf.Clamp(Mathf.Infinity, 0f, 2f) == 2f, "infinities");
            // The int forms of NaN, infinity and the least int do not throw (a throw fails the group).
            GC.KeepAlive(Mathf.RoundToInt(float.NaN) + Mathf.FloorToInt(Mathf.Infinity) + Mathf.Abs(int.MinValue));
            return check.ToString();
        }

        /// LINQ, HashSet<T>, the usual collections and XML, from the data folder's class libraries.
        public static string ClassLibrariesGroup()
        {
            ApiFailures check = new ApiFailures();
            int[] numbers = { 5, 3, 8, 1, 9, 2 };
            check.Same("1 2 3", string.Join(" ", numbers.Where(n => n < 4).OrderBy(n => n).Select(n => n.ToString()).ToArray()), "a LINQ query");
            HashSet<string> names = new HashSet<string> { "a", "b", "a" };
            check.True(names.Count == 2 && names.Contains("b"), "HashSet");
            LinkedList<int> linked = new LinkedList<int>(numbers);
            SortedDictionary<int, string> sorted = new SortedDictionary<int, string> { { 2, "two" }, { 1, "one" } };
            check.True(linked.First.Value == 5 && sorted.Keys.First() == 1, "LinkedList and SortedDictionary");
            XmlDocument document = new XmlDocument();
            document.LoadXml("<game><level name=\"one\"/></game>");
            check.Same("one", document.DocumentElement.FirstChild.Attributes["name"].Value, "XmlDocument");
            return check.ToString();
        }
    }

    /// A game's null checks against its own objects: the target lives until the end of the frame
    /// that destroys it, and is null from then on; an object destroyed at once, and a wrapper no
    /// native object ever stood behind, are null straight away.
    public class NullCheckProbe : MonoBehaviour
    {
        GameObject m_Target;
        int m_Frame;

        void Start()
        {
            ApiFailures check = new ApiFailures();
            m_Target = new GameObject("Target");
            GameObject other = new GameObject("Other");
            check.True(m_Target != null && m_Target && !(m_Target == null) && !(null == m_Target), "a live object is not null");
            GameObject same = m_Target;
            check.True(m_Target != other && m_Target == same && !m_Target.Equals(other) && m_Target.Equals(same), "identity");
            check.True(m_Target.Equals((object)m_Target) && !m_Target.Equals(null) && !m_Target.Equals("Target"), "Equals");
            check.True(m_Target.GetHashCode() == m_Target.GetHashCode() && m_Target.GetHashCode() != 0, "a live object's hash");
            check.Same("Target", m_Target.name, "name");
            check.True(m_Target.ToString().Contains("Target"), "ToString names the object: " + m_Target.ToString());
            HashSet<Object> set = new HashSet<Object> { m_Target, other, m_Target };
            check.True(set.Count == 2, "live objects in a HashSet");

            Object.DestroyImmediate(other);
            check.True(other == null && null == other && !other && other.Equals(null) && !(other != null), "destroyed at once is null");
            check.True(other.GetHashCode() == 0, "a gone object hashes as null does");
            check.True(other != m_Target && !other.Equals(m_Target), "a gone object is not a live one");
            Texture never = new Texture();
            check.True(never == null && !never && never == other, "a wrapper never linked is null, and equals any gone object");

            Object.Destroy(m_Target);
            check.True(m_Target != null && m_Target, "Destroy waits for the end of the frame");
            BehaviourLog.Add("Start " + (check.ToString().Length == 0 ? "ok" : check.ToString().Replace('\n', ';')));
        }

        void Update()
        {
            if (++m_Frame != 2)
                return;
            ApiFailures check = new ApiFailures();
            check.True(m_Target == null && !m_Target && m_Target.Equals(null) && (object)m_Target != null,
                "the destroyed target is null, and its wrapper is still there");
            string outcome = m_Target ? "alive" : "gone";
            BehaviourLog.Add("Update " + outcome + " " + (check.ToString().Length == 0 ? "ok" : check.ToString().Replace('\n', ';')));
        }
    }
}
