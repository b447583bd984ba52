/*
 * Builds the text of EComm32Error. Per-language tables map error codes to messages, and each
 * MessageStrings picks one table, a port-name prefix and an unknown-code text from the thread
 * locale when it is constructed. ErrorMessage puts the prefix with the port name in front (only
 * when a name is given), then the matching message or the unknown text. The two shorter
 * constructors pass on to the three-argument one, which adds ": detail" when a detail is given and
 * keeps the code and port name on the exception.
 */
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

namespace {

using TMessagePair = EComm32Error::MessageStrings::TMessagePair;

// Each table ends with a {0, nullptr} entry that stops ErrorMessage's search, so new codes must go
// before it; code 0 can never match.
constexpr TMessagePair kEnglish[] = {
    {1, u"Out of memory"},
    {2, u"Cannot initialize read buffer"},
    {3, u"Cannot initialize write buffer"},
    {4, u"Cannot open COM port"},
    {5, u"Cannot set comm-mask"},
    {6, u"Cannot set COM port buffer size"},
    {7, u"Cannot read COM port parameters"},
    {8, u"Cannot set COM port parameters"},
    {9, u"Cannot create COM port asynchronize read event"},
    {10, u"Cannot create COM port asynchronize write event"},
    {11, u"Cannot create COM port read thread"},
    {12, u"Cannot create COM port write thread"},
    {13, u"Cannot close COM port read thread"},
    {14, u"Cannot close COM port write thread"},
    {0, nullptr},
};

constexpr TMessagePair kSimplifiedChinese[] = {
    {1, u"内存不够"},
    {2, u"不能初始化读缓存"},
    {3, u"不能初始化写缓存"},
    {4, u"不能打开串行口"},
    {5, u"不能设置串行口事件MASK"},
    {6, u"不能设置串行口缓存"},
    {7, u"不能得到串行口参数"},
    {8, u"不能设置串行口参数"},
    {9, u"不能创建串行口异步读事件"},
    {10, u"不能创建串行口异步写事件"},
    {11, u"不能创建串行口读线程"},
    {12, u"不能创建串行口写线程"},
    {13, u"不能关闭串行口读线程"},
    {14, u"不能关闭串行口写线程"},
    {0, nullptr},
};

constexpr TMessagePair kTraditionalChinese[] = {
    {1, u"記憶體不夠"},
    {2, u"不能初始化讀緩存"},
    {3, u"不能初始化寫緩存"},
    {4, u"不能打開序列埠"},
    {5, u"不能設置序列埠事件MASK"},
    {6, u"不能設置序列埠緩存"},
    {7, u"不能得到序列埠參數"},
    {8, u"不能設置序列埠參數"},
    {9, u"不能創建序列埠非同步讀事件"},
    {10, u"不能創建序列埠非同步寫事件"},
    {11, u"不能創建序列埠讀執行緒"},
    {12, u"不能創建序列埠寫執行緒"},
    {13, u"不能關閉序列埠讀執行緒"},
    {14, u"不能關閉序列埠寫執行緒"},
    {0, nullptr},
};

}  // namespace

TComm32Language::TComm32Language() : LcId(Rtl::GetThreadLocale())
{
    // A locale of 0 is replaced by the fixed fallback 1033.
    if (LcId == 0) LcId = 1033;
}

EComm32Error::MessageStrings::MessageStrings(const UnicodeString& portName) : portName_(portName)
{
    // Traditional Chinese is tested first, so a locale that passes both tests gets the traditional
    // table; any other locale gets English.
    if (language_.IsTraditionalChinese()) {
        table_ = kTraditionalChinese;
        prefix_ = u"序列埠:『%s』- ";
        unknownText_ = u"未知錯誤";
    } else if (language_.IsSimplifiedChinese()) {
        table_ = kSimplifiedChinese;
        prefix_ = u"串行口:“%s”- ";
        unknownText_ = u"未知错误";
    } else {
        table_ = kEnglish;
        prefix_ = u"Serial port: \"%s\" - ";
        unknownText_ = u"Unknown error";
    }
}

UnicodeString EComm32Error::MessageStrings::ErrorMessage(TErrorCode code) const
{
    UnicodeString text;
    // With an empty port name the message has no prefix at all.
    if (!portName_.empty()) {
        // The name is an argument of the format, never part of it.
        const std::u16string_view prefix(prefix_);
        // Each of the three prefixes holds one "%s". The text before and after it is copied around
        // the name, so "COM1" with code 4 gives: Serial port: "COM1" - Cannot open COM port.
        const auto slot = prefix.find(u"%s");
        text.append(prefix.substr(0, slot)).append(portName_).append(prefix.substr(slot + 2));
    }
    // A linear search that stops at the terminating entry; an unlisted code falls through to the
    // unknown text, still after the prefix.
    for (const TMessagePair* pair = table_; pair->Text != nullptr; ++pair) {
        if (pair->Code == code) return text.append(pair->Text);
    }
    return text.append(unknownText_);
}

EComm32Error::EComm32Error(TErrorCode code) : EComm32Error(code, UnicodeString()) {}

EComm32Error::EComm32Error(TErrorCode code, const UnicodeString& portName)
    : EComm32Error(code, portName, UnicodeString())
{
}

// Detail such as the serial layer's failure text is appended after ": ", and only when it is not
// empty.
EComm32Error::EComm32Error(TErrorCode code, const UnicodeString& portName, const UnicodeString& detail)
    : Exception(MessageStrings(portName).ErrorMessage(code) + (detail.empty() ? UnicodeString() : u": " + detail)),
      ErrorCode(code),
      PortName(portName)
{
}

}  // namespace OrvaneComm32
