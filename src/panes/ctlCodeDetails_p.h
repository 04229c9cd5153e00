#pragma once

// What the code details pane's source files share: its state, and the helpers more than one of them uses.

#include "CodeEditor.h"
#include "CodeEditorFindBar.h"
#include "CodeLibrary.h"
#include "ErrorText.h"
#include "Icons.h"
#include "ctlCodeDetails.h"
#include "ctlFileDetails.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <optional>

namespace CodeDetails {

// The views' keys, as the tab strip names them (upper case).
inline const QString CodeKey = QStringLiteral("CODE");
inline const QString NotesKey = QStringLiteral("NOTES");
inline const QString UsageKey = QStringLiteral("USAGE");
inline const QString FilesKey = QStringLiteral("FILES");

inline TrovellaError asTrovellaError(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const TrovellaError*>(&failure))
        return *known;
    return TrovellaError(5, QStringLiteral("ctlCodeDetails"), QString::fromLocal8Bit(failure.what()));
}

// The first characters of a code text that the guess reads while the user types.
constexpr qsizetype GuessLength = 16 * 1024;

// Typed text is saved once the typing pauses this long, and never later than MaxSaveDelay after the
// first key that the library does not hold yet. In a text larger than LargeTypedText a save takes long
// enough to be felt as a stall (130 ms at 10 MB): there it waits for the pause.
constexpr int PauseSaveDelay = 1000;         // ms
constexpr int MaxSaveDelay = 2000;           // ms
constexpr long LargeTypedText = 1024 * 1024; // bytes in the box

} // namespace CodeDetails

struct ctlCodeDetails::Impl
{
    std::shared_ptr<CodeLibrary> library; // the one Initialise was given
    ItemRecord item;
    QString lastViewKey;
    bool resizing = false;
    int currentView = 0;

    QLabel* Label1 = nullptr;
    QLabel* imgLabel = nullptr;
    QTabBar* tbsTabs = nullptr;
    CodeEditor* txtCode = nullptr;
    ctlFileDetails* ctlFileDetails1 = nullptr;
    QComboBox* cboLanguage = nullptr;
    QAction* copyCode = nullptr;
    QTimer* guessTimer = nullptr;
    QTimer* saveTimer = nullptr;
    // Since the first edit that the library does not hold yet.
    QElapsedTimer unsavedSince;
    CodeEditorFindBar* findBar = nullptr;
    QAction* findReplace = nullptr;
    QLabel* welcomeHint = nullptr;
    // The caret's place in the window's status bar, made when the box first has the focus there.
    QPointer<QLabel> caretPlace;

    // The user's choice for the item shown (empty: none) and the guess from its code.
    QString chosenLanguage;
    QString guessedLanguage;
    // While the box is given a text: that is no edit for the guess to follow.
    int loading = 0;

    // Index of the tab whose view is shown; the tab bar has already moved on when it tells us.
    int shownIndex = 0;
    // While the pane itself moves the focus or the selection, the focus loss saves nothing: the box
    // may then hold another view's text than the selected tab's.
    int quiet = 0;
    // Set once a tab switch has left the old view, so a failure after it cannot be undone.
    bool viewLeft = false;

    // The text of the shown view exactly as the library holds it. The box cannot hold every stored
    // character (a lone surrogate), so what is saved is worked out from this text and the box's
    // (editedText).
    QString shownText;

    // The failing text whose failure the user has been told of, so that a focus change does not tell
    // again and again.
    QString reportedText;
    // A focus loss's failure waits until the click that moved the focus is over: the command that the
    // click gives (another item, another tab) may report the same failure itself.
    std::optional<TrovellaError> pendingReport;
    QPointer<QObject> releaseWatcher;

    struct Quiet
    {
        explicit Quiet(Impl* impl) : d(impl) { ++d->quiet; }
        ~Quiet() { --d->quiet; }
        Impl* d;
    };

    QString tabKey(int index) const { return tbsTabs->tabData(index).toString(); }
    QString selectedKey() const { return tabKey(tbsTabs->currentIndex()); }

    // Whether the box was edited since the library last got its text (or since it was loaded). Kept
    // here, not as Scintilla's save point: setting that would end the undo step being typed. The save
    // point stays where the text was loaded: an undo back to it leaves nothing unsaved unless a save
    // came in between.
    bool dirty = false;
    bool savedSinceLoad = false;

    bool unsaved() const { return dirty && (savedSinceLoad || txtCode->isModified()); }

    void setBoxText(const QString& text)
    {
        shownText = text;
        dirty = false;
        savedSinceLoad = false;
        saveTimer->stop();
        ++loading;
        txtCode->setStoredText(text);
        --loading;
    }

    QString boxText() const
    {
        if (!unsaved())
            return shownText;
        return ctlCodeDetails::editedText(shownText, txtCode->plainText());
    }

    QString language() const { return chosenLanguage.isEmpty() ? guessedLanguage : chosenLanguage; }

    // The library holds text now, the box's text of the view that was saved (a null text: none was).
    void saved(const QString& text)
    {
        if (text.isNull())
            return;
        shownText = text;
        dirty = false;
        savedSinceLoad = true;
        saveTimer->stop();
        reportedText.clear();
        pendingReport.reset();
    }

    void setPicture(const QString& key) { imgLabel->setPixmap(Icons::icon(key).pixmap(QSize(32, 32))); }
};
