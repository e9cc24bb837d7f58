using System;
using MivraEngine;

namespace MivraTests
{
    // A server that network-instantiates two prefabs that destroy themselves
    // at once: one in Awake, one in OnNetworkInstantiate, before a child of it
    // is called. "-port N" names the server's port.
    public class SelfDestroyingCopies : MonoBehaviour
    {
        public GameObject destroyedWhenWoken;
        public GameObject destroyedWhenCalled;

        void Start()
        {
            string[] args = Environment.GetCommandLineArgs();
            int port = int.Parse(args[Array.IndexOf(args, "-port") + 1]);
            Debug.Log("server start " + Network.InitializeServer(4, port, false));
        }

        void OnServerInitialized()
        {
            foreach (GameObject prefab in new GameObject[] {destroyedWhenWoken, destroyedWhenCalled})
            {
                MivraEngine.Object copy = Network.Instantiate(prefab, Vector3.zero, Quaternion.identity, 0);
                Debug.Log("copy of " + prefab.name + (copy == null ? " is gone" : " is still there"));
            }
            Debug.Log("copies left " + FindObjectsOfType(typeof(SelfDestroyingCopy)).Length);
            Application.Quit();
        }
    }

    public class SelfDestroyingCopy : MonoBehaviour
    {
        public bool inAwake;

        void Awake()
        {
            if (inAwake)
                DestroyImmediate(gameObject);
        }

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            Debug.Log(name + " OnNetworkInstantiate");
            DestroyImmediate(gameObject);
        }
    }

    public class CalledPassenger : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            Debug.Log(name + " OnNetworkInstantiate");
        }
    }
}
