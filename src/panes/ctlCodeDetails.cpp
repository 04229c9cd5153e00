/*
 * Builds and runs a tabbed pane in which one text box serves three texts of an item (code, notes,
 * usage), while a files pane covers it for the fourth view. Initialise loads an item, and ShowView
 * then fills the box or raises the files pane for the selected tab. A tab change goes through
 * tabChanged, which saves the view being left before it shows the new one, and returns to the old
 * tab when that save throws. While the quiet count is above zero, the tab and focus handlers do
 * not save. UserControl_Resize places the children by hand, so it has to run again after the tabs
 * or the find bar are shown or hidden.
 */
#include "ctlCodeDetails.h"
#include "ctlCodeDetails_p.h"

using namespace CodeDetails;

#include "CSettings.h"
#include "CodeEditor.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "LanguageGuess.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "ctlFileDetails.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The code view's zoom, in points (CodeEditor::zoomLevel), in [Settings].
const QString CodeZoomKey = QStringLiteral("CodeZoom");

// Fixed sizes of the layout, in twips.
constexpr double HeadingHeight = 330;
constexpr double PictureWidth = 360;
// The part of the tab strip's frame below its display area, as the platform's tab control keeps it.
constexpr int DisplayAreaBottomInset = 4; // pixels

// One row per tab. The strings are plain literals because the table is constexpr; the constructor
// turns them into QStrings.
struct TabDefinition
{
    const char* caption;
    // Kept as the tab's data and never translated. Its case varies ("CODE", "Notes"), so callers
    // compare it without regard to case or upper-case it first.
    const char* key;
    const char* toolTip;
    const char* picture;
};

// The order here is the order of the tabs, and the first row is the one selected at the start.
// QT_TRANSLATE_NOOP only marks a text for translation; tr() looks it up later, which works because
// the context given here is the class name.
constexpr TabDefinition Tabs[] = {
    {QT_TRANSLATE_NOOP("ctlCodeDetails", "&Stored Code"), "CODE",
     QT_TRANSLATE_NOOP("ctlCodeDetails", "Show/Add Code"), "CODE"},
    {QT_TRANSLATE_NOOP("ctlCodeDetails", "&Notes"), "Notes",
     QT_TRANSLATE_NOOP("ctlCodeDetails", "Show / Add Notes"), "NOTES"},
    {QT_TRANSLATE_NOOP("ctlCodeDetails", "&Usage"), "Usage",
     QT_TRANSLATE_NOOP("ctlCodeDetails", "Show / Add Usage Instructions"), "USAGE"},
    {QT_TRANSLATE_NOOP("ctlCodeDetails", "F&iles"), "FILES",
     QT_TRANSLATE_NOOP("ctlCodeDetails", "Show / Add / Export Files for this Code Item"), "FILES"},
};

QFont verdana(double points, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// Creates the children first and calls ShowWelcome and UserControl_Resize last, because those two
// touch nearly all of them.
ctlCodeDetails::ctlCodeDetails(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    d->tbsTabs = new QTabBar(this);
    d->tbsTabs->setObjectName(QStringLiteral("tbsTabs"));
    d->tbsTabs->setAccessibleName(tr("Views of the code item"));
    d->tbsTabs->setFont(verdana(9.75, false));
    d->tbsTabs->setIconSize(QSize(16, 16));
    d->tbsTabs->setExpanding(false);
    d->tbsTabs->setDrawBase(false);
    // Flat buttons: no raised frame around the row of tabs.
    d->tbsTabs->setDocumentMode(true);
    for (const TabDefinition& tab : Tabs) {
        const int index = d->tbsTabs->addTab(Icons::icon(QString::fromLatin1(tab.picture)), tr(tab.caption));
        d->tbsTabs->setTabData(index, QString::fromLatin1(tab.key));
        d->tbsTabs->setTabToolTip(index, tr(tab.toolTip));
    }
    d->tbsTabs->setCurrentIndex(0);

    d->txtCode = new CodeEditor(this);
    d->txtCode->setObjectName(QStringLiteral("txtCode"));
    d->txtCode->setAccessibleName(tr("Code"));
    d->txtCode->setTabWidthInColumns(CSettings::TabWidth());
    d->txtCode->installEventFilter(this);
    connect(d->txtCode, &CodeEditor::textChanged, this, &ctlCodeDetails::textTyped);
    connect(d->txtCode, &CodeEditor::textChanged, this, &ctlCodeDetails::textEdited);
    connect(d->txtCode, &CodeEditor::cursorPositionChanged, this, &ctlCodeDetails::showCaretPlace);
    try {
        d->txtCode->setZoomLevel(int(SettingsStore::readNumber(CodeZoomKey, 0)));
    } catch (const std::exception&) {
        // A zoom that is no number shows the normal size.
    }
    // Connected after the stored zoom has been applied, so that restoring it does not write it
    // straight back to the settings.
    connect(d->txtCode, &CodeEditor::zoomChanged, this, [](int points) {
        SettingsStore::writeNumber(CodeZoomKey, points);
        SettingsStore::sync();
    });

    d->saveTimer = new QTimer(this);
    d->saveTimer->setSingleShot(true);
    connect(d->saveTimer, &QTimer::timeout, this, &ctlCodeDetails::saveTyped);

    // textEdited starts this timer again at each edit, so the guess waits for a pause of 400 ms.
    // With edits at 0, 200 and 500 ms it runs once, at about 900 ms.
    d->guessTimer = new QTimer(this);
    d->guessTimer->setSingleShot(true);
    d->guessTimer->setInterval(400);
    connect(d->guessTimer, &QTimer::timeout, this, &ctlCodeDetails::guessAgain);

    d->cboLanguage = new QComboBox(this);
    d->cboLanguage->setObjectName(QStringLiteral("cboLanguage"));
    d->cboLanguage->setAccessibleName(tr("Language of the code"));
    d->cboLanguage->setToolTip(tr("Language of the code: guessed from the text, or your choice"));
    d->cboLanguage->setFocusPolicy(Qt::StrongFocus);
    d->cboLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Row 0 stands for the guess: its empty ID means "no choice", and showLanguage writes its
    // text. It has to stay first, since showLanguage addresses it by index 0.
    d->cboLanguage->addItem(QString(), QString());
    for (const LanguageGuess::Language& language : LanguageGuess::languages())
        d->cboLanguage->addItem(LanguageGuess::displayName(QString::fromLatin1(language.id)),
                                QString::fromLatin1(language.id));
    d->cboLanguage->hide();
    // activated is raised by the user's pick and not by setCurrentIndex, so showing a language
    // does not store it as a choice.
    connect(d->cboLanguage, &QComboBox::activated, this, &ctlCodeDetails::languageActivated);

    d->copyCode = new QAction(Icons::icon(QStringLiteral("COPY")), tr("Copy Code"), this);
    d->copyCode->setObjectName(QStringLiteral("COPYCODE"));
    d->copyCode->setToolTip(tr("Copy the Code of the Selected Item"));
    d->copyCode->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    d->copyCode->setShortcutContext(Qt::WindowShortcut);
    d->copyCode->setEnabled(false);
    // A shortcut works only while its action belongs to a widget, hence addAction. With the window
    // context it then answers wherever the focus is in this window.
    addAction(d->copyCode);
    connect(d->copyCode, &QAction::triggered, this, &ctlCodeDetails::copyCode);

    d->findBar = new CodeEditorFindBar(d->txtCode, this);
    // The closed bar leaves a gap above the box until the layout gives that space back.
    connect(d->findBar, &CodeEditorFindBar::closed, this, &ctlCodeDetails::UserControl_Resize);
    d->findReplace =
        new QAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")), tr("Find and Replace"), this);
    d->findReplace->setObjectName(QStringLiteral("FINDREPLACE"));
    d->findReplace->setToolTip(tr("Find and replace in the text shown"));
    d->findReplace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    d->findReplace->setShortcutContext(Qt::WindowShortcut);
    d->findReplace->setEnabled(false);
    addAction(d->findReplace);
    connect(d->findReplace, &QAction::triggered, this, &ctlCodeDetails::openFindBar);
    d->txtCode->setExtraContextActions({d->copyCode, d->findReplace});

    d->welcomeHint = new QLabel(this);
    d->welcomeHint->setObjectName(QStringLiteral("welcomeHint"));
    d->welcomeHint->setWordWrap(true);
    d->welcomeHint->setTextFormat(Qt::PlainText);
    d->welcomeHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->welcomeHint->setMargin(12);
    d->welcomeHint->setText(
        tr("To start:\n\n"
           "\u2022 Insert in the tree (or Edit > Add New Code Here) adds an item; type its code here.\n"
           "\u2022 Edit > Import Code here (Ctrl+I) brings in the items of a .trv exchange file, "
           "File > Import Folder... those of a folder of files.\n"
           "\u2022 Ctrl+F goes to the search box above the tree: it finds a word in every item's code, "
           "notes and usage.\n\n"
           "Select an item in the tree to see its code here."));

    d->ctlFileDetails1 = new ctlFileDetails(this);
    d->ctlFileDetails1->setObjectName(QStringLiteral("ctlFileDetails1"));
    // In front of the text box it must hide it completely, also where its frame leaves a margin.
    d->ctlFileDetails1->setAutoFillBackground(true);
    d->ctlFileDetails1->hide();
    connect(d->ctlFileDetails1, &ctlFileDetails::RequestFileName, this, &ctlCodeDetails::RequestFileName,
            Qt::DirectConnection);

    d->Label1 = new QLabel(this);
    d->Label1->setObjectName(QStringLiteral("Label1"));
    d->Label1->setTextFormat(Qt::PlainText);
    d->Label1->setFont(verdana(12, true));
    d->Label1->setAutoFillBackground(true);
    d->Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette heading = d->Label1->palette();
    // The application workspace colour: what Qt paints behind an MDI area.
    heading.setColor(QPalette::Window, heading.color(QPalette::Dark));
    heading.setColor(QPalette::WindowText, heading.color(QPalette::HighlightedText));
    d->Label1->setPalette(heading);

    d->imgLabel = new QLabel(this);
    d->imgLabel->setObjectName(QStringLiteral("imgLabel"));
    d->imgLabel->setAccessibleName(tr("View picture"));
    d->imgLabel->setScaledContents(true);
    d->imgLabel->setAttribute(Qt::WA_TranslucentBackground);

    // Connected last: adding the first tab already raises currentChanged, and tabChanged needs the
    // box and the files pane to exist.
    connect(d->tbsTabs, &QTabBar::currentChanged, this, &ctlCodeDetails::tabChanged);

    // The layout tests whether the tabs are hidden, so the welcome state has to be set before it
    // runs.
    ShowWelcome();
    UserControl_Resize();
}

// Defined here, where ctlCodeDetails_p.h is included, because the unique_ptr can delete Impl only
// when its type is complete.
ctlCodeDetails::~ctlCodeDetails() = default;

QString ctlCodeDetails::CodeWindowText() const
{
    return d->boxText();
}

int ctlCodeDetails::CurrentView() const
{
    return d->currentView;
}

ctlFileDetails* ctlCodeDetails::fileDetails() const
{
    return d->ctlFileDetails1;
}

QLabel* ctlCodeDetails::headingLabel() const
{
    return d->Label1;
}

QLabel* ctlCodeDetails::headingPicture() const
{
    return d->imgLabel;
}

QTabBar* ctlCodeDetails::tabStrip() const
{
    return d->tbsTabs;
}

CodeEditor* ctlCodeDetails::textBox() const
{
    return d->txtCode;
}

QComboBox* ctlCodeDetails::languageBox() const
{
    return d->cboLanguage;
}

QAction* ctlCodeDetails::copyCodeAction() const
{
    return d->copyCode;
}

QAction* ctlCodeDetails::findReplaceAction() const
{
    return d->findReplace;
}

// The first row is built from the action itself, so it follows a changed shortcut. The '&' that
// marks a mnemonic is taken out of the text.
QList<QPair<QString, QString>> ctlCodeDetails::keyList() const
{
    QList<QPair<QString, QString>> rows{{d->findReplace->shortcut().toString(QKeySequence::NativeText),
                                         QString(d->findReplace->text()).remove(QLatin1Char('&'))}};
    rows += CodeEditor::keyList();
    return rows;
}

CodeEditorFindBar* ctlCodeDetails::findBar() const
{
    return d->findBar;
}

QLabel* ctlCodeDetails::welcomeHint() const
{
    return d->welcomeHint;
}

QString ctlCodeDetails::lastViewKey() const
{
    return d->lastViewKey;
}

// Asking for the tab that is already current answers true without saving or refilling anything. In
// the welcome state the strip is disabled, so every key answers false.
bool ctlCodeDetails::showView(const QString& sKey)
{
    for (int i = 0; i < d->tbsTabs->count(); ++i) {
        if (d->tabKey(i).compare(sKey, Qt::CaseInsensitive) != 0)
            continue;
        if (!d->tbsTabs->isEnabled() || !d->tbsTabs->isTabEnabled(i))
            return false;
        d->tbsTabs->setCurrentIndex(i); // tabChanged saves the view left and shows this one
        // tabChanged has run by now and may have set the old tab again after a failed save, so the
        // index is read back rather than assumed.
        return d->tbsTabs->currentIndex() == i;
    }
    return false;
}

void ctlCodeDetails::revealText(qsizetype position, qsizetype length)
{
    d->txtCode->revealStoredRange(position, length);
    // In the files view the box is hidden and in the welcome state it is disabled; the focus then
    // stays where it is.
    if (d->txtCode->isEnabled() && d->txtCode->isVisible())
        d->txtCode->setFocus(Qt::OtherFocusReason);
}

// Drops whatever the box held without saving it, so a caller that wants to keep an edit has to
// call SaveText first. Both timers are stopped so that a pending save or guess for the former item
// cannot fire on the new one.
void ctlCodeDetails::Initialise(std::shared_ptr<CodeLibrary> library, ItemRecord item)
{
    Impl::Quiet quiet(d.get());
    d->library = std::move(library);
    // What the box held belonged to the item shown before.
    d->dirty = false;
    d->saveTimer->stop();
    d->guessTimer->stop();
    d->reportedText.clear();
    d->pendingReport.reset();
    if (!d->library || !item) {
        ShowWelcome();
    } else {
        d->item = std::move(item);
        d->txtCode->setTabWidthInColumns(CSettings::TabWidth());
        // Cleared before the read, so that a failure leaves no choice at all instead of the
        // previous item's.
        d->chosenLanguage.clear();
        try {
            d->chosenLanguage = d->library->languageChoice(d->item.Key());
        } catch (const std::exception&) {
            // An unreadable choice is no reason not to show the item: it shows the guess.
        }
        // Has to precede ShowCurrentView: the code view calls showLanguage, which uses both the
        // choice and the guess.
        d->guessedLanguage = LanguageGuess::guess(d->item.Code());
        ShowCurrentView();
        d->ctlFileDetails1->Initialise(d->library, d->item.Key());
        d->tbsTabs->show();
        d->tbsTabs->setEnabled(true);
        d->txtCode->setEnabled(true);
        d->welcomeHint->hide();
    }
    // Runs after the tabs were shown or hidden, since the box starts below the tabs in one case
    // and in their place in the other.
    UserControl_Resize();
}

void ctlCodeDetails::Terminate()
{
    // The files pane holds the same library; nothing may keep it past this point.
    d->ctlFileDetails1->Terminate();
    d->item.reset();
    d->library.reset();
    d->pendingReport.reset();
}

bool ctlCodeDetails::HasUnsavedText() const
{
    // The enabled test rules out the welcome state, in which the box is disabled.
    return d->item && d->txtCode->isEnabled() && d->unsaved();
}

QString ctlCodeDetails::itemKey() const
{
    return d->item ? d->item.Key() : QString();
}

void ctlCodeDetails::ShowWelcome()
{
    // Disabling the box takes the focus from it. Without the guard, the resulting FocusOut would
    // start a save in the middle of the change.
    Impl::Quiet quiet(d.get());
    // Nothing to number or highlight in the empty box.
    d->txtCode->setMode(CodeEditor::Mode::Plain);
    d->setBoxText(QString());
    d->guessTimer->stop();
    d->cboLanguage->hide();
    d->copyCode->setEnabled(false);
    d->findReplace->setEnabled(false);
    d->findBar->hide();
    setHeading(tr("Welcome to the Trovella"));
    d->tbsTabs->hide();
    d->tbsTabs->setEnabled(false);
    d->txtCode->setEnabled(false);
    d->txtCode->show();
    d->ctlFileDetails1->hide();
    d->welcomeHint->show();
    d->welcomeHint->raise();
}

void ctlCodeDetails::ShowCurrentView()
{
    // ShowView compares keys exactly, so the tab's "Notes" has to arrive as "NOTES".
    ShowView(d->selectedKey().toUpper());
    setHeading(QLatin1Char(' ') + d->item.Description());
}

void ctlCodeDetails::setHeading(const QString& text)
{
    d->Label1->setText(text);
    // A screen reader reads what the heading shows, without the blank that sets it off.
    d->Label1->setAccessibleName(text.trimmed());
}

// Expects an upper-case key. Any other key matches no branch and leaves the pane as it was.
void ctlCodeDetails::ShowView(const QString& sKey)
{
    if (sKey == CodeKey)
        ShowCodeView();
    else if (sKey == NotesKey)
        ShowNotesView();
    else if (sKey == UsageKey)
        ShowUsageView();
    else if (sKey == FilesKey)
        ShowFilesView();
}

// Shared by the three text views; view is 1 for code, 2 for notes and 3 for usage, and 4 is the
// files view. The callers read the text from the item before this runs, so a read that throws
// leaves the box and its mode untouched.
void ctlCodeDetails::showTextView(const QString& text, const QString& accessibleName, const QString& picture,
                                  int view)
{
    d->txtCode->setAccessibleName(accessibleName);
    const bool code = view == 1;
    d->txtCode->setMode(code ? CodeEditor::Mode::Code : CodeEditor::Mode::Plain);
    if (code)
        showLanguage();
    d->setBoxText(text);
    d->txtCode->show();
    d->cboLanguage->setVisible(code);
    d->copyCode->setEnabled(true);
    d->findReplace->setEnabled(true);
    d->setPicture(picture);
    // Set after the box is filled and before the signal, so that listeners find the number and the
    // text in step.
    d->currentView = view;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::ShowCodeView()
{
    showTextView(d->item.Code(), tr("Code"), CodeKey, 1);
}

void ctlCodeDetails::ShowNotesView()
{
    showTextView(d->item.Notes(), tr("Notes"), NotesKey, 2);
}

void ctlCodeDetails::ShowUsageView()
{
    showTextView(d->item.Example(), tr("Usage instructions"), UsageKey, 3);
}

void ctlCodeDetails::ShowFilesView()
{
    d->setPicture(FilesKey);
    // Needed at each showing, because tbsTabs_Click calls Terminate on the files pane when its tab
    // is left.
    d->ctlFileDetails1->Initialise(d->library, d->item ? d->item.Key() : QString());
    d->ctlFileDetails1->show();
    d->ctlFileDetails1->raise();
    d->cboLanguage->hide();
    // Copying still works here: outside the code view, copyCode takes the text from the item and
    // not from the box.
    d->copyCode->setEnabled(true);
    d->findReplace->setEnabled(false);
    d->findBar->hide();
    // Covered by the files pane, the box must not take the focus (Tab from the tabs) or keys either;
    // it keeps its text.
    d->txtCode->hide();
    d->currentView = 4;
    Q_EMIT ViewChanged(d->currentView);
}

// First half of a tab change: stores the text under the key of the tab being left, while the box
// still shows it. An exception from SaveView or Commit skips saved() and passes to tabChanged,
// which puts the old tab back.
void ctlCodeDetails::tbsTabs_BeforeClick(int leaving)
{
    if (!d->item)
        return;
    const QString text = SaveView(d->tabKey(leaving));
    d->item.Commit();
    d->saved(text);
}

// Second half of a tab change: closes the old view, then shows the new one. Everything before
// viewLeft is set may fail with the old view still intact; a failure after it belongs to the new
// view.
void ctlCodeDetails::tbsTabs_Click()
{
    const QString newKey = d->selectedKey();
    if (newKey.compare(d->lastViewKey, Qt::CaseInsensitive) == 0)
        return;
    if (!d->item) {
        // Nothing shown to save or refill; keep the key in step with the selection.
        d->lastViewKey = newKey;
        d->viewLeft = true;
        return;
    }

    const QString last = d->lastViewKey.toUpper();
    QString text;
    if (last == FilesKey)
        d->ctlFileDetails1->Terminate();
    else
        text = SaveView(last.isEmpty() ? CodeKey : last);
    d->item.Commit();
    d->saved(text);

    d->lastViewKey = newKey;
    d->viewLeft = true;
    // If ShowView throws, the box stays disabled. HasUnsavedText then answers false, so the old
    // view's text is not taken for an edit of the new one.
    d->txtCode->setEnabled(false);
    d->ctlFileDetails1->hide();
    ShowView(newKey.toUpper());
    d->txtCode->setEnabled(true);
}

void ctlCodeDetails::tabChanged(int index)
{
    // A change made by the code itself only has its index recorded, which keeps shownIndex right
    // for the next click.
    if (d->quiet > 0) {
        d->shownIndex = index;
        return;
    }
    // The strip has already moved when the signal arrives, so the tab being left is known only
    // from shownIndex. Clicking Notes from the code tab gives index 1 and leaving 0.
    const int leaving = d->shownIndex;
    // Read up front, because tbsTabs_Click disables the box and so takes the focus from it; the
    // end of this method gives it back.
    const bool hadFocus = d->txtCode->hasFocus();
    Impl::Quiet quiet(d.get());
    d->viewLeft = false;
    try {
        tbsTabs_BeforeClick(leaving);
        tbsTabs_Click();
    } catch (const std::exception& failure) {
        report(asTrovellaError(failure), QStringLiteral(" ctlCodeDetails::tbsTabs_Click"), d->boxText());
        if (!d->viewLeft) {
            // The old view could not be saved: stay on it, its text still in the box.
            d->tbsTabs->setCurrentIndex(leaving);
            // tbsTabs_Click may have closed the files pane before the failure, so staying on that
            // tab means opening it again.
            if (d->lastViewKey.toUpper() == FilesKey && d->item) {
                try {
                    ShowFilesView();
                } catch (const std::exception&) {
                }
            }
            return;
        }
    }
    d->shownIndex = index;
    if (hadFocus && d->currentView != 4 && d->txtCode->isEnabled())
        d->txtCode->setFocus(Qt::OtherFocusReason);
}

// Watches the text box for three things: losing the focus saves its text unless the quiet count is
// up, gaining it shows the caret's place, and Tab is handled here before the editor sees it.
bool ctlCodeDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->txtCode) {
        if (event->type() == QEvent::FocusOut) {
            if (d->caretPlace)
                d->caretPlace->hide();
            if (d->quiet == 0)
                txtCode_LostFocus();
        } else if (event->type() == QEvent::FocusIn) {
            showCaretPlace();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A tab in code is a character, not a move to the next control; Shift is not looked at.
            // Ctrl+Tab still leads out of the box, as in the toolkit's other editors, so that a
            // keyboard user is never caught in it.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // Ctrl+Tab moves forward. With Shift the key usually arrives as Key_Backtab, or as
                // Key_Tab with the Shift modifier; both move backward.
                if (key->modifiers() & Qt::ControlModifier)
                    focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                else
                    d->txtCode->insertPlainText(QStringLiteral("\t"));
                // Reports the key as handled, so that the editor does not act on it a second time.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ctlCodeDetails::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

// Works in twips (1440 to the inch, so 15 to a pixel at 96 dpi) and converts at each placement. A
// call that arrives while one is running returns at once.
void ctlCodeDetails::UserControl_Resize()
{
    if (d->resizing)
        return;
    d->resizing = true;

    const QRect inner = contentsRect();
    const double L = Twips::fromPixelsX(inner.left(), this);
    const double T = Twips::fromPixelsY(inner.top(), this);
    const double W = Twips::fromPixelsX(inner.width(), this);
    const double H = Twips::fromPixelsY(inner.height(), this);
    const double LH = HeadingHeight;
    auto x = [this](double twips) { return Twips::toPixelsX(twips, this); };
    auto y = [this](double twips) { return Twips::toPixelsY(twips, this); };

    d->Label1->setGeometry(x(L + 15), y(T + 15), std::max(0, x(W - 30)), y(LH));
    d->imgLabel->setGeometry(x(W - PictureWidth), y(T + 15), x(PictureWidth), y(LH - 2));
    d->imgLabel->raise();

    // The strip reaches down to 50 twips past the pane; its row of tabs is the bar, the rest of it is
    // the display area that the text box and the files pane cover.
    const int stripTop = y(T + LH + 65);
    // Top 395 plus height H - 345 gives H + 50 twips. At 96 dpi the excess is about 3 pixels,
    // which the 4 pixels of DisplayAreaBottomInset take back below.
    const int stripBottom = stripTop + y(H - (LH + 15));
    const int rowHeight = d->tbsTabs->sizeHint().height();
    d->tbsTabs->setGeometry(x(L), stripTop, std::max(0, x(W)), rowHeight);
    const int displayTop = stripTop + rowHeight;
    const int displayHeight = std::max(0, stripBottom - DisplayAreaBottomInset - displayTop);

    // isHidden tells whether the tabs were hidden on purpose. isVisible would also be false while
    // the window itself is not on screen yet, and the box would then be placed as in the welcome
    // state.
    if (!d->tbsTabs->isHidden())
        d->txtCode->setGeometry(x(L), displayTop + y(30), std::max(0, x(W)),
                                std::max(0, displayHeight - y(30)));
    else
        d->txtCode->setGeometry(x(L), y(T + LH + 65), std::max(0, x(W)), std::max(0, y(H - (LH + 75))));
    d->ctlFileDetails1->setGeometry(x(L), displayTop + y(30), std::max(0, x(W)),
                                    std::max(0, displayHeight - y(30)));
    // The language sits at the right end of the row of tabs, where the tabs leave room.
    const int comboWidth = std::min(d->cboLanguage->sizeHint().width(), std::max(0, x(W)) / 3);
    d->cboLanguage->setGeometry(x(L) + std::max(0, x(W)) - comboWidth, stripTop, comboWidth, rowHeight);
    d->cboLanguage->raise();

    // The find bar takes the top of the box's place.
    if (d->findBar->isVisibleTo(this)) {
        const QRect box = d->txtCode->geometry();
        // The bar cannot be taller than the box. With a box 300 high and a bar of 40, the box
        // moves down by 40 and keeps 260. Its full geometry was set again above, so repeated
        // layouts do not shrink it further.
        const int barHeight = std::min(d->findBar->sizeHint().height(), box.height());
        d->findBar->setGeometry(box.x(), box.y(), box.width(), barHeight);
        d->txtCode->setGeometry(box.adjusted(0, barHeight, 0, 0));
        d->findBar->raise();
    }
    d->welcomeHint->setGeometry(d->txtCode->geometry());

    d->resizing = false;
}

void ctlCodeDetails::openFindBar()
{
    // Views 1 to 3 are the ones that show the text box; the shortcut does nothing elsewhere.
    if (!d->item || d->currentView < 1 || d->currentView > 3 || !d->txtCode->isEnabled())
        return;
    d->findBar->open();
    UserControl_Resize();
}

// Shows line and column while the box has the focus and hides them otherwise, so it runs on caret
// moves and on FocusIn.
void ctlCodeDetails::showCaretPlace()
{
    if (!d->txtCode->hasFocus()) {
        if (d->caretPlace)
            d->caretPlace->hide();
        return;
    }
    if (!d->caretPlace) {
        // Looked up on first use, since the pane may not be inside its window during construction.
        // Without a status bar nothing is created, and the next caret move looks again.
        auto* bar = window()->findChild<QStatusBar*>();
        if (!bar)
            return;
        d->caretPlace = new QLabel(bar);
        d->caretPlace->setObjectName(QStringLiteral("caretPlace"));
        d->caretPlace->setAccessibleDescription(tr("Line and column of the caret"));
        bar->addPermanentWidget(d->caretPlace);
    }
    const CodeEditor::CaretPlace place = d->txtCode->caretPlace();
    d->caretPlace->setText(tr("Ln %1, Col %2").arg(place.line).arg(place.column));
    d->caretPlace->show();
}
