#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A pane's or dialog's control by its object name, the name the design gives it and the accessibility
// tools show. A missing one ends the run with its name: every caller goes on to use the control.
template <typename Control> Control* namedControl(const QObject& owner, const char* name)
{
    auto* control = owner.findChild<Control*>(QString::fromLatin1(name));
    if (!control)
        qFatal("%s has no control %s of the type asked for", qPrintable(owner.objectName()), name);
    return control;
}
