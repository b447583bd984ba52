#pragma once
// Installs a binding's settings dialog as the component's SettingsDialog for as long as the
// object lives: the dialogs library keeps one for as long as it is loaded.
#include "comm/OvCommDevice.h"

namespace OrvaneComm32 {

struct TSettingsDialogInstaller {
    explicit TSettingsDialogInstaller(TOvCustomCommDevice::TSettingsDialogRunner runner)
    {
        TOvCustomCommDevice::InstallSettingsDialog(runner);
    }
    ~TSettingsDialogInstaller() { TOvCustomCommDevice::InstallSettingsDialog(nullptr); }
    TSettingsDialogInstaller(const TSettingsDialogInstaller&) = delete;
    TSettingsDialogInstaller& operator=(const TSettingsDialogInstaller&) = delete;
};

}  // namespace OrvaneComm32
