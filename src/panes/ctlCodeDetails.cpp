#include "ctlCodeDetails.h"

#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "Twips.h"
#include "ctlFileDetails.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextDocument>
#include <optional>

namespace {

// Fixed sizes of the layout, in twips.
constexpr double HeadingHeight = 330;
constexpr double PictureWidth = 360;
// The part of the tab strip's frame below its display area, as the platform's tab control keeps it.
constexpr int DisplayAreaBottomInset = 4; // pixels

struct TabDefinition
{
    const char* caption;
    const char* key;
    const char* toolTip;
    const char* picture;
};

constexpr TabDefinition Tabs[] = {
    {"&Stored Code", "CODE", "Show/Add Code", "CODE"},
    {"&Notes", "Notes", "Show / Add Notes", "NOTES"},
    {"&Usage", "Usage", "Show / Add Usage Instructions", "USAGE"},
    {"F&iles", "FILES", "Show / Add / Export Files for this Code Item", "FILES"},
};

const QString CodeKey = QStringLiteral("CODE");
const QString NotesKey = QStringLiteral("NOTES");
const QString UsageKey = QStringLiteral("USAGE");
const QString FilesKey = QStringLiteral("FILES");

QFont verdana(double points, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// How the box's document ends a line: a paragraph separator in its raw text.
constexpr QChar BoxLineEnd = QChar::ParagraphSeparator;

// Length of the line end that starts at s[at] as the document splits a text into lines (CR LF, a lone
// CR or LF, and the separators it takes as ends of a block), 0 when none starts there.
int lineEndAt(const QString& s, qsizetype at)
{
    const QChar c = s.at(at);
    if (c == QLatin1Char('\r'))
        return at + 1 < s.size() && s.at(at + 1) == QLatin1Char('\n') ? 2 : 1;
    if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1))
        return 1;
    return 0;
}

// The same for a line end that ends just before s[end], not reaching back before from.
int lineEndBefore(const QString& s, qsizetype end, qsizetype from)
{
    const QChar c = s.at(end - 1);
    if (c == QLatin1Char('\n'))
        return end - 2 >= from && s.at(end - 2) == QLatin1Char('\r') ? 2 : 1;
    if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1))
        return 1;
    return 0;
}

// The line end a text uses most; LF for a text that has none, and CR LF wins a tie, as the program
// wrote it before.
QString dominantLineEnd(const QString& s)
{
    qsizetype crlf = 0, lf = 0, cr = 0;
    const QChar* p = s.constData();
    const QChar* const end = p + s.size();
    for (; p != end; ++p) {
        if (*p == QLatin1Char('\n')) {
            ++lf;
        } else if (*p == QLatin1Char('\r')) {
            if (p + 1 != end && p[1] == QLatin1Char('\n')) {
                ++crlf;
                ++p;
            } else {
                ++cr;
            }
        }
    }
    if (crlf == 0 && lf == 0 && cr == 0)
        return QStringLiteral("\n");
    if (crlf >= lf && crlf >= cr)
        return QStringLiteral("\r\n");
    return lf >= cr ? QStringLiteral("\n") : QStringLiteral("\r");
}

TrovellaError asTrovellaError(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const TrovellaError*>(&failure))
        return *known;
    return TrovellaError(5, QStringLiteral("ctlCodeDetails"), QString::fromLocal8Bit(failure.what()));
}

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

const QString LostFocusRoutine = QStringLiteral(" ctlCodeDetails::txtCode_LostFocus");
const QString SaveTextRoutine = QStringLiteral(" ctlCodeDetails::SaveText");

} // namespace

struct ctlCodeDetails::Impl
{
    DbConnectionPtr db;
    CCodeItemPtr item;
    QString lastViewKey;
    bool resizing = false;
    int currentView = 0;

    QLabel* Label1 = nullptr;
    QLabel* imgLabel = nullptr;
    QTabBar* tbsTabs = nullptr;
    QPlainTextEdit* txtCode = nullptr;
    ctlFileDetails* ctlFileDetails1 = nullptr;

    // Index of the tab whose view is shown; the tab bar has already moved on when it tells us.
    int shownIndex = 0;
    // While the pane itself moves the focus or the selection, the focus loss saves nothing: the box
    // may then hold another view's text than the selected tab's.
    int quiet = 0;
    // Set once a tab switch has left the old view, so a failure after it cannot be undone.
    bool viewLeft = false;

    // The text of the shown view exactly as the library holds it. The box's document keeps lines as
    // blocks and forgets which line end each had, so what is saved is worked out from this text and
    // the box's document (editedText).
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

    bool unsaved() const { return txtCode->document()->isModified(); }

    void setBoxText(const QString& text)
    {
        shownText = text;
        txtCode->setPlainText(text);
        txtCode->document()->setModified(false);
    }

    QString boxText() const
    {
        if (!unsaved())
            return shownText;
        return ctlCodeDetails::editedText(shownText, txtCode->document()->toRawText());
    }

    // The library holds text now, the box's text of the view that was saved (a null text: none was).
    void saved(const QString& text)
    {
        if (text.isNull())
            return;
        shownText = text;
        txtCode->document()->setModified(false);
        reportedText.clear();
        pendingReport.reset();
    }

    void setPicture(const QString& key) { imgLabel->setPixmap(Icons::icon(key).pixmap(QSize(32, 32))); }
};

ctlCodeDetails::ctlCodeDetails(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    d->tbsTabs = new QTabBar(this);
    d->tbsTabs->setObjectName(QStringLiteral("tbsTabs"));
    d->tbsTabs->setAccessibleName(QStringLiteral("Views of the code item"));
    d->tbsTabs->setFont(verdana(9.75, false));
    d->tbsTabs->setIconSize(QSize(16, 16));
    d->tbsTabs->setExpanding(false);
    d->tbsTabs->setDrawBase(false);
    // Flat buttons: no raised frame around the row of tabs.
    d->tbsTabs->setDocumentMode(true);
    for (const TabDefinition& tab : Tabs) {
        const int index = d->tbsTabs->addTab(Icons::icon(QString::fromLatin1(tab.picture)),
                                             QString::fromLatin1(tab.caption));
        d->tbsTabs->setTabData(index, QString::fromLatin1(tab.key));
        d->tbsTabs->setTabToolTip(index, QString::fromLatin1(tab.toolTip));
    }
    d->tbsTabs->setCurrentIndex(0);

    d->txtCode = new QPlainTextEdit(this);
    d->txtCode->setObjectName(QStringLiteral("txtCode"));
    d->txtCode->setAccessibleName(QStringLiteral("Code"));
    d->txtCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    d->txtCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->txtCode->setTabChangesFocus(false);
    d->txtCode->setTabStopDistance(4 * d->txtCode->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    d->txtCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->txtCode->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->txtCode->installEventFilter(this);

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
    d->imgLabel->setAccessibleName(QStringLiteral("View picture"));
    d->imgLabel->setScaledContents(true);
    d->imgLabel->setAttribute(Qt::WA_TranslucentBackground);

    connect(d->tbsTabs, &QTabBar::currentChanged, this, &ctlCodeDetails::tabChanged);

    ShowWelcome();
    UserControl_Resize();
}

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

QPlainTextEdit* ctlCodeDetails::textBox() const
{
    return d->txtCode;
}

QString ctlCodeDetails::lastViewKey() const
{
    return d->lastViewKey;
}

QString ctlCodeDetails::editedText(const QString& stored, const QString& boxRawText)
{
    const QString& box = boxRawText;
    // The untouched start: the same characters, or a line break of the box where the stored text has
    // a line end of any kind.
    qsizetype b = 0, s = 0;
    while (b < box.size() && s < stored.size()) {
        if (box.at(b) == BoxLineEnd) {
            const int n = lineEndAt(stored, s);
            if (n == 0)
                break;
            s += n;
        } else if (box.at(b) != stored.at(s)) {
            break;
        } else {
            ++s;
        }
        ++b;
    }
    // The untouched end, which must not reach back into the start.
    qsizetype bEnd = box.size(), sEnd = stored.size();
    while (bEnd > b && sEnd > s) {
        if (box.at(bEnd - 1) == BoxLineEnd) {
            const int n = lineEndBefore(stored, sEnd, s);
            if (n == 0)
                break;
            sEnd -= n;
        } else if (box.at(bEnd - 1) != stored.at(sEnd - 1)) {
            break;
        } else {
            --sEnd;
        }
        --bEnd;
    }
    if (b == bEnd && s == sEnd)
        return stored;

    const QString lineEnd = dominantLineEnd(stored);
    QString result;
    result.reserve(s + (bEnd - b) * lineEnd.size() + (stored.size() - sEnd));
    result += QStringView(stored).left(s);
    // What the user typed: a line break typed with Shift as well is a line break too.
    for (qsizetype i = b; i < bEnd; ++i) {
        const QChar c = box.at(i);
        if (c == BoxLineEnd || c == QChar::LineSeparator)
            result += lineEnd;
        else
            result += c;
    }
    result += QStringView(stored).mid(sEnd);
    return result;
}

void ctlCodeDetails::Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeObject)
{
    Impl::Quiet quiet(d.get());
    d->db = oDB;
    // What the box held belonged to the item shown before.
    d->txtCode->document()->setModified(false);
    d->reportedText.clear();
    d->pendingReport.reset();
    if (!oDB || !oCodeObject) {
        ShowWelcome();
    } else {
        d->item = oCodeObject;
        ShowCurrentView();
        d->ctlFileDetails1->Initialise(d->db, d->item);
        d->tbsTabs->show();
        d->tbsTabs->setEnabled(true);
        d->txtCode->setEnabled(true);
    }
    UserControl_Resize();
}

void ctlCodeDetails::Terminate()
{
    // The files pane holds the same two references; nothing may keep the library past this point.
    d->ctlFileDetails1->Terminate();
    d->item.reset();
    d->db.reset();
    d->pendingReport.reset();
}

bool ctlCodeDetails::HasUnsavedText() const
{
    return d->item && d->txtCode->isEnabled() && d->unsaved();
}

QString ctlCodeDetails::itemKey() const
{
    return d->item ? d->item->Key() : QString();
}

bool ctlCodeDetails::SaveText()
{
    if (!HasUnsavedText())
        return true;
    QString text;
    try {
        text = SaveView(d->selectedKey());
        d->item->Commit();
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
    if (Interaction::message(QStringLiteral("The text you typed could not be saved. Discard it?"),
                             ErrorText::ProductName, Interaction::Buttons::YesNo, Interaction::Icon::Warning,
                             Interaction::Answer::No, this) != Interaction::Answer::Yes)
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
        if (d->item->state() == RecordState::Changed) {
            if (key == CodeKey)
                d->item->setCode(d->shownText);
            else if (key == NotesKey)
                d->item->setNotes(d->shownText);
            else if (key == UsageKey)
                d->item->setExample(d->shownText);
        }
    } catch (const std::exception&) {
    }
    d->setBoxText(d->shownText);
    d->reportedText.clear();
    d->pendingReport.reset();
}

void ctlCodeDetails::ShowWelcome()
{
    Impl::Quiet quiet(d.get());
    d->setBoxText(QString());
    setHeading(QStringLiteral("Welcome to the Trovella"));
    d->tbsTabs->hide();
    d->tbsTabs->setEnabled(false);
    d->txtCode->setEnabled(false);
    d->txtCode->show();
    d->ctlFileDetails1->hide();
}

void ctlCodeDetails::ShowCurrentView()
{
    ShowView(d->selectedKey().toUpper());
    setHeading(QLatin1Char(' ') + d->item->Description());
}

void ctlCodeDetails::setHeading(const QString& text)
{
    d->Label1->setText(text);
    // A screen reader reads what the heading shows, without the blank that sets it off.
    d->Label1->setAccessibleName(text.trimmed());
}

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

void ctlCodeDetails::showTextView(const QString& text, const QString& accessibleName, const QString& picture,
                                  int view)
{
    d->txtCode->setAccessibleName(accessibleName);
    d->setBoxText(text);
    d->txtCode->show();
    d->setPicture(picture);
    d->currentView = view;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::ShowCodeView()
{
    showTextView(d->item->Code(), QStringLiteral("Code"), CodeKey, 1);
}

void ctlCodeDetails::ShowNotesView()
{
    showTextView(d->item->Notes(), QStringLiteral("Notes"), NotesKey, 2);
}

void ctlCodeDetails::ShowUsageView()
{
    showTextView(d->item->Example(), QStringLiteral("Usage instructions"), UsageKey, 3);
}

void ctlCodeDetails::ShowFilesView()
{
    d->setPicture(FilesKey);
    d->ctlFileDetails1->Initialise(d->db, d->item);
    d->ctlFileDetails1->show();
    d->ctlFileDetails1->raise();
    // Covered by the files pane, the box must not take the focus (Tab from the tabs) or keys either;
    // it keeps its text.
    d->txtCode->hide();
    d->currentView = 4;
    Q_EMIT ViewChanged(d->currentView);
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
    if (text == d->shownText && d->item->state() == RecordState::Unchanged)
        return text;
    if (key == CodeKey)
        d->item->setCode(text);
    else if (key == NotesKey)
        d->item->setNotes(text);
    else
        d->item->setExample(text);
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
        d->item->Commit();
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
    Interaction::message(ErrorText::standard(e, sRoutine), ErrorText::ProductName, Interaction::Buttons::Ok,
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

void ctlCodeDetails::tbsTabs_BeforeClick(int leaving)
{
    if (!d->item)
        return;
    const QString text = SaveView(d->tabKey(leaving));
    d->item->Commit();
    d->saved(text);
}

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
    d->item->Commit();
    d->saved(text);

    d->lastViewKey = newKey;
    d->viewLeft = true;
    d->txtCode->setEnabled(false);
    d->ctlFileDetails1->hide();
    ShowView(newKey.toUpper());
    d->txtCode->setEnabled(true);
}

void ctlCodeDetails::tabChanged(int index)
{
    if (d->quiet > 0) {
        d->shownIndex = index;
        return;
    }
    const int leaving = d->shownIndex;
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

bool ctlCodeDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->txtCode) {
        if (event->type() == QEvent::FocusOut) {
            if (d->quiet == 0)
                txtCode_LostFocus();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A tab in code is a character, not a move to the next control; Shift is not looked at.
            // Ctrl+Tab still leads out of the box, as in the toolkit's other editors, so that a
            // keyboard user is never caught in it.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                if (key->modifiers() & Qt::ControlModifier)
                    focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                else
                    d->txtCode->insertPlainText(QStringLiteral("\t"));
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
    const int stripBottom = stripTop + y(H - (LH + 15));
    const int rowHeight = d->tbsTabs->sizeHint().height();
    d->tbsTabs->setGeometry(x(L), stripTop, std::max(0, x(W)), rowHeight);
    const int displayTop = stripTop + rowHeight;
    const int displayHeight = std::max(0, stripBottom - DisplayAreaBottomInset - displayTop);

    if (!d->tbsTabs->isHidden())
        d->txtCode->setGeometry(x(L), displayTop + y(30), std::max(0, x(W)),
                                std::max(0, displayHeight - y(30)));
    else
        d->txtCode->setGeometry(x(L), y(T + LH + 65), std::max(0, x(W)), std::max(0, y(H - (LH + 75))));
    d->ctlFileDetails1->setGeometry(x(L), displayTop + y(30), std::max(0, x(W)),
                                    std::max(0, displayHeight - y(30)));

    d->resizing = false;
}
