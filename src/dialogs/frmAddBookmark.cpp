#include "frmAddBookmark.h"

#include "BookmarkSource.h"

#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"
#include <QCoreApplication>

#include <QApplication>
#include <QBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Length of a text as it will be stored, each line break being CR LF.
int storedLength(const QString& text)
{
    int length = 0;
    for (QChar c : text)
        length += isLineBreak(c) ? 2 : 1;
    return length;
}

// The longest start of text that fits in room stored characters; a line break is never split.
QString fitting(const QString& text, int room)
{
    int used = 0;
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const int cost = isLineBreak(text.at(n)) ? 2 : 1;
        if (used + cost > room)
            break;
        used += cost;
    }
    return text.left(n);
}

// A multi-line text box that takes at most MaxTextLength characters, whether typed, pasted, dropped
// or composed by an input method. What does not fit is refused, never cut from what is there.
class LimitedTextEdit : public QPlainTextEdit
{
public:
    explicit LimitedTextEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
    {
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, &LimitedTextEdit::enforceLimit);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QString typed = event->text();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        const bool inserts = !typed.isEmpty() && (typed.at(0).isPrint() || typed == QLatin1String("\n")) &&
                             !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (inserts && storedLength(typed) > room()) {
            QApplication::beep();
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText())
            return;
        QString text = source->text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString part = fitting(text, room());
        if (part.size() < text.size())
            QApplication::beep();
        if (!part.isEmpty())
            textCursor().insertText(part);
        ensureCursorVisible();
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QString commit = event->commitString();
        if (!commit.isEmpty() && storedLength(commit) > room()) {
            QInputMethodEvent trimmed(event->preeditString(), event->attributes());
            trimmed.setCommitString(fitting(commit, room()), event->replacementStart(),
                                    event->replacementLength());
            QApplication::beep();
            QPlainTextEdit::inputMethodEvent(&trimmed);
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

private:
    // What may still be inserted in place of the current selection.
    int room() const
    {
        return m_maxLength - (storedLength(toPlainText()) - storedLength(textCursor().selectedText()));
    }

    // Last line of defence for any way of changing the text not covered above.
    void enforceLimit()
    {
        if (m_enforcing)
            return;
        const QString text = toPlainText();
        if (storedLength(text) <= m_maxLength)
            return;
        QScopedValueRollback<bool> guard(m_enforcing, true);
        const qsizetype keep = fitting(text, m_maxLength).size();
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(keep));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    int m_maxLength;
    bool m_enforcing = false;
};

QFont designFont(const QString& family)
{
    QFont font(family);
    font.setPointSizeF(9.75);
    return font;
}

} // namespace

struct frmAddBookmark::Impl
{
    std::shared_ptr<BookmarkSource> source;
    QString itemKey;
    bool cancelled = false;

    QLabel* lblCodeItem = nullptr;
    LimitedTextEdit* txtBookmark = nullptr;
};

frmAddBookmark::frmAddBookmark(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>())
{
    setWindowTitle(tr("Add Bookmark"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(designFont(QStringLiteral("Verdana")));

    auto* lblCaption = new QLabel(tr("Adding bookmark to :"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));

    d->lblCodeItem = new QLabel(this);
    d->lblCodeItem->setObjectName(QStringLiteral("lblCodeItem"));
    d->lblCodeItem->setTextFormat(Qt::PlainText);
    d->lblCodeItem->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    d->lblCodeItem->setLineWidth(1);
    d->lblCodeItem->setAutoFillBackground(true);
    d->lblCodeItem->setBackgroundRole(QPalette::Base);
    d->lblCodeItem->setForegroundRole(QPalette::Text);
    d->lblCodeItem->setFont(designFont(QStringLiteral("Tahoma")));
    d->lblCodeItem->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* lblBookmark = new QLabel(tr("Bookmark Description :"), this);
    lblBookmark->setObjectName(QStringLiteral("lblBookmark"));

    d->txtBookmark = new LimitedTextEdit(MaxTextLength, this);
    d->txtBookmark->setObjectName(QStringLiteral("txtBookmark"));
    d->txtBookmark->setAccessibleName(tr("Bookmark Description"));
    lblBookmark->setBuddy(d->txtBookmark);

    // Neither button is the default, so Enter in the text box starts a new line.
    auto* cmdOk = new QPushButton(tr("&OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setAutoDefault(false);
    cmdOk->setDefault(false);

    auto* cmdCancel = new QPushButton(tr("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdCancel->setDefault(false);

    // The designed places (twips): the caption at 30, 75 with the item's label beside it up to the text
    // box's right edge (4605), 330 high; "Bookmark Description :" at 60, 465; the text box at 45, 750,
    // 4560 x 1140; the buttons 1140 x 360 at 2160 and 3480, 1980 down. A wider font or a longer text
    // pushes the rest on; the item's label gives way to the caption.
    auto tw = [this](int twips) { return Twips::toPixelsX(twips, this); };
    auto th = [this](int twips) { return Twips::toPixelsY(twips, this); };
    Twips::atLeast(lblCaption, 0, 270);
    // A long description is cut at the dialog's edge rather than widening it.
    Twips::atLeast(d->lblCodeItem, 600, 330);
    d->lblCodeItem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Twips::atLeast(lblBookmark, 0, 225);
    d->txtBookmark->setMinimumSize(tw(4560), th(1140));
    for (QPushButton* b : {cmdOk, cmdCancel})
        Twips::atLeast(b, 1140, 360);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(tw(45), th(30), tw(60), th(45));
    column->setSpacing(0);
    auto* itemRow = new QHBoxLayout;
    itemRow->setSpacing(tw(60));
    itemRow->setContentsMargins(0, 0, tw(15), 0);
    itemRow->addWidget(lblCaption);
    itemRow->addWidget(d->lblCodeItem, 1);
    column->addLayout(itemRow);
    column->addSpacing(th(465 - 360));
    auto* captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(tw(60 - 45), 0, 0, 0);
    captionRow->addWidget(lblBookmark);
    column->addLayout(captionRow);
    column->addSpacing(th(750 - 690));
    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, tw(15), 0);
    textRow->addWidget(d->txtBookmark);
    column->addLayout(textRow, 1);
    column->addSpacing(th(1980 - 1890));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(tw(3480 - 3300));
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    column->addLayout(buttons);
    Twips::fixSize(this, 4680, 2385);
    setTabOrder(d->txtBookmark, cmdOk);
    setTabOrder(cmdOk, cmdCancel);
    d->txtBookmark->setFocus();

    connect(cmdOk, &QPushButton::clicked, this, &frmAddBookmark::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddBookmark::cmdCancel_Click);
}

frmAddBookmark::~frmAddBookmark() = default;

void frmAddBookmark::Initialise(std::shared_ptr<BookmarkSource> oSource, const QString& sItemKey,
                                const QString& sItemDescription)
{
    d->source = std::move(oSource);
    d->itemKey = sItemKey;
    d->lblCodeItem->setText(QStringLiteral(" ") + sItemDescription);
    d->cancelled = false;
}

bool frmAddBookmark::Cancelled() const
{
    return d->cancelled;
}

int frmAddBookmark::showModal()
{
    return Desktop::services().showModal(*this);
}

QString frmAddBookmark::bookmarkText() const
{
    QString text = d->txtBookmark->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void frmAddBookmark::cmdOk_Click()
{
    try {
        // A still-new item has no key yet; the library refuses it.
        if (!d->source)
            throw TrovellaError(91, QStringLiteral("CBookmark::InsertObject"),
                                QCoreApplication::translate(
                                    "CRecordObject", "Object variable or With block variable not set"));
        d->source->addBookmark(d->itemKey, bookmarkText());
    } catch (const TrovellaError& e) {
        // The dialog stays open with the text as typed, so the user can try again or cancel.
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmAddBookmark::cmdOk_Click"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
        return;
    }
    d->source.reset();
    accept();
}

void frmAddBookmark::cmdCancel_Click()
{
    d->source.reset();
    d->cancelled = true;
    QDialog::reject();
}

void frmAddBookmark::reject()
{
    cmdCancel_Click();
}
