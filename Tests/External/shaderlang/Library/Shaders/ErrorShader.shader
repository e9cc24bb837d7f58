Shader "Default" {	SubShader { Tags { "ForceSupported" = "True" } Pass{ SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}	 
}