# Installs libOrvaneComm32 with its public headers (comm/ and the platform headers they
# include, kept in their folders), a CMake package (find_package(OrvaneComm32)) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(ORVANE_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/OrvaneComm32)
target_link_libraries(OrvaneComm32 INTERFACE $<INSTALL_INTERFACE:Threads::Threads>)

install(TARGETS OrvaneComm32 EXPORT OrvaneComm32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${ORVANE_INCLUDE_ROOT})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/comm/ DESTINATION ${ORVANE_INCLUDE_ROOT}/comm
  FILES_MATCHING PATTERN "*.h" PATTERN "Comm32Port.h" EXCLUDE)
foreach(dir rtl serial vcl)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${dir}/ DESTINATION ${ORVANE_INCLUDE_ROOT}/platform/${dir}
    FILES_MATCHING PATTERN "*.h" PATTERN "win32" EXCLUDE)
endforeach()

install(EXPORT OrvaneComm32Targets NAMESPACE OrvaneComm32:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake.in [=[
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/OrvaneComm32Targets.cmake")
]=])
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneComm32)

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
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
