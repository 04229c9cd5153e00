#include "frmOptions.h"

#include "CSettings.h"
#include "Twips.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

enum OptionEntry
{
    BackupEntry = 0,
    CompactEntry = 1,
    SaveLayoutEntry = 2
};

QRect twipsRect(int left, int top, int width, int height, const QWidget* w)
{
    return {Twips::toPixelsX(left, w), Twips::toPixelsY(top, w), Twips::toPixelsX(width, w),
            Twips::toPixelsY(height, w)};
}

} // namespace

struct frmOptions::Impl
{
    CSettings* settings = nullptr;
    QLabel* lblCaption = nullptr;
    QListWidget* lstOptions = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

frmOptions::frmOptions(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      d(std::make_unique<Impl>())
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Trovella Options"));
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    setFont(font);
    setFixedSize(Twips::toPixelsX(4710, this), Twips::toPixelsY(2355, this));

    d->lblCaption = new QLabel(QStringLiteral("Available Options :"), this);
    d->lblCaption->setObjectName(QStringLiteral("lblCaption"));
    d->lblCaption->setGeometry(twipsRect(90, 90, 3465, 255, this));

    d->lstOptions = new QListWidget(this);
    d->lstOptions->setObjectName(QStringLiteral("lstOptions"));
    d->lstOptions->setAccessibleName(QStringLiteral("Available Options"));
    d->lstOptions->setGeometry(twipsRect(45, 390, 4605, 1410, this));

    d->cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    d->cmdOK->setObjectName(QStringLiteral("cmdOK"));
    d->cmdOK->setGeometry(twipsRect(2445, 1890, 1050, 390, this));
    d->cmdOK->setDefault(true);

    d->cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    d->cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    d->cmdCancel->setGeometry(twipsRect(3585, 1890, 1050, 390, this));
    // Enter belongs to OK alone, wherever the focus is.
    d->cmdCancel->setAutoDefault(false);

    connect(d->cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOk_Click);
    connect(d->cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

frmOptions::~frmOptions() = default;

QListWidget* frmOptions::optionList() const
{
    return d->lstOptions;
}

QPushButton* frmOptions::okButton() const
{
    return d->cmdOK;
}

QPushButton* frmOptions::cancelButton() const
{
    return d->cmdCancel;
}

void frmOptions::Initialise(CSettings* oSettings)
{
    d->settings = oSettings;
    d->lstOptions->clear();
    const struct
    {
        const char* text;
        bool on;
    } entries[] = {
        {"Backup Database On Startup", oSettings && oSettings->BackupDatabaseAtStart()},
        {"Compact Database On Exit", oSettings && oSettings->CompactDatabaseOnExit()},
        {"Save Form Layout on Exit", oSettings && oSettings->SaveFormLayout()},
    };
    for (const auto& entry : entries) {
        auto* item = new QListWidgetItem(QString::fromLatin1(entry.text), d->lstOptions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.on ? Qt::Checked : Qt::Unchecked);
    }
    d->lstOptions->setCurrentRow(BackupEntry);
}

void frmOptions::cmdOk_Click()
{
    if (d->settings && d->lstOptions->count() > SaveLayoutEntry) {
        const auto ticked = [this](int row) { return d->lstOptions->item(row)->checkState() == Qt::Checked; };
        d->settings->setBackupDatabaseAtStart(ticked(BackupEntry));
        d->settings->setCompactDatabaseOnExit(ticked(CompactEntry));
        d->settings->setSaveFormLayout(ticked(SaveLayoutEntry));
    }
    d->settings = nullptr;
    QDialog::accept();
}

void frmOptions::cmdCancel_Click()
{
    d->settings = nullptr;
    QDialog::reject();
}

void frmOptions::reject()
{
    cmdCancel_Click();
}

void frmOptions::showEvent(QShowEvent* event)
{
    // Centred on the owner, or on its screen when there is none.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                       : screen()                  ? screen()->availableGeometry()
                                                   : QRect();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}
