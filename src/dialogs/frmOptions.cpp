#include "frmOptions.h"

// Placeholder until the dialog is built.
struct frmOptions::Impl
{
};

frmOptions::frmOptions(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>()) {}
frmOptions::~frmOptions() = default;
void frmOptions::Initialise(CSettings*) {}
void frmOptions::cmdOk_Click() {}
void frmOptions::cmdCancel_Click() {}
