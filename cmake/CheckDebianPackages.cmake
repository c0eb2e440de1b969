# Checks the Debian packages that dpkg-buildpackage made: names, the one version, computed
# dependencies, system paths, copyright and changelog in each, the debug symbol packages;
# apt must be able to install them together; then they are unpacked
# into a scratch root (never installed on the machine), consumed as an agent's build would
# (tests/package_test.cmake) and removed again. Writes only below WORK.
#
# cmake -DDEB_DIR=<folder with the .debs> -DWORK=<folder> -DSOURCE=<source tree>
#       -DGENERATOR=<CMake generator> -DC_COMPILER=<cc> -P CheckDebianPackages.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT DEB_DIR OR NOT WORK OR NOT SOURCE OR NOT GENERATOR OR NOT C_COMPILER)
  message(FATAL_ERROR "usage: cmake -DDEB_DIR=<dir> -DWORK=<dir> -DSOURCE=<src> -DGENERATOR=<gen> "
                      "-DC_COMPILER=<cc> -P CheckDebianPackages.cmake")
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
find_program(APT_GET apt-get REQUIRED)
execute_process(COMMAND "${DPKG_ARCHITECTURE}" -qDEB_HOST_MULTIARCH
  OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
set(libdir "usr/lib/${triplet}")

# package: what its Depends must name, then the files it must hold (symbolic links included).
set(runtime_package libqvparsexml1)
set(runtime_depends "libxml2 \\(>= ")
set(runtime_files "${libdir}/libqvparseXML.so.1.0.0" "${libdir}/libqvparseXML.so.1")
set(dev_package libqvparsexml-dev)
set(dev_depends "libqvparsexml1 \\(= ")
set(dev_files usr/include/qvparseXML.h usr/include/qvparseXML_version.h "${libdir}/libqvparseXML.so"
  "${libdir}/cmake/qvparseXML/qvparseXMLConfig.cmake" "${libdir}/pkgconfig/qvparseXML.pc")
set(tools_package qvparsexml-tools)
set(tools_depends "libxml2 \\(>= ")
set(tools_files usr/bin/evtcus usr/share/man/man1/evtcus.1.gz usr/share/qvparseXML/event_TALVO.rng
  usr/share/doc/qvparsexml-tools/examples/complete.xml usr/share/doc/qvparsexml-tools/evtcus.md
  usr/share/doc/qvparsexml-tools/editors.md usr/share/doc/qvparsexml-tools/schema-location.md)
# What a user must do before the library finds a schema travels with it.
list(APPEND runtime_files usr/share/doc/libqvparsexml1/README.Debian)

# The release as the header gives it, the version of every package.
include("${SOURCE}/cmake/QvparseVersion.cmake")

set(failures "")
set(debs "")
foreach(part runtime dev tools)
  set(package ${${part}_package})
  file(GLOB deb "${DEB_DIR}/${package}_*.deb")
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    list(APPEND failures "expected one ${package}_*.deb in ${DEB_DIR}, found ${count}")
    continue()
  endif()
  list(APPEND debs "${deb}")
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT version STREQUAL QVPARSEXML_VERSION)
    list(APPEND failures "${package}: version '${version}', the header says ${QVPARSEXML_VERSION}")
  endif()
  if(NOT part STREQUAL "dev")
    file(GLOB dbgsym "${DEB_DIR}/${package}-dbgsym_${QVPARSEXML_VERSION}_*.deb")
    if(NOT dbgsym)
      list(APPEND failures "no ${package}-dbgsym package beside ${package}")
    endif()
  endif()
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Depends OUTPUT_VARIABLE depends)
  if(NOT depends MATCHES "${${part}_depends}")
    list(APPEND failures "${package}: Depends '${depends}' lacks '${${part}_depends}'")
  endif()
  execute_process(COMMAND "${DPKG_DEB}" -c "${deb}" OUTPUT_VARIABLE contents)
  foreach(file IN LISTS ${part}_files
          ITEMS "usr/share/doc/${package}/copyright" "usr/share/doc/${package}/changelog.gz")
    string(REPLACE "." "\\." pattern "${file}")
    if(NOT contents MATCHES " \\./${pattern}( |\n)")
      list(APPEND failures "${package} lacks /${file}")
    endif()
  endforeach()
  if(contents MATCHES " \\./usr/local/")
    list(APPEND failures "${package} installs below /usr/local")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${text}")
endif()

# apt resolves the computed dependencies against the machine's archive without installing.
execute_process(COMMAND "${APT_GET}" install --simulate --no-install-recommends ${debs}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "apt-get cannot install the packages together:\n${out}${err}")
endif()

set(root "${WORK}/root")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${root}")
foreach(deb IN LISTS debs)
  execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${root}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
endforeach()
# Every file the manual page names in the packages' doc folders is there.
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND "${GZIP}" -dc "${root}/usr/share/man/man1/evtcus.1.gz" OUTPUT_VARIABLE page RESULT_VARIABLE rc)
string(REGEX MATCHALL "/usr/share/doc/[A-Za-z0-9._/-]*[A-Za-z0-9_/]" named "${page}")
if(NOT rc EQUAL 0 OR NOT named)
  message(FATAL_ERROR "evtcus.1.gz cannot be read or names no installed document")
endif()
foreach(path IN LISTS named)
  if(NOT EXISTS "${root}${path}")
    list(APPEND failures "evtcus(1) names ${path}, which no package installs")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DPREFIX=${root}/usr -DSOURCE_DIR=${SOURCE}
    -DWORK_DIR=${WORK}/consume -DGENERATOR=${GENERATOR} -DC_COMPILER=${C_COMPILER}
    -P "${SOURCE}/tests/package_test.cmake"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unpacked packages do not serve a consumer (above)")
endif()
# Gone again, as an uninstall would leave the machine; a failure above keeps it to look at.
file(REMOVE_RECURSE "${WORK}")
list(JOIN debs ", " text)
message(STATUS "Debian packages ${text}: dependencies resolve, system paths, served a consumer")
