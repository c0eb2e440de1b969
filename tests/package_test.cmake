# Installs the build into a fresh prefix, then builds and runs a C consumer against it twice:
# through find_package and through pkg-config. Leaves nothing outside WORK_DIR.
#
# -D BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, C_COMPILER, SANITIZE_FLAGS (may be empty),
#    DATADIR (the build's CMAKE_INSTALL_DATADIR, default share)
# -D PREFIX instead of BUILD_DIR: consume what is already installed there (unpacked packages)
#
# The consumer loads a document with the library's own schema lookup. On build machines the
# machine setting is absent and the lookup falls back to event_TALVO.rng in the current
# directory, where the installed reference schema is copied.
cmake_minimum_required(VERSION 3.20)

function(run)
  cmake_parse_arguments(RUN "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT RUN_WORKING_DIRECTORY)
    set(RUN_WORKING_DIRECTORY "${WORK_DIR}")
  endif()
  execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY "${RUN_WORKING_DIRECTORY}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN RUN_COMMAND " " shown)
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(PREFIX)
  set(prefix "${PREFIX}")
else()
  set(prefix "${WORK_DIR}/prefix")
  run(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
endif()

if(NOT DATADIR)
  set(DATADIR share)
endif()
foreach(f include/qvparseXML.h include/qvparseXML_version.h ${DATADIR}/qvparseXML/event_TALVO.rng bin/evtcus)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

# The versioned library and its two links: the SONAME link for programs, the bare one for
# linkers.
file(GLOB libdirs LIST_DIRECTORIES true "${prefix}/lib*" "${prefix}/lib/*-linux-*")
find_file(real libqvparseXML.so.1.0.0 PATHS ${libdirs} NO_DEFAULT_PATH NO_CACHE)
find_file(soname libqvparseXML.so.1 PATHS ${libdirs} NO_DEFAULT_PATH NO_CACHE)
find_file(devlink libqvparseXML.so PATHS ${libdirs} NO_DEFAULT_PATH NO_CACHE)
if(NOT real OR IS_SYMLINK "${real}" OR NOT IS_SYMLINK "${soname}" OR NOT IS_SYMLINK "${devlink}")
  message(FATAL_ERROR "expected libqvparseXML.so.1.0.0 with the links .so.1 and .so in ${libdirs}")
endif()
file(READ_SYMLINK "${soname}" target)
if(NOT target STREQUAL "libqvparseXML.so.1.0.0")
  message(FATAL_ERROR "libqvparseXML.so.1 points at '${target}'")
endif()

set(doc "${SOURCE_DIR}/tests/consumer/small.xml")

# ---- find_package ----------------------------------------------------------------------
set(cm "${WORK_DIR}/find_package")
run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/consumer" -B "${cm}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(COMMAND "${CMAKE_COMMAND}" --build "${cm}")
run(COMMAND "${cm}/consumer" "${doc}" WORKING_DIRECTORY "${cm}")
# A program built against the package asks for the ABI, not for one release.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${cm}/consumer" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Shared library: \\[libqvparseXML\\.so\\.1\\]")
  message(FATAL_ERROR "the consumer does not need libqvparseXML.so.1:\n${dynamic}")
endif()

# ---- pkg-config ------------------------------------------------------------------------
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "")
file(GLOB pcdirs "${prefix}/lib*/pkgconfig" "${prefix}/lib/*/pkgconfig")
list(JOIN pcdirs ":" pcpath)
set(ENV{PKG_CONFIG_PATH} "${pcpath}")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs qvparseXML
  RESULT_VARIABLE rc OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${PKG_CONFIG}" --variable=libdir qvparseXML OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${PKG_CONFIG}" --variable=schemafile qvparseXML OUTPUT_VARIABLE schema OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT EXISTS "${schema}")
  message(FATAL_ERROR "pkg-config does not find qvparseXML in ${pcpath} (schema: '${schema}')")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(sanitize UNIX_COMMAND "${SANITIZE_FLAGS}")
set(pc "${WORK_DIR}/pkg-config")
file(MAKE_DIRECTORY "${pc}")
file(COPY "${schema}" DESTINATION "${pc}")
run(COMMAND "${C_COMPILER}" ${sanitize} "${SOURCE_DIR}/tests/consumer/consumer.c" ${flags} -o "${pc}/consumer")
run(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${libdir}" "${pc}/consumer" "${doc}" WORKING_DIRECTORY "${pc}")

# ---- the installed checker -------------------------------------------------------------
foreach(checked "${doc}" "${SOURCE_DIR}/examples/complete.xml")
  run(COMMAND "${prefix}/bin/evtcus" check "${checked}" --schema "${schema}")
endforeach()
# Without --schema it finds the schema installed beside it, wherever DATADIR put it, unless
# the machine's own setting names one.
execute_process(COMMAND "${prefix}/bin/evtcus" check "${SOURCE_DIR}/examples/complete.xml" WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES ": schema [^\n]*(\\(installed with evtcus|named by the agent's machine setting)")
  message(FATAL_ERROR "the installed evtcus does not find its schema (${rc}):\n${out}${err}")
endif()
