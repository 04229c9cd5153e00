#include "frmAbout.h"

#include "CWaitCursor.h"
#include "Desktop.h"
#include "Icons.h"
#include "Interaction.h"
#include "Twips.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

const QString frmAbout::WebAddress = QStringLiteral("https://trovella.example.org");
const QString frmAbout::MailAddress = QStringLiteral("developers@trovella.example.org");
const QString frmAbout::AuthorLine = QStringLiteral("The Trovella Tool developers");
const QString frmAbout::PublisherLine = QStringLiteral("Published by the Trovella Tool project");

namespace {

QRect twipsRect(int left, int top, int width, int height, const QWidget* w)
{
    return {Twips::toPixelsX(left, w), Twips::toPixelsY(top, w), Twips::toPixelsX(width, w),
            Twips::toPixelsY(height, w)};
}

QFont tahoma(double points, bool bold = false, bool underline = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void setTextColour(QLabel* label, QPalette::ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(role));
    label->setPalette(palette);
}

} // namespace

struct frmAbout::Impl
{
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblMailTo = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblLink = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* lblVersion = nullptr;
};

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      d(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Trovella"));
    setFont(tahoma(8.25));
    setFixedSize(Twips::toPixelsX(6225, this), Twips::toPixelsY(1770, this));

    d->Image1 = makeLabel(this, "Image1", QString(), twipsRect(-15, -60, 2490, 900, this), font());
    const int side = qMin(d->Image1->width(), d->Image1->height()) * 3 / 4;
    d->Image1->setPixmap(Icons::icon(QStringLiteral("APP")).pixmap(side, side));
    d->Image1->setAlignment(Qt::AlignCenter);

    d->Label1 = makeLabel(this, "Label1", QStringLiteral("Trovella Tool"),
                          twipsRect(2625, 225, 1980, 285, this), tahoma(9.75, true));

    d->lblMailTo = makeLabel(this, "lblMailTo", AuthorLine, twipsRect(2640, 570, 2625, 270, this),
                             tahoma(8.25, true, true));
    setTextColour(d->lblMailTo, QPalette::Highlight);
    d->lblMailTo->setToolTip(QStringLiteral("mailto:") + MailAddress);

    d->Label3 =
        makeLabel(this, "Label3", PublisherLine, twipsRect(60, 885, 4320, 255, this), tahoma(8.25, true));

    d->lblLink = makeLabel(this, "lblLink", WebAddress, twipsRect(60, 1155, 2235, 255, this),
                           tahoma(8.25, false, true));
    setTextColour(d->lblLink, QPalette::Link);

    for (QLabel* link : {d->lblMailTo, d->lblLink}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    d->Command1 = new QPushButton(QStringLiteral("&OK"), this);
    d->Command1->setObjectName(QStringLiteral("Command1"));
    d->Command1->setGeometry(twipsRect(4905, 1065, 1215, 375, this));
    d->Command1->setDefault(true);
    connect(d->Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);

    d->lblVersion = makeLabel(this, "lblVersion", QStringLiteral(TROVELLA_VERSION_TEXT),
                              twipsRect(4380, 1425, 1755, 300, this), font());
    d->lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // The design's widths suit its narrow font; with a wider substitute the texts would be cut, so a
    // label grows to its text, never past the dialog's edge or under the button.
    for (QLabel* label : {d->Label1, d->lblMailTo, d->Label3, d->lblLink}) {
        const QRect button = d->Command1->geometry();
        const bool besideButton = label->y() < button.bottom() && label->geometry().bottom() > button.top();
        const int limit = (besideButton ? button.left() - 4 : width()) - label->x();
        const int wanted = qMax(label->width(), label->sizeHint().width());
        label->resize(qMin(wanted, limit), qMax(label->height(), label->sizeHint().height()));
    }
}

frmAbout::~frmAbout() = default;

QLabel* frmAbout::versionLabel() const
{
    return d->lblVersion;
}

QLabel* frmAbout::linkLabel() const
{
    return d->lblLink;
}

QLabel* frmAbout::mailLabel() const
{
    return d->lblMailTo;
}

QPushButton* frmAbout::okButton() const
{
    return d->Command1;
}

void frmAbout::ExecuteLink(const QString& address)
{
    CWaitCursor cursor;
    cursor.SetCursor(CWaitCursor::Hourglass);
    bool opened = false;
    try {
        opened = Desktop::services().openUrl(QUrl(address));
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        // The pointer must be normal while the message is up.
        cursor.Restore();
        Interaction::message(QStringLiteral("Error Opening Link to ") + address + QStringLiteral("\r\n\r\n") +
                                 QString::number(NoAssociationError),
                             QStringLiteral("frmAbout::ExecuteLink"), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
    }
    cursor.Restore();
}

void frmAbout::Command1_Click()
{
    accept();
}

void frmAbout::lblLink_Click()
{
    ExecuteLink(d->lblLink->text());
    accept();
}

void frmAbout::lblMailTo_Click()
{
    ExecuteLink(QStringLiteral("mailto:") + MailAddress);
    accept();
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == d->lblLink) {
            lblLink_Click();
            return true;
        }
        if (watched == d->lblMailTo) {
            lblMailTo_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showEvent(QShowEvent* event)
{
    // Centred on the screen, not on the owner.
    const QScreen* where = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : screen();
    if (where)
        move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}
