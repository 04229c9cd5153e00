// The code's language (the user's choice or the guess) and Copy Code.

#include "ctlCodeDetails.h"
#include "ctlCodeDetails_p.h"

#include "Interaction.h"
#include "LanguageGuess.h"

#include <QApplication>
#include <QClipboard>

using CodeDetails::asTrovellaError;
using CodeDetails::GuessLength;

QString ctlCodeDetails::language() const
{
    return d->language();
}

QString ctlCodeDetails::guessedLanguage() const
{
    return d->guessedLanguage;
}

// Brings the combo box and the editor in line with the stored choice and the guess. The layout
// runs at the end because a new text in row 0 can change the width the combo box asks for.
void ctlCodeDetails::showLanguage()
{
    const QSignalBlocker blocker(d->cboLanguage);
    d->cboLanguage->setItemText(0, tr("Guess: %1").arg(LanguageGuess::displayName(d->guessedLanguage)));
    const int chosen =
        d->chosenLanguage.isEmpty() ? 0 : d->cboLanguage->findData(d->chosenLanguage, Qt::UserRole);
    // findData gives -1 for an ID that the list does not have; the row of the guess is shown then.
    d->cboLanguage->setCurrentIndex(chosen < 0 ? 0 : chosen);
    d->txtCode->setLanguage(d->language());
    UserControl_Resize();
}

// Row 0 carries an empty ID, so picking it goes back to the guess.
void ctlCodeDetails::languageActivated(int index)
{
    chooseLanguage(d->cboLanguage->itemData(index).toString());
}

void ctlCodeDetails::chooseLanguage(const QString& id)
{
    if (!d->item || !d->library)
        return;
    try {
        // The library comes first: if it throws, chosenLanguage keeps its old value and
        // showLanguage below puts the combo box back on the matching row.
        d->library->setLanguageChoice(d->item.Key(), id);
        d->chosenLanguage = id;
    } catch (const std::exception& failure) {
        Interaction::message(ErrorText::standard(asTrovellaError(failure),
                                                 QStringLiteral(" ctlCodeDetails::cboLanguage_Click")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    }
    // guessAgain does nothing while a choice is set, so the guess may be older than the text and
    // is made afresh here.
    if (id.isEmpty() && d->currentView == 1)
        d->guessedLanguage = LanguageGuess::guess(d->txtCode->leadingText(GuessLength));
    showLanguage();
}

void ctlCodeDetails::textEdited()
{
    // A pasted snippet in an item without a choice is shown in its language soon after.
    if (d->loading == 0 && d->item && d->currentView == 1 && d->chosenLanguage.isEmpty())
        d->guessTimer->start();
}

void ctlCodeDetails::guessAgain()
{
    // Checked again because the view or the choice may have changed in the 400 ms since the edit.
    if (!d->item || d->currentView != 1 || !d->chosenLanguage.isEmpty())
        return;
    const QString guessed = LanguageGuess::guess(d->txtCode->leadingText(GuessLength));
    if (guessed == d->guessedLanguage)
        return;
    d->guessedLanguage = guessed;
    showLanguage();
}

void ctlCodeDetails::copyCode()
{
    if (!d->item)
        return;
    QString code;
    try {
        // In the code view this includes typing not saved yet; in the other views it is the item's
        // code. If reading fails, the clipboard keeps what it had.
        code = d->currentView == 1 ? d->boxText() : d->item.Code();
    } catch (const std::exception& failure) {
        Interaction::message(
            ErrorText::standard(asTrovellaError(failure), QStringLiteral(" ctlCodeDetails::copyCode")),
            ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
            Interaction::Answer::Ok, this);
        return;
    }
    QApplication::clipboard()->setText(code);
    Q_EMIT StatusMessage(code.isEmpty()
                             ? tr("The code of \"%1\" is empty: the clipboard now holds an empty text")
                                   .arg(d->item.Description())
                             : tr("Code of \"%1\" copied to the clipboard").arg(d->item.Description()));
}
