// A surface normal from four samples of a distance field at the corners of a tetrahedron around
// the point: sample the field at p + kTetraA * e, ... p + kTetraD * e and hand the four distances
// to tetrahedronNormal.

static const float3 kTetraA = float3(1.0, -1.0, -1.0);
static const float3 kTetraB = float3(-1.0, -1.0, 1.0);
static const float3 kTetraC = float3(-1.0, 1.0, -1.0);
static const float3 kTetraD = float3(1.0, 1.0, 1.0);

float3 tetrahedronNormal(float da, float db, float dc, float dd)
{
    return normalize(kTetraA * da + kTetraB * db + kTetraC * dc + kTetraD * dd);
}
