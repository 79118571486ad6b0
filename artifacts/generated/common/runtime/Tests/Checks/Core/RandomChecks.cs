// Random: exact seeding, the seed read-out, and the uniform forms against an independent model of
// the generator (the geometric forms are checked bit for bit by the native tests).
using System;
using QueltEngine;
using Random = QueltEngine.Random;

public class RandomChecks : CheckGroup
{
    public override string Name { get { return "Random"; } }

    uint m_X, m_Y, m_Z, m_W;

    void Seed(uint seed)
    {
        m_X = seed;
        m_Y = unchecked(m_X * 1812433253u + 1u);
        m_Z = unchecked(m_Y * 1812433253u + 1u);
        m_W = unchecked(m_Z * 1812433253u + 1u);
    }

    uint Next()
    {
        uint t = m_X ^ (m_X << 11);
        m_X = m_Y;
        m_Y = m_Z;
        m_Z = m_W;
        m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
        return m_W;
    }

    float Value()
    {
        float scale = BitConverter.ToSingle(BitConverter.GetBytes(0x34000001u), 0);
        float drawn = (float)(Next() & 0x7FFFFFu);
        return (float)(drawn * scale);
    }

    float Range(float min, float max)
    {
        float v = Value();
        float fromMin = (float)(min * v);
        float fromMax = (float)((float)(1f - v) * max);
        return (float)(fromMin + fromMax);
    }

    static uint Bits(float value) { return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0); }

    public override void Run()
    {
        Random.State saved = Random.state;

        Random.InitState(0);
        Random.State state = Random.state;
        Check.Equal(0u, state.x, "state x after seeding with 0");
        Check.Equal(1u, state.y, "state y after seeding with 0");
        Check.Equal(1812433254u, state.z, "state z after seeding with 0");
        Check.Equal(1900727103u, state.w, "state w after seeding with 0");
        Check.Equal(0, Random.seed, "the seed reads 0 before a draw");
        float unused = Random.value;
        Check.Equal(1, Random.seed, "the seed reads 1 after a draw");

        Random.InitState(424242);
        Seed(424242u);
        for (int i = 0; i < 1000; ++i)
            Check.Equal(Bits(Value()), Bits(Random.value), "value draw " + i);
        for (int i = 0; i < 1000; ++i)
            Check.Equal(Bits(Range(-2f, 9.5f)), Bits(Random.Range(-2f, 9.5f)), "float range draw " + i);
        for (int i = 0; i < 1000; ++i)
        {
            int expected = (int)unchecked((uint)(-50) + Next() % 1050u);
            Check.Equal(expected, Random.Range(-50, 1000), "integer range draw " + i);
        }

        Random.State before = Random.state;
        Check.Equal(5, Random.Range(5, 5), "equal integer bounds");
        Check.Equal(before.w, Random.state.w, "equal integer bounds do not step the generator");
        for (int i = 0; i < 100; ++i)
        {
            int drawn = Random.Range(10, 0);
            Check.True(drawn >= 1 && drawn <= 10, "reversed bounds give 1..10: " + drawn);
            Check.True(Random.rotation.w >= 0f, "rotations keep w non-negative");
            Vector3 onSphere = Random.onUnitSphere;
            float length = (float)Math.Sqrt(onSphere.x * onSphere.x + onSphere.y * onSphere.y + onSphere.z * onSphere.z);
            Check.True(Math.Abs(length - 1f) < 1e-4f, "a point on the unit sphere: " + length);
        }

        Random.state = saved;
        Check.Equal(saved.w, Random.state.w, "state restored");
    }
}
