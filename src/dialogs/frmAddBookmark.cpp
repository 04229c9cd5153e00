#include "frmAddBookmark.h"

// Placeholder until the dialog is built.
struct frmAddBookmark::Impl
{
};

frmAddBookmark::frmAddBookmark(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>()) {}
frmAddBookmark::~frmAddBookmark() = default;
void frmAddBookmark::Initialise(DbConnectionPtr, CCodeItemPtr) {}
bool frmAddBookmark::Cancelled() const
{
    return true;
}
void frmAddBookmark::cmdOk_Click() {}
void frmAddBookmark::cmdCancel_Click() {}
