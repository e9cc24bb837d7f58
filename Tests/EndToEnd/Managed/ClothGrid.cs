using MivraEngine;

namespace MivraTests
{
    // The cloth games' mesh: side x side vertices over a 3 x 3 square in the
    // plane z = 0, its top edge at y = 2.
    public static class ClothGrid
    {
        public static Mesh Make(int side)
        {
            Vector3[] vertices = new Vector3[side * side];
            for (int row = 0; row < side; ++row)
                for (int column = 0; column < side; ++column)
                    vertices[row * side + column] = new Vector3 { x = column * 3.0f / (side - 1) - 1.5f, y = 2.0f - row * 3.0f / (side - 1), z = 0 };
            int[] triangles = new int[(side - 1) * (side - 1) * 6];
            int n = 0;
            for (int row = 0; row + 1 < side; ++row)
                for (int column = 0; column + 1 < side; ++column)
                {
                    int a = row * side + column;
                    triangles[n++] = a; triangles[n++] = a + 1; triangles[n++] = a + side;
                    triangles[n++] = a + 1; triangles[n++] = a + side + 1; triangles[n++] = a + side;
                }
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.triangles = triangles;
            mesh.RecalculateNormals();
            return mesh;
        }
    }
}
