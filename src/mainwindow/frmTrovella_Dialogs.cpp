#include "frmTrovella.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "TrovellaError.h"
#include "frmAbout.h"
#include "frmOptions.h"

#include <QDialog>

std::function<int(QDialog&)> frmTrovella::s_showModal = [](QDialog& dialog) { return dialog.exec(); };

namespace {

// A failure that is not the program's own still gets a report instead of ending the program.
TrovellaError asTrovellaError(const std::exception& e)
{
    return TrovellaError(0, QStringLiteral("frmTrovella"), QString::fromLocal8Bit(e.what()));
}

} // namespace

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
        s_showModal(dialog);
    } catch (const TrovellaError& e) {
        report(e);
    } catch (const std::exception& e) {
        report(asTrovellaError(e));
    }
}

void frmTrovella::mnuAbout_Click()
{
    const auto report = [this](const TrovellaError& e) {
        Interaction::message(ErrorText::standard(e, QStringLiteral("frmTrovella::mnuAbout_Click")),
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    };
    try {
        frmAbout dialog(this);
        s_showModal(dialog);
    } catch (const TrovellaError& e) {
        report(e);
    } catch (const std::exception& e) {
        report(asTrovellaError(e));
    }
}
