using MivraEngine;

namespace MivraBench
{
    public class BenchTarget : MonoBehaviour
    {
    }
}
