// Speed of the matrix kernels on the per-frame path: the 128-bit column form that Mat4 runs on against the plain
// float-array form, in the same run, plus inversion and decomposition.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/util/Mat4.h"
#include "engine/util/MathUtil.h"
#include "engine/util/Quaternion.h"

namespace {

using engine::Mat4;
using engine::MathUtil;
using engine::Quaternion;
using engine::Vec3;
using engine::Vec4;

constexpr int kPointCount = 100000;
constexpr int kNodeCount = 1000;

// A node-like transform: translation, rotation and non-uniform scale.
Mat4 nodeTransform()
{
    Mat4 m;
    Mat4::createTranslation(12.0f, -3.5f, 40.0f, &m);
    m.rotate(Quaternion(Vec3(1.0f, 2.0f, 3.0f), 0.7f));
    m.scale(2.0f, 0.5f, 3.0f);
    return m;
}

// A rotation and translation: composing it again and again neither overflows nor underflows, so every pass of a
// product benchmark works on ordinary numbers.
Mat4 rigidStep()
{
    Mat4 m;
    Mat4::createTranslation(0.5f, -0.25f, 1.0f, &m);
    m.rotate(Quaternion(Vec3(1.0f, 2.0f, 3.0f), 0.7f));
    return m;
}

std::vector<Vec4> randomPoints()
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-500.0f, 500.0f);
    std::vector<Vec4> points(kPointCount);
    for (Vec4& p : points) {
        const float x = dist(rng);
        const float y = dist(rng);
        const float z = dist(rng);
        p = Vec4(x, y, z, 1.0f);
    }
    return points;
}

// Each pass composes one step onto every matrix of a scene-sized set, in place (dst aliases the left operand), as
// node transforms are updated each frame.
void BM_MultiplyColumnForm(benchmark::State& state)
{
    const Mat4 step = rigidStep();
    std::vector<Mat4> nodes(kNodeCount, nodeTransform());
    for (auto _ : state) {
        for (Mat4& node : nodes) {
            node.multiply(step);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_MultiplyColumnForm);

void BM_MultiplyFloatArrayForm(benchmark::State& state)
{
    const Mat4 step = rigidStep();
    std::vector<Mat4> nodes(kNodeCount, nodeTransform());
    for (auto _ : state) {
        for (Mat4& node : nodes) {
            MathUtil::multiplyMatrix(node.m, step.m, node.m);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_MultiplyFloatArrayForm);

void BM_TransformPointsColumnForm(benchmark::State& state)
{
    const Mat4 m = nodeTransform();
    const std::vector<Vec4> points = randomPoints();
    std::vector<Vec4> out(points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            m.transformVector(points[i], &out[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPointsColumnForm);

void BM_TransformPointsFloatArrayForm(benchmark::State& state)
{
    const Mat4 m = nodeTransform();
    const std::vector<Vec4> points = randomPoints();
    std::vector<Vec4> out(points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            MathUtil::transformVec4(m.m, &points[i].x, &out[i].x);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPointsFloatArrayForm);

// The three-float position transform that Mat4::transformPoint uses for Vec3 positions.
void BM_TransformPointsThreeFloatForm(benchmark::State& state)
{
    const Mat4 m = nodeTransform();
    const std::vector<Vec4> source = randomPoints();
    std::vector<Vec3> points(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        points[i] = Vec3(source[i].x, source[i].y, source[i].z);
    }
    std::vector<Vec3> out(points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            m.transformPoint(points[i], &out[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPointsThreeFloatForm);

void BM_GetInversed(benchmark::State& state)
{
    const Mat4 m = nodeTransform();
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getInversed());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetInversed);

void BM_Decompose(benchmark::State& state)
{
    const Mat4 m = nodeTransform();
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.decompose(&scale, &rotation, &translation));
        benchmark::DoNotOptimize(rotation);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decompose);

} // namespace
