#pragma once
// A dialog shown modally by its caller, with the class library's modal results: ShowModal
// returns 1 (OK) only when the form set it, and 2 (Cancel) for Esc, the close box or a
// Cancel button.
#include <QDialog>

#include "platform/rtl/Export.h"

namespace QtPlatform {

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

class ORVANE_EXPORT TModalForm : public QDialog {
    Q_OBJECT
public:
    explicit TModalForm(QWidget* parent = nullptr);

    // Runs the form's own event loop until a modal result is set; returns that result.
    int ShowModal();
    // Ends the modal run with the result (mrOk or mrCancel).
    void SetModalResult(int result);

    void reject() override;
};

}  // namespace QtPlatform
