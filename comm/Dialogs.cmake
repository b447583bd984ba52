# The settings and about dialogs. They are Qt 6 Widgets code, so they are built as a library
# of their own beside the core (which must not depend on Qt) and linked with it.
add_library(OrvaneComm32Dialogs SHARED
  SettingsChecks.cpp
  Unit_OVComm32_About.cpp
  Unit_OVComm32_About.ui
  Unit_OvCommDevice_Settings.cpp
  Unit_OvCommDevice_Settings.ui
  Dialogs.qrc
)
set_target_properties(OrvaneComm32Dialogs PROPERTIES
  AUTOMOC ON AUTOUIC ON AUTORCC ON
  VERSION ${PROJECT_VERSION} SOVERSION 1)
target_link_libraries(OrvaneComm32Dialogs PUBLIC OrvaneComm32 orvane_platform_qt)
# The forms' generated headers are part of the dialogs' public face (the dialog classes derive
# from them, so that the controls are members by their form names).
target_include_directories(OrvaneComm32Dialogs PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/OrvaneComm32Dialogs_autogen/include>)
