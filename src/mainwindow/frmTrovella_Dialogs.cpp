/*
 * Shows the settings and about dialogs modally over the main window, each living on the stack for
 * one call, and reports whatever building or showing one throws.
 */
#include "frmTrovella.h"

#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "TrovellaError.h"
#include "frmAbout.h"
#include "frmOptions.h"

#include <QDialog>

void frmTrovella::ShowSettings()
{
    // The dialog edits the flags in place; nothing is left to do once it returns.
    const auto report = [this](const TrovellaError& e) {
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmTrovella::ShowSettings"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
    };
    try {
        frmOptions dialog(this);
        dialog.Initialise(settings());
        Desktop::services().showModal(dialog);
    } catch (...) {
        // caughtError() gets no argument, so it must be called inside the handler, while the
        // exception is still current.
        report(caughtError());
    }
}

void frmTrovella::mnuAbout_Click()
{
    try {
        frmAbout dialog(this);
        Desktop::services().showModal(dialog);
    } catch (...) {
        reportCaught(QStringLiteral("frmTrovella::mnuAbout_Click"));
    }
}
