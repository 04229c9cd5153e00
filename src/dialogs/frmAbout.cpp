#include "frmAbout.h"

// Placeholder until the dialog is built.
struct frmAbout::Impl
{
};

frmAbout::frmAbout(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>()) {}
frmAbout::~frmAbout() = default;
void frmAbout::ExecuteLink(const QString&) {}
void frmAbout::Command1_Click() {}
void frmAbout::lblLink_Click() {}
void frmAbout::lblMailTo_Click() {}
