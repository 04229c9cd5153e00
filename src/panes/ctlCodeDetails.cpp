#include "ctlCodeDetails.h"

// Placeholder until the pane is built: an empty pane with the public operations.
struct ctlCodeDetails::Impl
{
};

ctlCodeDetails::ctlCodeDetails(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
ctlCodeDetails::~ctlCodeDetails() = default;
QString ctlCodeDetails::CodeWindowText() const
{
    return {};
}
int ctlCodeDetails::CurrentView() const
{
    return 0;
}
void ctlCodeDetails::Initialise(DbConnectionPtr, CCodeItemPtr) {}
void ctlCodeDetails::Terminate() {}
ctlFileDetails* ctlCodeDetails::fileDetails() const
{
    return nullptr;
}
