namespace MivraEngine
{
    public partial class Component : Object
    {
    }

    public partial class Behaviour : Component
    {
    }

    public partial class MonoBehaviour : Behaviour
    {
    }

    public partial class ScriptableObject : Object
    {
    }

    public partial class Camera : Behaviour
    {
    }

    public partial class Texture : Object
    {
    }

    public partial class RenderTexture : Texture
    {
    }

    public partial class Mesh : Object
    {
    }
}
