#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <utility>

// A dialog of a fixed size with a title bar and a close box only.
inline constexpr Qt::WindowFlags FixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                    Qt::MSWindowsFixedSizeDialogHint;

// The name (by which tests and the accessibility tools find the dialog), caption and font of a dialog.
inline void setUpDialog(QDialog* dialog, const QString& name, const QString& title, const QFont& font)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setFont(font);
}

// A child widget with its object name.
template <typename Widget, typename... Args> Widget* namedChild(const char* name, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
