#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/math3d.h"

namespace {

constexpr float kTol = 1e-5f;

void expectRow(const Matrix4& m, int row, float a, float b, float c, float d, float tol = kTol) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    EXPECT_NEAR(m.m[row][0], a, tol);
    EXPECT_NEAR(m.m[row][1], b, tol);
    EXPECT_NEAR(m.m[row][2], c, tol);
    EXPECT_NEAR(m.m[row][3], d, tol);
}

void expectIdentity(const Matrix4& m, float tol) {
    for (int r = 0; r < 4; ++r) expectRow(m, r, r == 0, r == 1, r == 2, r == 3, tol);
}

// p * M for a point (x, y, z, 1).
Float3 transformPoint(Float3 p, const Matrix4& m) {
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

Matrix4 translation(float x, float y, float z) {
    Matrix4 m = matrixIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

}  // namespace

TEST(Math3d, NormaliseKeepsDirectionAndHandlesZeroAndInfinity) {
    Float3 n = normalize3({3.0f, 0.0f, -4.0f});
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, -0.8f);
    Float3 zero = normalize3({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    Float3 inf = normalize3({INFINITY, 1.0f, 0.0f});
    EXPECT_TRUE(std::isnan(inf.x) && std::isnan(inf.y) && std::isnan(inf.z));
}

TEST(Math3d, LookAtOfTheSphereCamera) {
    // Camera at (0, 3, -6) looking along (0, -0.5, 1) with up +y.
    const Float3 eye{0.0f, 3.0f, -6.0f};
    const Matrix4 v = matrixLookAt(eye, {0.0f, 2.5f, -5.0f}, {0.0f, 1.0f, 0.0f});
    // Columns hold xaxis (1,0,0), yaxis (0,0.894427,0.447214), zaxis (0,-0.447214,0.894427).
    expectRow(v, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    expectRow(v, 1, 0.0f, 0.894427f, -0.447214f, 0.0f);
    expectRow(v, 2, 0.0f, 0.447214f, 0.894427f, 0.0f);
    expectRow(v, 3, 0.0f, 0.0f, 6.708204f, 1.0f);
    // The eye maps to the origin of view space, the focus straight ahead on +z.
    Float3 e = transformPoint(eye, v);
    EXPECT_NEAR(e.x, 0.0f, kTol);
    EXPECT_NEAR(e.y, 0.0f, kTol);
    EXPECT_NEAR(e.z, 0.0f, kTol);
    Float3 f = transformPoint({0.0f, 2.5f, -5.0f}, v);
    EXPECT_NEAR(f.x, 0.0f, kTol);
    EXPECT_NEAR(f.y, 0.0f, kTol);
    EXPECT_NEAR(f.z, std::sqrt(1.25f), kTol);
}

TEST(Math3d, PerspectiveIsLeftHandedWithDepthZeroToOne) {
    const Matrix4 p = matrixPerspective(0.7853982f, 1.7777778f, 0.01f, 100.0f);
    expectRow(p, 0, 1.357995f, 0.0f, 0.0f, 0.0f);
    expectRow(p, 1, 0.0f, 2.414214f, 0.0f, 0.0f);
    expectRow(p, 2, 0.0f, 0.0f, 1.0001f, 1.0f);
    expectRow(p, 3, 0.0f, 0.0f, -0.010001f, 0.0f);
    // Points on the near and far planes land at depth 0 and 1.
    EXPECT_NEAR(transformPoint({0.0f, 0.0f, 0.01f}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(transformPoint({0.0f, 0.0f, 100.0f}, p).z, 1.0f, 1e-6f);
}

TEST(Math3d, RotationAboutAnAxisIsLeftHandedAndKeepsTheAxis) {
    // A quarter turn about +z takes +x to +y in the row-vector convention.
    const Matrix4 rz = matrixRotationAxis({0.0f, 0.0f, 1.0f}, 1.5707964f);
    Float3 p = transformPoint({1.0f, 0.0f, 0.0f}, rz);
    EXPECT_NEAR(p.x, 0.0f, kTol);
    EXPECT_NEAR(p.y, 1.0f, kTol);
    EXPECT_NEAR(p.z, 0.0f, kTol);

    // Any axis: matches the closed form in double, the axis stays put, and R * R^T = I.
    const Float3 n = normalize3({1.0f, -2.0f, 0.5f});
    const float a = 2.2f;
    const Matrix4 r = matrixRotationAxis(n, a);
    const double s = std::sin(double(a)), c = std::cos(double(a)), k = 1.0 - c;
    const double x = n.x, y = n.y, z = n.z;
    const double want[3][3] = {{k * x * x + c, k * x * y + s * z, k * z * x - s * y},
                               {k * x * y - s * z, k * y * y + c, k * y * z + s * x},
                               {k * z * x + s * y, k * y * z - s * x, k * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m[i][j], want[i][j], 1e-6) << i << "," << j;
    expectRow(r, 3, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(r.m[0][3], 0.0f);
    Float3 axis = transformPoint(n, r);
    EXPECT_NEAR(axis.x, n.x, kTol);
    EXPECT_NEAR(axis.y, n.y, kTol);
    EXPECT_NEAR(axis.z, n.z, kTol);
    expectIdentity(matrixMultiply(r, matrixTranspose(r)), kTol);
}

TEST(Math3d, MultiplyAppliesTheLeftMatrixFirst) {
    // Move to (1, 0, 0), then turn a quarter about +z: the point ends on +y.
    const Matrix4 m = matrixMultiply(translation(1.0f, 0.0f, 0.0f), matrixRotationAxis({0, 0, 1}, 1.5707964f));
    Float3 p = transformPoint({0.0f, 0.0f, 0.0f}, m);
    EXPECT_NEAR(p.x, 0.0f, kTol);
    EXPECT_NEAR(p.y, 1.0f, kTol);
    // The other order turns first (the origin stays) and then moves.
    Float3 q = transformPoint({0.0f, 0.0f, 0.0f},
                              matrixMultiply(matrixRotationAxis({0, 0, 1}, 1.5707964f), translation(1, 0, 0)));
    EXPECT_NEAR(q.x, 1.0f, kTol);
    EXPECT_NEAR(q.y, 0.0f, kTol);
}

TEST(Math3d, InverseUndoesAMatrixAndTheViewInverseIsCameraToWorld) {
    Matrix4 general;
    const float values[16] = {2, 0.5f, -1, 0.25f, 1, 3, 0, -2, 0, -1, 4, 1, 5, 2, -3, 1};
    for (int i = 0; i < 16; ++i) general.m[i / 4][i % 4] = values[i];
    expectIdentity(matrixMultiply(general, matrixInverse(general)), 1e-5f);
    expectIdentity(matrixMultiply(matrixInverse(general), general), 1e-5f);

    const Matrix4 view = matrixLookAt({0, 3, -6}, {0, 2.5f, -5}, {0, 1, 0});
    const Matrix4 inv = matrixInverse(view);
    expectRow(inv, 3, 0.0f, 3.0f, -6.0f, 1.0f);  // camera origin in world space: the eye
    expectRow(inv, 2, 0.0f, -0.447214f, 0.894427f, 0.0f);  // camera +z: the viewing direction

    Matrix4 singular = general;
    for (int c = 0; c < 4; ++c) singular.m[3][c] = 2.0f * singular.m[0][c];
    const Matrix4 bad = matrixInverse(singular);
    bool anyNonFinite = false;
    for (auto& row : bad.m)
        for (float v : row) anyNonFinite |= !std::isfinite(v);
    EXPECT_TRUE(anyNonFinite);
}

TEST(Math3d, TransposeSwapsRowsAndColumns) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i);
    const Matrix4 t = matrixTranspose(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], m.m[c][r]);
}

TEST(Math3d, SinCosMatchesTheLibraryOverManyTurns) {
    float worstNear = 0.0f, worstFar = 0.0f;
    for (int i = -200000; i <= 200000; ++i) {
        const float a = float(i) * 0.0005f;  // -100 .. 100 radians
        float s, c;
        scalarSinCos(&s, &c, a);
        const float err = std::max(std::fabs(s - float(std::sin(double(a)))), std::fabs(c - float(std::cos(double(a)))));
        float& worst = std::fabs(a) <= 6.3f ? worstNear : worstFar;
        worst = std::max(worst, err);
    }
    EXPECT_LT(worstNear, 3e-7f);  // within a few units in the last place
    EXPECT_LT(worstFar, 1e-5f);   // plus the single-precision rounding of the turns removed
    // The quadrant boundaries, where the reflection changes sign.
    const struct { float angle, sine, cosine; } cases[] = {
        {0.0f, 0.0f, 1.0f},           {1.5707964f, 1.0f, 0.0f}, {3.1415927f, 0.0f, -1.0f},
        {-1.5707964f, -1.0f, 0.0f},   {-3.1415927f, 0.0f, -1.0f}, {6.2831855f, 0.0f, 1.0f},
        {4.712389f, -1.0f, 0.0f},
    };
    for (const auto& k : cases) {
        float s, c;
        scalarSinCos(&s, &c, k.angle);
        EXPECT_NEAR(s, k.sine, 1e-6f) << k.angle;
        EXPECT_NEAR(c, k.cosine, 1e-6f) << k.angle;
    }
}
