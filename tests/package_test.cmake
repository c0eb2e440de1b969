# Installs the build into a fresh prefix, then builds and runs a C consumer against it twice:
# through find_package and through pkg-config; then the installed checker checks the installed
# example. Leaves nothing outside WORK_DIR.
#
# -D BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, C_COMPILER, SANITIZE_FLAGS (may be empty)
# -D PREFIX instead of BUILD_DIR: consume what is already installed there (unpacked packages)
# -D STATIC=ON: the build is a static library (the consumer links it through pkg-config --static)
# -D INCLUDEDIR, DATADIR: the build's CMAKE_INSTALL_INCLUDEDIR and CMAKE_INSTALL_DATADIR, when
#    not include and share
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

if(NOT INCLUDEDIR)
  set(INCLUDEDIR include)
endif()
if(NOT DATADIR)
  set(DATADIR share)
endif()
set(example share/doc/qvparsexml-tools/examples/complete.xml)
foreach(f "${INCLUDEDIR}/qvparseXML.h" "${INCLUDEDIR}/qvparseXML_version.h"
          "${DATADIR}/qvparseXML/event_TALVO.rng" bin/evtcus "${example}")
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

file(GLOB libdirs LIST_DIRECTORIES true "${prefix}/lib*" "${prefix}/lib/*-linux-*")
if(STATIC)
  find_file(archive libqvparseXML.a PATHS ${libdirs} NO_DEFAULT_PATH NO_CACHE)
  file(GLOB shared ${libdirs}/libqvparseXML.so*)
  if(NOT archive OR shared)
    message(FATAL_ERROR "expected libqvparseXML.a and no shared library in ${libdirs}")
  endif()
else()
  # The versioned library and its two links: the SONAME link for programs, the bare one for
  # linkers.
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
endif()

set(doc "${SOURCE_DIR}/tests/consumer/small.xml")

# ---- find_package ----------------------------------------------------------------------
# tests/consumer is a C project: a static library must bring its C++ run-time itself, and
# the imported target must name the headers where they were installed.
set(cm "${WORK_DIR}/find_package")
run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/consumer" -B "${cm}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_C_FLAGS=${SANITIZE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run(COMMAND "${CMAKE_COMMAND}" --build "${cm}")
run(COMMAND "${cm}/consumer" "${doc}" WORKING_DIRECTORY "${cm}")
# A program built against the package asks for the ABI, not for one release.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${cm}/consumer" OUTPUT_VARIABLE dynamic)
if(STATIC)
  if(dynamic MATCHES "libqvparseXML")
    message(FATAL_ERROR "the consumer of the static library needs a shared one:\n${dynamic}")
  endif()
elseif(NOT dynamic MATCHES "Shared library: \\[libqvparseXML\\.so\\.1\\]")
  message(FATAL_ERROR "the consumer does not need libqvparseXML.so.1:\n${dynamic}")
endif()

# ---- pkg-config ------------------------------------------------------------------------
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "")
file(GLOB pcdirs "${prefix}/lib*/pkgconfig" "${prefix}/lib/*/pkgconfig")
list(JOIN pcdirs ":" pcpath)
set(ENV{PKG_CONFIG_PATH} "${pcpath}")
set(static_option "")
if(STATIC)
  set(static_option --static)
endif()
execute_process(COMMAND "${PKG_CONFIG}" ${static_option} --cflags --libs qvparseXML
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
# The example installed with it, against the schema installed with it, which it finds
# itself (this machine has no agent's setting).
execute_process(COMMAND "${prefix}/bin/evtcus" check "${prefix}/${example}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REAL_PATH "${prefix}/${DATADIR}/qvparseXML/event_TALVO.rng" installed_schema)
string(FIND "${out}" "schema ${installed_schema} " at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the installed evtcus does not accept the installed example against "
                      "${installed_schema} (exit ${rc}):\n${out}")
endif()
run(COMMAND "${prefix}/bin/evtcus" check "${doc}" --schema "${schema}")
