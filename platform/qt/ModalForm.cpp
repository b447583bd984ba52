/*
 * Maps ShowModal and SetModalResult onto QDialog's exec and done; reject, which Esc and the close
 * box reach, ends with mrCancel.
 */
#include "platform/qt/ModalForm.h"

namespace QtPlatform {

TModalForm::TModalForm(QWidget* parent) : QDialog(parent) {}

int TModalForm::ShowModal()
{
    return exec();
}

void TModalForm::SetModalResult(int result)
{
    done(result);
}

void TModalForm::reject()
{
    done(mrCancel);
}

}  // namespace QtPlatform
