# Debian packages of the install components (cmake --build <dir> --target package):
#   liborvanecomm32-1   the shared libraries (Runtime)
#   liborvanecomm32-dev headers, link names, CMake and pkg-config files (Development)
#   kestrion            Kestrion and its companions kestrion-cli, kestrion-slave, kestrion-monitor, orvane-bus, and orvane-comminfo (Tools)
# Dependencies on system packages are computed from the binaries by dpkg-shlibdeps.
# On Windows, one ZIP of everything installed: the DLL with its import library, the programs
# and the public headers.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanecomm32)
set(CPACK_PACKAGE_VENDOR "Orvane Software")
set(CPACK_PACKAGE_CONTACT "Orvane Software <support@orvane.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Serial-port communication library and Modbus RTU test tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, which the tools and the dialogs link, are found in the build tree; the
# dependency on their package comes from the components' dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/comm ${PROJECT_BINARY_DIR}/comm/dialogs ${PROJECT_BINARY_DIR}/platform/qt)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "OrvaneComm32 serial-port library: engine, packet layer, component, dialogs")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liborvanecomm32-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)

set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "OrvaneComm32 development files: headers, CMake package, pkg-config file")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liborvanecomm32-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Kestrion Modbus RTU test tool, kestrion-cli, the kestrion-slave simulator, the kestrion-monitor listener, the orvane-bus virtual line and orvane-comminfo")
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestrion)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)

include(CPack)
