// Math: powers of two, half floats, gamma ends, the quaternion forms the engine computes itself and
// the look-rotation fallback.
using System;
using QueltEngine;

public class MathChecks : CheckGroup
{
    public override string Name { get { return "Math"; } }

    public override void Run()
    {
        int[,] nextPowers = { { 0, 0 }, { 1, 1 }, { 5, 8 }, { 64, 64 }, { 65, 128 } };
        for (int i = 0; i < nextPowers.GetLength(0); ++i)
            Check.Equal(nextPowers[i, 1], Mathf.NextPowerOfTwo(nextPowers[i, 0]), "NextPowerOfTwo(" + nextPowers[i, 0] + ")");
        int[,] closestPowers = { { 0, 0 }, { 6, 8 }, { 3, 4 }, { 5, 4 }, { 7, 8 } };
        for (int i = 0; i < closestPowers.GetLength(0); ++i)
            Check.Equal(closestPowers[i, 1], Mathf.ClosestPowerOfTwo(closestPowers[i, 0]), "ClosestPowerOfTwo(" + closestPowers[i, 0] + ")");
        Check.True(Mathf.IsPowerOfTwo(0) && Mathf.IsPowerOfTwo(1024) && !Mathf.IsPowerOfTwo(6), "IsPowerOfTwo");

        Check.True(float.IsPositiveInfinity(Mathf.HalfToFloat(0x7C00)), "HalfToFloat(0x7C00) is +infinity");
        Check.Equal(0x7BFF, (int)Mathf.FloatToHalf(65504f), "FloatToHalf(65504)");
        Check.Equal(0x7C00, (int)Mathf.FloatToHalf(65520f), "FloatToHalf(65520) overflows to infinity");
        Check.Equal(1f, Mathf.HalfToFloat(0x3C00), "HalfToFloat(1)");
        Check.Equal(-2f, Mathf.HalfToFloat(0xC000), "HalfToFloat(-2)");
        Check.Equal(0x8000, (int)Mathf.FloatToHalf(-0f), "FloatToHalf keeps the sign of zero");
        // Built from its bits: negating a NaN constant need not set the sign.
        ushort nan = Mathf.FloatToHalf(BitConverter.ToSingle(BitConverter.GetBytes(0xFFC00001u), 0));
        Check.True((nan & 0x7C00) == 0x7C00 && (nan & 0x03FF) != 0 && (nan & 0x8000) != 0, "FloatToHalf of a NaN is a signed NaN");

        Check.Equal(0f, Mathf.LinearToGammaSpace(-1f), "LinearToGammaSpace(-1)");
        Check.Equal(-1f / 12.92f, Mathf.GammaToLinearSpace(-1f), "GammaToLinearSpace(-1)");
        Check.Equal(1f, Mathf.GammaToLinearSpace(1f), "GammaToLinearSpace(1)");

        Quaternion q = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
        Quaternion minusQ = new Quaternion(-0.5f, -0.5f, -0.5f, -0.5f);
        Quaternion lerped = Quaternion.Lerp(q, minusQ, 0.5f);
        Check.True(lerped.x == 0.5f && lerped.y == 0.5f && lerped.z == 0.5f && lerped.w == 0.5f, "Lerp(q, -q) is q, got " + lerped);

        Quaternion nonUnit = new Quaternion(1f, 2f, 3f, 4f);
        Quaternion inverse = Quaternion.Inverse(nonUnit);
        Check.True(inverse.x == -1f && inverse.y == -2f && inverse.z == -3f && inverse.w == 4f, "Inverse is the conjugate");

        Quaternion quarter = Quaternion.AngleAxis(90f, new Vector3(0f, 2f, 0f));
        Check.True(quarter.x == 0f && Math.Abs(quarter.y - 0.70710677f) < 1e-6f && quarter.z == 0f
            && Math.Abs(quarter.w - 0.70710677f) < 1e-6f, "AngleAxis(90, up twice) normalises the axis: " + quarter);
        Quaternion none = Quaternion.AngleAxis(90f, new Vector3(0f, 1e-7f, 0f));
        Check.True(none.x == 0f && none.y == 0f && none.z == 0f && none.w == 1f, "AngleAxis about a vanishing axis is the identity");

        Quaternion look = Quaternion.LookRotation(new Vector3(0f, 0f, 0f), new Vector3(0f, 1f, 0f));
        Check.True(look.x == 0f && look.y == 0f && look.z == 0f && look.w == 1f, "LookRotation of a zero forward is the identity");
        Quaternion up = Quaternion.LookRotation(new Vector3(0f, 3f, 0f), new Vector3(0f, 1f, 0f));
        Quaternion fromTo = Quaternion.FromToRotation(new Vector3(0f, 0f, 1f), new Vector3(0f, 1f, 0f));
        Check.True(Math.Abs(up.x - fromTo.x) < 1e-6f && Math.Abs(up.w - fromTo.w) < 1e-6f,
            "LookRotation along its up vector turns z onto forward: " + up + " against " + fromTo);

        Matrix4x4 zero = new Matrix4x4();
        Matrix4x4 zeroInverse = zero.inverse;
        Check.True(zeroInverse.m00 == 0f && zeroInverse.m33 == 0f, "the inverse of the zero matrix is zero");
        Matrix4x4 result = new Matrix4x4();
        Check.Equal(false, Matrix4x4.Inverse3DAffine(zero, ref result), "the zero matrix does not invert");
        Matrix4x4 identity = Matrix4x4.TRS(new Vector3(0f, 0f, 0f), Quaternion.identity, new Vector3(1f, 1f, 1f));
        Check.True(identity.isIdentity && identity.ValidTRS(), "TRS of nothing is the identity");

        Bounds box = new Bounds(new Vector3(0f, 0f, 0f), new Vector3(2f, 2f, 2f));
        Check.True(box.Contains(new Vector3(1f, 0f, 0f)) && !box.Contains(new Vector3(1.5f, 0f, 0f)), "Bounds.Contains includes the faces");
        Check.Equal(4f, box.SqrDistance(new Vector3(3f, 0f, 0f)), "Bounds.SqrDistance");
        float distance;
        Check.True(box.IntersectRay(new Ray(new Vector3(-5f, 0f, 0f), new Vector3(1f, 0f, 0f)), out distance) && distance == 4f,
            "Bounds.IntersectRay enters at 4");
    }
}
