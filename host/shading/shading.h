// Normals and tangents that follow a moved shape: the exact rules for the
// moves the commands make (an affine map of the base shape: a rotation, a
// scale; a linear map of a target's displacements; a blend of targets baked
// into the base), the fits that find which of them a move was from the
// positions before and after, and area-weighted normals from triangles.
// Plain arithmetic on float arrays: no file format is known here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// A 3 x 3 matrix, row-major (m[3 * row + column]), applied as y = M x.
struct Mat3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    void apply(const double x[3], double y[3]) const;
    double determinant() const;
    // The inverse transpose, the map of normals; false when M is singular.
    bool inverseTranspose(Mat3 &out) const;
};

// Points by index into xyz arrays (3 floats a point).
struct PointSet {
    const float *xyz = nullptr;
    const uint32_t *indices = nullptr; // null: points 0 .. count - 1
    std::size_t count = 0;
    const float *at(std::size_t i) const { return xyz + std::size_t(indices ? indices[i] : i) * 3; }
};

// The affine map y = A x + t that takes each `from` point to the `to` point
// of the same index, found by least squares and accepted only when it
// reproduces every point to within the rounding of floats (a few units in
// the last place of the points' extent). Points on one plane fix A in the
// plane only: the plane's normal then goes where a rotation or a uniform
// scale of the plane would take it (along the image plane's normal, scaled
// by the square root of the plane's change of area), the one choice that
// gives the exact normals of the moved plane. False when no affine map fits
// or the points are too few to tell (fewer than three, or on one line).
bool FitAffine(const PointSet &from, const PointSet &to, Mat3 &a, double t[3]);

// The linear map y = M x (no translation) that takes each `from` vector to
// its `to` vector, as FitAffine (a target's displacements turned or scaled).
bool FitLinear(const PointSet &from, const PointSet &to, Mat3 &m);

// The weights w of `targets` (displacements, 3 floats a point, over the same
// points) with to - from = sum of w[i] * targets[i], found by least squares
// and accepted as FitAffine accepts its map. Targets that displace none of
// the points get weight 0, and so do those whose share of the blend stays
// within the rounding of floats at every point. False when no blend fits,
// or when two targets displace the points alike (their weights cannot be
// told apart).
bool FitBlend(const PointSet &from, const PointSet &to, const std::vector<PointSet> &targets,
              std::vector<double> &weights);

// n / |n| in place; a zero vector stays zero.
void Normalise(float v[3]);

// Normals under an affine map A: normalise(A^-T n). Tangents (xyz): normalise(A t);
// their w (the bitangent's sign, when `tangentW`) flips with a mirror (det A < 0).
void MapNormal(const Mat3 &inverseTranspose, float n[3]);
void MapTangent(const Mat3 &a, float t[3], float *w);

// A baked normal or tangent: normalise(n + sum of w[i] * d[i]), as a
// renderer shows the blend (glTF adds displacements with the weights, then
// normalises).
void BakeDirection(float n[3], const std::vector<const float *> &displacements, const std::vector<double> &weights);

// Area-weighted vertex normals of triangles (3 indices a triangle into
// `positions`, 3 floats a vertex): each vertex the normalised sum of the
// cross products of the triangles using it (a cross product's length is
// twice the triangle's area). A vertex of no triangle, or of triangles of
// no area, gets (0, 0, 0). Vertices split at seams stay split vertices;
// with `joined` (a vertex's first copy, as JoinedCopies gives), the copies
// of one point share the sum of all their triangles, so that a seam the
// file shaded smooth stays smooth.
std::vector<float> AreaWeightedNormals(const float *positions, std::size_t vertexCount, const uint32_t *triangles,
                                       std::size_t indexCount, const uint32_t *joined = nullptr);

// Per vertex, the first vertex that is a copy of the same point: the same
// position to the bit, normals (3 floats a vertex) that agree (within a
// degree: the file shaded them smooth, where a hard edge gives its copies
// normals of their own faces), and, given `within`, the same entry there.
// Vertices split only for their UVs or colours are copies; those of a hard
// edge are not. Without normals no vertex is a copy of another.
std::vector<uint32_t> JoinedCopies(const float *positions, const float *normals, std::size_t vertexCount,
                                   const uint32_t *within = nullptr);

} // namespace host
