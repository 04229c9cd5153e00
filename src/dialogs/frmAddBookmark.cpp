#include "frmAddBookmark.h"

#include "CodeLibrary.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"

#include <QApplication>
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
    DbConnectionPtr db;
    CCodeItemPtr codeItem;
    bool cancelled = false;

    QLabel* lblCaption = nullptr;
    QLabel* lblCodeItem = nullptr;
    QLabel* lblBookmark = nullptr;
    LimitedTextEdit* txtBookmark = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

frmAddBookmark::frmAddBookmark(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>())
{
    setWindowTitle(QStringLiteral("Add Bookmark"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(designFont(QStringLiteral("Verdana")));

    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Twips::toPixelsX(left, this), Twips::toPixelsY(top, this),
                       Twips::toPixelsX(width, this), Twips::toPixelsY(height, this));
    };

    d->lblCaption = new QLabel(QStringLiteral("Adding bookmark to :"), this);
    d->lblCaption->setObjectName(QStringLiteral("lblCaption"));
    place(d->lblCaption, 30, 75, 1680, 270);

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
    place(d->lblCodeItem, 1635, 30, 2970, 330);

    d->lblBookmark = new QLabel(QStringLiteral("Bookmark Description :"), this);
    d->lblBookmark->setObjectName(QStringLiteral("lblBookmark"));
    place(d->lblBookmark, 60, 465, 1935, 225);

    d->txtBookmark = new LimitedTextEdit(MaxTextLength, this);
    d->txtBookmark->setObjectName(QStringLiteral("txtBookmark"));
    d->txtBookmark->setAccessibleName(QStringLiteral("Bookmark Description"));
    d->lblBookmark->setBuddy(d->txtBookmark);
    place(d->txtBookmark, 45, 750, 4560, 1140);

    // Neither button is the default, so Enter in the text box starts a new line.
    d->cmdOk = new QPushButton(QStringLiteral("&OK"), this);
    d->cmdOk->setObjectName(QStringLiteral("cmdOk"));
    d->cmdOk->setAutoDefault(false);
    d->cmdOk->setDefault(false);
    place(d->cmdOk, 2160, 1980, 1140, 360);

    d->cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    d->cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    d->cmdCancel->setAutoDefault(false);
    d->cmdCancel->setDefault(false);
    place(d->cmdCancel, 3480, 1980, 1140, 360);

    // Where the designed fonts are missing, the fallback may be wider: the captions then take the room
    // they need and the item's label gives way, keeping its right edge in line with the text box.
    const int gap = Twips::toPixelsX(60, this);
    for (QLabel* caption : {d->lblCaption, d->lblBookmark}) {
        const QSize needed = caption->sizeHint();
        caption->resize(qMax(caption->width(), needed.width()), qMax(caption->height(), needed.height()));
    }
    const int codeItemRight = d->lblCodeItem->geometry().right();
    const int codeItemLeft =
        qMax(d->lblCodeItem->x(), d->lblCaption->x() + d->lblCaption->sizeHint().width() + gap);
    d->lblCodeItem->setGeometry(codeItemLeft, d->lblCodeItem->y(), codeItemRight - codeItemLeft + 1,
                                d->lblCodeItem->height());

    setFixedSize(Twips::toPixelsX(4680, this), Twips::toPixelsY(2385, this));
    setTabOrder(d->txtBookmark, d->cmdOk);
    setTabOrder(d->cmdOk, d->cmdCancel);
    d->txtBookmark->setFocus();

    connect(d->cmdOk, &QPushButton::clicked, this, &frmAddBookmark::cmdOk_Click);
    connect(d->cmdCancel, &QPushButton::clicked, this, &frmAddBookmark::cmdCancel_Click);
}

frmAddBookmark::~frmAddBookmark() = default;

void frmAddBookmark::Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeItem)
{
    d->db = std::move(oDB);
    d->codeItem = std::move(oCodeItem);
    d->lblCodeItem->setText(QStringLiteral(" ") + (d->codeItem ? d->codeItem->Description() : QString()));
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

QLabel* frmAddBookmark::codeItemLabel() const
{
    return d->lblCodeItem;
}

QPlainTextEdit* frmAddBookmark::textBox() const
{
    return d->txtBookmark;
}

QPushButton* frmAddBookmark::okButton() const
{
    return d->cmdOk;
}

QPushButton* frmAddBookmark::cancelButton() const
{
    return d->cmdCancel;
}

void frmAddBookmark::cmdOk_Click()
{
    try {
        // No item means no item key; a still-new item has none either.
        CodeLibrary(d->db).addBookmark(d->codeItem ? d->codeItem->Key() : QString(), bookmarkText());
    } catch (const TrovellaError& e) {
        // The dialog stays open with the text as typed, so the user can try again or cancel.
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmAddBookmark::cmdOk_Click"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
        return;
    }
    d->codeItem.reset();
    accept();
}

void frmAddBookmark::cmdCancel_Click()
{
    d->codeItem.reset();
    d->cancelled = true;
    QDialog::reject();
}

void frmAddBookmark::reject()
{
    cmdCancel_Click();
}
