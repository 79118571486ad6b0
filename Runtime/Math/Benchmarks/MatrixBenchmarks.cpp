// The four-lane matrix product and batch point transform against the same loops in plain scalar
// code, in one program so both see the same compiler flags and machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Times TransformPoints3x4 and MultiplyMatrices4x4 next to scalar functions defined here, each
// pair fed the same random input from the same seed. Inputs are built before the timed loop, and
// one iteration is a pass over the whole array: 100000 points or 1024 products. The item count is
// iterations times elements, so the reported rate is per point or per matrix. The two calls after
// each pass make the compiler treat the results as used, or it could drop the work.
constexpr size_t kBenchmarkPointCount = 100000;
constexpr size_t kBenchmarkMatrixCount = 1024;

Matrix4x4f RandomBenchmarkMatrix(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& element : m.m_Data)
        element = value(engine);
    return m;
}

std::vector<Vector3f> RandomBenchmarkPoints(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<Vector3f> points(kBenchmarkPointCount);
    // The order in which the three arguments are drawn is left to the compiler, but it does not
    // differ between the two benchmarks that share this function.
    for (Vector3f& point : points)
        point = Vector3f(value(engine), value(engine), value(engine));
    return points;
}

// Elements are stored by column, so row r of column c is e[r + 4 * c] and the translation is e[12]
// to e[14]. The point's w counts as 1, and the bottom row is ignored.
void ScalarTransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    const float* e = m.m_Data;
    for (size_t i = 0; i < count; ++i)
    {
        // The copy lets in and out be the same array: x is still needed after it would have been
        // overwritten.
        const Vector3f p = in[i];
        out[i] = Vector3f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12],
                          e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                          e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
    }
}

void ScalarMultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    // For column 1 and row 2, result[6] is a[2] * b[4] + a[6] * b[5] + a[10] * b[6] + a[14] *
    // b[7].
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result[row + 4 * column] = a.m_Data[row] * b.m_Data[4 * column] + a.m_Data[row + 4] * b.m_Data[4 * column + 1] +
                                       a.m_Data[row + 8] * b.m_Data[4 * column + 2] + a.m_Data[row + 12] * b.m_Data[4 * column + 3];
    for (int index = 0; index < 16; ++index)
        out.m_Data[index] = result[index];
}

void BM_TransformPoints3x4(benchmark::State& state)
{
    std::mt19937 engine(1);
    const Matrix4x4f m = RandomBenchmarkMatrix(engine);
    const std::vector<Vector3f> in = RandomBenchmarkPoints(engine);
    std::vector<Vector3f> out(in.size());
    for (auto _ : state)
    {
        TransformPoints3x4(m, in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_TransformPoints3x4);

void BM_ScalarTransformPoints3x4(benchmark::State& state)
{
    // The seed and the order of the draws must match the benchmark above, or the two would
    // transform different data.
    std::mt19937 engine(1);
    const Matrix4x4f m = RandomBenchmarkMatrix(engine);
    const std::vector<Vector3f> in = RandomBenchmarkPoints(engine);
    std::vector<Vector3f> out(in.size());
    for (auto _ : state)
    {
        ScalarTransformPoints3x4(m, in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ScalarTransformPoints3x4);

// Each matrix of an array times one camera matrix: the per-object pattern.
template <void (*multiply)(const Matrix4x4f&, const Matrix4x4f&, Matrix4x4f&)>
void BenchmarkMatrixProducts(benchmark::State& state)
{
    std::mt19937 engine(2);
    const Matrix4x4f camera = RandomBenchmarkMatrix(engine);
    std::vector<Matrix4x4f> objects(kBenchmarkMatrixCount), results(kBenchmarkMatrixCount);
    for (Matrix4x4f& object : objects)
        object = RandomBenchmarkMatrix(engine);
    for (auto _ : state)
    {
        // Results go to their own array, so each pass multiplies the same inputs.
        for (size_t i = 0; i < objects.size(); ++i)
            multiply(camera, objects[i], results[i]);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * objects.size()));
}

void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    // The function is a template argument, not a runtime pointer, so the compiler can call it
    // directly or inline it.
    BenchmarkMatrixProducts<MultiplyMatrices4x4>(state);
}
BENCHMARK(BM_MultiplyMatrices4x4);

void BM_ScalarMultiplyMatrices4x4(benchmark::State& state)
{
    BenchmarkMatrixProducts<ScalarMultiplyMatrices4x4>(state);
}
BENCHMARK(BM_ScalarMultiplyMatrices4x4);
} // namespace
