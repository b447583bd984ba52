#include "platform/qt/Look.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>

namespace QtPlatform {

namespace {

// Tahoma's metric-compatible face, as Debian installs it (package fonts-wine). It is not on
// fontconfig's path, so the program registers it itself.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

// Chinese glyphs in Tahoma text: a face whose line at 11 pixels is 13 pixels high, as the forms
// were laid out for, before the taller faces.
const QStringList kChineseFaces = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
// Where Tahoma itself is missing.
const QStringList kTahomaStandIns = {"DejaVu Sans Condensed", "Liberation Sans", "DejaVu Sans"};
// The face tried when a text does not fit its place in the form's own face.
constexpr const char* kCondensedFace = "Liberation Sans Narrow";

// The application's style, with group boxes and drop-down lists as the class library draws them:
// an etched frame whose top line runs through the caption's middle, with a gap for the caption;
// a narrow drop-down button.
class TClassLibraryStyle : public QProxyStyle {
public:
    TClassLibraryStyle() : QProxyStyle(QApplication::style()->name()) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const override
    {
        if (control == CC_ComboBox && (sub == SC_ComboBoxArrow || sub == SC_ComboBoxEditField)) return ComboBoxPart(option->rect, sub);
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_GroupBox) return rect;
        if (sub == SC_GroupBoxLabel) return rect.translated(kCaptionIndent, 0);
        if (sub != SC_GroupBoxFrame) return rect;
        const QRect caption = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
        if (caption.isValid()) rect.setTop(caption.center().y());
        return rect;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || box == nullptr || box->text.isEmpty()) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The frame first, with a gap where the caption goes; then the caption alone.
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        painter->save();
        painter->setClipRegion(QRegion(option->rect).subtracted(caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0)));
        QStyleOptionGroupBox frame = *box;
        frame.subControls &= ~SC_GroupBoxLabel;
        QProxyStyle::drawComplexControl(control, &frame, painter, widget);
        painter->restore();
        QStyleOptionGroupBox label = *box;
        label.subControls = SC_GroupBoxLabel;
        QProxyStyle::drawComplexControl(control, &label, painter, widget);
    }

    // An etched line, shadow over highlight, as the class library frames a group box.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect outer = option->rect.adjusted(0, 0, -2, -2);
        painter->save();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawRect(outer.translated(1, 1));
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->drawRect(outer);
        painter->restore();
    }

private:
    // The class library's narrow drop-down button and thin frame, which leave a short list's
    // text room enough in a narrow box.
    static QRect ComboBoxPart(const QRect& box, SubControl part)
    {
        const QRect arrow(box.right() + 1 - kComboArrowWidth, box.top(), kComboArrowWidth, box.height());
        if (part == SC_ComboBoxArrow) return arrow;
        return QRect(box.left() + kComboFrame, box.top() + kComboFrame, arrow.left() - box.left() - kComboFrame, box.height() - 2 * kComboFrame);
    }

    static constexpr int kComboArrowWidth = 14;
    static constexpr int kComboFrame = 2;
    static constexpr int kCaptionGap = 2;
    static constexpr int kCaptionIndent = 7;
};

}  // namespace

void SetUpLook()
{
    // Once per application object (a test program may make several, one after another).
    constexpr const char* kDone = "orvaneLookSetUp";
    if (qApp->property(kDone).toBool()) return;
    qApp->setProperty(kDone, true);
    if (!QFontDatabase::families().contains("Tahoma")) {
        for (const char* file : kTahomaFiles) {
            if (QFileInfo::exists(file)) QFontDatabase::addApplicationFont(file);
        }
    }
    QFont::insertSubstitutions("Tahoma", kChineseFaces + kTahomaStandIns);
    QFont::insertSubstitutions(QString::fromUtf8("黑体"), {"SimHei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Droid Sans Fallback"});
    QApplication::setStyle(new TClassLibraryStyle);
}

QFont FontToFit(const QFont& font, const QString& text, int width)
{
    const auto fits = [&](const QFont& candidate) { return QFontMetrics(candidate).horizontalAdvance(text) <= width; };
    if (fits(font)) return font;
    QFont condensed = font;
    condensed.setFamilies({kCondensedFace});
    if (QFontDatabase::families().contains(kCondensedFace) && fits(condensed)) return condensed;
    QFont smaller = font;
    const int pixels = QFontInfo(font).pixelSize();
    for (int size = pixels - 1; size >= kSmallestPixelSize; --size) {
        smaller.setPixelSize(size);
        if (fits(smaller)) return smaller;
    }
    return smaller;
}

}  // namespace QtPlatform
