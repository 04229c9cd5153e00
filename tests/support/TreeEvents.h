#pragma once

#include <QAbstractItemView>
#include <QTest>

// The tree as the user works it: real mouse and key events on the view, so a test reaches the window
// the way a person does and the window's handlers can stay its own.

// A click on the node's row (press and release on the view's viewport); a right click is the pop-up
// menu's.
inline void clickNode(QAbstractItemView* view, const QModelIndex& node,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY2(node.isValid(), "no such node");
    view->scrollTo(node);
    const QRect rect = view->visualRect(node);
    QVERIFY2(rect.isValid(), "the node has no place in the view");
    QTest::mouseClick(view->viewport(), button, {}, rect.center());
}

// A key pressed and let go while the tree has the keyboard.
inline void pressKeyOnTree(QAbstractItemView* view, Qt::Key key)
{
    QTest::keyClick(view, key);
}
