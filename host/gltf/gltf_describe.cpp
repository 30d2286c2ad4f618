// What a glTF file holds beyond the object model, for `info`, `diff` and
// morphhost's world space: its meshes' primitives, attributes and targets,
// the values of any vertex attribute, and where its nodes place each mesh.
#include <algorithm>
#include <cmath>

#include "host/gltf/gltf.h"
#include "host/gltf/gltf_attributes.h"
#include "host/gltf/gltf_source.h"
#include "host/object_file.h"

namespace host {

namespace {

// Keeps the name and index as given even when the index is out of range; the type fields then stay
// at their defaults, so the caller still sees which attribute points nowhere.
AttributeDescription Attribute(const GltfSource &source, const std::string &name, int accessor) {
    AttributeDescription a;
    a.name = name;
    a.accessor = accessor;
    if (accessor >= 0 && std::size_t(accessor) < source.accessors.size()) {
        const GltfAccessor &x = source.accessors[std::size_t(accessor)];
        a.type = x.type;
        a.componentType = x.componentType;
        a.normalized = x.normalized;
        a.count = x.count;
    }
    return a;
}

// Lists an attribute set, either a primitive's "attributes" or one morph target; anything but a
// JSON object gives an empty list. An entry whose value is not an integer is kept with accessor
// -1.
std::vector<AttributeDescription> Attributes(const GltfSource &source, const GltfJson &set) {
    std::vector<AttributeDescription> out;
    if (!set.is_object()) return out;
    for (auto it = set.begin(); it != set.end(); ++it)
        out.push_back(Attribute(source, it.key(), it.value().is_number_integer() ? it.value().get<int>() : -1));
    return out;
}

// A node's own transform: its matrix, or T * R * S.
void LocalMatrix(const GltfJson &node, double m[16]) {
    // A matrix of exactly 16 entries wins over translation, rotation and scale; one of another
    // length is ignored and those three are read instead.
    const GltfJson &matrix = Member(node, "matrix");
    if (matrix.is_array() && matrix.size() == 16) {
        // An entry that is not a number takes its identity value: i % 5 == 0 picks 0, 5, 10 and
        // 15, the diagonal.
        for (std::size_t i = 0; i < 16; ++i) m[i] = matrix[i].is_number() ? matrix[i].get<double>() : (i % 5 == 0);
        return;
    }
    // A wrong length drops the whole vector, a bad entry only itself: scale [2, 2] reads as 1, 1,
    // 1, but [2, "x", 3] as 2, 1, 3.
    auto numbers = [&](const char *key, std::size_t n, const double *fallback, double *out) {
        const GltfJson &v = Member(node, key);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = v.is_array() && v.size() == n && v[i].is_number() ? v[i].get<double>() : fallback[i];
    };
    const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1}, unit[4] = {0, 0, 0, 1};
    double t[3], q[4], s[3];
    numbers("translation", 3, zero, t);
    numbers("rotation", 4, unit, q);
    numbers("scale", 3, one, s);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Row-major here, while m is column-major as in glTF; it is a pure rotation only for a unit
    // quaternion. A quarter turn about Z, q = (0, 0, 0.7071, 0.7071), gives r[0] = 0, r[1] = -1,
    // r[3] = 1, so X turns to Y.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    for (int c = 0; c < 3; ++c) {
        // Transposes into columns and scales column c by s[c], which applies the scale before the
        // rotation.
        for (int row = 0; row < 3; ++row) m[4 * c + row] = r[3 * row + c] * s[c];
        m[4 * c + 3] = 0;
    }
    for (int row = 0; row < 3; ++row) m[12 + row] = t[row];
    m[15] = 1;
}

// Column-major out = a * b, so b acts on a point first. The product is built in r because callers
// pass the same array as input and output, as the walk up the parents does with m.
void Multiply(const double a[16], const double b[16], double out[16]) {
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = sum;
        }
    for (int i = 0; i < 16; ++i) out[i] = r[i];
}

} // namespace

// Joins two views of the same file: the parsed model for target names, spans and node meshes, and
// the JSON for what the model does not carry. Both use the same mesh and node indices. A file
// without a source gives an empty description.
FileDescription DescribeGltf(const GltfFile &file) {
    FileDescription out;
    if (!file.source) return out;
    const GltfSource &source = *file.source;
    const GltfJson &meshes = Member(source.json, "meshes");
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const GltfMesh &info = source.meshes[m];
        MeshDescription mesh;
        const GltfJson &name = Member(meshes[m], "name");
        if (name.is_string()) mesh.name = name.get<std::string>();
        const GltfJson &primitives = Member(meshes[m], "primitives");
        const GltfJson &weights = Member(meshes[m], "weights");
        for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
            TargetDescription target;
            target.name = info.targetNames[t];
            target.named = !info.unnamed[t];
            // A missing, short or non-numeric entry of the mesh's weights counts as 0, the glTF
            // default.
            target.weight = weights.is_array() && t < weights.size() && weights[t].is_number() ? weights[t].get<double>() : 0;
            mesh.targets.push_back(target);
        }
        for (const GltfSpan &span : info.spans) {
            // A span stores the index of its JSON primitive, which need not equal the span's own
            // position in the list.
            const GltfJson &p = primitives[std::size_t(span.primitive)];
            PrimitiveDescription prim;
            prim.attributes = Attributes(source, Member(p, "attributes"));
            const GltfJson &targets = Member(p, "targets");
            for (std::size_t t = 0; targets.is_array() && t < targets.size(); ++t) {
                prim.targets.push_back(Attributes(source, targets[t]));
                // Gathers the union over the primitives, in order of first sight: if one moves
                // POSITION and the next POSITION and NORMAL, the mesh's target lists both once.
                // Targets beyond the mesh's own count stay on the primitive alone.
                if (t < mesh.targets.size())
                    for (const AttributeDescription &a : prim.targets.back()) {
                        std::vector<std::string> &carried = mesh.targets[t].attributes;
                        if (std::find(carried.begin(), carried.end(), a.name) == carried.end()) carried.push_back(a.name);
                    }
            }
            const GltfJson &mode = Member(p, "mode");
            // 4 is triangles, the glTF default when no mode is written.
            prim.mode = mode.is_number_integer() ? mode.get<int>() : 4;
            prim.indexed = Member(p, "indices").is_number_integer();
            // sameAs indexes the spans, so it is translated to a primitive index here; -1 means
            // the points are shared with no other.
            prim.sharesPointsOf = span.sameAs >= 0 ? info.spans[std::size_t(span.sameAs)].primitive : -1;
            mesh.primitives.push_back(std::move(prim));
        }
        const GltfJson &nodes = Member(source.json, "nodes");
        for (std::size_t n = 0; n < source.nodes.size(); ++n) {
            if (source.nodes[n].mesh != int(m)) continue;
            mesh.nodes.push_back(int(n));
            std::vector<double> own;
            for (const GltfJson &w : Member(nodes[n], "weights"))
                own.push_back(w.is_number() ? w.get<double>() : 0);
            // Pushed even when empty, so that nodeWeights[i] belongs to nodes[i].
            mesh.nodeWeights.push_back(std::move(own));
        }
        mesh.weightsAnimated = info.weightsAnimated;
        out.meshes.push_back(std::move(mesh));
    }
    return out;
}

// Finds the accessor through the JSON primitive and leaves the decoding to DecodeFloats, which
// also reports the width. The mesh is checked against the model and the primitive against the JSON
// before either is indexed.
bool GltfAttributeValues(const GltfFile &file, std::size_t mesh, std::size_t primitive, int target,
                         const std::string &name, std::vector<float> &values, int &width, std::string &error) {
    if (!file.source || mesh >= file.source->meshes.size()) {
        error = "mesh " + std::to_string(mesh) + " is not in the file";
        return false;
    }
    const GltfSource &source = *file.source;
    const GltfJson &primitives = Member(Member(source.json, "meshes")[mesh], "primitives");
    if (!primitives.is_array() || primitive >= primitives.size()) {
        error = "mesh " + std::to_string(mesh) + " has no primitive " + std::to_string(primitive);
        return false;
    }
    const int accessor = AttributeAccessor(primitives[primitive], target, name.c_str());
    // A missing attribute and an accessor index out of range give the same message.
    if (accessor < 0 || std::size_t(accessor) >= source.accessors.size()) {
        error = "mesh " + std::to_string(mesh) + ", primitive " + std::to_string(primitive) + " has no " + name;
        return false;
    }
    return DecodeFloats(source, accessor, values, width, error);
}

// Works in three passes: parents from the children lists, a world matrix per node, then one
// placement per mesh in mesh order. A mesh that no node uses still gets an entry, with a node
// count left at its default, so the result can be indexed by mesh.
std::vector<GltfPlacement> GltfMeshPlacements(const GltfFile &file) {
    std::vector<GltfPlacement> out;
    if (!file.source) return out;
    const GltfSource &source = *file.source;
    const GltfJson &nodes = Member(source.json, "nodes");
    const std::size_t count = source.nodes.size();
    // Each node's parent, from the children lists (checked here: an index in
    // range, one parent each, no cycle); a node in a bad hierarchy is placed
    // by its own transform alone.
    std::vector<long> parent(count, -1);
    std::vector<uint8_t> bad(count, 0);
    for (std::size_t n = 0; n < count; ++n) {
        const GltfJson &children = Member(nodes[n], "children");
        if (!children.is_array()) continue;
        for (const GltfJson &c : children) {
            if (!c.is_number_integer() || c.get<long long>() < 0 || std::size_t(c.get<long long>()) >= count) continue;
            const std::size_t child = std::size_t(c.get<long long>());
            // The first parent to claim a child is recorded; a second claim marks the child bad,
            // even from the same list, as in children [2, 2].
            if (parent[child] >= 0 || child == n) bad[child] = 1;
            else parent[child] = long(n);
        }
    }
    std::vector<double> world(count * 16);
    for (std::size_t n = 0; n < count; ++n) {
        double m[16];
        LocalMatrix(nodes[n], m);
        // Up the parents, at most `count` of them (a longer walk is a cycle).
        std::size_t steps = 0;
        bool cycle = false;
        // A bad ancestor still contributes its own transform, but the walk ends there: if node 5
        // hangs under bad node 3, its world is local(3) * local(5).
        for (long p = bad[n] ? -1 : parent[n]; p >= 0; p = bad[std::size_t(p)] ? -1 : parent[std::size_t(p)]) {
            // With two nodes that are each other's parent, the walk from node 0 visits 1, 0, 1,
            // and the third step exceeds the count of 2. Nodes hanging below a cycle end here too.
            if (++steps > count) {
                cycle = true;
                break;
            }
            double pm[16];
            LocalMatrix(nodes[std::size_t(p)], pm);
            // The parent goes on the left, so the node's own transform is applied first.
            Multiply(pm, m, m);
        }
        // m already holds a partial product of the loop, so it is rebuilt from the node alone.
        if (cycle) LocalMatrix(nodes[n], m);
        std::copy(m, m + 16, &world[n * 16]);
    }
    // Where skin `s` places its meshes: the one matrix that each joint's
    // world matrix times its inverse bind matrix gives (identity where the
    // skin has none); false when the joints disagree beyond rounding, or the
    // skin does not hold together (no joints, a joint or an accessor out of
    // range, too few matrices).
    auto skinFrame = [&](std::size_t s, double out[16]) {
        double frame[16];
        const GltfJson &skin = Member(source.json, "skins")[s];
        const GltfJson &joints = Member(skin, "joints"), &bind = Member(skin, "inverseBindMatrices");
        if (!joints.is_array() || joints.empty()) return false;
        // Stays empty when the skin names no accessor, which is read below as identity matrices;
        // an accessor that is named but unusable fails instead.
        std::vector<float> inverse;
        if (bind.is_number_integer()) {
            const long long a = bind.get<long long>();
            int width = 0;
            std::string ignored;
            if (a < 0 || std::size_t(a) >= source.accessors.size() ||
                !DecodeFloats(source, int(a), inverse, width, ignored) || width != 16 ||
                inverse.size() < joints.size() * 16)
                return false;
        }
        for (std::size_t j = 0; j < joints.size(); ++j) {
            const GltfJson &joint = joints[j];
            if (!joint.is_number_integer() || joint.get<long long>() < 0 || std::size_t(joint.get<long long>()) >= count)
                return false;
            double ibm[16], m[16];
            for (int k = 0; k < 16; ++k) ibm[k] = inverse.empty() ? (k % 5 == 0) : double(inverse[j * 16 + std::size_t(k)]);
            Multiply(&world[std::size_t(joint.get<long long>()) * 16], ibm, m);
            if (j == 0) {
                // The first joint sets the frame that the later joints are compared with.
                std::copy(m, m + 16, frame);
                continue;
            }
            // Starting size at 1 keeps the tolerance at 1e-5 or more for small matrices; a largest
            // entry of 1000 in the frame allows a miss of 0.01.
            double size = 1, miss = 0;
            for (int k = 0; k < 16; ++k) {
                size = std::max(size, std::fabs(frame[k]));
                miss = std::max(miss, std::fabs(m[k] - frame[k]));
            }
            // Inverse bind matrices are floats: a few units in their last place.
            if (!(miss <= 1e-5 * size)) return false;
        }
        // out is written only on success, so a failed call leaves the caller's matrix as it was.
        std::copy(frame, frame + 16, out);
        return true;
    };
    const std::size_t skins = Member(source.json, "skins").is_array() ? Member(source.json, "skins").size() : 0;
    for (std::size_t mesh = 0; mesh < source.meshes.size(); ++mesh) {
        GltfPlacement p;
        for (std::size_t n = 0; n < count; ++n) {
            if (source.nodes[n].mesh != int(mesh)) continue;
            // Each node using the mesh is counted, but only the first supplies the name, the
            // matrix and the skin.
            if (++p.nodes == 1) {
                p.node = int(n);
                const GltfJson &name = Member(nodes[n], "name");
                p.nodeName = name.is_string() && !name.get<std::string>().empty() ? name.get<std::string>() : "";
                // Set before the skin is looked at: it remains the answer when the skin yields no
                // single matrix.
                std::copy(&world[n * 16], &world[n * 16] + 16, p.world);
                const GltfJson &skin = Member(nodes[n], "skin");
                if (skin.is_number_integer()) {
                    p.skinned = true;
                    const long long s = skin.get<long long>();
                    // In glTF the joints place a skinned mesh, not its node, so a common joint
                    // matrix replaces the node's. The range test must come first because skinFrame
                    // indexes the skins unchecked; posed is true when no one matrix was found.
                    p.posed = s < 0 || std::size_t(s) >= skins || !skinFrame(std::size_t(s), p.world);
                }
            }
        }
        out.push_back(p);
    }
    return out;
}

} // namespace host
