/*
 * Gives each parent that has anchored children one keeper object, owned by that parent and
 * installed as its event filter. For each child, the keeper records its anchor sides and its gaps
 * to the parent's right and bottom edges at the moment AnchorChildren runs. On every resize of the
 * parent it recomputes the child's geometry from those gaps.
 */
#include "platform/qt/Anchors.h"

#include <QEvent>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <map>
#include <vector>

namespace QtPlatform {

namespace {

// One per parent that has anchored children: re-places them when the parent's size changes.
class TAnchorKeeper : public QObject {
public:
    struct TAnchored {
        QWidget* Widget;
        bool Left, Top, Right, Bottom;
        int RightGap, BottomGap;  // from the widget's right and bottom edge to the parent's
    };

    explicit TAnchorKeeper(QWidget* parent) : QObject(parent), parent_(parent) { parent->installEventFilter(this); }

    void Add(QWidget* widget, const QStringList& anchors)
    {
        const QRect place = widget->geometry();
        // The gaps use QRect's inclusive right(): parent width 200 and a widget at left 10, width
        // 50 give right() 59 and RightGap 140.
        children_.push_back({widget, anchors.contains("akLeft"), anchors.contains("akTop"), anchors.contains("akRight"),
                             anchors.contains("akBottom"), parent_->width() - place.right() - 1, parent_->height() - place.bottom() - 1});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent_ && event->type() == QEvent::Resize) {
            for (const TAnchored& a : children_) Place(a);
        }
        // Returns false so the parent still handles its own resize.
        return false;
    }

private:
    void Place(const TAnchored& a) const
    {
        QRect place = a.Widget->geometry();
        const int right = parent_->width() - a.RightGap;    // one past the right edge
        const int bottom = parent_->height() - a.BottomGap;  // one past the bottom edge
        // With RightGap 140 and the parent resized to 300, right is 160: anchored on both sides
        // the width becomes 150, anchored right only the widget moves to left 110.
        if (a.Right && a.Left) place.setWidth(right - place.left());
        else if (a.Right) place.moveLeft(right - place.width());
        if (a.Bottom && a.Top) place.setHeight(bottom - place.top());
        else if (a.Bottom) place.moveTop(bottom - place.height());
        a.Widget->setGeometry(place);
    }

    QWidget* parent_;
    std::vector<TAnchored> children_;
};

}  // namespace

void AnchorChildren(QWidget* root)
{
    std::map<QWidget*, TAnchorKeeper*> keepers;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        const QVariant anchors = child->property("anchors");
        // Widgets without the property, and those without a parent widget, are left alone.
        if (!anchors.isValid() || child->parentWidget() == nullptr) continue;
        // findChildren reaches all descendants, so nested containers each get their own keeper.
        TAnchorKeeper*& keeper = keepers[child->parentWidget()];
        if (keeper == nullptr) keeper = new TAnchorKeeper(child->parentWidget());
        keeper->Add(child, anchors.toString().split('|'));
    }
}

}  // namespace QtPlatform
