#pragma once
// Small vector and matrix operations for 3D drawing and sprite rotation.
// Conventions: 4 x 4 float matrices in the row-vector convention (a point p maps to p * M,
// the translation sits in the fourth row, A * B applies A first), left-handed coordinates,
// projected depth 0..1. Everything is single precision.

struct Float3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix4 {
    float m[4][4] = {};
};

// The identity matrix.
Matrix4 matrixIdentity();

// v / |v|. A zero vector gives the zero vector; an infinite length gives NaN components.
Float3 normalize3(Float3 v);
Float3 cross3(Float3 a, Float3 b);
float dot3(Float3 a, Float3 b);

// Sine and cosine of one angle: the angle is reduced to [-pi, pi], reflected into
// [-pi/2, pi/2], and evaluated by odd (sine) and even (cosine) polynomials of degree 11 and 10.
void scalarSinCos(float* sine, float* cosine, float angle);

// Rotation by `angle` radians about the unit axis `axis`.
Matrix4 matrixRotationAxis(Float3 axis, float angle);
// Left-handed view matrix for an eye looking at `focus` with the given up direction.
Matrix4 matrixLookAt(Float3 eye, Float3 focus, Float3 up);
// Left-handed perspective projection, depth 0..1; fovY is the vertical field of view.
Matrix4 matrixPerspective(float fovY, float aspect, float nearZ, float farZ);
// Adjugate divided by the determinant; a singular matrix gives non-finite entries.
Matrix4 matrixInverse(const Matrix4& a);
Matrix4 matrixTranspose(const Matrix4& a);
// a * b: applies a first, then b.
Matrix4 matrixMultiply(const Matrix4& a, const Matrix4& b);
