# cmake -DINPUT=DIR -DOUTPUT=FILE.cpp -DNAME=kName -P EmbedFolder.cmake
# Writes every file below DIR as corvid::app::NAME, an array of
# {relative path, bytes, size} ended by an entry of null path, so that the
# program can write the folder out without finding it on disk.
file(GLOB_RECURSE files RELATIVE "${INPUT}" "${INPUT}/*")
list(SORT files)
set(arrays "")
set(entries "")
set(i 0)
foreach(f ${files})
  file(READ "${INPUT}/${f}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${f}\", f${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(CONCAT text "// Made from ${INPUT} by cmake/EmbedFolder.cmake at build time.\n"
                   "#include \"embedded_folder.h\"\nnamespace corvid::app {\nnamespace {\n${arrays}}\n"
                   "extern const EmbeddedFile ${NAME}[];\nconst EmbeddedFile ${NAME}[] = {\n${entries}    {nullptr, nullptr, 0}};\n}\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
