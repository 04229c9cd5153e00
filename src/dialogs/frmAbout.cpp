/*
 * Builds the about box in its constructor, lays it out from sizes in twips and opens its web or
 * mail address through the desktop. The two link labels have no click signal, so the dialog
 * filters their events: a left button release goes from eventFilter to the label's handler, then
 * to ExecuteLink, and the handler then accepts the dialog. Impl keeps the two labels that the
 * filter has to tell apart. The static text lines feed the labels and can be read without a
 * dialog.
 */
#include "frmAbout.h"

#include "DialogSetup.h"

#include "CWaitCursor.h"
#include "Desktop.h"
#include "EngineVersion.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "Twips.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <Qsci/qsciglobal.h>

const QString frmAbout::WebAddress = QStringLiteral("https://trovella.example.org");
const QString frmAbout::MailAddress = QStringLiteral("developers@trovella.example.org");

QString frmAbout::authorLine()
{
    return tr("The Trovella Tool developers");
}

QString frmAbout::publisherLine()
{
    return tr("Published by the Trovella Tool project");
}

QString frmAbout::licenceLine()
{
    return tr("Free software, licensed under the GNU General Public License, version 3 or later "
              "(GPL-3.0-or-later), without any warranty.");
}

QString frmAbout::componentsLine()
{
    // qVersion() asks the Qt library loaded at run time, while the QScintilla version is fixed
    // when this file is compiled.
    return tr("Runs with Qt %1, QScintilla %2 and SQLite %3.")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QSCINTILLA_VERSION_STR),
             EngineVersion::sqlite());
}

namespace {

// The QSize carries twips, not pixels: makeLabel hands it to Twips::atLeast, which converts.
// Passing pixels here would scale the size twice.
QSize twipsSize(int width, int height, const QWidget*)
{
    return {width, height}; // twips
}

QFont tahoma(double points, bool bold = false, bool underline = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QSize& designed,
                  const QFont& font)
{
    auto* label = namedChild<QLabel>(name, text, parent);
    Twips::atLeast(label, designed.width(), designed.height());
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// A label draws its text in WindowText, so the colour of the wanted role is copied into that entry
// of the label's own palette.
void setTextColour(QLabel* label, QPalette::ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(role));
    label->setPalette(palette);
}

} // namespace

// The labels are children of the dialog, which deletes them; these pointers own nothing.
struct frmAbout::Impl
{
    QLabel* lblMailTo = nullptr;
    QLabel* lblLink = nullptr;
};

frmAbout::frmAbout(QWidget* parent) : QDialog(parent, FixedDialogFlags), d(std::make_unique<Impl>())
{
    // Comes first because the font() calls below read the font set here.
    setUpDialog(this, QStringLiteral("frmAbout"), tr("About Trovella"), tahoma(8.25));

    auto* Image1 = makeLabel(this, "Image1", QString(), twipsSize(2490, 900, this), font());
    // Three quarters of the shorter side of the picture's area: at 96 DPI 2490 x 900 twips are 166
    // x 60 pixels, so the icon is 45 pixels square.
    const int side = qMin(Twips::toPixelsX(2490, this), Twips::toPixelsY(900, this)) * 3 / 4;
    Image1->setPixmap(Icons::icon(QStringLiteral("APP")).pixmap(side, side));
    Image1->setAlignment(Qt::AlignCenter);

    auto* Label1 =
        makeLabel(this, "Label1", ErrorText::productName(), twipsSize(1980, 285, this), tahoma(9.75, true));

    d->lblMailTo =
        makeLabel(this, "lblMailTo", authorLine(), twipsSize(2625, 270, this), tahoma(8.25, true, true));
    setTextColour(d->lblMailTo, QPalette::Highlight);
    d->lblMailTo->setToolTip(QStringLiteral("mailto:") + MailAddress);

    auto* Label3 = makeLabel(this, "Label3", publisherLine(), twipsSize(4320, 255, this), tahoma(8.25, true));

    d->lblLink =
        makeLabel(this, "lblLink", WebAddress, twipsSize(2235, 255, this), tahoma(8.25, false, true));
    setTextColour(d->lblLink, QPalette::Link);

    for (QLabel* link : {d->lblMailTo, d->lblLink}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    auto* Command1 = namedChild<QPushButton>("Command1", tr("&OK"), this);
    Twips::atLeast(Command1, 1215, 375);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);

    auto* lblVersion = makeLabel(this, "lblVersion", QStringLiteral(TROVELLA_VERSION_TEXT),
                                 twipsSize(1755, 300, this), font());
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // The designed places (twips): the picture at the top left; name and author's line right of it
    // (2625, 225 and 2640, 570); the publisher's line and the web address below (60, 885 and 60, 1155);
    // the button at 4905, 1065 and the version under it, right-aligned to 6135. Wider texts push the
    // rest on instead of being cut.
    auto* grid = new QGridLayout(this);
    // The right margin is what the designed width leaves beside the version text: 6225 - 6135 = 90
    // twips, 6 pixels at 96 DPI.
    grid->setContentsMargins(0, 0, Twips::toPixelsX(90, this), Twips::toPixelsY(45, this));
    grid->setHorizontalSpacing(Twips::toPixelsX(150, this));
    grid->setVerticalSpacing(Twips::toPixelsY(60, this));
    grid->addWidget(Image1, 0, 0, 2, 1);
    grid->addWidget(Label1, 0, 1, 1, 2, Qt::AlignBottom);
    grid->addWidget(d->lblMailTo, 1, 1, 1, 2, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(Twips::toPixelsX(60, this), 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(Label3);
    lines->addWidget(d->lblLink);
    lines->addStretch(1);
    // Spans rows 2 and 3, so the two lines stand beside both the button and the version under it.
    grid->addLayout(lines, 2, 0, 2, 2);
    grid->addWidget(Command1, 2, 2, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(lblVersion, 3, 2);
    auto* lblLicence = makeLabel(this, "lblLicence", licenceLine() + QLatin1Char('\n') + componentsLine(),
                                 twipsSize(6000, 540, this), font());
    lblLicence->setWordWrap(true);
    auto* licence = new QVBoxLayout;
    licence->setContentsMargins(Twips::toPixelsX(60, this), 0, 0, 0);
    licence->addWidget(lblLicence);
    grid->addLayout(licence, 4, 0, 1, 3);
    // Spare width goes to the middle column, which keeps the button and the version at the right
    // edge.
    grid->setColumnStretch(1, 1);
    // Must follow the last addition to the grid, since the size is grown to what the layout needs
    // at this moment. At 96 DPI the designed size is 415 x 162 pixels.
    Twips::fixSize(this, 6225, 2430);
}

// Defined here, where Impl is complete; unique_ptr could not delete it from the header's forward
// declaration.
frmAbout::~frmAbout() = default;

void frmAbout::ExecuteLink(const QString& address)
{
    CWaitCursor cursor;
    cursor.SetCursor(CWaitCursor::Hourglass);
    bool opened = false;
    try {
        opened = Desktop::services().openUrl(QUrl(address));
    } catch (...) {
        // An exception counts as a plain "no", so both kinds of failure end in the same message.
        opened = false;
    }
    if (!opened) {
        // The pointer must be normal while the message is up.
        cursor.Restore();
        // Both values go into one arg() call, so a "%2F" inside the address is not mistaken for
        // the place of the number.
        Interaction::message(
            tr("Error Opening Link to %1\r\n\r\n%2").arg(address, QString::number(NoAssociationError)),
            QStringLiteral("frmAbout::ExecuteLink"), Interaction::Buttons::Ok, Interaction::Icon::None,
            Interaction::Answer::Ok, this);
    }
    cursor.Restore();
}

void frmAbout::Command1_Click()
{
    accept();
}

void frmAbout::lblLink_Click()
{
    // The label's text is itself the address opened, so it must stay a complete URL.
    ExecuteLink(d->lblLink->text());
    accept();
}

void frmAbout::lblMailTo_Click()
{
    // The label shows the author line, so the address comes from the constant.
    ExecuteLink(QStringLiteral("mailto:") + MailAddress);
    accept();
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first; only then is the cast to QMouseEvent valid.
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
    // The size is already fixed, so half of it can be taken from the centre: 415 x 162 gives an
    // offset of 207, 81.
    if (where)
        move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Runs after move(), which marks the dialog as placed; otherwise QDialog would position it
    // over its parent.
    QDialog::showEvent(event);
}
