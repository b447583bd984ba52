# Installs libOrvaneComm32 with its public headers (comm/ and the platform headers they include,
# kept in their folders; never comm/internal/ or the platform's private units), a CMake package
# (find_package(OrvaneComm32)) and a pkg-config file. Components: Runtime (the shared
# libraries), Development (headers, link name, package files) and Tools (the programs); each
# becomes a Debian package (cmake/Packages.cmake).
include(CMakePackageConfigHelpers)

set(ORVANE_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/OrvaneComm32)
target_link_libraries(OrvaneComm32 INTERFACE $<INSTALL_INTERFACE:Threads::Threads>)

install(TARGETS OrvaneComm32 EXPORT OrvaneComm32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${ORVANE_INCLUDE_ROOT})

# orvane_install_headers(<file>...): installs headers given from the source root, keeping their
# folders under the include root.
function(orvane_install_headers)
  foreach(header IN LISTS ARGN)
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${ORVANE_INCLUDE_ROOT}/${dir} COMPONENT Development)
  endforeach()
endfunction()

orvane_install_headers(
  comm/TOrvaneComm32.h
  comm/TOrvaneCommPkg.h
  comm/OvCommDevice.h
  comm/PortDescription.h
  platform/rtl/Closure.h
  platform/rtl/Event.h
  platform/rtl/Export.h
  platform/rtl/SharedClosure.h
  platform/rtl/SystemNamesBegin.h
  platform/rtl/SystemNamesEnd.h
  platform/rtl/TObject.h
  platform/rtl/ThreadLocale.h
  platform/rtl/UnicodeString.h
  platform/serial/Dcb.h
  platform/serial/SerialDevice.h
  platform/vcl/FormText.h
  platform/vcl/MessageQueue.h
  platform/vcl/PropInfo.h
  platform/vcl/TComponent.h
  platform/vcl/TStringList.h
)

# The port monitor waits on the kernel's directory notices: Linux only.
if(NOT WIN32)
  orvane_install_headers(comm/PortMonitor.h platform/serial/DeviceDirectoryWatch.h)
endif()

install(EXPORT OrvaneComm32Targets NAMESPACE OrvaneComm32:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32
  COMPONENT Development)
# The dialogs (when built) are the package's component Dialogs, in an export set of their own
# (comm/dialogs/CMakeLists.txt): only a program that asks for them needs Qt's development files.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake.in [=[
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/OrvaneComm32Targets.cmake")
# find_package(OrvaneComm32 COMPONENTS Dialogs): the settings and about dialogs, with Qt 6.
# Without the component they are loaded only where Qt's development files are found anyway.
set(_orvane_dialogs "${CMAKE_CURRENT_LIST_DIR}/OrvaneComm32DialogsTargets.cmake")
if("Dialogs" IN_LIST OrvaneComm32_FIND_COMPONENTS)
  if(EXISTS "${_orvane_dialogs}")
    find_dependency(Qt6 COMPONENTS Core Gui Widgets)
    include("${_orvane_dialogs}")
    set(OrvaneComm32_Dialogs_FOUND TRUE)
  endif()
elseif(EXISTS "${_orvane_dialogs}")
  find_package(Qt6 QUIET COMPONENTS Core Gui Widgets)
  if(Qt6_FOUND)
    include("${_orvane_dialogs}")
  endif()
endif()
unset(_orvane_dialogs)
check_required_components(OrvaneComm32)
]=])
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32 COMPONENT Development)

# The prefix is found from the file's own place, so the package works wherever it is installed.
file(RELATIVE_PATH ORVANE_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32.pc.in [=[
prefix=${pcfiledir}/@ORVANE_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@ORVANE_INCLUDE_ROOT@

Name: OrvaneComm32
Description: Serial-port communication library: engine, packet layer, component
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lOrvaneComm32
Libs.private: -pthread
Cflags: -I${includedir} -std=c++20
]=])
configure_file(${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32.pc.in ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
