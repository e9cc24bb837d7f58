#!/usr/bin/env python3
"""Writes the engine's primitive meshes (<name>.fbx.json, a Mesh's fields as the
game builder takes them) into this folder. Run it after changing a shape:
python3 make_meshes.py"""
import json
import math
import os
import struct

SEGMENTS = 24  # around the y axis
RINGS = 16  # from pole to pole


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def number(value):
    value = round(value, 6)
    return 0 if value == 0 else value


class Mesh:
    def __init__(self, name):
        self.name = name
        self.vertices, self.normals, self.uvs, self.tangents = [], [], [], []
        self.triangles = []

    def vertex(self, position, normal, uv, tangent, bitangent):
        """A vertex; the tangent runs along u, the bitangent along v."""
        self.vertices.append(position)
        self.normals.append(normal)
        self.uvs.append(uv)
        w = 1.0 if dot(cross(normal, tangent), bitangent) >= 0 else -1.0
        self.tangents.append(tangent + [w])
        return len(self.vertices) - 1

    def triangle(self, a, b, c):
        """Wound clockwise seen from the front (the side the normals face);
        triangles without area (at a pole) are dropped."""
        p = self.vertices
        face = cross(sub(p[b], p[a]), sub(p[c], p[a]))
        if dot(face, face) < 1e-12:
            return
        average = [self.normals[a][i] + self.normals[b][i] + self.normals[c][i] for i in range(3)]
        self.triangles.append((a, b, c) if dot(face, average) > 0 else (a, c, b))

    def quad(self, a, b, c, d):
        self.triangle(a, b, c)
        self.triangle(a, c, d)

    def fields(self):
        low = [min(v[i] for v in self.vertices) for i in range(3)]
        high = [max(v[i] for v in self.vertices) for i in range(3)]
        aabb = {"m_Center": vec([(low[i] + high[i]) / 2 for i in range(3)]),
                "m_Extent": vec([(high[i] - low[i]) / 2 for i in range(3)])}
        indices = [index for triangle in self.triangles for index in triangle]
        return {
            "m_Name": self.name,
            "m_SubMeshes": [{"firstByte": 0, "indexCount": len(indices), "isTriStrip": 0,
                             "triangleCount": len(self.triangles), "firstVertex": 0,
                             "vertexCount": len(self.vertices), "localAABB": aabb}],
            "m_IndexBuffer": list(struct.pack("<%dH" % len(indices), *indices)),
            "m_Vertices": [vec(v) for v in self.vertices],
            "m_UV": [{"x": number(u), "y": number(v)} for u, v in self.uvs],
            "m_Tangents": [dict(vec(t[:3]), w=t[3]) for t in self.tangents],
            "m_Normals": [vec(n) for n in self.normals],
            "m_LocalAABB": aabb,
            "m_CollisionTriangles": indices,
            "m_CollisionVertexCount": max(indices) + 1,
        }


def vec(v):
    return {"x": number(v[0]), "y": number(v[1]), "z": number(v[2])}


def grid(mesh, rows, columns, vertex):
    """A (rows + 1) by (columns + 1) sheet of vertex(row, column), joined by quads."""
    first = len(mesh.vertices)
    for row in range(rows + 1):
        for column in range(columns + 1):
            vertex(row, column)
    at = lambda row, column: first + row * (columns + 1) + column
    for row in range(rows):
        for column in range(columns):
            mesh.quad(at(row, column), at(row, column + 1), at(row + 1, column + 1), at(row + 1, column))


def around(column):
    """The direction at a column around the y axis, and the direction u grows there."""
    angle = 2 * math.pi * column / SEGMENTS
    return [math.cos(angle), 0.0, math.sin(angle)], [-math.sin(angle), 0.0, math.cos(angle)]


def cube():
    mesh = Mesh("Cube")
    for axis in range(3):
        for sign in (1.0, -1.0):
            normal = [0.0, 0.0, 0.0]
            normal[axis] = sign
            u = [0.0, 0.0, 0.0]
            u[(axis + 1) % 3] = 1.0
            v = cross(normal, u)
            corners = []
            for s, t in ((0, 0), (1, 0), (1, 1), (0, 1)):
                position = [0.5 * normal[i] + (s - 0.5) * u[i] + (t - 0.5) * v[i] for i in range(3)]
                corners.append(mesh.vertex(position, normal, (s, t), u, v))
            mesh.quad(*corners)
    return mesh


def rounded(name, half_height):
    """A sphere of radius 0.5 whose halves sit half_height above and below the
    centre (a capsule; a sphere when 0), its v running from bottom to top."""
    mesh = Mesh(name)
    half = RINGS // 2
    # Each half has its own equator ring, so a capsule gets its straight side.
    latitudes = [(-math.pi / 2 + math.pi * ring / RINGS, -half_height) for ring in range(half + 1)]
    latitudes += [(math.pi * ring / RINGS, half_height) for ring in range(half + 1)]
    if half_height == 0:
        del latitudes[half]
    top = 0.5 + half_height

    def vertex(row, column):
        latitude, offset = latitudes[row]
        out, u = around(column)
        normal = [math.cos(latitude) * out[0], math.sin(latitude), math.cos(latitude) * out[2]]
        position = [0.5 * normal[0], 0.5 * normal[1] + offset, 0.5 * normal[2]]
        up = [-math.sin(latitude) * out[0], math.cos(latitude), -math.sin(latitude) * out[2]]
        mesh.vertex(position, normal, (column / SEGMENTS, (position[1] + top) / (2 * top)), u, up)

    grid(mesh, len(latitudes) - 1, SEGMENTS, vertex)
    return mesh


def cylinder():
    mesh = Mesh("Cylinder")

    def side(row, column):
        out, u = around(column)
        mesh.vertex([0.5 * out[0], 2.0 * row - 1.0, 0.5 * out[2]], out, (column / SEGMENTS, row), u, [0, 1, 0])

    grid(mesh, 1, SEGMENTS, side)
    for y in (1.0, -1.0):
        normal = [0.0, y, 0.0]
        u = [1.0, 0.0, 0.0]
        v = cross(normal, u)
        centre = mesh.vertex([0.0, y, 0.0], normal, (0.5, 0.5), u, v)
        rim = []
        for column in range(SEGMENTS):
            out, _ = around(column)
            rim.append(mesh.vertex([0.5 * out[0], y, 0.5 * out[2]], normal,
                                   (0.5 + 0.5 * dot(out, u), 0.5 + 0.5 * dot(out, v)), u, v))
        for column in range(SEGMENTS):
            mesh.triangle(centre, rim[column], rim[(column + 1) % SEGMENTS])
    return mesh


def plane():
    mesh = Mesh("Plane")
    grid(mesh, 10, 10, lambda row, column: mesh.vertex([column - 5.0, 0.0, row - 5.0], [0.0, 1.0, 0.0],
                                                       (column / 10, row / 10), [1.0, 0.0, 0.0],
                                                       [0.0, 0.0, 1.0]))
    return mesh


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    shapes = [(cube(), ["Cube.fbx"]),
              (rounded("Sphere", 0.0), ["New-Sphere.fbx", "Sphere.fbx"]),
              (rounded("Capsule", 0.5), ["New-Capsule.fbx", "Capsule.fbx"]),
              (cylinder(), ["New-Cylinder.fbx", "Cylinder.fbx"]),
              (plane(), ["New-Plane.fbx", "Plane.fbx"])]
    for mesh, files in shapes:
        text = json.dumps(mesh.fields(), separators=(",", ":")) + "\n"
        for file in files:
            with open(os.path.join(folder, file + ".json"), "w") as out:
                out.write(text)


if __name__ == "__main__":
    main()
