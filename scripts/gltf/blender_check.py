# Run by Blender (blender -b --factory-startup -P blender_check.py -- FILE.glb...):
# imports each .glb with Blender's own glTF importer and checks that its
# meshes, shape keys and base shapes are what the file holds, as read here
# from the file itself: for every mesh, the shape key names in targetNames
# order and, per key, the vertex positions in order (base plus displacement,
# turned from glTF's Y-up into Blender's Z-up). Exits non-zero on a mismatch.
import json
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


def expected_meshes(path):
    doc, bin_chunk = read_glb(path)
    meshes = {}
    for mesh in doc.get("meshes", []):
        names = mesh.get("extras", {}).get("targetNames", [])
        base, keys = [], {name: [] for name in names}
        for prim in mesh["primitives"]:
            positions = vec3s(doc, bin_chunk, prim["attributes"]["POSITION"])
            base += positions
            for t, target in enumerate(prim.get("targets", [])):
                d = vec3s(doc, bin_chunk, target["POSITION"]) if "POSITION" in target else [[0, 0, 0]] * len(positions)
                keys[names[t]] += [[p[0] + q[0], p[1] + q[1], p[2] + q[2]] for p, q in zip(positions, d)]
        meshes[mesh.get("name", "")] = (names, key_set(base), {n: key_set(v) for n, v in keys.items()})
    return meshes


def check(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    expected = expected_meshes(path)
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
        names, base, keys = expected[mesh.name]
        blocks = mesh.shape_keys.key_blocks if mesh.shape_keys else []
        got = [b.name for b in blocks][1:]  # the first block is the basis
        if got != names:
            faults.append("%s: shape keys %r, expected %r" % (mesh.name, got, names))
            continue
        if not same(blender_set(v.co for v in mesh.vertices), base):
            faults.append("%s: base shape differs" % mesh.name)
        for block in list(blocks)[1:]:
            if not same(blender_set(p.co for p in block.data), keys[block.name]):
                faults.append("%s: shape key %r differs" % (mesh.name, block.name))
    for name in expected:
        if name not in seen:
            faults.append("mesh %r not imported" % name)
    return faults


files = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
failed = 0
for path in files:
    faults = check(path)
    print("blender_check: %s: %s" % (path, "; ".join(faults) if faults else "shape keys, values and base shape as written"))
    failed += bool(faults)
sys.exit(1 if failed or not files else 0)
