# Writes the dynamic font game's description: the template with the bytes of
# the font file as a list of numbers. Run with -DFONT=, -DTEMPLATE= and -DOUTPUT=.
file(READ ${FONT} hex HEX)
# Each byte as a token of its own, then every token replaced by its value
# as the stored array's signed char.
string(REGEX REPLACE "(..)" "<\\1>" tokens "${hex}")
set(digits 0 1 2 3 4 5 6 7 8 9 a b c d e f)
set(value 0)
foreach(high IN LISTS digits)
    foreach(low IN LISTS digits)
        if(value LESS 128)
            set(signed ${value})
        else()
            math(EXPR signed "${value} - 256")
        endif()
        string(REPLACE "<${high}${low}>" "${signed}," tokens "${tokens}")
        math(EXPR value "${value} + 1")
    endforeach()
endforeach()
string(REGEX REPLACE ",$" "" FONT_BYTES "${tokens}")
# The glyph texture starts as 256 x 256 of alpha 0.
string(REPEAT "0," 65535 zeros)
set(TEXTURE_BYTES "${zeros}0")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
