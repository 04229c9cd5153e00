/*
 * Builds the options dialog, fills it from a settings object and writes the choices back when OK
 * is pressed. The constructor makes the controls and the layout; Initialise then ticks the list
 * and sets the tab width, so it has to run before the dialog is used. Both ways out, cmdOk_Click
 * and cmdCancel_Click, drop the settings pointer before they close the dialog. The three flags go
 * through that pointer, whereas the tab width is read and written through static calls of
 * CSettings and needs no object.
 */
#include "frmOptions.h"

#include "DialogSetup.h"

#include "CSettings.h"
#include "Twips.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>

namespace {

// The values are row numbers in lstOptions, so they must follow the order of the entries array in
// Initialise. SaveLayoutEntry is the highest row, and cmdOk_Click relies on that when it checks
// the list's length.
enum OptionEntry
{
    BackupEntry = 0,
    CompactEntry = 1,
    SaveLayoutEntry = 2
};

} // namespace

struct frmOptions::Impl
{
    // Borrowed from the caller and not deleted here. It is null before Initialise and again after
    // OK or Cancel.
    CSettings* settings = nullptr;
    QListWidget* lstOptions = nullptr;
    QSpinBox* spnTabWidth = nullptr;
};

frmOptions::frmOptions(QWidget* parent) : QDialog(parent, FixedDialogFlags), d(std::make_unique<Impl>())
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    setUpDialog(this, QStringLiteral("frmOptions"), tr("Trovella Options"), font);

    auto* lblCaption = namedChild<QLabel>("lblCaption", tr("Available Options :"), this);
    Twips::atLeast(lblCaption, 0, 255);

    d->lstOptions = namedChild<QListWidget>("lstOptions", this);
    d->lstOptions->setAccessibleName(tr("Available Options"));
    // In twips, 1440 to the inch: at 96 dots per inch 15 twips make a pixel, so the list is at
    // least 307 x 94 pixels.
    d->lstOptions->setMinimumSize(Twips::toPixelsX(4605, this), Twips::toPixelsY(1410, this));

    // The code view's tab width, in columns: a setting of its own, beside the three options.
    auto* lblTabWidth = namedChild<QLabel>("lblTabWidth", tr("&Tab width in the code view :"), this);
    d->spnTabWidth = namedChild<QSpinBox>("spnTabWidth", this);
    // The spin box clamps what it is given: a stored width of 20 would show as 16, and OK would
    // then store 16 because the two differ.
    d->spnTabWidth->setRange(1, 16);
    d->spnTabWidth->setAccessibleName(tr("Tab width in the code view"));
    // Without a buddy the label's Alt+T would have no control to move the focus to.
    lblTabWidth->setBuddy(d->spnTabWidth);

    auto* cmdOK = namedChild<QPushButton>("cmdOK", tr("&OK"), this);
    cmdOK->setDefault(true);

    auto* cmdCancel = namedChild<QPushButton>("cmdCancel", tr("&Cancel"), this);
    // Enter belongs to OK alone, wherever the focus is.
    cmdCancel->setAutoDefault(false);

    // The designed places (twips): caption at 90, 90; list at 45, 390, 4605 x 1410; the buttons
    // 1050 x 390 at 2445 and 3585, 1890 down. Larger texts push the rest on.
    for (QPushButton* b : {cmdOK, cmdCancel})
        Twips::atLeast(b, 1050, 390);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Twips::toPixelsX(45, this), Twips::toPixelsY(90, this),
                               Twips::toPixelsX(60, this), Twips::toPixelsY(75, this));
    // No automatic spacing, so the gaps are just the spacers added below. Caption top 90, its
    // height 255 and a gap of 45 put the list at 390.
    column->setSpacing(0);
    auto* captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(Twips::toPixelsX(45, this), 0, 0, 0);
    captionRow->addWidget(lblCaption);
    column->addLayout(captionRow);
    column->addSpacing(Twips::toPixelsY(45, this));
    // The stretch factor gives spare height to the list and not to the rows around it.
    column->addWidget(d->lstOptions, 1);
    column->addSpacing(Twips::toPixelsY(90, this));
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(Twips::toPixelsX(45, this), 0, 0, 0);
    tabRow->addWidget(lblTabWidth);
    tabRow->addWidget(d->spnTabWidth);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->addSpacing(Twips::toPixelsY(90, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Twips::toPixelsX(90, this));
    // The right edge adds up to the design: 4710 less the margins of 60 and 15 is 4635, which is
    // 3585 + 1050.
    buttons->setContentsMargins(0, 0, Twips::toPixelsX(15, this), 0);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    column->addLayout(buttons);
    Twips::fixSize(this, 4710, 2355);

    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

frmOptions::~frmOptions() = default;

// Clearing the list first lets this run again without doubling the entries. With a null oSettings
// the three entries are shown unticked, and OK leaves the flags alone.
void frmOptions::Initialise(CSettings* oSettings)
{
    d->settings = oSettings;
    d->lstOptions->clear();
    const struct
    {
        const char* text;
        bool on;
    } entries[] = {
        {QT_TR_NOOP("Backup Database On Startup"), oSettings && oSettings->BackupDatabaseAtStart()},
        {QT_TR_NOOP("Compact Database On Exit"), oSettings && oSettings->CompactDatabaseOnExit()},
        {QT_TR_NOOP("Save Form Layout on Exit"), oSettings && oSettings->SaveFormLayout()},
    };
    for (const auto& entry : entries) {
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(tr(entry.text), d->lstOptions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item without a check state is drawn without a box, so the state is set for unticked
        // entries too.
        item->setCheckState(entry.on ? Qt::Checked : Qt::Unchecked);
    }
    d->lstOptions->setCurrentRow(BackupEntry);
    d->spnTabWidth->setValue(CSettings::TabWidth());
}

void frmOptions::cmdOk_Click()
{
    // Without settings or with fewer than three rows the flags are skipped; item(row) would be
    // null for a missing row.
    if (d->settings && d->lstOptions->count() > SaveLayoutEntry) {
        const auto ticked = [this](int row) { return d->lstOptions->item(row)->checkState() == Qt::Checked; };
        d->settings->setBackupDatabaseAtStart(ticked(BackupEntry));
        d->settings->setCompactDatabaseOnExit(ticked(CompactEntry));
        d->settings->setSaveFormLayout(ticked(SaveLayoutEntry));
    }
    // Written just when it changed, so OK on an untouched value does not call the setter.
    if (d->spnTabWidth->value() != CSettings::TabWidth())
        CSettings::setTabWidth(d->spnTabWidth->value());
    d->settings = nullptr;
    QDialog::accept();
}

void frmOptions::cmdCancel_Click()
{
    d->settings = nullptr;
    // The base class is named on purpose: a plain reject() would reach the override below, which
    // calls this method again without end.
    QDialog::reject();
}

void frmOptions::reject()
{
    cmdCancel_Click();
}

void frmOptions::showEvent(QShowEvent* event)
{
    // The entries are never cut: the list is at least as wide as its widest entry.
    d->lstOptions->ensurePolished();
    // The width of a column of entries is measured from laid out items in their final style, hence
    // the polish and the layout before sizeHintForColumn.
    d->lstOptions->doItemsLayout();
    d->lstOptions->setMinimumWidth(qMax(Twips::toPixelsX(4605, this), d->lstOptions->sizeHintForColumn(0) +
                                                                          2 * d->lstOptions->frameWidth()));
    // Centred on the owner, or on its screen when there is none.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // A hidden owner counts as none. With neither owner nor screen the rectangle stays invalid and
    // the dialog is not moved.
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                       : screen()                  ? screen()->availableGeometry()
                                                   : QRect();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}
