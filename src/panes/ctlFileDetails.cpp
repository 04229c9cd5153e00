#include "ctlFileDetails.h"

// Placeholder until the pane is built: an empty pane with the public operations.
struct ctlFileDetails::Impl
{
};

ctlFileDetails::ctlFileDetails(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
ctlFileDetails::~ctlFileDetails() = default;
void ctlFileDetails::Initialise(DbConnectionPtr, CCodeItemPtr) {}
void ctlFileDetails::Terminate() {}
