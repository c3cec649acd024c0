# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=kName -P EmbedText.cmake
# Writes FILE's bytes as the character array corvid::app::NAME, ended by a
# zero, so that the program can print the text without finding the file.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(CONCAT text "// Made from ${INPUT} by cmake/EmbedText.cmake at build time.\n"
                   "namespace corvid::app {\nextern const char ${NAME}[];\n"
                   "const char ${NAME}[] = {${bytes}0};\n}\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
