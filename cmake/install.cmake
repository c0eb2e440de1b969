# What `cmake --install` and `cpack` ship: the header, the shared library, the reference
# schema, the checker, a CMake package and a pkg-config file. Adds no build targets.
include(CMakePackageConfigHelpers)

set(QVPARSEXML_SCHEMA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/qvparseXML")
set(QVPARSEXML_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qvparseXML")
set(QVPARSEXML_PKGCONFIG_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS qvparseXML EXPORT qvparseXMLTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qvparseXML.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES schema/event_TALVO.rng DESTINATION ${QVPARSEXML_SCHEMA_INSTALL_DIR})

# ---- CMake package: find_package(qvparseXML) gives qvparseXML::qvparseXML -------------
install(EXPORT qvparseXMLTargets
  NAMESPACE qvparseXML::
  FILE qvparseXMLTargets.cmake
  DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/qvparseXMLConfig.cmake.in
  "${PROJECT_BINARY_DIR}/qvparseXMLConfig.cmake"
  INSTALL_DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR}
  PATH_VARS QVPARSEXML_SCHEMA_INSTALL_DIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/qvparseXMLConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/qvparseXMLConfig.cmake"
  "${PROJECT_BINARY_DIR}/qvparseXMLConfigVersion.cmake"
  DESTINATION ${QVPARSEXML_CMAKE_INSTALL_DIR})

# ---- pkg-config ------------------------------------------------------------------------
# The prefix is found from the file's own place, so the package works wherever it is
# unpacked or installed (cmake --install --prefix, a zip).
file(RELATIVE_PATH QVPARSEXML_PC_TO_PREFIX
  "/prefix/${QVPARSEXML_PKGCONFIG_INSTALL_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" QVPARSEXML_PC_TO_PREFIX "${QVPARSEXML_PC_TO_PREFIX}")
configure_file(cmake/qvparseXML.pc.in "${PROJECT_BINARY_DIR}/qvparseXML.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/qvparseXML.pc" DESTINATION ${QVPARSEXML_PKGCONFIG_INSTALL_DIR})

# ---- Windows: what the zip carries besides the above ----------------------------------
if(WIN32)
  # The DLL's interface for other toolchains (the import library comes with the target).
  # libxml2's DLL goes to bin with the DLL itself (qvparse_win32_dll).
  install(FILES src/platform/win32/qvparseXML.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# ---- cpack -G ZIP ------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "qvparseXML")
set(CPACK_PACKAGE_VENDOR "qvparseXML")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads event customization documents into the agent's table")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "ZIP")
set(CPACK_SOURCE_GENERATOR "ZIP")
if(WIN32)
  set(CPACK_SYSTEM_NAME "win64")
endif()
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
