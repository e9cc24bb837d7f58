Shader "Directives" {
#warning look here
    SubShader { /* a /* nested */
       comment */ Pass { Name "multi
line" } }
#LINE 100
#error stop
}
