#!/usr/bin/env python3
"""Writes Demo.json, the demo's game description, with its meshes laid out
vertex by vertex. Run it after changing the scenes: python3 make_description.py"""
import json
import math
import os
import struct

import make_sounds

SHARED = "sharedassets0.assets"
LEVEL2_SHARED = "sharedassets1.assets"


def vec(x, y, z):
    return {"x": round(x, 5), "y": round(y, 5), "z": round(z, 5)}


def color(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def euler(pitch, yaw, roll=0.0):
    """The rotation by yaw about y, then pitch about x, then roll about z, as a quaternion."""
    def axis(angle, x, y, z):
        h = math.radians(angle) / 2
        s = math.sin(h)
        return (x * s, y * s, z * s, math.cos(h))

    def mul(a, b):
        ax, ay, az, aw = a
        bx, by, bz, bw = b
        return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)
    q = mul(mul(axis(yaw, 0, 1, 0), axis(pitch, 1, 0, 0)), axis(roll, 0, 0, 1))
    return {"x": round(q[0], 6), "y": round(q[1], 6), "z": round(q[2], 6), "w": round(q[3], 6)}


def mesh(name, vertices, normals, uvs, triangles, skin=None):
    """skin: (the vertices' bone influences, the bones' bind poses)."""
    xs, ys, zs = zip(*vertices)
    centre = [(max(c) + min(c)) / 2 for c in (xs, ys, zs)]
    extent = [(max(c) - min(c)) / 2 for c in (xs, ys, zs)]
    box = {"m_Center": vec(*centre), "m_Extent": vec(*extent)}
    index_bytes = list(struct.pack("<%dH" % len(triangles), *triangles))
    skinning = {} if skin is None else {"m_Skin": skin[0], "m_BindPose": skin[1]}
    return {"class": "Mesh", "fields": dict({
        "m_Name": name,
        "m_Vertices": [vec(*v) for v in vertices],
        "m_Normals": [vec(*n) for n in normals],
        "m_UV": [{"x": round(u, 5), "y": round(v, 5)} for u, v in uvs],
        "m_IndexBuffer": index_bytes,
        "m_SubMeshes": [{"firstByte": 0, "indexCount": len(triangles), "isTriStrip": 0,
                         "triangleCount": len(triangles) // 3, "firstVertex": 0,
                         "vertexCount": len(vertices), "localAABB": box}],
        "m_LocalAABB": box}, **skinning)}


def cube_mesh():
    vertices, normals, uvs, triangles = [], [], [], []
    # Each face: its normal and two axes across it, u x v = normal.
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in faces:
        first = len(vertices)
        for su, sv in [(-1, -1), (1, -1), (1, 1), (-1, 1)]:
            vertices.append(tuple(0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)))
            normals.append(n)
            uvs.append(((su + 1) / 2, (sv + 1) / 2))
        # Clockwise seen from outside, the engine's front faces.
        triangles += [first, first + 1, first + 2, first, first + 2, first + 3]
    return mesh("Cube", vertices, normals, uvs, triangles)


def plane_mesh(size, tiles, cells):
    """A square in the x-z plane, cut into cells so vertex lights show on it."""
    vertices, uvs, triangles = [], [], []
    for row in range(cells + 1):
        for column in range(cells + 1):
            vertices.append((size * (column / cells - 0.5), 0, size * (row / cells - 0.5)))
            uvs.append((tiles * column / cells, tiles * row / cells))
    for row in range(cells):
        for column in range(cells):
            a = row * (cells + 1) + column
            b = a + cells + 1
            triangles += [a, b + 1, a + 1, a, b, b + 1]
    return mesh("Ground", vertices, [(0, 1, 0)] * len(vertices), uvs, triangles)


def sphere_mesh(rings, segments):
    vertices, normals, uvs, triangles = [], [], [], []
    for ring in range(rings + 1):
        polar = math.pi * ring / rings
        for segment in range(segments + 1):
            azimuth = 2 * math.pi * segment / segments
            n = (math.sin(polar) * math.cos(azimuth), math.cos(polar), math.sin(polar) * math.sin(azimuth))
            vertices.append(tuple(0.5 * c for c in n))
            normals.append(n)
            uvs.append((segment / segments, 1 - ring / rings))
    row = segments + 1
    for ring in range(rings):
        for segment in range(segments):
            a = ring * row + segment
            b = a + row
            triangles += [a, a + 1, b, a + 1, b + 1, b]
    return mesh("Sphere", vertices, normals, uvs, triangles)


def influence(weights):
    """A vertex's bone influence from up to four (bone, weight) pairs, the heaviest first."""
    weights = sorted(weights, key=lambda pair: -pair[1]) + [(0, 0.0)] * (4 - len(weights))
    record = {"weight[%d]" % i: round(float(w), 5) for i, (_, w) in enumerate(weights)}
    record.update({"boneIndex[%d]" % i: b for i, (b, _) in enumerate(weights)})
    return record


def translation(x, y, z):
    return {"e%d%d" % (row, column): float(row == column) + [x, y, z, 0][row] * (column == 3)
            for row in range(4) for column in range(4)}


def tentacle_mesh(bones, bone_length, radius, tip_radius, segments, rings_per_bone):
    """A tube standing on the y axis and narrowing to its tip, skinned to a chain
    of bones, one bone_length apart from its foot up. Between two bones' middles
    a ring follows both, weighted by nearness, so that the tube bends smoothly."""
    height = bones * bone_length
    rings = bones * rings_per_bone
    slope = (radius - tip_radius) / height
    length = math.sqrt(1 + slope * slope)
    vertices, normals, uvs, skin, triangles = [], [], [], [], []
    for ring in range(rings + 1):
        y = height * ring / rings
        r = radius + (tip_radius - radius) * ring / rings
        along = min(max(y / bone_length - 0.5, 0), bones - 1)
        lower = min(int(along), bones - 2)
        upper_weight = along - lower
        for segment in range(segments + 1):
            azimuth = 2 * math.pi * segment / segments
            x, z = math.cos(azimuth), math.sin(azimuth)
            vertices.append((r * x, y, r * z))
            normals.append((x / length, slope / length, z / length))
            uvs.append((segment / segments, ring / rings))
            skin.append(influence([(lower, 1 - upper_weight), (lower + 1, upper_weight)]))
    row = segments + 1
    for ring in range(rings):
        for segment in range(segments):
            a = ring * row + segment
            b = a + row
            triangles += [a, b, a + 1, a + 1, b, b + 1]
    # The tip: a point above the last ring.
    tip = len(vertices)
    vertices.append((0, height + tip_radius, 0))
    normals.append((0, 1, 0))
    uvs.append((0.5, 1))
    skin.append(influence([(bones - 1, 1.0)]))
    last = rings * row
    triangles += [index for segment in range(segments) for index in (last + segment, tip, last + segment + 1)]
    # A bone's bind pose takes the tentacle's space into the bone's, which
    # stands bone_length higher than the one below.
    poses = [translation(0, -bone_length * bone, 0) for bone in range(bones)]
    return mesh("Tentacle", vertices, normals, uvs, triangles, (skin, poses))


GLASS = """Shader "Demo/Glass" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 0.5) }
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            Material { Diffuse [_Color] Ambient [_Color] }
            Lighting On
            SetTexture [_Dummy] { constantColor [_Color] combine primary DOUBLE, constant }
        }
    }
}"""
GLOW = """Shader "Demo/Glow" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Pass { SetTexture [_Dummy] { constantColor [_Color] combine constant } }
    }
}"""
SKY = """Shader "Demo/Sky" {
    Properties { _Tex ("Sky", Cube) = "white" {} }
    SubShader {
        Tags { "Queue" = "Background" }
        Pass { Cull Off ZWrite Off SetTexture [_Tex] { combine texture } }
    }
}"""


class Scene:
    """The objects of one serialized file, numbered as they are added."""

    def __init__(self, first_id):
        self.objects = []
        self.next_id = first_id
        self.transforms = {}

    def add(self, cls, fields):
        self.objects.append({"id": self.next_id, "class": cls, "fields": fields})
        self.next_id += 1
        return self.next_id - 1

    def game_object(self, name, position, rotation=None, scale=(1, 1, 1), mesh=None, material=None,
                    scripts=(), extra=(), physics=(), tag=0, parent=None):
        """A game object with a transform (under the parent game object's, if given),
        optionally a mesh and its renderer, scripts as (script reference, fields),
        other components as (class ID, class, fields), and physics components
        (bodies and colliders, which cannot be disabled) the same way."""
        go = self.next_id
        self.next_id += 1
        components = []

        def component(class_id, cls, fields):
            fields = dict(fields, m_GameObject={"id": go})
            components.append({"first": class_id, "second": {"id": self.add(cls, fields)}})
            return fields

        father = None
        if parent is not None:
            father = {"id": self.transforms[parent]["id"]}
            self.transforms[parent]["fields"]["m_Children"].append({"id": self.next_id})
        self.transforms[go] = {"id": self.next_id, "fields": component(4, "Transform", {
            "m_LocalRotation": rotation or euler(0, 0), "m_LocalPosition": vec(*position),
            "m_LocalScale": vec(*scale), "m_Children": [], "m_Father": father})}
        if mesh is not None:
            component(33, "MeshFilter", {"m_Mesh": mesh})
            component(23, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material], "m_SubsetIndices": [],
                                           "m_StaticBatchRoot": None})
        for class_id, cls, fields in extra:
            # Renderers take a boolean.
            component(class_id, cls, dict(fields, m_Enabled=fields.get("m_Enabled", 1)))
        for class_id, cls, fields in physics:
            component(class_id, cls, fields)
        for script, fields in scripts:
            component(114, "MonoBehaviour", dict(fields, m_Enabled=1, m_Script=script))
        self.objects.append({"id": go, "class": "GameObject",
                             "fields": {"m_Name": name, "m_IsActive": 1, "m_Tag": tag,
                                        "m_Component": components}})
        return go


def shared(file, local_id):
    return {"file": file, "id": local_id}


# Assets shared by both levels: scripts, shaders and meshes.
assets = Scene(10)
script_names = ["Director", "CameraPath", "Spinner", "Orbiter", "BallRoller", "Checker", "SkyMaker", "Sway"]
scripts = {name: shared(SHARED, assets.add("MonoScript", {
    "m_Name": name, "m_ClassName": name, "m_Namespace": "MivraDemo", "m_AssemblyName": "Demo.dll"}))
    for name in script_names}
shaders = {name: assets.add("Shader", {"m_Name": "Demo/" + name, "m_Script": text})
           for name, text in [("Glass", GLASS), ("Glow", GLOW), ("Sky", SKY)]}
meshes = {}
for built in (cube_mesh(), plane_mesh(24, 6, 24), sphere_mesh(12, 20)):
    meshes[built["fields"]["m_Name"]] = shared(SHARED, assets.add(built["class"], built["fields"]))


def box_collider(size=(1, 1, 1), centre=(0, 0, 0)):
    return (65, "BoxCollider", {"m_Size": vec(*size), "m_Center": vec(*centre)})


def sphere_collider(radius, material=None):
    return (135, "SphereCollider", {"m_Radius": radius, "m_Center": vec(0, 0, 0), "m_Material": material})


def rigidbody(mass, drag=0.0, angular_drag=0.05):
    return (54, "Rigidbody", {"m_Mass": mass, "m_Drag": drag, "m_AngularDrag": angular_drag, "m_UseGravity": True})


def curve_key(time, value, slope=(0, 0, 0)):
    return {"time": time, "value": vec(*value), "inSlope": vec(*slope), "outSlope": vec(*slope)}


def clip(name, keys, events=()):
    """A looping clip that moves its object through the keys' positions."""
    return {"m_Name": name, "m_WrapMode": 2, "m_PositionCurves": [
        {"path": "", "curve": {"m_PreInfinity": 2, "m_PostInfinity": 2, "m_Curve": keys}}],
        "m_Events": [{"time": time, "functionName": function, "data": "", "floatParameter": 0}
                     for time, function in events]}


# Lit textured objects draw with the engine's built-in diffuse shader, which
# receives the sun's shadows in the forward path.
BUILTIN_DIFFUSE = {"file": "library/mivra default resources", "id": 7}


def material(scene, file, name, shader, rgba):
    shader_reference = BUILTIN_DIFFUSE if shader == "Lit Textured" else shared(SHARED, shaders[shader])
    return shared(file, scene.add("Material", {"m_Name": name, "m_Shader": shader_reference,
                                               "m_SavedProperties": {"m_Colors": [
                                                   {"first": {"name": "_Color"}, "second": color(*rgba)}]}}))


def materials(scene, file, table):
    """Materials by name from (name, shader, colour); the file's preload list names all its assets."""
    made = {name: material(scene, file, name, shader, rgba) for name, shader, rgba in table}
    scene.objects.insert(0, {"id": 1, "class": "PreloadData", "fields": {
        "m_Assets": [{"id": o["id"]} for o in scene.objects]}})
    return made


BANNER = """Shader "Demo/Banner" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) _MainTex ("Base", 2D) = "white" {} }
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Cull Off
            Material { Diffuse [_Color] Ambient [_Color] }
            Lighting On
            SetTexture [_MainTex] { combine texture * primary DOUBLE }
        }
    }
}"""
TITLE = """Shader "Demo/Title" {
    Properties { _MainTex ("Glyphs", 2D) = "white" {} _Color ("Text Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            Lighting Off Cull Off ZTest Always ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            SetTexture [_MainTex] { constantColor [_Color] combine constant, texture alpha * constant }
        }
    }
}"""
SPARK = """Shader "Demo/Spark" {
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            Cull Off ZWrite Off Blend One One
            BindChannels { Bind "vertex", vertex Bind "color", color }
            SetTexture [_Dummy] { combine primary }
        }
    }
}"""


def banner_mesh(left, top, z, width, height, columns, rows):
    """The banner's cloth in world space: a grid in the plane at z, its left edge at x = left."""
    vertices, uvs, triangles = [], [], []
    for row in range(rows):
        for column in range(columns):
            vertices.append((left + width * column / (columns - 1), top - height * row / (rows - 1), z))
            uvs.append((column / (columns - 1), 1 - row / (rows - 1)))
    for row in range(rows - 1):
        for column in range(columns - 1):
            a = row * columns + column
            triangles += [a, a + 1, a + columns, a + 1, a + columns + 1, a + columns]
    banner = mesh("Banner", vertices, [(0, 0, -1)] * len(vertices), uvs, triangles)
    # The cloth simulates the collision triangles' vertices.
    banner["fields"].update({"m_CollisionTriangles": triangles, "m_CollisionVertexCount": len(vertices)})
    return banner


def audio_clip(name, data, three_d, kind=20, stream=False):
    """kind 20 is a WAVE image, 14 an Ogg Vorbis stream."""
    return shared(SHARED, assets.add("AudioClip", {"m_Name": name, "m_Format": 2 if kind == 20 else 0, "m_Type": kind,
                                                   "m_3D": three_d, "m_AudioData": data, "m_Stream": stream}))


def courtyard_assets():
    """The courtyard's scripts, sounds, font and the banner's and sparks' looks."""
    for name in ["Impacts", "Sparks", "Gate", "Push", "Menu", "Title", "Logo"]:
        scripts[name] = shared(SHARED, assets.add("MonoScript", {
            "m_Name": name, "m_ClassName": name, "m_Namespace": "MivraDemo", "m_AssemblyName": "Demo.dll"}))
    for name, text in [("Banner", BANNER), ("Spark", SPARK), ("Title", TITLE)]:
        shaders[name] = assets.add("Shader", {"m_Name": "Demo/" + name, "m_Script": text})
    glyphs = assets.add("Texture2D", {"m_Name": "Title Glyphs", "m_Width": 256, "m_Height": 256,
                                      "m_CompleteImageSize": 65536, "m_TextureFormat": 1, "m_MipMap": False,
                                      "m_IsReadable": True, "m_ImageCount": 1, "m_TextureDimension": 2,
                                      "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 1},
                                      "image data": [0] * 65536})
    lettering = {"m_Name": "Title", "m_Shader": shared(SHARED, shaders["Title"]), "m_SavedProperties": {
        "m_Colors": [{"first": {"name": "_Color"}, "second": color(1.0, 0.95, 0.8)}],
        "m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {"m_Texture": {"id": glyphs},
                                                                 "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}
    # No font file of its own: fontconfig finds the family among the system's fonts.
    font = shared(SHARED, assets.add("Font", {"m_Name": "Title", "m_GridFont": False, "m_ConvertCase": -2,
                                              "m_Kerning": 1, "m_LineSpacing": 34, "m_FontSize": 28,
                                              "m_Ascent": 26, "m_Texture": {"id": glyphs},
                                              "m_DefaultMaterial": {"id": assets.add("Material", lettering)},
                                              "m_FontNames": ["DejaVu Serif"]}))
    banner = banner_mesh(5.0, 3.9, 4.5, 2.0, 1.2, 11, 7)
    return {
        "knock": audio_clip("Knock", make_sounds.impact(), True),
        "hum": audio_clip("Hum", make_sounds.hum(), True),
        "music": audio_clip("Music", make_sounds.music(), False, 14, True),
        "font": font,
        "banner mesh": shared(SHARED, assets.add(banner["class"], banner["fields"])),
        "banner": material(assets, SHARED, "Banner", "Banner", (1, 1, 1, 1)),
        "spark": material(assets, SHARED, "Spark", "Spark", (1, 1, 1, 1)),
        "wood": material(assets, SHARED, "Wood", "Lit Textured", (1, 1, 1, 1)),
    }


def component_id(scene, owner, cls):
    return next(o["id"] for o in scene.objects if o["class"] == cls and o["fields"]["m_GameObject"]["id"] == owner)


def audio_source(clip, volume, loop=False, play=False, rolloff=None):
    """rolloff: the custom roll-off curve's (distance, volume) keys, linear between them."""
    fields = {"m_audioClip": clip, "m_PlayOnAwake": play, "m_Volume": volume, "Loop": loop}
    if rolloff is not None:
        keys = [{"time": d, "value": v, "inSlope": 0, "outSlope": 0} for d, v in rolloff]
        for key, after in zip(keys, keys[1:]):
            key["outSlope"] = after["inSlope"] = (after["value"] - key["value"]) / (after["time"] - key["time"])
        fields.update({"rolloffMode": 2, "MinDistance": 1, "MaxDistance": rolloff[-1][0],
                       "rolloffCustomCurve": {"m_Curve": keys, "m_PreInfinity": 2, "m_PostInfinity": 2}})
    return (82, "AudioSource", fields)


def ball_sound():
    """The ball's knocks, muffled by a low-pass filter behind the glass."""
    return [audio_source(courtyard["knock"], 1.0), (169, "AudioLowPassFilter", {"m_CutoffFrequency": 22000})]


def impacts_script(sparks):
    return (scripts["Impacts"], {"knock": courtyard["knock"], "sparks": {"id": sparks}, "muffledHertz": 900})


def add_sparks(scene):
    """The sparks the ball's knocks throw: they fall, bounce and report what they land on."""
    sparks = scene.game_object("Sparks", (0, 0, 0), scripts=[(scripts["Sparks"], {})], extra=[
        (15, "EllipsoidParticleEmitter", {"m_Enabled": True, "m_Emit": False, "minSize": 0.15, "maxSize": 0.15, "minEnergy": 1.2,
                                          "maxEnergy": 1.2, "Simulate in Worldspace?": True, "m_OneShot": False,
                                          "m_Ellipsoid": vec(0, 0, 0)}),
        (26, "ParticleRenderer", {"m_Enabled": True, "m_Materials": [courtyard["spark"]], "m_SubsetIndices": [],
                                  "m_StaticBatchRoot": None, "m_MaxParticleSize": 0.25})], physics=[
        # Neither can be switched off.
        (12, "ParticleAnimator", {"Does Animate Color?": False, "force": vec(0, -9.8, 0), "damping": 1,
                                  "sizeGrow": -0.5}),
        (76, "WorldParticleCollider", {"m_BounceFactor": 0.4, "m_CollisionEnergyLoss": 0,
                                       "m_CollidesWith": {"m_Bits": 4294967295}, "m_SendCollisionMessage": True,
                                       "m_MinKillVelocity": 0})])
    return component_id(scene, sparks, "EllipsoidParticleEmitter")


def add_courtyard(scene, materials_):
    """The gate, the banner, the lamp's hum and the objects kept across levels:
    the music with the menu, the title and the logo."""
    # The gate's leaf, left of the boxes, turns about a vertical hinge at its
    # far edge beside its post; the ball, pushed left after its knock, opens it.
    scene.game_object("Gate post", (-2.3, 1.2, 4.05), scale=(0.2, 2.4, 0.2), mesh=meshes["Cube"],
                      material=materials_["Brick"], physics=[box_collider()])
    scene.game_object("Gate", (-2.3, 1.1, 3.1), scale=(0.15, 2, 1.6), mesh=meshes["Cube"],
                      material=courtyard["wood"],
                      scripts=[checker((0.55, 0.35, 0.2), (0.45, 0.28, 0.15), 4),
                               (scripts["Gate"], {"swingDegrees": 10})],
                      physics=[rigidbody(2, 0.0, 0.2), box_collider(),
                               (59, "HingeJoint", {"m_Anchor": vec(0, 0, 0.5), "m_Axis": vec(0, 1, 0)})])
    # The banner's left edge lies inside its pole's collider, which holds it.
    pole = scene.game_object("Banner pole", (5, 2, 4.5), scale=(0.15, 4, 0.15), mesh=meshes["Cube"],
                             material=materials_["Stone"], physics=[box_collider()])
    scene.game_object("Banner", (0, 0, 0), scripts=[checker((0.75, 0.1, 0.1), (0.95, 0.8, 0.2), 2)], extra=[
        (160, "InteractiveCloth", {"m_Mesh": courtyard["banner mesh"], "m_Thickness": 0.04,
                                   "m_ExternalAcceleration": vec(0, 0, 1.5), "m_RandomAcceleration": vec(1, 0, 2),
                                   "m_AttachedColliders": [{"m_Collider": {"id": component_id(scene, pole, "BoxCollider")},
                                                            "m_TwoWayInteraction": False, "m_Tearable": False}]}),
        (161, "ClothRenderer", {"m_Enabled": True, "m_Materials": [courtyard["banner"]], "m_SubsetIndices": [],
                                "m_StaticBatchRoot": None, "m_PauseWhenNotVisible": False})])
    # The lamp hums as it circles, fading with distance along its own curve.
    scene.game_object("Lamp hum", (2, 1.5, -1.5), scripts=[
        (scripts["Orbiter"], {"centre": vec(0, 1.2, 0), "radius": 2.5, "degreesPerFrame": 2})], extra=[
        audio_source(courtyard["hum"], 0.8, loop=True, play=True,
                     rolloff=[(0, 1.0), (4, 0.7), (9, 0.3), (16, 0.0)])])
    scene.game_object("Music", (0, 0, 0), scripts=[(scripts["Menu"], {"volumeStep": 0.1})],
                      extra=[audio_source(courtyard["music"], 0.6, loop=True, play=True)])
    # GUI elements stand in viewport coordinates; the logo is its pixel inset alone.
    scene.game_object("Title", (0.5, 0.96, 0), scripts=[
        (scripts["Title"], {"levelNames": ["The Courtyard", "The Hall", "The Meadow"]})], extra=[
        (132, "GUIText", {"m_Text": "", "m_Anchor": 1, "m_Alignment": 1, "m_PixelCorrect": True,
                          "m_LineSpacing": 1, "m_TabSize": 4, "m_Font": courtyard["font"]})])
    scene.game_object("Logo", (1, 1, 0), scale=(0, 0, 1), scripts=[(scripts["Logo"], {})], extra=[
        (131, "GUITexture", {"m_Texture": None, "m_Color": color(0.5, 0.5, 0.5, 0.5),
                             "m_PixelInset": {"x": -74, "y": -74, "width": 64, "height": 64}})])


def add_hall_sound(scene):
    """The hall's echo: a reverb zone over the whole hall."""
    scene.game_object("Hall reverb", (0, 1.5, 0), extra=[
        (167, "AudioReverbZone", {"m_MinDistance": 10, "m_MaxDistance": 16, "m_ReverbPreset": 8})])


# The ball's rubber: it grips the ground and bounces a little off the boxes.
rubber = shared(SHARED, assets.add("PhysicMaterial", {"m_Name": "Rubber", "dynamicFriction": 0.8,
                                                      "staticFriction": 0.9, "bounciness": 0.3}))
# The director block hovers, then hops: each hop's top calls the director.
DIRECTOR_HEIGHT = 3.2
clips = {name: shared(SHARED, assets.add("AnimationClip", clip(name, keys, events))) for name, keys, events in [
    ("Hover", [curve_key(0, (0, DIRECTOR_HEIGHT, 0)), curve_key(1, (0, DIRECTOR_HEIGHT + 0.3, 0)),
               curve_key(2, (0, DIRECTOR_HEIGHT, 0))], []),
    ("Hop", [curve_key(0, (0, DIRECTOR_HEIGHT, 0), (0, 4, 0)), curve_key(0.5, (0, DIRECTOR_HEIGHT + 1, 0)),
             curve_key(1, (0, DIRECTOR_HEIGHT, 0), (0, -4, 0))], [(0.5, "OnHop")])]}
courtyard = courtyard_assets()
level1_materials = materials(assets, SHARED, [
    ("Stone", "Lit Textured", (1, 1, 1, 1)), ("Brick", "Lit Textured", (1, 1, 1, 1)),
    ("Ball", "Lit Textured", (1, 1, 1, 1)), ("Glass", "Glass", (0.3, 0.6, 1.0, 0.45)),
    ("Lamp", "Glow", (1.0, 0.55, 0.2, 1)), ("Gold", "Lit Textured", (1.0, 0.8, 0.3, 1)),
    ("Sky", "Sky", (1, 1, 1, 1)), ("Crate", "Lit Textured", (1, 1, 1, 1))])
level2_assets = Scene(10)
TENTACLE_BONES, TENTACLE_BONE_LENGTH = 5, 0.9
tentacle = tentacle_mesh(TENTACLE_BONES, TENTACLE_BONE_LENGTH, 0.6, 0.06, 16, 4)
tentacle_mesh_ref = shared(LEVEL2_SHARED, level2_assets.add(tentacle["class"], tentacle["fields"]))
level2_materials = materials(level2_assets, LEVEL2_SHARED, [
    ("Tiles", "Lit Textured", (1, 1, 1, 1)), ("Pillar", "Lit Textured", (1, 1, 1, 1)),
    ("Lamp", "Glow", (0.4, 1.0, 0.6, 1)), ("Sky", "Sky", (1, 1, 1, 1)), ("Tentacle", "Lit Textured", (1, 1, 1, 1))])

def checker(first, second, cells):
    return (scripts["Checker"], {"first": color(*first), "second": color(*second), "cells": cells})


def camera(scene, sky, sky_colors, path, mover="CameraPath", far=100):
    """path: the fields of the mover, the script that moves the camera."""
    # Tag 5 makes it the main camera.
    return scene.game_object("Main Camera", (0, 4, -12), tag=5, scripts=[
        (scripts[mover], path),
        (scripts["SkyMaker"], {"zenith": color(*sky_colors[0]), "horizon": color(*sky_colors[1]),
                               "ground": color(*sky_colors[2])})], extra=[
        (20, "Camera", {"m_ClearFlags": 1, "m_BackGroundColor": color(0, 0, 0), "near clip plane": 0.3,
                        "far clip plane": far, "field of view": 60, "orthographic": False,
                        "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
                        "m_Depth": 0, "m_CullingMask": {"m_Bits": 4294967295}, "m_RenderingPath": 1,
                        "m_TargetTexture": None}),
        (45, "Skybox", {"m_CustomSkybox": sky}), (81, "AudioListener", {}), (92, "GUILayer", {})])


def light(scene, name, kind, position, rotation, rgb, intensity, range_, scripts_=(), shadows=0):
    """Shadows 0 none, 1 hard, 2 soft."""
    scene.game_object(name, position, rotation, scripts=scripts_, extra=[
        (108, "Light", {"m_Type": kind, "m_Color": color(*rgb), "m_Intensity": intensity, "m_Range": range_,
                        "m_Shadows": {"m_Type": shadows, "m_Resolution": -1, "m_Strength": 0.8,
                                      "m_Projection": 1, "m_Bias": 0.05}})])


def render_settings(scene, ambient, sky):
    scene.add("RenderSettings", {"m_AmbientLight": color(*ambient), "m_SkyboxMaterial": sky})


# Level 1: a courtyard under a day sky.
level1 = Scene(100)
fields = {
    "PlayerSettings": {"companyName": "Mivra", "productName": "Demo", "displayResolutionDialog": 0,
                       "defaultScreenWidth": 640, "defaultScreenHeight": 480, "defaultIsFullScreen": False},
    "MonoManager": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll", "Demo.dll"]},
    "BuildSettings": {"m_Version": "3.0.0f5", "levels": ["Assets/Courtyard.scene", "Assets/Hall.scene"]},
}
managers = [{"id": i, "class": cls, "fields": fields.get(cls, {})} for i, cls in
            [(1, "PlayerSettings"), (2, "InputManager"), (4, "AudioManager"), (6, "MonoManager"), (7, "RenderManager"),
             (8, "TimeManager"), (11, "PhysicsManager"), (12, "BuildSettings"), (14, "QualitySettings")]]
m = level1_materials
render_settings(level1, (0.25, 0.25, 0.3), m["Sky"])
camera(level1, m["Sky"], [(0.2, 0.4, 0.85), (0.75, 0.85, 0.95), (0.35, 0.3, 0.25)],
       {"centre": vec(0, 1, 0), "radius": 11, "height": 4.5, "degreesPerFrame": 0.6, "startDegrees": -90})
light(level1, "Sun", 1, (0, 10, 0), euler(50, 30), (1.0, 0.95, 0.85), 0.6, 10, shadows=1)
light(level1, "Lamp light", 2, (2, 1.5, -1.5), None, (1.0, 0.55, 0.2), 1.0, 6,
      [(scripts["Orbiter"], {"centre": vec(0, 1.2, 0), "radius": 2.5, "degreesPerFrame": 2})])
# The ground's collider is a slab under its plane.
level1.game_object("Ground", (0, 0, 0), mesh=meshes["Ground"], material=m["Stone"],
                   scripts=[checker((0.55, 0.55, 0.5), (0.35, 0.35, 0.33), 2)],
                   physics=[box_collider((24, 1, 24), (0, -0.5, 0))])
for index, (x, z, height) in enumerate([(-4, 2, 2), (4, 2, 3), (-3, -3, 1)]):
    level1.game_object("Block %d" % (index + 1), (x, height / 2, z), scale=(1.5, height, 1.5), mesh=meshes["Cube"],
                       material=m["Brick"], scripts=[checker((0.7, 0.3, 0.2), (0.9, 0.85, 0.8), 4)] if index == 0 else [],
                       physics=[box_collider()])
level1.game_object("Spinning block", (3, 1, -3), scale=(1.2, 1.2, 1.2), mesh=meshes["Cube"], material=m["Brick"],
                   scripts=[(scripts["Spinner"], {"tilt": vec(0, 20, 0), "degreesPerFrame": 3})])
# The ball rolls under the arrow keys; at frame 40 it is pushed into the
# stack of boxes so that every run shows the knock.
sparks = add_sparks(level1)
level1.game_object("Ball", (0, 0.75, 0), scale=(1.5, 1.5, 1.5), mesh=meshes["Sphere"], material=m["Ball"],
                   scripts=[checker((0.2, 0.5, 0.9), (0.95, 0.95, 0.95), 6),
                            (scripts["BallRoller"], {"force": 15, "kickFrame": 40, "kick": vec(0, 0, 6)}),
                            impacts_script(sparks), (scripts["Push"], {"frame": 160, "velocity": vec(-5, 0, 0)})],
                   extra=ball_sound(),
                   physics=[rigidbody(1, 0.1, 0.3), sphere_collider(0.5, rubber)])
# A pyramid of six boxes in front of the ball.
for index, (x, y) in enumerate([(-1.05, 0.5), (0, 0.5), (1.05, 0.5), (-0.525, 1.5), (0.525, 1.5), (0, 2.5)]):
    level1.game_object("Box %d" % (index + 1), (x, y, 4), mesh=meshes["Cube"], material=m["Crate"],
                       scripts=[checker((0.75, 0.55, 0.3), (0.55, 0.35, 0.2), 2)] if index == 0 else [],
                       physics=[rigidbody(0.4), box_collider()])
level1.game_object("Glass pane", (0, 1.5, -2.5), scale=(4, 3, 0.2), mesh=meshes["Cube"], material=m["Glass"],
                   physics=[box_collider()])
level1.game_object("Lamp", (2, 1.5, -1.5), scale=(0.3, 0.3, 0.3), mesh=meshes["Sphere"], material=m["Lamp"],
                   scripts=[(scripts["Orbiter"], {"centre": vec(0, 1.2, 0), "radius": 2.5, "degreesPerFrame": 2})])
# Kept across the switch: the director, carried by a spinning gold block
# that hovers and, from frame 120 to 240, hops.
level1.game_object("Director", (0, DIRECTOR_HEIGHT, 0), scale=(0.6, 0.6, 0.6), mesh=meshes["Cube"],
                   material=m["Gold"], scripts=[
                       (scripts["Director"], {"frames": 900, "levelOneFrames": 300, "levelTwoFrames": 300,
                                              "hopFrom": 120, "hopUntil": 240}),
                       (scripts["Spinner"], {"tilt": vec(45, 0, 45), "degreesPerFrame": 1.5})],
                   extra=[(111, "Animation", {"m_Animation": clips["Hover"], "m_Animations": list(clips.values()),
                                              "m_WrapMode": 0, "m_PlayAutomatically": True, "m_AnimatePhysics": False,
                                              "m_AnimateOnlyIfVisible": False})])
add_courtyard(level1, m)

# Level 2: a hall of pillars at dusk.
level2 = Scene(1)
m = level2_materials
render_settings(level2, (0.2, 0.15, 0.25), m["Sky"])
camera(level2, m["Sky"], [(0.1, 0.1, 0.35), (0.95, 0.5, 0.3), (0.15, 0.1, 0.1)],
       {"centre": vec(0, 1.5, 0), "radius": 9, "height": 3, "degreesPerFrame": -0.8, "startDegrees": -60})
light(level2, "Moon", 1, (0, 10, 0), euler(35, -60), (0.6, 0.6, 0.9), 0.5, 10)
light(level2, "Wisp light", 2, (0, 1, 0), None, (0.4, 1.0, 0.6), 1.2, 7,
      [(scripts["Orbiter"], {"centre": vec(0, 1.5, 0), "radius": 3.5, "degreesPerFrame": -3})])
level2.game_object("Floor", (0, 0, 0), mesh=meshes["Ground"], material=m["Tiles"],
                   scripts=[checker((0.3, 0.3, 0.45), (0.6, 0.6, 0.7), 1)])
for index in range(6):
    angle = math.radians(60 * index)
    level2.game_object("Pillar %d" % (index + 1), (5 * math.cos(angle), 2, 5 * math.sin(angle)), scale=(0.8, 4, 0.8),
                       mesh=meshes["Cube"], material=m["Pillar"],
                       scripts=[checker((0.85, 0.8, 0.7), (0.6, 0.55, 0.5), 2)] if index == 0 else [])
level2.game_object("Wisp", (0, 1, 0), scale=(0.35, 0.35, 0.35), mesh=meshes["Sphere"], material=m["Lamp"],
                   scripts=[(scripts["Orbiter"], {"centre": vec(0, 1.5, 0), "radius": 3.5, "degreesPerFrame": -3})])
# A skinned tentacle beside the middle of the hall; its bones sway, each a little
# later than the one below, so that a wave runs up it.
bones = []  # filled below, once the bones exist
parent = level2.game_object("Tentacle", (2.5, 0, 0.5), scripts=[checker((0.75, 0.3, 0.35), (0.95, 0.8, 0.55), 4)],
                            extra=[(137, "SkinnedMeshRenderer", {
                                "m_Enabled": True, "m_Materials": [m["Tentacle"]], "m_SubsetIndices": [],
                                "m_StaticBatchRoot": None, "m_Quality": 2, "m_UpdateWhenOffscreen": False,
                                "m_SkinNormals": True, "m_Mesh": tentacle_mesh_ref, "m_Bones": bones})])
# The foot bone stands still.
for bone in range(TENTACLE_BONES):
    sway = [(scripts["Sway"], {"degrees": 24, "degreesPerFrame": 2.5, "phaseDegrees": -50 * bone})] if bone else []
    parent = level2.game_object("Bone %d" % (bone + 1), (0, TENTACLE_BONE_LENGTH if bone else 0, 0), scripts=sway,
                                parent=parent)
    bones.append({"id": level2.transforms[parent]["id"]})
add_hall_sound(level2)


# The scripts of the meadow and of two players.
scripts.update({name: shared(SHARED, assets.add("MonoScript", {
    "m_Name": name, "m_ClassName": name, "m_Namespace": "MivraDemo", "m_AssemblyName": "Demo.dll"}))
    for name in ["Meadow", "Walker", "Follower", "RollOrWalk", "TwoPlayers", "NetworkBall", "Pickup"]})
scripts["Terrain"] = shared(SHARED, assets.add("MonoScript", {
    "m_Name": "Terrain", "m_ClassName": "Terrain", "m_Namespace": "MivraEngine", "m_AssemblyName": "MivraEngine.dll"}))


def add_component(scene, go, class_id, cls, fields):
    """Gives a game object made earlier one more component."""
    component = scene.add(cls, dict(fields, m_GameObject={"id": go}))
    owner = next(o for o in scene.objects if o["id"] == go)
    owner["fields"]["m_Component"].append({"first": class_id, "second": {"id": component}})


def network_view(scene, go, scene_id=0, observed=None):
    """scene_id 0 for a prefab's view, which gets its ID when instantiated;
    observed: a game object whose transform the view keeps in step."""
    add_component(scene, go, 148, "NetworkView", {
        "m_Enabled": 1, "m_StateSynchronization": 0 if observed is None else 1,
        "m_Observed": None if observed is None else {"id": scene.transforms[observed]["id"]},
        "m_ViewID": {"m_ID": scene_id, "m_Type": 1 if scene_id else 0}})


def prefab(go):
    """A prefab stays inactive; only its copies play."""
    next(o for o in assets.objects if o["id"] == go)["fields"]["m_IsActive"] = 0
    return shared(SHARED, go)


def two_players(scene):
    """Two players over the network: the courtyard's ball is the serving
    player's, kept in step by a network view; the joining player's ball and
    the pickup are prefabs the players network-instantiate; the players'
    messenger carries the chat."""
    ball = next(o["id"] for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Ball")
    network_view(scene, ball, 1, observed=ball)
    visitor_material = material(assets, SHARED, "Visitor", "Lit Textured", (1, 1, 1, 1))
    visitor = assets.game_object("Visitor ball", (0, 0, 0), scale=(1.5, 1.5, 1.5), mesh=meshes["Sphere"],
                                 material=visitor_material, scripts=[
                                     checker((0.3, 0.75, 0.3), (0.95, 0.95, 0.95), 6),
                                     (scripts["BallRoller"], {"force": 15, "kickFrame": -1, "kick": vec(0, 0, 0)}),
                                     (scripts["NetworkBall"], {})],
                                 physics=[rigidbody(1, 0.1, 0.3), sphere_collider(0.5, rubber)])
    network_view(assets, visitor, observed=visitor)
    pickup = assets.game_object("Pickup", (0, 0, 0), scale=(0.6, 0.6, 0.6), mesh=meshes["Cube"],
                                material=level1_materials["Gold"], scripts=[
                                    (scripts["Spinner"], {"tilt": vec(45, 0, 45), "degreesPerFrame": 4}),
                                    (scripts["Pickup"], {})])
    network_view(assets, pickup)
    prefabs = {"visitorBall": prefab(visitor), "pickup": prefab(pickup)}
    managers.append({"id": 16, "class": "NetworkManager", "fields": {"m_AssetToPrefab": [
        {"first": {"data[0]": 0x4D697672, "data[1]": 0x6144656D, "data[2]": 0x6F000000, "data[3]": index + 1},
         "second": reference} for index, reference in enumerate(prefabs.values())]}})
    # Each player's window keeps playing while the other one has the focus.
    fields["PlayerSettings"]["runInBackground"] = True
    players = scene.game_object("Players", (0, 0, 0), scripts=[(scripts["TwoPlayers"], dict(
        prefabs, defaultPort=25000, visitorStart=vec(7, 0.75, -7), visitorPush=vec(-4, 0, 0),
        pickupPlace=vec(2, 0.75, -7), serverChat="Welcome to the courtyard!",
        visitorChat="Hello from the visitor!"))])
    network_view(scene, players, 2)


two_players(level1)
# The preload list names the assets added since.
assets.objects[0]["fields"]["m_Assets"] = [{"id": o["id"]} for o in assets.objects[1:]]

# Level 3: a meadow in a valley, a terrain of generated heights, three splat
# layers and trees bent by a wind zone. The ball rolls down the hill in the
# south on the terrain's collider; a key switches to a walker on a character
# controller. The grass is planted by the level's script.
MEADOW_SHARED = "sharedassets2.assets"
MEADOW_SIDE = 129
MEADOW_SIZE = (128.0, 16.0, 128.0)
MEADOW_ALPHA = 64
# On the path, high on the hill.
MEADOW_BALL_START = (128.0 * 0.522, 0, 8.0)
MEADOW_WALKER_START = (70.0, 0, 44.0)


def meadow_height(u, v):
    """Normalised height at (u, v), each 0-1 across the terrain: gently rolling
    ground, a hill in the south and the valley's walls east and west."""
    hill = 0.7 * max(0.0, 1 - v / 0.35) ** 2
    rolling = 0.08 + 0.03 * math.sin(u * 11) * math.cos(v * 7)
    walls = 0.55 * (max(0.0, abs(u - 0.5) - 0.3) / 0.2) ** 2
    return min(1.0, hill + rolling + walls)


def meadow_world_height(x, z):
    return MEADOW_SIZE[1] * meadow_height(x / MEADOW_SIZE[0], z / MEADOW_SIZE[2])


def meadow_path_centre(v):
    """Where the earth path down the hill and through the valley runs (u)."""
    return 0.5 + 0.06 * math.sin(v * 6)


def hashed(x, y, seed):
    """A repeatable pseudo-random number in [0, 1) for integer coordinates."""
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return (n ^ (n >> 16)) / 2.0 ** 32


def meadow_weights(u, v):
    """Grass, earth and rock at (u, v), summing to 1: rock where the slope is
    steep, earth along the path, grass elsewhere."""
    step = 1.0 / (MEADOW_SIDE - 1)
    rise = [(meadow_height(u + step, v) - meadow_height(u - step, v)) * MEADOW_SIZE[1] / (2 * step * MEADOW_SIZE[0]),
            (meadow_height(u, v + step) - meadow_height(u, v - step)) * MEADOW_SIZE[1] / (2 * step * MEADOW_SIZE[2])]
    rock = min(1.0, max(0.0, (math.hypot(*rise) - 0.3) / 0.2))
    earth = (1 - rock) * min(1.0, max(0.0, 1.5 - abs(u - meadow_path_centre(v)) / 0.02))
    return [1 - rock - earth, earth, rock]


def texture_asset(name, width, height, data, wrap):
    """An RGB24 (3 bytes a texel) or ARGB32 (4) texture of data, rows from the bottom."""
    return {"m_Name": name, "m_Width": width, "m_Height": height, "m_CompleteImageSize": len(data),
            "m_TextureFormat": 3 if len(data) == 3 * width * height else 5, "m_MipMap": False,
            "m_IsReadable": True, "m_ImageCount": 1, "m_TextureDimension": 2,
            "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": wrap}, "image data": data}


def speckled(name, rgb, seed, size=16):
    """A tiling layer texture: its colour, each texel lighter or darker."""
    data = []
    for y in range(size):
        for x in range(size):
            shade = 0.75 + 0.5 * hashed(x, y, seed)
            data += [min(255, int(c * shade)) for c in rgb]
    return texture_asset(name, size, size, data, 0)


def splat_weight_texture():
    """ARGB32: alpha, red, green, blue bytes; layers 0-2 in red, green and blue."""
    data = []
    for y in range(MEADOW_ALPHA):
        for x in range(MEADOW_ALPHA):
            w = meadow_weights((x + 0.5) / MEADOW_ALPHA, (y + 0.5) / MEADOW_ALPHA)
            data += [0] + [min(255, max(0, int(c * 255 + 0.5))) for c in w]
    return texture_asset("SplatAlpha 0", MEADOW_ALPHA, MEADOW_ALPHA, data, 1)


def tree_mesh():
    """A broadleaf tree: sub-mesh 0 a square trunk up to 2.6, sub-mesh 1 a
    crown of eight faces around 4.2, each face flat."""
    vertices, normals, trunk, crown = [], [], [], []

    def face(points, indices):
        a, b, c = points[0], points[1], points[2]
        n = [(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
             (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
             (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])]
        length = math.sqrt(sum(x * x for x in n))
        first = len(vertices)
        vertices.extend(points)
        normals.extend([tuple(-x / length for x in n)] * len(points))
        indices += [first + i for i in ([0, 1, 2] if len(points) == 3 else [0, 1, 2, 0, 2, 3])]

    corners = [(0.22, 0.22), (0.22, -0.22), (-0.22, -0.22), (-0.22, 0.22)]
    for i in range(4):
        (x0, z0), (x1, z1) = corners[i], corners[(i + 1) % 4]
        face([(x0, 0, z0), (x0, 2.6, z0), (x1, 2.6, z1), (x1, 0, z1)], trunk)
    ring = [(2.0 * math.cos(a * math.pi / 2), 4.2, 2.0 * math.sin(a * math.pi / 2)) for a in range(4)]
    for i in range(4):
        p, q = ring[i], ring[(i + 1) % 4]
        face([q, (0, 6.6, 0), p], crown)
        face([p, (0, 2.2, 0), q], crown)
    built = mesh("Broadleaf", vertices, normals, [(0, 0)] * len(vertices), trunk + crown)
    whole = built["fields"]["m_SubMeshes"][0]
    built["fields"]["m_SubMeshes"] = [
        dict(whole, indexCount=len(trunk), triangleCount=len(trunk) // 3),
        dict(whole, firstByte=2 * len(trunk), indexCount=len(crown), triangleCount=len(crown) // 3)]
    return built


# The tree renderer bends (wind), scales and squashes mesh trees; their
# picture for the far billboards is drawn unscaled. Lit by the first tree
# light and an ambient term; the mesh trees cast their bent shapes' shadows.
TREE_PLACE = """uniform mat4 _TerrainEngineBendTree;
uniform vec4 _Scale;
uniform vec4 _SquashPlaneNormal;
uniform float _SquashAmount;
vec4 TreeVertex() {
    vec4 v = _TerrainEngineBendTree * vec4(gl_Vertex.xyz * SCALE, 1.0);
    SQUASH
    return v;
}
"""
TREE_VERTEX = """uniform vec4 _Color;
uniform vec4 _TerrainTreeLightDirections0;
uniform vec4 _TerrainTreeLightColors0;
varying vec4 shade;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * TreeVertex();
    vec3 normal = normalize((_TerrainEngineBendTree * vec4(gl_Normal, 0.0)).xyz);
    float lit = max(dot(normal, _TerrainTreeLightDirections0.xyz), 0.0);
    shade = vec4(_Color.rgb * (vec3(0.4) + lit * _TerrainTreeLightColors0.rgb), 1.0);
}
"""
TREE_SQUASH = """float across = dot(_SquashPlaneNormal.xyz, v.xyz - vec3(0.0, _SquashPlaneNormal.w, 0.0));
    v.xyz -= _SquashPlaneNormal.xyz * across * (1.0 - _SquashAmount);"""
# The depth of the bent shape for the sun's shadow map; the sun is the only
# light of the meadow that casts.
TREE_CASTER = """#ifdef VERTEX
PLACE
uniform vec4 mivra_LightShadowBias;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * TreeVertex();
    gl_Position.z += mivra_LightShadowBias.x * gl_Position.w;
}
#endif
#ifdef FRAGMENT
void main() {
    gl_FragColor = vec4(0.0);
}
#endif
"""


def tree_caster_pass(place):
    return ('        Pass {\n            Name "ShadowCaster"\n            Tags { "LightMode" = "ShadowCaster" }\n'
            '            Fog { Mode Off }\n            ZWrite On ZTest LEqual\n'
            '            Program "vp" { SubProgram "opengl " { Keywords { "SHADOWS_DEPTH" } "!!GLSL\n%s" } }\n'
            '        }\n') % TREE_CASTER.replace("PLACE", place)


def tree_shader(name, tags, mesh_tree):
    place = TREE_PLACE.replace("SCALE", "_Scale.xyz" if mesh_tree else "1.0")
    place = place.replace("SQUASH", TREE_SQUASH if mesh_tree else "")
    program = ("#ifdef VERTEX\n" + place + TREE_VERTEX + "#endif\n"
               "#ifdef FRAGMENT\nvarying vec4 shade;\nvoid main() {\n    gl_FragColor = shade;\n}\n#endif\n")
    caster = tree_caster_pass(place) if mesh_tree else ""
    return ('Shader "%s" {\n    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }\n'
            '    SubShader {\n        Tags { %s }\n        Pass {\n'
            '            Program "vp" { SubProgram "opengl " { "!!GLSL\n%s" } }\n'
            '        }\n%s    }\n}\n') % (name, tags, program, caster)


def meadow_trees():
    """Trees on the grass, off the path and the hill, in three tints."""
    trees = []
    for index in range(400):
        u, v = 0.08 + 0.84 * hashed(index, 1, 7), 0.3 + 0.66 * hashed(index, 2, 7)
        if abs(u - meadow_path_centre(v)) < 0.08 or meadow_weights(u, v)[0] < 0.9 or len(trees) == 70:
            continue
        tint = (0xFFFFFFFF, 0xFFC0FFD0, 0xFFD0E8FF)[index % 3]
        size = 0.8 + 0.5 * hashed(index, 3, 7)
        trees.append({"position": {"x": round(u, 5), "y": round(meadow_height(u, v), 5), "z": round(v, 5)},
                      "widthScale": round(size, 3), "heightScale": round(size, 3), "color": {"rgba": tint},
                      "lightmapColor": {"rgba": 4294967295}, "index": 0})
    return trees


def meadow_level(scene, assets):
    """The meadow's scene and its assets; gives the managers the tree shaders' names."""
    tree_shaders = {name: shared(MEADOW_SHARED, assets.add("Shader", {"m_Name": name, "m_Script": tree_shader(
        name, tags, mesh_tree)})) for name, tags, mesh_tree in [
        ("Demo/Tree", '"BillboardShader" = "Demo/Tree Picture"', True),
        ("Demo/Tree Picture", '"RenderType" = "Opaque"', False)]}
    managers.append({"id": 5, "class": "ScriptMapper", "fields": {"m_Shaders": {"m_ObjectToName": [
        {"first": reference, "second": name} for name, reference in tree_shaders.items()]}}})
    layers = [shared(MEADOW_SHARED, assets.add("Texture2D", speckled(name, rgb, seed))) for name, rgb, seed in [
        ("Grass", (80, 140, 50), 1), ("Earth", (150, 115, 75), 2), ("Rock", (135, 130, 125), 3)]]
    weights = shared(MEADOW_SHARED, assets.add("Texture2D", splat_weight_texture()))
    tree = tree_mesh()
    tree_mesh_ref = shared(MEADOW_SHARED, assets.add(tree["class"], tree["fields"]))
    tree_materials = [shared(MEADOW_SHARED, assets.add("Material", {
        "m_Name": name, "m_Shader": tree_shaders["Demo/Tree"], "m_SavedProperties": {
            "m_Colors": [{"first": {"name": "_Color"}, "second": color(*rgba)}]}}))
        for name, rgba in [("Bark", (0.45, 0.32, 0.2, 1)), ("Leaves", (0.3, 0.6, 0.25, 1))]]
    # The prefab stays inactive: its mesh, materials and capsule make the trees.
    prefab = assets.game_object("Broadleaf", (0, 0, 0), mesh=tree_mesh_ref, material=tree_materials[0],
                                physics=[(136, "CapsuleCollider", {"m_Radius": 0.3, "m_Height": 2.6,
                                                                   "m_Direction": 1, "m_Center": vec(0, 1.3, 0)})])
    prefab_object = assets.objects[-1]
    prefab_object["fields"]["m_IsActive"] = 0
    renderer = next(o for o in assets.objects if o["class"] == "MeshRenderer" and o["fields"]["m_GameObject"]["id"] == prefab)
    renderer["fields"]["m_Materials"] = tree_materials
    levels = 3
    patches = sum(4 ** (levels - level) for level in range(levels + 1))
    heights = [min(32766, int(meadow_height(x / (MEADOW_SIDE - 1), z / (MEADOW_SIDE - 1)) * 32766 + 0.5))
               for x in range(MEADOW_SIDE) for z in range(MEADOW_SIDE)]
    # The level's script makes the patches' errors and bounds from the heights.
    terrain_data = shared(MEADOW_SHARED, assets.add("TerrainData", {
        "m_Name": "Meadow",
        "m_SplatDatabase": {"m_Splats": [{"texture": layer, "tileSize": {"x": 4, "y": 4},
                                          "tileOffset": {"x": 0, "y": 0}} for layer in layers],
                            "m_AlphaTextures": [weights], "m_AlphamapResolution": MEADOW_ALPHA,
                            "m_BaseMapResolution": 128},
        "m_DetailDatabase": {"m_TreeInstances": meadow_trees(),
                             "m_TreePrototypes": [{"prefab": shared(MEADOW_SHARED, prefab), "bendFactor": 1}]},
        "m_Heightmap": {"m_Heights": heights, "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": MEADOW_SIDE, "m_Height": MEADOW_SIDE, "m_Levels": levels,
                        "m_Scale": vec(MEADOW_SIZE[0] / (MEADOW_SIDE - 1), MEADOW_SIZE[1],
                                       MEADOW_SIZE[2] / (MEADOW_SIDE - 1))}}))
    m = materials(assets, MEADOW_SHARED, [
        ("Ball", "Lit Textured", (1, 1, 1, 1)), ("Walker", "Lit Textured", (1, 1, 1, 1)),
        ("Sky", "Sky", (1, 1, 1, 1))])

    render_settings(scene, (0.3, 0.3, 0.32), m["Sky"])
    light(scene, "Sun", 1, (0, 10, 0), euler(50, 160), (1.0, 0.96, 0.88), 0.65, 10, shadows=2)
    scene.game_object("Wind", (0, 0, 0), euler(0, 60), extra=[(182, "WindZone", {
        "m_Mode": 0, "m_Radius": 20, "m_WindMain": 1, "m_WindTurbulence": 1, "m_WindPulseMagnitude": 0.5,
        "m_WindPulseFrequency": 0.01})])
    scene.game_object("Terrain", (0, 0, 0), scripts=[(scripts["Terrain"], {
        "terrainData": terrain_data, "heightmapPixelError": 5.0, "basemapDistance": 120.0,
        "castShadows": True, "detailObjectDistance": 45.0, "treeDistance": 300.0,
        "treeBillboardDistance": 60.0, "treeCrossFadeLength": 10.0, "treeMaximumFullLODCount": 60}),
        (scripts["Meadow"], {})], physics=[
        (154, "TerrainCollider", {"m_TerrainData": terrain_data, "m_CreateTreeColliders": True})])
    x, _, z = MEADOW_BALL_START
    ball = scene.game_object("Ball", (x, meadow_world_height(x, z) + 0.8, z), scale=(1.5, 1.5, 1.5),
                             mesh=meshes["Sphere"], material=m["Ball"],
                             scripts=[checker((0.9, 0.3, 0.2), (0.95, 0.95, 0.95), 6),
                                      (scripts["BallRoller"], {"force": 15, "kickFrame": -1, "kick": vec(0, 0, 0)})],
                             physics=[rigidbody(1, 0.1, 0.3), sphere_collider(0.5, rubber)])
    # The walker falls the last half metre onto the terrain when the level starts.
    x, _, z = MEADOW_WALKER_START
    walker = scene.game_object("Walker", (x, meadow_world_height(x, z) + 1.4, z), euler(0, 180), scripts=[
        (scripts["Walker"], {"speed": 4})], physics=[(143, "CharacterController", {
            "m_Height": 1.8, "m_Radius": 0.4, "m_SlopeLimit": 45, "m_StepOffset": 0.4, "m_SkinWidth": 0.08,
            "m_MinMoveDistance": 0, "m_Center": vec(0, 0, 0)})])
    scene.game_object("Body", (0, -0.1, 0), scale=(0.7, 1.4, 0.5), mesh=meshes["Cube"], material=m["Walker"],
                      scripts=[checker((0.2, 0.35, 0.8), (0.9, 0.8, 0.3), 2)], parent=walker)
    scene.game_object("Head", (0, 0.75, 0), scale=(0.45, 0.45, 0.45), mesh=meshes["Sphere"], material=m["Walker"],
                      parent=walker)
    follower = camera(scene, m["Sky"], [(0.25, 0.45, 0.85), (0.8, 0.85, 0.9), (0.3, 0.35, 0.25)],
                      {"offset": vec(0, 4, -9)}, mover="Follower", far=400)
    scene.game_object("Player", (0, 0, 0), scripts=[(scripts["RollOrWalk"], {
        "ball": {"id": ball}, "walker": {"id": walker}, "follower": {"id": follower}, "switchKey": "c",
        "switchFrame": 200})])




fields["BuildSettings"]["levels"].append("Assets/Meadow.scene")
level3 = Scene(1)
level3_assets = Scene(10)
meadow_level(level3, level3_assets)

description = {
    "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "Demo.dll"]},
    # The engine's own shaders (the halo's among them) ship with the game.
    "builtinShaders": True,
    "files": [
        # Its prefabs hold scripts of other fields: no type trees.
        {"path": "Data/sharedassets0.assets", "streamPath": SHARED, "typeTrees": False, "objects": assets.objects},
        {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
         "objects": managers + level1.objects},
        {"path": "Data/sharedassets1.assets", "streamPath": LEVEL2_SHARED, "objects": level2_assets.objects},
        {"path": "Data/level0", "streamPath": "level0", "typeTrees": False, "objects": level2.objects},
        {"path": "Data/" + MEADOW_SHARED, "streamPath": MEADOW_SHARED, "objects": level3_assets.objects},
        {"path": "Data/level1", "streamPath": "level1", "typeTrees": False, "objects": level3.objects},
    ]}
# One object a line, so that changes show line by line.
lines = ['{', ' "scripts": ' + json.dumps(description["scripts"]) + ',',
         ' "builtinShaders": ' + json.dumps(description["builtinShaders"]) + ',', ' "files": [']
for file_index, file in enumerate(description["files"]):
    header = {key: value for key, value in file.items() if key != "objects"}
    lines.append('  ' + json.dumps(header)[:-1] + ', "objects": [')
    lines += ['   ' + json.dumps(o) + (',' if i + 1 < len(file["objects"]) else '') for i, o in enumerate(file["objects"])]
    lines.append('  ]}' + (',' if file_index + 1 < len(description["files"]) else ''))
lines += [' ]', '}']
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "Demo.json"), "w") as out:
    out.write("\n".join(lines) + "\n")
