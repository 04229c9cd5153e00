// Saving the shown text (on focus loss, tab switch, item switch and close), discarding it, and the
// report of a save that failed.

#include "ctlCodeDetails.h"
#include "ctlCodeDetails_p.h"

#include "Interaction.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>

using namespace CodeDetails;

namespace {

const QString LostFocusRoutine = QStringLiteral(" ctlCodeDetails::txtCode_LostFocus");
const QString SaveTextRoutine = QStringLiteral(" ctlCodeDetails::SaveText");

// Waits for the mouse button to come up anywhere in the program, then shows the pane's pending report
// once the release has been handled (it may have reported the failure itself), and goes.
class ReleaseWatcher : public QObject
{
public:
    explicit ReleaseWatcher(ctlCodeDetails* pane) : QObject(pane), m_pane(pane)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(m_pane, "showPendingReport", Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    ctlCodeDetails* m_pane;
};

} // namespace

bool ctlCodeDetails::SaveText()
{
    if (!HasUnsavedText())
        return true;
    QString text;
    try {
        text = SaveView(d->selectedKey());
        d->item.Commit();
    } catch (const std::exception& failure) {
        report(asTrovellaError(failure), SaveTextRoutine, text.isNull() ? d->boxText() : text);
        return false;
    }
    d->saved(text);
    return true;
}

bool ctlCodeDetails::SaveOrDiscardText()
{
    if (SaveText())
        return true;
    if (Interaction::message(tr("The text you typed could not be saved. Discard it?"),
                             ErrorText::productName(), Interaction::Buttons::YesNo,
                             Interaction::Icon::Warning, Interaction::Answer::No,
                             this) != Interaction::Answer::Yes)
        return false;
    DiscardText();
    return true;
}

void ctlCodeDetails::DiscardText()
{
    if (!d->item || !d->unsaved())
        return;
    Impl::Quiet quiet(d.get());
    const QString key = d->selectedKey().toUpper();
    // A failed commit left the typed text in the item too; a later commit must not write it after all.
    try {
        if (d->item.isChanged()) {
            if (key == CodeKey)
                d->item.setCode(d->shownText);
            else if (key == NotesKey)
                d->item.setNotes(d->shownText);
            else if (key == UsageKey)
                d->item.setExample(d->shownText);
        }
    } catch (const std::exception&) {
    }
    d->setBoxText(d->shownText);
    d->reportedText.clear();
    d->pendingReport.reset();
}

QString ctlCodeDetails::SaveView(const QString& sKey)
{
    const QString key = sKey.toUpper();
    if (key != CodeKey && key != NotesKey && key != UsageKey)
        return {};
    // Nothing typed since the library last got the box's text: nothing to set, nothing to write.
    if (!d->unsaved())
        return {};
    const QString text = d->boxText();
    if (text == d->shownText && d->item.isUnchanged())
        return text;
    if (key == CodeKey)
        d->item.setCode(text);
    else if (key == NotesKey)
        d->item.setNotes(text);
    else
        d->item.setExample(text);
    return text;
}

void ctlCodeDetails::txtCode_LostFocus()
{
    if (!d->item)
        return;
    QString key;
    try {
        key = d->selectedKey();
    } catch (const std::exception&) {
    }
    QString text;
    try {
        text = SaveView(key);
        d->item.Commit();
    } catch (const std::exception& failure) {
        reportLater(asTrovellaError(failure), text.isNull() ? d->boxText() : text);
        return;
    }
    d->saved(text);
}

void ctlCodeDetails::report(const TrovellaError& e, const QString& sRoutine, const QString& failingText)
{
    d->pendingReport.reset();
    d->reportedText = failingText;
    Interaction::message(ErrorText::standard(e, sRoutine), ErrorText::productName(), Interaction::Buttons::Ok,
                         Interaction::Icon::None, Interaction::Answer::Ok, this);
}

void ctlCodeDetails::reportLater(const TrovellaError& e, const QString& failingText)
{
    if (failingText == d->reportedText)
        return; // told already; the text stays in the box and the next save tries again
    d->reportedText = failingText;
    d->pendingReport = e;
    QMetaObject::invokeMethod(this, &ctlCodeDetails::showPendingReport, Qt::QueuedConnection);
}

void ctlCodeDetails::showPendingReport()
{
    if (!d->pendingReport)
        return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!d->releaseWatcher)
            d->releaseWatcher = new ReleaseWatcher(this);
        return;
    }
    const TrovellaError e = *d->pendingReport;
    report(e, LostFocusRoutine, d->reportedText);
}

void ctlCodeDetails::textTyped()
{
    if (d->loading > 0 || !d->item)
        return;
    if (!d->dirty || !d->saveTimer->isActive())
        d->unsavedSince.start();
    d->dirty = true;
    const bool large = d->txtCode->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) > LargeTypedText;
    const qint64 left = large ? PauseSaveDelay : MaxSaveDelay - d->unsavedSince.elapsed();
    d->saveTimer->start(int(std::clamp<qint64>(left, 0, PauseSaveDelay)));
}

// The timed save: what the user typed reaches the library soon after, without the box losing the
// focus. A failure is told in the status bar only (a message box would take the keys being typed);
// the text stays in the box, and the next pause, the focus loss or the close tries again.
void ctlCodeDetails::saveTyped()
{
    if (d->quiet > 0 || !HasUnsavedText() || d->currentView < 1 || d->currentView > 3) {
        if (d->quiet > 0)
            d->saveTimer->start(PauseSaveDelay);
        return;
    }
    QString text;
    try {
        text = SaveView(d->selectedKey());
        d->item.Commit();
    } catch (const std::exception& failure) {
        Q_EMIT StatusMessage(tr("The typed text could not be saved yet (%1); it stays in the box.")
                                 .arg(asTrovellaError(failure).description()));
        d->unsavedSince.start();
        d->saveTimer->start(MaxSaveDelay);
        return;
    }
    d->saved(text);
}
