/*
 * Holds the settings dialog's 36 texts, each row giving an English form, a simplified Chinese form
 * and a traditional Chinese form, and hands the whole table to TMsgStringsOf<36>, so that
 * TSettingsMsgStrings gives the texts in one language.
 */
#include "comm/dialogs/SettingsTexts.h"

namespace OrvaneComm32 {

namespace {

// The count 36 stands here, in TSettingsMsgStrings's base and in the constructor below, and all
// three must agree. In the list-item rows, such as Odd or None, the Chinese columns keep the
// English word and add the translation in brackets. The Space parity item sits last, apart from
// the other parity items.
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

}  // namespace

TSettingsMsgStrings::TSettingsMsgStrings() : TMsgStringsOf<36>(kSettingsTexts) {}

}  // namespace OrvaneComm32
