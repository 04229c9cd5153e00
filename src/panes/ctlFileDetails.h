#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QMimeData;
class QTreeWidget;
class StoredFileSource;

// The list of the files stored with one code item: add, drop from the desktop, export, delete.
class ctlFileDetails : public QWidget
{
    Q_OBJECT
public:
    explicit ctlFileDetails(QWidget* parent = nullptr);
    ~ctlFileDetails() override;

    // Shows the files the library stores with the item sItemKey; without a library or an item the list
    // stays empty.
    void Initialise(std::shared_ptr<StoredFileSource> files, const QString& sItemKey);
    void Terminate();

    // The commands, as the menu, the keys, a double click and a drop run them. Each reports its own
    // failures; none throws.
    void AddFile();
    void AddCodeFile(const QString& sFilename);
    void ExportFile();
    void DeleteFile();
    // Drags the selected stored file out as a copy in a temporary file (removed at the next drag or
    // when the pane goes).
    void DragFileOut();
    void lvFiles_OLEDragDrop(const QMimeData* Data);
    // Fills the list afresh from the library; reports nothing, lists whatever could be read.
    void PopulateListView();

    // The list, for tests; they reach the other controls by their object names.
    QTreeWidget* list() const;

    // What the list shows for a stored file's dates and size.
    static QString formatGeneralDate(const QDateTime& value);
    static QString formatSize(qint64 bytes);

Q_SIGNALS:
    // Direct connection only: the handler writes the answer into *sFilename.
    void RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class FileList;
    void lvFiles_MouseUp(Qt::MouseButton Button, const QPoint& position);
    void UserControl_Resize();

    struct Impl;
    std::unique_ptr<Impl> d;
};
