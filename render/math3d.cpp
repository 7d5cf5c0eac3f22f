/*
 * Implements the single-precision vector and matrix helpers declared in render/math3d.h, in the
 * row-vector, left-handed convention. All functions are free and stateless, and they take and
 * return their values by value or const reference. matrixRotationAxis and matrixPerspective take
 * their sine and cosine from scalarSinCos, not from std::sin or std::cos. matrixInverse builds the
 * inverse from twelve 2 x 2 minors instead of using elimination.
 */
#include "render/math3d.h"

#include <cmath>

// Matrix4 starts all zero, so only the diagonal needs setting.
Matrix4 matrixIdentity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

float dot3(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Float3 cross3(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A component near the float maximum squares to infinity, so finite inputs can still reach the NaN
// branch.
Float3 normalize3(Float3 v) {
    float length = std::sqrt(dot3(v, v));
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    if (std::isinf(length)) {
        float nan = std::nanf("");
        return {nan, nan, nan};
    }
    return {v.x / length, v.y / length, v.z / length};
}

namespace {
constexpr float kPi = 3.141592654f;
constexpr float kTwoPi = 6.283185307f;
constexpr float kHalfPi = 1.570796327f;
constexpr float kOneOverTwoPi = 0.159154943f;
}  // namespace

void scalarSinCos(float* sine, float* cosine, float angle) {
    // Reduce to [-pi, pi] by removing the nearest multiple of 2 pi.
    float turns = kOneOverTwoPi * angle;
    // Rounds half away from zero. For example, angle 7.0 gives turns 1.114, floor(1.614) = 1 and y
    // = 0.717, while -7.0 gives ceil(-1.614) = -1 and y = -0.717.
    turns = turns >= 0.0f ? std::floor(turns + 0.5f) : std::ceil(turns - 0.5f);
    float y = angle - kTwoPi * turns;

    // Reflect into [-pi/2, pi/2]: sin(pi - y) = sin(y), cos(pi - y) = -cos(y).
    float sign = 1.0f;
    // For example, y = 2.0 exceeds pi/2, so it becomes 1.1416 with sign -1. The sine keeps its
    // value and only the cosine is negated.
    if (y > kHalfPi) {
        y = kPi - y;
        sign = -1.0f;
    } else if (y < -kHalfPi) {
        y = -kPi - y;
        sign = -1.0f;
    }

    // Polynomials in y^2 fitted on [0, (pi/2)^2] at Chebyshev nodes; the error is far below
    // one unit in the last place of a float.
    const float y2 = y * y;
    // Horner evaluation: s is sin(y)/y as a polynomial in y^2, and multiplying by y afterwards
    // restores the odd function.
    float s = -2.3889217742460807e-08f;
    s = s * y2 + 2.752526981155822e-06f;
    s = s * y2 - 1.9840861179342697e-04f;
    s = s * y2 + 8.333330974208394e-03f;
    s = s * y2 - 1.666666661681563e-01f;
    s = s * y2 + 1.0f;
    *sine = s * y;

    float c = -2.605065749758808e-07f;
    c = c * y2 + 2.4760109673316537e-05f;
    c = c * y2 - 1.388836028440406e-03f;
    c = c * y2 + 4.166663615972306e-02f;
    c = c * y2 - 4.999999935543785e-01f;
    c = c * y2 + 1.0f;
    *cosine = sign * c;
}

// The axis is not normalized here, so a non-unit axis also scales the result. At angle 0, sn = 0,
// cs = 1 and k = 0, which gives the identity. The layout is the transpose of the column-vector
// form, to suit p * M.
Matrix4 matrixRotationAxis(Float3 n, float angle) {
    float sn, cs;
    scalarSinCos(&sn, &cs, angle);
    const float k = 1.0f - cs;
    const float x = n.x, y = n.y, z = n.z;
    Matrix4 r;
    r.m[0][0] = k * x * x + cs;
    r.m[0][1] = k * x * y + sn * z;
    r.m[0][2] = k * z * x - sn * y;
    r.m[1][0] = k * x * y - sn * z;
    r.m[1][1] = k * y * y + cs;
    r.m[1][2] = k * y * z + sn * x;
    r.m[2][0] = k * z * x + sn * y;
    r.m[2][1] = k * y * z - sn * x;
    r.m[2][2] = k * z * z + cs;
    r.m[3][3] = 1.0f;
    return r;
}

// zaxis points from the eye to the focus. yaxis is recomputed from zaxis and xaxis, so an up
// vector that is not perpendicular still yields an orthonormal basis. An up vector parallel to the
// view direction makes cross3 zero, so xaxis becomes zero. The fourth row moves the eye to the
// origin.
Matrix4 matrixLookAt(Float3 eye, Float3 focus, Float3 up) {
    const Float3 zaxis = normalize3({focus.x - eye.x, focus.y - eye.y, focus.z - eye.z});
    const Float3 xaxis = normalize3(cross3(up, zaxis));
    const Float3 yaxis = cross3(zaxis, xaxis);
    Matrix4 r;
    r.m[0][0] = xaxis.x; r.m[0][1] = yaxis.x; r.m[0][2] = zaxis.x;
    r.m[1][0] = xaxis.y; r.m[1][1] = yaxis.y; r.m[1][2] = zaxis.y;
    r.m[2][0] = xaxis.z; r.m[2][1] = yaxis.z; r.m[2][2] = zaxis.z;
    r.m[3][0] = -dot3(xaxis, eye);
    r.m[3][1] = -dot3(yaxis, eye);
    r.m[3][2] = -dot3(zaxis, eye);
    r.m[3][3] = 1.0f;
    return r;
}

// h is cot(fovY / 2). For example, fovY = pi/2 gives h = 1, and aspect 16/9 then gives w = 0.5625.
// m[2][3] = 1 copies view z into w for the divide. After that divide, z = nearZ maps to 0 and z =
// farZ maps to q * (farZ - nearZ) / farZ = 1.
Matrix4 matrixPerspective(float fovY, float aspect, float nearZ, float farZ) {
    float sn, cs;
    scalarSinCos(&sn, &cs, 0.5f * fovY);
    const float h = cs / sn;
    const float w = h / aspect;
    const float q = farZ / (farZ - nearZ);
    Matrix4 r;
    r.m[0][0] = w;
    r.m[1][1] = h;
    r.m[2][2] = q;
    r.m[2][3] = 1.0f;
    r.m[3][2] = -q * nearZ;
    return r;
}

Matrix4 matrixTranspose(const Matrix4& a) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

// Row i of a times column j of b. With row vectors, p * (a * b) applies a first.
Matrix4 matrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

Matrix4 matrixInverse(const Matrix4& a) {
    const float(&m)[4][4] = a.m;
    // 2 x 2 minors of the top two rows and of the bottom two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

    // Laplace expansion over the top and bottom row pairs: each top minor is paired with its
    // complementary bottom minor.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float inv = 1.0f / det;  // singular: non-finite entries, not detected

    Matrix4 r;
    // Each entry is a cofactor of the transposed position, written from the same twelve minors, so
    // the result is the adjugate scaled by 1 / det.
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
    return r;
}
