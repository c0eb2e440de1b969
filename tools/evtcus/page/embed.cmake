# Writes a C++ source that holds text files as NUL-terminated char arrays, byte for byte, so
# that the page's style and script are edited as files of their own and built into evtcus.
# Usage: cmake -DOUTPUT=file.cpp -DHEADER=page/assets.h -DNAMESPACE=ns
#              -DFILES="kName=path;kOther=path" -P embed.cmake
cmake_minimum_required(VERSION 3.20)

set(code "// Generated from the files named below by embed.cmake; edit those, not this.\n")
string(APPEND code "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${entry}" ${from} -1 file)
  file(READ "${file}" bytes HEX)
  # Bytes as numbers: no escaping to get wrong and no compiler's limit on literals.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  # One line of the array for each line of the file.
  string(REPLACE "'\\x0a'," "'\\x0a',\n    " bytes "${bytes}")
  cmake_path(GET file FILENAME shown)
  string(APPEND code "\n// ${shown}\nconst char ${name}[] = {\n    ${bytes}'\\0'};\n")
endforeach()
string(APPEND code "\n} // namespace ${NAMESPACE}\n")

# Written only when it changed, so that an unchanged file rebuilds nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL code)
  file(WRITE "${OUTPUT}" "${code}")
endif()
