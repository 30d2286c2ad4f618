# Run by Blender (blender -b --factory-startup -P blender_check.py -- FILE...):
# imports each .glb or .gltf (its buffers in files beside it or data: URIs;
# its accessors float or quantised) with Blender's own glTF importer and
# checks that its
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
import base64
import json
import os
import struct
import sys
import urllib.parse

# Blender 3.4's glTF importer uses numpy.bool, which newer numpy no longer has.
import numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy


def read_gltf(path):
    """The document and the bytes of each of its buffers."""
    data = open(path, "rb").read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        doc = json.loads(data[20:20 + length])
        chunk = data[20 + length + 8:]
    else:
        doc, chunk = json.loads(data), b""
    buffers = []
    for buffer in doc.get("buffers", []):
        uri = buffer.get("uri")
        if uri is None:
            buffers.append(chunk)
        elif uri.startswith("data:"):
            buffers.append(base64.b64decode(uri.split(",", 1)[1]))
        else:
            buffers.append(open(os.path.join(os.path.dirname(path), urllib.parse.unquote(uri)), "rb").read())
    return doc, buffers


# Component types as struct formats, and the divisor of a normalised one.
COMPONENTS = {5120: ("b", 127.0), 5121: ("B", 255.0), 5122: ("h", 32767.0), 5123: ("H", 65535.0), 5126: ("f", None)}


def elements(accessor, data, at, width):
    fmt, scale = COMPONENTS[accessor["componentType"]]
    values = struct.unpack_from("<%d%s" % (width, fmt), data, at)
    if accessor.get("normalized") and scale:
        return [max(v / scale, -1.0) for v in values]
    return [float(v) for v in values]


def floats(doc, buffers, index, width):
    # An accessor of `width` components a vertex (POSITION, NORMAL, TANGENT,
    # animation values), floats or quantised, with its sparse part.
    accessor = doc["accessors"][index]
    count = accessor["count"]
    size = struct.calcsize("<%d%s" % (width, COMPONENTS[accessor["componentType"]][0]))
    out = [[0.0] * width for _ in range(count)]
    if "bufferView" in accessor:
        view = doc["bufferViews"][accessor["bufferView"]]
        stride = view.get("byteStride", size)
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        for i in range(count):
            out[i] = elements(accessor, buffers[view["buffer"]], start + i * stride, width)
    sparse = accessor.get("sparse")
    if sparse:
        iv = doc["bufferViews"][sparse["indices"]["bufferView"]]
        vv = doc["bufferViews"][sparse["values"]["bufferView"]]
        fmt = {5121: "B", 5123: "H", 5125: "I"}[sparse["indices"]["componentType"]]
        isize = struct.calcsize(fmt)
        for k in range(sparse["count"]):
            i = struct.unpack_from("<" + fmt, buffers[iv["buffer"]], iv.get("byteOffset", 0) + sparse["indices"].get("byteOffset", 0) + k * isize)[0]
            out[i] = elements(accessor, buffers[vv["buffer"]], vv.get("byteOffset", 0) + sparse["values"].get("byteOffset", 0) + k * size, width)
    return out


def vec3s(doc, buffers, index):
    return floats(doc, buffers, index, 3)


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
    doc, bin_chunk = read_gltf(path)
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
