#pragma once
// The class library's anchors on Qt widgets. A widget whose form resource gives "anchors" (a list
// of akLeft, akTop, akRight, akBottom) keeps, when its parent is resized, the distance to each
// edge of the parent that it is anchored to, as the form resource laid it out: anchored left and
// right it grows with the parent's width, anchored right only it moves with the parent's right
// edge; the same for top and bottom. Widgets without the property stay where they are.
class QWidget;

namespace QtPlatform {

// Reads the property of every widget below root, as laid out now, and keeps them anchored from
// then on.
void AnchorChildren(QWidget* root);

}  // namespace QtPlatform
