#include "comm/dialogs/Unit_OvCommDevice_Settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <string>

#include "comm/dialogs/Unit_OVComm32_About.h"
#include "platform/qt/Look.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"

using Rtl::Exception;
using Rtl::UnicodeString;
using Vcl::TComponent;
using Vcl::csDesigning;

namespace OrvaneComm32 {

namespace {

const TMsgTable<36> kSettingsTexts = {{
    {u"&OK", u"确定", u"確定"},
    {u"&Cancel", u"取消", u"取消"},
    {u"COM port Setup", u"串行口设置", u"序列埠設定"},
    {u"COM port", u"串行口", u"序列埠"},
    {u"Baud", u"波特率", u"傳輸速率"},
    {u"Parity", u"奇偶校验", u"奇偶校驗"},
    {u"Byte Size", u"数据位", u"資料位元"},
    {u"Stop Bits", u"停止位", u"停止位元"},
    {u"Flow Control", u"数据流控", u"資料流控"},
    {u"No parity", u"No parity (无)", u"No parity (無)"},
    {u"Odd", u"Odd (奇)", u"Odd (奇)"},
    {u"Even", u"Even (偶)", u"Even (偶)"},
    {u"Mark", u"Mark (标记)", u"Mark (標記)"},
    {u"None", u"None (无)", u"None (無)"},
    {u"RTS/CTS", u"RTS/CTS (硬件)", u"RTS/CTS (硬體)"},
    {u"Xon/Xoff", u"Xon/Xoff (软件)", u"Xon/Xoff (軟體)"},
    {u"RTS/CTS & Xon/Xoff", u"RTS/CTS & Xon/Xoff (硬&软)", u"RTS/CTS & Xon/Xoff (硬&軟)"},
    {u"Must select COM Port", u"必须选择串行口", u"必須選擇序列埠"},
    {u"Must select baud rate", u"必须输入/选择波特率", u"必須輸入/選擇序列傳輸速率"},
    {u"Invalid baud rate", u"无效的波特率", u"無效的序列傳輸速率"},
    {u"Must select byte size", u"必须选择数据位", u"必須選擇資料位元"},
    {u"Must select parity check", u"必须选择奇偶校验", u"必須選擇奇偶校驗"},
    {u"Must select stop bits", u"必须选择停止位", u"必須選擇停止位元"},
    {u"Must select flow control", u"必须选择数据流控制", u"必須選擇資料流程控制"},
    {u"&About", u"关于", u"關於"},
    {u"&Default", u"默认", u"默認"},
    {u"Port", u"串行口选项", u"埠選項"},
    {u"Modem", u"调制解调器选项", u"數據機選項"},
    {u"Buffer", u"缓存容量", u"緩存容量"},
    {u"Auto Answer", u"自动应答", u"自動回應"},
    {u"Input Buf.", u"输入缓存", u"輸入緩存"},
    {u"Output Buf.", u"输出缓存", u"輸出緩存"},
    {u"Auto Answer: 0 - 255", u"自动应答必须是 0 - 255 的整数", u"自動回應必須是 0 - 255 的整數"},
    {u"Input Buffer size error", u"输入缓存容量错误", u"輸入緩存容量錯誤"},
    {u"Output Buffer size error", u"输出缓存容量错误", u"輸出緩存容量錯誤"},
    {u"Space Parity", u"Space (空格)", u"Space (空白)"},
}};

using TDevice = TOvCustomCommDevice;

constexpr int kFormFontPixels = 11;  // Tahoma, 11 pixels high

// CbFlow's items, in order.
constexpr TDevice::TFlowControl kFlowItems[] = {TDevice::fcNone, TDevice::fcRtsCts, TDevice::fcXonXoff, TDevice::fcRtsCtsXonXoff};

int FlowItem(TDevice::TFlowControl flow)
{
    switch (flow) {
        case TDevice::fcRtsCts: return 1;
        case TDevice::fcXonXoff:
        case TDevice::fcTranXonXoff: return 2;
        case TDevice::fcRtsCtsXonXoff: return 3;
        default: return 0;
    }
}

// An item index, or no selection when the value lies outside [0, count).
int ItemOrNone(int value, int count)
{
    return value >= 0 && value < count ? value : -1;
}

void SetItems(QComboBox* box, const TForm_OvCommDevice_Settings::TMsgStrings& msg, std::initializer_list<int> entries)
{
    box->clear();
    for (int entry : entries) box->addItem(QtPlatform::ToQString(msg.fGetMsg(entry)));
}

// A label sized to its text, in a font in which the text ends before the field to its right.
void FitLabel(QLabel* label)
{
    constexpr int kFieldLeft = 64;  // every field of the form starts here
    label->setFont(QtPlatform::FontToFit(label->parentWidget()->font(), label->text(), kFieldLeft - label->x()));
    label->adjustSize();
}

QString Number(long long value)
{
    return QString::number(value);
}

// The component's SettingsDialog: the dialog's parent is the owner when the owner is a window.
bool RunSettingsDialog(TOvCustomCommDevice* device, TComponent* Owner, bool OpenOnOK)
{
    TForm_OvCommDevice_Settings dialog(dynamic_cast<QWidget*>(Owner), device, OpenOnOK);
    return dialog.ShowModal() == QtPlatform::mrOk;
}

// The unit's initialisation and finalisation: the component's SettingsDialog runs this dialog
// while the dialogs library is loaded.
struct TSettingsDialogInstaller {
    TSettingsDialogInstaller() { TOvCustomCommDevice::InstallSettingsDialog(RunSettingsDialog); }
    ~TSettingsDialogInstaller() { TOvCustomCommDevice::InstallSettingsDialog(nullptr); }
} installer;

}  // namespace

TForm_OvCommDevice_Settings::TMsgStrings::TMsgStrings() : TMsgStringsOf<36>(kSettingsTexts) {}

TForm_OvCommDevice_Settings::TForm_OvCommDevice_Settings(QWidget* Owner, TOvCustomCommDevice* CommDevice, bool OpenOnOK)
    : TModalForm(Owner), CommDevice(CommDevice), OpenOnOK(OpenOnOK)
{
    setupUi(this);
    QFont formFont = font();
    formFont.setPixelSize(kFormFontPixels);
    setFont(formFont);
    // Enter in the baud box goes to OK (and so to the next field) also while its text is
    // selected, as it is after Tab or Enter moved into the box: the box's completion would
    // otherwise take that Enter for itself.
    CbSelBaud->installEventFilter(this);
    CbSelBaud->lineEdit()->installEventFilter(this);
    connect(BnOK, &QPushButton::clicked, this, [this] { BnOKClick(BnOK); });
    connect(BnCancel, &QPushButton::clicked, this, [this] { BnCancelClick(BnCancel); });
    connect(BnDefault, &QPushButton::clicked, this, [this] { BnDefaultClick(BnDefault); });
    connect(BnAbout, &QPushButton::clicked, this, [this] { BnAboutClick(BnAbout); });
    BnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BnDefault->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    BnAbout->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

    const TMsgStrings msg;
    setWindowTitle(QtPlatform::ToQString(msg.fGetMsg(2)));
    const std::pair<QWidget*, int> captions[] = {
        {GboxBase, 26}, {GBoxModem, 27}, {GBoxBuffer, 28}, {BnAbout, 24}, {BnDefault, 25}, {BnOK, 0}, {BnCancel, 1},
        {lbPort, 3}, {lbBaud, 4}, {lbCheck, 5}, {lbBits, 6}, {lbStops, 7}, {lbFlow, 8}, {lbAAns, 29}, {lbInbs, 30}, {lbOutbs, 31},
    };
    for (const auto& [control, entry] : captions) {
        const QString text = QtPlatform::ToQString(msg.fGetMsg(entry));
        if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
        else if (auto* button = qobject_cast<QPushButton*>(control)) button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
            FitLabel(label);
        }
    }

    {
        const TCommSerialPortInfo ports;
        CbPort->clear();
        for (int i = 0; i < ports.PortList->Count(); ++i) CbPort->addItem(QtPlatform::ToQString((*ports.PortList)[i]));
    }
    SetItems(CbParity, msg, {9, 10, 11, 12, 35});
    SetItems(CbFlow, msg, {13, 14, 15, 16});

    if (!(CommDevice->ComponentState() & csDesigning)) {
        // At run time only OK and Cancel, 60 pixels either side of the centre.
        BnAbout->hide();
        BnDefault->hide();
        BnOK->move((width() - BnOK->width()) / 2 - 60, BnOK->y());
        BnCancel->move((width() - BnCancel->width()) / 2 + 60, BnCancel->y());
    }

    WasActive = CommDevice->fGetActive();
    OldPortName = CommDevice->fGetPortName();
    OldBaud = static_cast<std::uint32_t>(CommDevice->Engine()->fGetBaud());
    OldByteSize = CommDevice->fGetByteSize();
    OldParity = CommDevice->fGetParity();
    OldStopBits = CommDevice->fGetStopBits();
    OldFlowControl = CommDevice->fGetFlCtrl();
    OldAutoAnswer = CommDevice->fGetAutAns();
    OldInBufSize = static_cast<std::int32_t>(CommDevice->fGetInBufSize());
    OldOutBufSize = static_cast<std::int32_t>(CommDevice->fGetOutBufSize());

    CbPort->setCurrentIndex(CbPort->findText(QtPlatform::ToQString(OldPortName), Qt::MatchFixedString));
    CbSelBaud->setCurrentIndex(CbSelBaud->findText(Number(OldBaud)));
    CbSelBaud->setEditText(Number(OldBaud));
    CbByteSize->setCurrentIndex(ItemOrNone(OldByteSize - 5, CbByteSize->count()));
    CbParity->setCurrentIndex(ItemOrNone(OldParity, 5));
    CbStopBits->setCurrentIndex(ItemOrNone(OldStopBits, 3));
    CbFlow->setCurrentIndex(FlowItem(OldFlowControl));
    EditAutoAns->setText(Number(OldAutoAnswer));
    EditInBufSize->setText(Number(OldInBufSize));
    EditOutBufSize->setText(Number(OldOutBufSize));
}

bool TForm_OvCommDevice_Settings::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == CbSelBaud || watched == CbSelBaud->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) CbSelBaud->lineEdit()->deselect();
    }
    return TModalForm::eventFilter(watched, event);
}

bool TForm_OvCommDevice_Settings::MoveCtrlFocus()
{
    QWidget* const order[] = {CbPort, CbSelBaud, CbParity, CbByteSize, CbStopBits, CbFlow, EditAutoAns, EditInBufSize, EditOutBufSize};
    QWidget* const active = focusWidget();
    if (active == nullptr) return false;
    // The last field, and anything after it, lets OK proceed.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        // The baud box's own edit line counts as the box.
        if (active == order[i] || order[i]->isAncestorOf(active)) {
            order[i + 1]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

TSettingsEntry TForm_OvCommDevice_Settings::Entry() const
{
    TSettingsEntry e;
    e.PortIndex = CbPort->currentIndex();
    e.PortText = QtPlatform::FromQString(CbPort->currentText());
    e.BaudText = QtPlatform::FromQString(CbSelBaud->currentText());
    e.ByteSizeIndex = CbByteSize->currentIndex();
    e.ParityIndex = CbParity->currentIndex();
    e.StopBitsIndex = CbStopBits->currentIndex();
    e.FlowIndex = CbFlow->currentIndex();
    e.AutoAnswerText = QtPlatform::FromQString(EditAutoAns->text());
    e.InBufSizeText = QtPlatform::FromQString(EditInBufSize->text());
    e.OutBufSizeText = QtPlatform::FromQString(EditOutBufSize->text());
    return e;
}

QWidget* TForm_OvCommDevice_Settings::Control(TSettingsField field) const
{
    switch (field) {
        case TSettingsField::Port: return CbPort;
        case TSettingsField::Baud: return CbSelBaud;
        case TSettingsField::ByteSize: return CbByteSize;
        case TSettingsField::Parity: return CbParity;
        case TSettingsField::StopBits: return CbStopBits;
        case TSettingsField::FlowControl: return CbFlow;
        case TSettingsField::AutoAnswer: return EditAutoAns;
        case TSettingsField::InBufSize: return EditInBufSize;
        case TSettingsField::OutBufSize: return EditOutBufSize;
    }
    return CbPort;
}

void TForm_OvCommDevice_Settings::ShowError(const UnicodeString& text)
{
    QtPlatform::MessageBox(this, text, QtPlatform::FromQString(windowTitle()), QtPlatform::MB_OK | QtPlatform::MB_ICONERROR);
}

void TForm_OvCommDevice_Settings::BnOKClick(QObject*)
{
    if (MoveCtrlFocus()) return;
    const TMsgStrings msg;
    TSettingsValues values;
    if (const auto failure = CheckSettings(Entry(), values)) {
        Control(failure->Field)->setFocus(Qt::OtherFocusReason);
        ShowError(msg.fGetMsg(failure->Message));
        return;
    }
    try {
        WriteBack(values);
    } catch (const Exception& error) {
        RestoreOldValues();
        CbPort->setFocus(Qt::OtherFocusReason);
        ShowError(error.Message);
        return;
    }
    SetModalResult(QtPlatform::mrOk);
}

void TForm_OvCommDevice_Settings::WriteBack(const TSettingsValues& values)
{
    // Each of the first six closes an open port; the last step opens it again.
    CommDevice->fSetPortName(values.PortName);
    CommDevice->Engine()->fSetBaud(values.Baud);
    CommDevice->fSetParity(static_cast<TDevice::TParity>(values.Parity));
    CommDevice->fSetByteSize(values.ByteSize);
    CommDevice->fSetStopBits(static_cast<TDevice::TStopBits>(values.StopBits));
    CommDevice->fSetFlCtrl(kFlowItems[values.FlowIndex]);
    CommDevice->fSetAutAns(values.AutoAnswer);
    CommDevice->fSetInBufSize(values.InBufSize);
    CommDevice->fSetOutBufSize(values.OutBufSize);
    CommDevice->fSetActive(WasActive || OpenOnOK);
}

void TForm_OvCommDevice_Settings::RestoreOldValues()
{
    // As far as it gets: a failure here ends the restore and is not shown.
    try {
        CommDevice->fSetPortName(OldPortName);
        CommDevice->Engine()->fSetBaud(OldBaud);
        CommDevice->fSetParity(OldParity);
        CommDevice->fSetByteSize(OldByteSize);
        CommDevice->fSetStopBits(OldStopBits);
        CommDevice->fSetFlCtrl(OldFlowControl);
        CommDevice->fSetAutAns(OldAutoAnswer);
        CommDevice->fSetInBufSize(OldInBufSize);
        CommDevice->fSetOutBufSize(OldOutBufSize);
        CommDevice->fSetActive(WasActive);
    } catch (...) {
    }
}

void TForm_OvCommDevice_Settings::BnCancelClick(QObject*)
{
    SetModalResult(QtPlatform::mrCancel);
}

void TForm_OvCommDevice_Settings::BnDefaultClick(QObject*)
{
    CbSelBaud->setCurrentIndex(12);
    CbParity->setCurrentIndex(0);
    CbByteSize->setCurrentIndex(3);
    CbStopBits->setCurrentIndex(0);
    CbFlow->setCurrentIndex(0);
    EditAutoAns->setText(Number(0));
    EditInBufSize->setText(Number(8192));
    EditOutBufSize->setText(Number(8192));
}

void TForm_OvCommDevice_Settings::BnAboutClick(QObject*)
{
    TForm_OVComm32_About about(nullptr, CommDevice->ClassName());
    about.ShowModal();
}

}  // namespace OrvaneComm32
