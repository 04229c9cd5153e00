#include "frmTrovella.h"

#include "CSettings.h"
#include "CodeTree.h"

#include <QCloseEvent>

// Placeholder start-up: a plain window until the load and unload sequences are built.
frmTrovella::frmTrovella(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Trovella Tool"));
    tvCodeItems = new CodeTree(this, this);
    setCentralWidget(tvCodeItems);
}

frmTrovella::~frmTrovella() = default;

void frmTrovella::Form_Load() {}
void frmTrovella::Form_Unload() {}
void frmTrovella::DoStartUp() {}
void frmTrovella::DoUnload() {}
void frmTrovella::LoadLastDatabasePath() {}
bool frmTrovella::OpenCodeDatabase()
{
    return false;
}
void frmTrovella::ChooseDatabase() {}
QString frmTrovella::GetFileName(int, QString&, const QString&, QString&)
{
    return {};
}
void frmTrovella::CheckDBVersion() {}
void frmTrovella::CheckCodeFilesTable() {}
void frmTrovella::buildUi() {}
void frmTrovella::closeEvent(QCloseEvent* event)
{
    event->accept();
}
void frmTrovella::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}
bool frmTrovella::eventFilter(QObject* watched, QEvent* event)
{
    return QMainWindow::eventFilter(watched, event);
}
QAction* frmTrovella::toolbarButton(const QString& key) const
{
    return m_toolbarButtons.value(key);
}
QAction* frmTrovella::menuItem(const QString& name) const
{
    return m_menuItems.value(name);
}
QString frmTrovella::statusPanelText(int) const
{
    return {};
}
void frmTrovella::setStatusPanelText(int, const QString&) {}
QString frmTrovella::nodeKey(const QTreeWidgetItem*)
{
    return {};
}
QString frmTrovella::nodeTag(const QTreeWidgetItem*)
{
    return {};
}
QTreeWidgetItem* frmTrovella::findNode(const QString& key) const
{
    return m_nodesByKey.value(key);
}
QTreeWidgetItem* frmTrovella::selectedNode() const
{
    return nullptr;
}
