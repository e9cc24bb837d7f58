# Writes a game description from its template with the sources of built-in
# shaders as JSON strings: @<NAME>@ for the file <NAME>.shader, with "-"
# written as "_" (Internal-BlitCopy.shader is @Internal_BlitCopy@). Run with
# -DSHADERS=<folder> -DTEMPLATE= -DOUTPUT=.
file(GLOB sources ${SHADERS}/*.shader)
foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    string(REPLACE "-" "_" name "${name}")
    file(READ ${source} text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    set(${name} "${text}")
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
