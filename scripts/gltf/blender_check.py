# Run by Blender (blender -b --factory-startup -P blender_check.py -- FILE.glb...):
# imports each .glb with Blender's own glTF importer and checks that its
# meshes, shape keys and base shapes are what the file holds, as read here
# from the file itself: for every mesh, the shape key names in targetNames
# order and, per key, the vertex positions in order (base plus displacement,
# turned from glTF's Y-up into Blender's Z-up); each key's value is the
# mesh's default weight; the normals Blender shows are the file's NORMAL; an
# animation of the weights drives existing shape keys, one curve a target, with
# the file's values at its keys. FILE.expect.json, when there is one, says
# more of a mesh by name: "keys" (the shape key names in order), "values"
# (their values), "animatedKeys" (the keys the action drives, in order) and
# "facesAgree" (the least mean dot product of a corner's normal with its
# face's normal: normals that follow the shape agree with its faces).
# Exits non-zero on a mismatch.
import json
import os
import struct
import sys

# Blender 3.4's glTF importer uses numpy.bool, which newer numpy no longer has.
import numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy


def read_glb(path):
    data = open(path, "rb").read()
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + length])
    bin_chunk = data[20 + length + 8:]
    return doc, bin_chunk


def vec3s(doc, bin_chunk, index):
    accessor = doc["accessors"][index]
    count = accessor["count"]
    out = [[0.0, 0.0, 0.0] for _ in range(count)]
    if "bufferView" in accessor:
        view = doc["bufferViews"][accessor["bufferView"]]
        stride = view.get("byteStride", 12)
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        for i in range(count):
            out[i] = list(struct.unpack_from("<3f", bin_chunk, start + i * stride))
    sparse = accessor.get("sparse")
    if sparse:
        iv = doc["bufferViews"][sparse["indices"]["bufferView"]]
        vv = doc["bufferViews"][sparse["values"]["bufferView"]]
        fmt = {5121: "B", 5123: "H", 5125: "I"}[sparse["indices"]["componentType"]]
        size = struct.calcsize(fmt)
        for k in range(sparse["count"]):
            i = struct.unpack_from("<" + fmt, bin_chunk, iv.get("byteOffset", 0) + sparse["indices"].get("byteOffset", 0) + k * size)[0]
            out[i] = list(struct.unpack_from("<3f", bin_chunk, vv.get("byteOffset", 0) + sparse["values"].get("byteOffset", 0) + k * 12))
    return out


def floats(doc, bin_chunk, index, width):
    # A float accessor of `width` components a vertex (NORMAL, TANGENT, animation values).
    accessor = doc["accessors"][index]
    count = accessor["count"]
    out = [[0.0] * width for _ in range(count)]
    if "bufferView" in accessor:
        view = doc["bufferViews"][accessor["bufferView"]]
        stride = view.get("byteStride", 4 * width)
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        for i in range(count):
            out[i] = list(struct.unpack_from("<%df" % width, bin_chunk, start + i * stride))
    return out


def key_set(points):
    # glTF (x, y, z) is Blender (x, -z, y), vertex by vertex in file order.
    return [(x, -z, y) for x, y, z in points]


def blender_set(coords):
    return [(c.x, c.y, c.z) for c in coords]


def same(got, expected):
    # Blender holds coordinates in float32, as the file does: equal within
    # the rounding of adding a displacement to a base position.
    return len(got) == len(expected) and all(
        abs(a - b) <= 1e-5 for g, e in zip(got, expected) for a, b in zip(g, e))


class Expected:
    def __init__(self):
        self.names, self.base, self.keys = [], [], {}
        self.normals = None  # per vertex, when every primitive has NORMAL
        self.weights = []
        self.animation = None  # per target, the values at the keys


def expected_meshes(path):
    doc, bin_chunk = read_glb(path)
    meshes = {}
    for m, mesh in enumerate(doc.get("meshes", [])):
        e = Expected()
        e.names = mesh.get("extras", {}).get("targetNames", [])
        e.weights = mesh.get("weights", [0.0] * len(e.names))
        keys = {name: [] for name in e.names}
        normals = []
        for prim in mesh["primitives"]:
            positions = vec3s(doc, bin_chunk, prim["attributes"]["POSITION"])
            e.base += positions
            if normals is not None and "NORMAL" in prim["attributes"]:
                normals += floats(doc, bin_chunk, prim["attributes"]["NORMAL"], 3)
            else:
                normals = None
            for t, target in enumerate(prim.get("targets", [])):
                d = vec3s(doc, bin_chunk, target["POSITION"]) if "POSITION" in target else [[0, 0, 0]] * len(positions)
                keys[e.names[t]] += [[p[0] + q[0], p[1] + q[1], p[2] + q[2]] for p, q in zip(positions, d)]
        e.normals = key_set(normals) if normals else None
        e.base = key_set(e.base)
        e.keys = {n: key_set(v) for n, v in keys.items()}
        for animation in doc.get("animations", []):
            for channel in animation.get("channels", []):
                node = channel["target"].get("node")
                if channel["target"]["path"] != "weights" or node is None or doc["nodes"][node].get("mesh") != m:
                    continue
                sampler = animation["samplers"][channel["sampler"]]
                values = [v[0] for v in floats(doc, bin_chunk, sampler["output"], 1)]
                count = len(e.names)
                groups = 3 if sampler.get("interpolation") == "CUBICSPLINE" else 1
                per_key = count * groups
                middle = count if groups == 3 else 0
                e.animation = [[values[k * per_key + middle + t] for k in range(len(values) // per_key)]
                               for t in range(count)]
        meshes[mesh.get("name", "")] = e
    return meshes


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def check_shading(mesh, e, expect, faults):
    # Blender keeps custom normals in a compact form: equal within 2e-3.
    mesh.calc_normals_split()
    if e.normals is not None and mesh.has_custom_normals:
        worst = max(max(abs(a - b) for a, b in zip(loop.normal, e.normals[loop.vertex_index])) for loop in mesh.loops)
        if worst > 2e-3:
            faults.append("%s: normals differ from the file's by %.3g" % (mesh.name, worst))
    agree = [dot(mesh.loops[i].normal, poly.normal) for poly in mesh.polygons for i in poly.loop_indices]
    mean = sum(agree) / len(agree) if agree else 1.0
    if "facesAgree" in expect and mean < expect["facesAgree"]:
        faults.append("%s: normals agree with the faces by %.3f on average, not %.2f" % (mesh.name, mean,
                                                                                        expect["facesAgree"]))


def check_keys(mesh, e, expect, blocks, faults):
    values = [b.value for b in blocks][1:]
    if any(abs(v - w) > 1e-6 for v, w in zip(values, e.weights)) or len(values) != len(e.weights):
        faults.append("%s: shape key values %r, default weights %r" % (mesh.name, values, e.weights))
    if "keys" in expect and [b.name for b in blocks][1:] != expect["keys"]:
        faults.append("%s: shape keys %r, expected %r" % (mesh.name, [b.name for b in blocks][1:], expect["keys"]))
    if "values" in expect and any(abs(v - w) > 1e-6 for v, w in zip(values, expect["values"])):
        faults.append("%s: shape key values %r, expected %r" % (mesh.name, values, expect["values"]))
    action = mesh.shape_keys.animation_data.action if mesh.shape_keys.animation_data else None
    if e.animation is None:
        if action:
            faults.append("%s: an action where the file animates nothing" % mesh.name)
        return
    if not action:
        faults.append("%s: the file's animation was not imported" % mesh.name)
        return
    driven = []
    for curve in action.fcurves:
        if not (curve.data_path.startswith('key_blocks["') and curve.data_path.endswith('"].value')):
            continue
        name = curve.data_path[len('key_blocks["'):-len('"].value')]
        driven.append(name)
        if name not in e.names:
            faults.append("%s: the action drives %r, which is no target" % (mesh.name, name))
            continue
        got = [k.co[1] for k in curve.keyframe_points]
        want = e.animation[e.names.index(name)]
        if len(got) != len(want) or any(abs(a - b) > 1e-5 for a, b in zip(got, want)):
            faults.append("%s: the action's %r keys %r, the file's %r" % (mesh.name, name, got[:4], want[:4]))
    if driven != e.names:
        faults.append("%s: the action drives %r, the targets are %r" % (mesh.name, driven, e.names))
    if "animatedKeys" in expect and driven != expect["animatedKeys"]:
        faults.append("%s: the action drives %r, expected %r" % (mesh.name, driven, expect["animatedKeys"]))


def check(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    expected = expected_meshes(path)
    expect_path = os.path.splitext(path)[0] + ".expect.json"
    expectations = json.load(open(expect_path)) if os.path.exists(expect_path) else {}
    faults = []
    seen = set()
    for obj in bpy.data.objects:
        if obj.type != "MESH":
            continue
        mesh = obj.data
        if mesh.name not in expected:
            faults.append("unexpected mesh %r" % mesh.name)
            continue
        seen.add(mesh.name)
        e = expected[mesh.name]
        expect = expectations.get(mesh.name, {})
        blocks = mesh.shape_keys.key_blocks if mesh.shape_keys else []
        got = [b.name for b in blocks][1:]  # the first block is the basis
        if got != e.names:
            faults.append("%s: shape keys %r, expected %r" % (mesh.name, got, e.names))
            continue
        if not same(blender_set(v.co for v in mesh.vertices), e.base):
            faults.append("%s: base shape differs" % mesh.name)
        for block in list(blocks)[1:]:
            if not same(blender_set(p.co for p in block.data), e.keys[block.name]):
                faults.append("%s: shape key %r differs" % (mesh.name, block.name))
        check_shading(mesh, e, expect, faults)
        if blocks:
            check_keys(mesh, e, expect, blocks, faults)
    for name in expected:
        if name not in seen:
            faults.append("mesh %r not imported" % name)
    return faults


files = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
failed = 0
for path in files:
    faults = check(path)
    print("blender_check: %s: %s" % (path, "; ".join(faults) if faults else "shape keys, values, base shape, normals and animation as written"))
    failed += bool(faults)
sys.exit(1 if failed or not files else 0)
