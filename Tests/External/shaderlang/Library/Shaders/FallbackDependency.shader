Shader "Fall" {
    SubShader { Pass { } }
    Dependency "BillboardShader" = "Hidden/Billboard"
    Fallback "Diffuse", 1
    Dependency "Other" = "Hidden/Other"
}
