# Writes the movie game's description: the template with the bytes of the
# movie file as a list of numbers. Run with -DMOVIE=, -DTEMPLATE= and -DOUTPUT=.
file(READ ${MOVIE} hex HEX)
string(REGEX MATCHALL ".." pairs "${hex}")
set(bytes "")
foreach(pair IN LISTS pairs)
    math(EXPR value "0x${pair}")
    string(APPEND bytes "${value},")
endforeach()
string(REGEX REPLACE ",$" "" MOVIE_BYTES "${bytes}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
