#include "ctlBookmarks.h"

// Placeholder until the pane is built: an empty pane with the public operations.
struct ctlBookmarks::Impl
{
};

ctlBookmarks::ctlBookmarks(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
ctlBookmarks::~ctlBookmarks() = default;
void ctlBookmarks::Initialise(DbConnectionPtr) {}
void ctlBookmarks::Terminate() {}
void ctlBookmarks::FindBookmark(const QString&) {}
