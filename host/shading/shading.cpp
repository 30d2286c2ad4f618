// Normals and tangents of moved shapes (see shading.h).
#include "host/shading/shading.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace host {

void Mat3::apply(const double x[3], double y[3]) const {
    for (int i = 0; i < 3; ++i) y[i] = m[3 * i] * x[0] + m[3 * i + 1] * x[1] + m[3 * i + 2] * x[2];
}

double Mat3::determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool Mat3::inverseTranspose(Mat3 &out) const {
    const double det = determinant();
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    // The inverse transpose is the cofactor matrix over the determinant.
    const double c[9] = {m[4] * m[8] - m[5] * m[7], m[5] * m[6] - m[3] * m[8], m[3] * m[7] - m[4] * m[6],
                         m[2] * m[7] - m[1] * m[8], m[0] * m[8] - m[2] * m[6], m[1] * m[6] - m[0] * m[7],
                         m[1] * m[5] - m[2] * m[4], m[2] * m[3] - m[0] * m[5], m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; ++i) out.m[i] = c[i] / det;
    return true;
}

namespace {

void Cross(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Eigenvalues and eigenvectors (the columns of v) of a symmetric 3 x 3
// matrix, by Jacobi rotations.
void SymmetricEigen(double a[9], double values[3], double v[9]) {
    Mat3 identity;
    std::copy(identity.m, identity.m + 9, v);
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
        const double scale = a[0] * a[0] + a[4] * a[4] + a[8] * a[8];
        if (off <= 1e-30 * scale || off == 0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                const double apq = a[3 * p + q];
                if (apq == 0) continue;
                const double theta = (a[3 * q + q] - a[3 * p + p]) / (2 * apq);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[3 * k + p], akq = a[3 * k + q];
                    a[3 * k + p] = c * akp - s * akq;
                    a[3 * k + q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[3 * p + k], aqk = a[3 * q + k];
                    a[3 * p + k] = c * apk - s * aqk;
                    a[3 * q + k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[3 * k + p], vkq = v[3 * k + q];
                    v[3 * k + p] = c * vkp - s * vkq;
                    v[3 * k + q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[4 * i];
}

// The largest size of a coordinate among the point sets: what "the rounding
// of floats" is measured against.
double Extent(const std::vector<const PointSet *> &sets) {
    double extent = 0;
    for (const PointSet *set : sets)
        for (std::size_t i = 0; i < set->count; ++i)
            for (int k = 0; k < 3; ++k) extent = std::max(extent, double(std::fabs(set->at(i)[k])));
    return extent;
}

// How far a fitted point may lie from its float: a few units in the last
// place of the extent, as the commands' double results rounded to float give.
double Slack(double extent) { return 16 * double(FLT_EPSILON) * std::max(extent, double(FLT_MIN)); }

// The map M with y = M x for the centred sums C = sum x x^T and D = sum y x^T
// (see FitAffine for the plane's normal); false for a rank below 2.
bool SolveMap(const double c[9], const double d[9], Mat3 &out) {
    double a[9], values[3], v[9];
    std::copy(c, c + 9, a);
    SymmetricEigen(a, values, v);
    const double largest = std::max({values[0], values[1], values[2]});
    if (!(largest > 0)) return false;
    int rank = 0, smallest = 0;
    for (int k = 0; k < 3; ++k) {
        if (values[k] > 1e-10 * largest) ++rank;
        if (values[k] < values[smallest]) smallest = k;
    }
    if (rank < 2) return false;
    // D C^+, C^+ over the eigenvectors of the range.
    Mat3 m;
    for (int i = 0; i < 9; ++i) m.m[i] = 0;
    for (int k = 0; k < 3; ++k) {
        if (rank == 2 && k == smallest) continue;
        double dv[3] = {0, 0, 0}; // D v_k
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) dv[i] += d[3 * i + j] * v[3 * j + k];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.m[3 * i + j] += dv[i] * v[3 * j + k] / values[k];
    }
    if (rank == 2) {
        // The plane's normal n = e1 x e2 goes to unit(u x v) * sqrt(|u x v|),
        // u and v the images of e1 and e2.
        int e[2], n = 0;
        for (int k = 0; k < 3; ++k)
            if (k != smallest) e[n++] = k;
        double e1[3], e2[3], normal[3], u[3], w[3], uw[3];
        for (int i = 0; i < 3; ++i) e1[i] = v[3 * i + e[0]], e2[i] = v[3 * i + e[1]];
        Cross(e1, e2, normal);
        m.apply(e1, u);
        m.apply(e2, w);
        Cross(u, w, uw);
        const double area = Length(uw);
        if (!(area > 0)) return false;
        const double f = std::sqrt(area) / area;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.m[3 * i + j] += uw[i] * f * normal[j];
    }
    for (double x : m.m)
        if (!std::isfinite(x)) return false;
    out = m;
    return true;
}

} // namespace

bool FitAffine(const PointSet &from, const PointSet &to, Mat3 &a, double t[3]) {
    if (from.count != to.count || from.count < 3) return false;
    const std::size_t n = from.count;
    double cx[3] = {0, 0, 0}, cy[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) cx[k] += from.at(i)[k], cy[k] += to.at(i)[k];
    for (int k = 0; k < 3; ++k) cx[k] /= double(n), cy[k] /= double(n);
    double c[9] = {0}, d[9] = {0};
    for (std::size_t p = 0; p < n; ++p) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) x[k] = from.at(p)[k] - cx[k], y[k] = to.at(p)[k] - cy[k];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[3 * i + j] += x[i] * x[j], d[3 * i + j] += y[i] * x[j];
    }
    Mat3 m;
    if (!SolveMap(c, d, m)) return false;
    double shift[3];
    m.apply(cx, shift);
    for (int k = 0; k < 3; ++k) t[k] = cy[k] - shift[k];
    const double slack = Slack(Extent({&from, &to}));
    for (std::size_t p = 0; p < n; ++p) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) x[k] = from.at(p)[k];
        m.apply(x, y);
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(y[k] + t[k] - to.at(p)[k]) <= slack)) return false;
    }
    a = m;
    return true;
}

bool FitLinear(const PointSet &from, const PointSet &to, Mat3 &m) {
    if (from.count != to.count || from.count < 2) return false;
    double c[9] = {0}, d[9] = {0};
    for (std::size_t p = 0; p < from.count; ++p) {
        const float *x = from.at(p), *y = to.at(p);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[3 * i + j] += double(x[i]) * x[j], d[3 * i + j] += double(y[i]) * x[j];
    }
    Mat3 fit;
    if (!SolveMap(c, d, fit)) return false;
    const double slack = Slack(Extent({&from, &to}));
    for (std::size_t p = 0; p < from.count; ++p) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) x[k] = from.at(p)[k];
        fit.apply(x, y);
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(y[k] - to.at(p)[k]) <= slack)) return false;
    }
    m = fit;
    return true;
}

bool FitBlend(const PointSet &from, const PointSet &to, const std::vector<PointSet> &targets,
              std::vector<double> &weights) {
    const std::size_t k = targets.size(), n = from.count;
    // Fewer points cannot tell a blend from an accident (one point moved
    // along a target's displacement).
    if (to.count != n || n < 3) return false;
    for (const PointSet &target : targets)
        if (target.count != n) return false;
    // Normal equations G w = h over the targets that displace a point.
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < k; ++i) {
        bool moves = false;
        for (std::size_t p = 0; p < n && !moves; ++p)
            for (int c = 0; c < 3; ++c) moves = moves || targets[i].at(p)[c] != 0.0f;
        if (moves) used.push_back(i);
    }
    if (used.empty()) return false;
    std::vector<const PointSet *> sets = {&from, &to};
    for (const PointSet &target : targets) sets.push_back(&target);
    const double slack = Slack(Extent(sets));
    // Least squares over the targets in `used`; false when two of them
    // displace the points alike.
    std::vector<double> w;
    auto solve = [&]() {
        const std::size_t u = used.size();
        std::vector<double> g(u * u, 0.0), h(u, 0.0);
        for (std::size_t a = 0; a < u; ++a) {
            for (std::size_t p = 0; p < n; ++p) {
                const float *da = targets[used[a]].at(p);
                for (int c = 0; c < 3; ++c) h[a] += double(da[c]) * (double(to.at(p)[c]) - from.at(p)[c]);
                for (std::size_t b = a; b < u; ++b) {
                    const float *db = targets[used[b]].at(p);
                    for (int c = 0; c < 3; ++c) g[a * u + b] += double(da[c]) * db[c];
                }
            }
            for (std::size_t b = 0; b < a; ++b) g[a * u + b] = g[b * u + a];
        }
        // Gaussian elimination with partial pivoting; a pivot near zero means
        // two targets that displace the points alike.
        double largest = 0;
        for (std::size_t a = 0; a < u; ++a) largest = std::max(largest, g[a * u + a]);
        for (std::size_t col = 0; col < u; ++col) {
            std::size_t pivot = col;
            for (std::size_t r = col + 1; r < u; ++r)
                if (std::fabs(g[r * u + col]) > std::fabs(g[pivot * u + col])) pivot = r;
            if (!(std::fabs(g[pivot * u + col]) > 1e-10 * largest)) return false;
            if (pivot != col) {
                for (std::size_t c = 0; c < u; ++c) std::swap(g[col * u + c], g[pivot * u + c]);
                std::swap(h[col], h[pivot]);
            }
            for (std::size_t r = col + 1; r < u; ++r) {
                const double f = g[r * u + col] / g[col * u + col];
                for (std::size_t c = col; c < u; ++c) g[r * u + c] -= f * g[col * u + c];
                h[r] -= f * h[col];
            }
        }
        w.assign(u, 0.0);
        for (std::size_t r = u; r-- > 0;) {
            double s = h[r];
            for (std::size_t c = r + 1; c < u; ++c) s -= g[r * u + c] * w[c];
            w[r] = s / g[r * u + r];
            if (!std::isfinite(w[r])) return false;
        }
        return true;
    };
    // A target whose share of the blend stays within the rounding of floats
    // at every point was not in it: least squares gives it a weight of
    // rounding noise (1e-9, say) where it overlaps the targets that were,
    // and that weight would count it among the blend's targets. It is left
    // out and the others solved again.
    for (;;) {
        if (!solve()) return false;
        std::vector<std::size_t> kept;
        for (std::size_t a = 0; a < used.size(); ++a) {
            double share = 0;
            for (std::size_t p = 0; p < n; ++p)
                for (int c = 0; c < 3; ++c) share = std::max(share, std::fabs(w[a] * targets[used[a]].at(p)[c]));
            if (share > slack) kept.push_back(used[a]);
        }
        if (kept.size() == used.size()) break;
        if (kept.empty()) return false;
        used = kept;
    }
    const std::size_t u = used.size();
    for (std::size_t p = 0; p < n; ++p)
        for (int c = 0; c < 3; ++c) {
            double y = from.at(p)[c];
            for (std::size_t a = 0; a < u; ++a) y += w[a] * targets[used[a]].at(p)[c];
            if (!(std::fabs(y - to.at(p)[c]) <= slack)) return false;
        }
    weights.assign(k, 0.0);
    for (std::size_t a = 0; a < u; ++a) weights[used[a]] = w[a];
    return true;
}

void Normalise(float v[3]) {
    const double x = v[0], y = v[1], z = v[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) return;
    v[0] = float(x / length);
    v[1] = float(y / length);
    v[2] = float(z / length);
}

namespace {

void MapAndNormalise(const Mat3 &m, float v[3]) {
    const double x[3] = {v[0], v[1], v[2]};
    double y[3];
    m.apply(x, y);
    const double length = Length(y);
    if (!(length > 0)) return;
    for (int k = 0; k < 3; ++k) v[k] = float(y[k] / length);
}

} // namespace

void MapNormal(const Mat3 &inverseTranspose, float n[3]) { MapAndNormalise(inverseTranspose, n); }

void MapTangent(const Mat3 &a, float t[3], float *w) {
    MapAndNormalise(a, t);
    if (w && a.determinant() < 0) *w = -*w;
}

void BakeDirection(float n[3], const std::vector<const float *> &displacements, const std::vector<double> &weights) {
    double y[3] = {n[0], n[1], n[2]};
    for (std::size_t i = 0; i < displacements.size() && i < weights.size(); ++i)
        if (displacements[i])
            for (int k = 0; k < 3; ++k) y[k] += weights[i] * displacements[i][k];
    const double length = Length(y);
    if (!(length > 0)) return;
    for (int k = 0; k < 3; ++k) n[k] = float(y[k] / length);
}

std::vector<float> AreaWeightedNormals(const float *positions, std::size_t vertexCount, const uint32_t *triangles,
                                       std::size_t indexCount, const uint32_t *joined) {
    std::vector<double> sums(vertexCount * 3, 0.0);
    for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
        const uint32_t v[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
        double e1[3], e2[3], c[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(positions[std::size_t(v[1]) * 3 + k]) - positions[std::size_t(v[0]) * 3 + k];
            e2[k] = double(positions[std::size_t(v[2]) * 3 + k]) - positions[std::size_t(v[0]) * 3 + k];
        }
        Cross(e1, e2, c);
        for (uint32_t vertex : v) {
            const std::size_t to = joined && joined[vertex] < vertexCount ? joined[vertex] : vertex;
            for (int k = 0; k < 3; ++k) sums[to * 3 + k] += c[k];
        }
    }
    std::vector<float> normals(vertexCount * 3, 0.0f);
    for (std::size_t p = 0; p < vertexCount; ++p) {
        const std::size_t from = joined && joined[p] < vertexCount ? joined[p] : p;
        const double length = Length(&sums[from * 3]);
        if (!(length > 0)) continue;
        for (int k = 0; k < 3; ++k) normals[p * 3 + k] = float(sums[from * 3 + k] / length);
    }
    return normals;
}

std::vector<uint32_t> JoinedCopies(const float *positions, const float *normals, std::size_t vertexCount,
                                   const uint32_t *within) {
    std::vector<uint32_t> first(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) first[i] = uint32_t(i);
    if (!normals) return first;
    // The vertices in the order of their positions' bits (and `within`), so
    // that the copies of a point stand together.
    std::vector<uint32_t> order(first);
    std::vector<std::array<uint32_t, 4>> keys(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        std::memcpy(keys[v].data(), positions + v * 3, 12);
        keys[v][3] = within ? within[v] : 0;
    }
    auto key = [&](uint32_t v, uint32_t out[4]) { std::copy(keys[v].begin(), keys[v].end(), out); };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    const double agree = std::cos(3.14159265358979323846 / 180); // a degree
    // Each run of one point: a vertex joins the first earlier one whose
    // normal agrees with its own, among at most kLooks of them (a file with
    // many vertices at one point costs no more than in proportion).
    constexpr std::size_t kLooks = 16;
    for (std::size_t start = 0; start < order.size();) {
        uint32_t k0[4], k1[4];
        key(order[start], k0);
        std::size_t end = start + 1;
        for (; end < order.size(); ++end) {
            key(order[end], k1);
            if (!std::equal(k0, k0 + 4, k1)) break;
        }
        for (std::size_t i = start + 1; i < end; ++i) {
            const float *ni = normals + std::size_t(order[i]) * 3;
            const double li = std::sqrt(double(ni[0]) * ni[0] + double(ni[1]) * ni[1] + double(ni[2]) * ni[2]);
            for (std::size_t j = start; j < i && j < start + kLooks; ++j) {
                if (first[order[j]] != order[j]) continue; // joined already: its first is looked at instead
                const float *nj = normals + std::size_t(order[j]) * 3;
                const double lj = std::sqrt(double(nj[0]) * nj[0] + double(nj[1]) * nj[1] + double(nj[2]) * nj[2]);
                const double dot = double(ni[0]) * nj[0] + double(ni[1]) * nj[1] + double(ni[2]) * nj[2];
                if (li > 0 && lj > 0 && dot >= agree * li * lj) {
                    first[order[i]] = order[j];
                    break;
                }
            }
        }
        start = end;
    }
    return first;
}

} // namespace host
