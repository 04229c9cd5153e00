#include "ctlCodeDetails.h"

#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "Twips.h"
#include "ctlFileDetails.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>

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
    {"Fil&es", "FILES", "Show / Add / Export Files for this Code Item", "FILES"},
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

    // The text exactly as it was put into the box or last saved from it. The box's document keeps
    // lines as blocks, so an unedited text is handed back as it came, line endings and all.
    QString shownText;

    struct Quiet
    {
        explicit Quiet(Impl* impl) : d(impl) { ++d->quiet; }
        ~Quiet() { --d->quiet; }
        Impl* d;
    };

    QString tabKey(int index) const { return tbsTabs->tabData(index).toString(); }
    QString selectedKey() const { return tabKey(tbsTabs->currentIndex()); }

    void setBoxText(const QString& text)
    {
        shownText = text;
        txtCode->setPlainText(text);
        txtCode->document()->setModified(false);
    }

    QString boxText() const
    {
        QTextDocument* doc = txtCode->document();
        if (!doc->isModified())
            return shownText;
        const QString lineEnd =
            shownText.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString text = doc->toRawText();
        text.replace(QChar::ParagraphSeparator, lineEnd);
        return text;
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
    d->Label1->setAccessibleName(QStringLiteral("Code item"));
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

void ctlCodeDetails::Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeObject)
{
    Impl::Quiet quiet(d.get());
    d->db = oDB;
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
}

void ctlCodeDetails::SaveText()
{
    if (!d->item || !d->txtCode->isEnabled() || !d->txtCode->document()->isModified())
        return;
    txtCode_LostFocus();
}

void ctlCodeDetails::ShowWelcome()
{
    Impl::Quiet quiet(d.get());
    d->setBoxText(QString());
    d->Label1->setText(QStringLiteral("Welcome to the Trovella"));
    d->tbsTabs->hide();
    d->tbsTabs->setEnabled(false);
    d->txtCode->setEnabled(false);
    d->ctlFileDetails1->hide();
}

void ctlCodeDetails::ShowCurrentView()
{
    ShowView(d->selectedKey().toUpper());
    d->Label1->setText(QLatin1Char(' ') + d->item->Description());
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

void ctlCodeDetails::ShowCodeView()
{
    d->txtCode->setAccessibleName(QStringLiteral("Code"));
    d->setBoxText(d->item->Code());
    d->setPicture(CodeKey);
    d->currentView = 1;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::ShowNotesView()
{
    d->txtCode->setAccessibleName(QStringLiteral("Notes"));
    d->setBoxText(d->item->Notes());
    d->setPicture(NotesKey);
    d->currentView = 2;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::ShowUsageView()
{
    d->txtCode->setAccessibleName(QStringLiteral("Usage instructions"));
    d->setBoxText(d->item->Example());
    d->setPicture(UsageKey);
    d->currentView = 3;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::ShowFilesView()
{
    d->setPicture(FilesKey);
    d->ctlFileDetails1->Initialise(d->db, d->item);
    d->ctlFileDetails1->show();
    d->ctlFileDetails1->raise();
    d->currentView = 4;
    Q_EMIT ViewChanged(d->currentView);
}

void ctlCodeDetails::SaveView(const QString& sKey)
{
    const QString key = sKey.toUpper();
    if (key == CodeKey)
        d->item->setCode(d->boxText());
    else if (key == NotesKey)
        d->item->setNotes(d->boxText());
    else if (key == UsageKey)
        d->item->setExample(d->boxText());
    else
        return;
    // What the item now holds is what the box shows; later saves need not read the box again.
    d->shownText = d->boxText();
    d->txtCode->document()->setModified(false);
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
    try {
        SaveView(key);
    } catch (const std::exception&) {
    }
    try {
        d->item->Commit();
    } catch (const std::exception&) {
    }
}

void ctlCodeDetails::tbsTabs_BeforeClick(int leaving)
{
    if (!d->item)
        return;
    SaveView(d->tabKey(leaving));
    d->item->Commit();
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
    if (last == CodeKey || last.isEmpty())
        d->item->setCode(d->boxText());
    else if (last == NotesKey)
        d->item->setNotes(d->boxText());
    else if (last == UsageKey)
        d->item->setExample(d->boxText());
    else if (last == FilesKey)
        d->ctlFileDetails1->Terminate();
    d->item->Commit();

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
        const auto* known = dynamic_cast<const TrovellaError*>(&failure);
        const TrovellaError e = known ? *known
                                      : TrovellaError(5, QStringLiteral("ctlCodeDetails"),
                                                      QString::fromLocal8Bit(failure.what()));
        Interaction::message(ErrorText::standard(e, QStringLiteral(" ctlCodeDetails::tbsTabs_Click")),
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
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
