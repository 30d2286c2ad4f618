# Run by Blender (blender -b --factory-startup -P blender_fixture.py -- OUT.glb):
# makes the round trip's studio object with Blender itself and exports it
# with Blender's own glTF exporter, as a studio's files come to morphhost:
#   "Ball": a smooth UV sphere with normals, tangents and UVs, and three shape
#           keys exported with their normal displacements: "Squash" (its
#           value animated from 0 to 1, an action of LINEAR keys), "Bulge"
#           (default weight 0.25) and "Lean";
#   "Prop": a cube whose node is translated by (2, 0, 0) and scaled by 1.5,
#           with a shape key "Dent";
#   "Far":  a smooth sphere whose node stands 300 units from the origin, with
#           a shape key "Drift" (the scene's floats there round 300 times
#           coarser than the sphere's own).
import sys

# Blender 3.4's glTF add-on uses numpy.bool, which newer numpy no longer has.
import numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)

bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=1.0)
ball = bpy.context.active_object
ball.name = ball.data.name = "Ball"
bpy.ops.object.shade_smooth()
ball.shape_key_add(name="Basis")
shapes = {
    "Squash": lambda x, y, z: (x * 1.2, y * 1.2, z * 0.6),
    "Bulge": lambda x, y, z: (x * 1.3, y * 1.3, z) if z > 0 else (x, y, z),
    "Lean": lambda x, y, z: (x + 0.3 * z, y, z),
}
for name, shape in shapes.items():
    key = ball.shape_key_add(name=name)
    for vertex, point in zip(ball.data.vertices, key.data):
        point.co = shape(*vertex.co)
blocks = ball.data.shape_keys.key_blocks
blocks["Bulge"].value = 0.25
blocks["Squash"].value = 0.0
blocks["Squash"].keyframe_insert("value", frame=1)
blocks["Squash"].value = 1.0
blocks["Squash"].keyframe_insert("value", frame=20)
blocks["Squash"].value = 0.0

bpy.ops.mesh.primitive_cube_add(size=1.0, location=(2.0, 0.0, 0.0))
prop = bpy.context.active_object
prop.name = prop.data.name = "Prop"
prop.scale = (1.5, 1.5, 1.5)
prop.shape_key_add(name="Basis")
dent = prop.shape_key_add(name="Dent")
for vertex, point in zip(prop.data.vertices, dent.data):
    x, y, z = vertex.co
    point.co = (x, y, z - 0.2 if z > 0 else z)

bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=0.5, location=(300.0, 0.0, 0.0))
far = bpy.context.active_object
far.name = far.data.name = "Far"
bpy.ops.object.shade_smooth()
far.shape_key_add(name="Basis")
drift = far.shape_key_add(name="Drift")
for vertex, point in zip(far.data.vertices, drift.data):
    x, y, z = vertex.co
    point.co = (x + 0.2 * z, y, z)

# Morph tangents are left out: Blender 3.4's exporter fails on them.
bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_morph_normal=True, export_tangents=True,
                          export_animations=True)
