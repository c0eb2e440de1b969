# What `cmake --install` and `cpack` ship, in three components that debian/ splits into its
# packages (runtime, dev, tools) and, on Windows, one zip plus a -debug zip. Included only
# with QVPARSEXML_INSTALL (by default when this is the top-level project).
include(CMakePackageConfigHelpers)

set(QVPARSEXML_SCHEMA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/qvparseXML")
set(QVPARSEXML_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qvparseXML")
set(QVPARSEXML_PKGCONFIG_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# Debian's names for the three parts; on Linux each part's licence files go to the doc
# folder of its own package, so that the parts never share a file (debian/copyright takes
# their place in the Debian packages).
set(qvparse_deb_runtime libqvparsexml${PROJECT_VERSION_MAJOR})
set(qvparse_deb_dev libqvparsexml-dev)
set(qvparse_deb_tools qvparsexml-tools)

install(TARGETS qvparseXML EXPORT qvparseXMLTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/qvparseXML.h include/qvparseXML_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The reference schema travels with the checker; the agent's installation brings its own.
install(FILES schema/event_TALVO.rng DESTINATION ${QVPARSEXML_SCHEMA_INSTALL_DIR} COMPONENT tools)

# ---- CMake package: find_package(qvparseXML) gives qvparseXML::qvparseXML -------------
install(EXPORT qvparseXMLTargets
  NAMESPACE qvparseXML::
  FILE qvparseXMLTargets.cmake
  DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR} COMPONENT dev)
# What the package tells its consumers about the build: a static library brings libxml2 along;
# a MinGW DLL comes with qvparseXML.lib too, which MSVC-style linkers take instead of the
# MinGW import library.
if(QVPARSEXML_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(QVPARSEXML_NEEDS_LIBXML2 OFF)
else()
  set(QVPARSEXML_NEEDS_LIBXML2 ON)
endif()
set(QVPARSEXML_MSVC_IMPORT_LIB "")
if(WIN32 AND NOT MSVC AND QVPARSEXML_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(QVPARSEXML_MSVC_IMPORT_LIB "${CMAKE_INSTALL_LIBDIR}/qvparseXML.lib")
endif()
configure_package_config_file(cmake/qvparseXMLConfig.cmake.in
  "${PROJECT_BINARY_DIR}/qvparseXMLConfig.cmake"
  INSTALL_DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR}
  PATH_VARS QVPARSEXML_SCHEMA_INSTALL_DIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/qvparseXMLConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/qvparseXMLConfig.cmake"
  "${PROJECT_BINARY_DIR}/qvparseXMLConfigVersion.cmake"
  DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR} COMPONENT dev)

# ---- pkg-config ------------------------------------------------------------------------
# The prefix is found from the file's own place, so the package works wherever it is
# unpacked or installed (cmake --install --prefix, a zip, dpkg -x).
file(RELATIVE_PATH QVPARSEXML_PC_TO_PREFIX
  "/prefix/${QVPARSEXML_PKGCONFIG_INSTALL_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" QVPARSEXML_PC_TO_PREFIX "${QVPARSEXML_PC_TO_PREFIX}")
set(QVPARSEXML_PC_STATIC_LINES "")
if(NOT QVPARSEXML_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  list(TRANSFORM QVPARSEXML_CXX_RUNTIME_LIBS PREPEND "-l" OUTPUT_VARIABLE qvparse_pc_runtime)
  list(JOIN qvparse_pc_runtime " " qvparse_pc_runtime)
  set(QVPARSEXML_PC_STATIC_LINES "Requires.private: libxml-2.0\n")
  if(qvparse_pc_runtime)
    string(APPEND QVPARSEXML_PC_STATIC_LINES "Libs.private: ${qvparse_pc_runtime}\n")
  endif()
endif()
configure_file(cmake/qvparseXML.pc.in "${PROJECT_BINARY_DIR}/qvparseXML.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/qvparseXML.pc" DESTINATION ${QVPARSEXML_PKGCONFIG_INSTALL_DIR}
  COMPONENT dev)

# ---- Licence and third-party notices, with every part ----------------------------------
set(qvparse_licence_files LICENSE THIRD-PARTY-NOTICES.txt)
if(WIN32)
  # One zip: the texts at its top, where an integrator looks first.
  # The README names the libxml2 that ships beside the DLL: the Debian source version
  # scripts/windows-deps.sh built it from, else the version its headers give.
  set(QVPARSEXML_LIBXML2_VERSION "${LIBXML2_VERSION_STRING}")
  get_filename_component(qvparse_libxml2_libdir "${LIBXML2_LIBRARY}" DIRECTORY)
  if(EXISTS "${qvparse_libxml2_libdir}/../.source")
    file(STRINGS "${qvparse_libxml2_libdir}/../.source" QVPARSEXML_LIBXML2_VERSION LIMIT_COUNT 1)
    string(APPEND QVPARSEXML_LIBXML2_VERSION ", built from Debian's source package")
  endif()
  configure_file(packaging/windows/README.txt "${PROJECT_BINARY_DIR}/README.txt" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION . COMPONENT runtime)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)
  install(FILES THIRD-PARTY-NOTICES.txt DESTINATION . COMPONENT runtime)
else()
  foreach(part runtime dev tools)
    install(FILES ${qvparse_licence_files}
      DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${qvparse_deb_${part}}" COMPONENT ${part})
  endforeach()
  # The checker's guides, and documents to try it on: the one it accepts and those it refuses
  # (its manual page names them here).
  if(TARGET evtcus)
    install(FILES docs/evtcus.md docs/editors.md docs/schema-location.md
      DESTINATION ${QVPARSEXML_TOOLS_DOC_INSTALL_DIR} COMPONENT tools)
    install(FILES examples/complete.xml DESTINATION ${QVPARSEXML_TOOLS_DOC_INSTALL_DIR}/examples COMPONENT tools)
    install(DIRECTORY examples/broken DESTINATION ${QVPARSEXML_TOOLS_DOC_INSTALL_DIR}/examples COMPONENT tools)
  endif()
endif()

# ---- Windows: what the zip carries besides the above ----------------------------------
if(WIN32 AND QVPARSEXML_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  # The DLL's interface for other toolchains: the .def, and with MinGW qvparseXML.lib for
  # MSVC's linker (MinGW's libqvparseXML.dll.a comes with the target; an MSVC-style build
  # writes qvparseXML.lib itself).
  install(FILES src/platform/win32/qvparseXML.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  if(QVPARSEXML_MSVC_IMPORT_LIB)
    qvparse_win32_install_msvc_import_lib(qvparseXML)
  endif()
  qvparse_win32_ship_stripped(qvparseXML runtime)
  qvparse_win32_install_libxml2_dll(qvparseXML)
endif()

# ---- cpack -----------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "qvparseXML")
set(CPACK_PACKAGE_VENDOR "The qvparseXML authors")
set(CPACK_PACKAGE_CONTACT "The qvparseXML authors <maintainers@qvparsexml.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads event customization documents into the agent's table")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_SOURCE_GENERATOR "ZIP")
set(CPACK_STRIP_FILES OFF)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET evtcus)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

if(WIN32)
  # The zip an agent's installer takes its files from, and beside it a -debug zip whose
  # bin/*.debug files unpack next to the binaries they describe (qvparse_win32_ship_stripped).
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "win64")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  list(APPEND CPACK_COMPONENTS_ALL debug)
  set(CPACK_ARCHIVE_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-debug")
else()
  # One archive of the installed tree. Debian packages come from debian/ (dpkg-buildpackage).
  set(CPACK_GENERATOR "TGZ")
endif()

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "qvparseXML: reads event customization documents into the agent's table\n The shared library an agent loads to validate and read an event customization document.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "qvparseXML: development files\n The header, the unversioned link, the CMake package and the pkg-config file.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "qvparseXML: the document checker evtcus and the reference schema\n evtcus checks a customization document the way the agent loads it.")
include(CPack)
if(WIN32)
  cpack_add_component_group(package)
  cpack_add_component_group(debug)
  cpack_add_component(runtime GROUP package)
  cpack_add_component(dev GROUP package)
  cpack_add_component(tools GROUP package)
  cpack_add_component(debug GROUP debug)
endif()
