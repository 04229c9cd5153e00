#include "ctlFileDetails.h"

#include "CWaitCursor.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "ListHelpers.h"
#include "StoredFileSource.h"
#include "Twips.h"

#include <QAction>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>

namespace {

// Put before a file's id in the row's data and cut off again by storedFileId: id 42 is kept as
// "ID=42". Both sides use this constant, so a change here reaches both.
const QString RowKeyPrefix = QStringLiteral("ID=");
constexpr int KeyRole = Qt::UserRole;

// Designed positions inside the frame, in twips; the list's top stays where it was designed.
constexpr double ListLeftMargin = 50;
// A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and these 165 come to 11
// pixels.
constexpr double ListTop = 165;
constexpr double ListRightMargin = 30;
constexpr double ListBottomMargin = 55;

// The size is fractional, hence setPointSizeF: 9.75 points are exactly 13 pixels at 96 dots per
// inch.
QFont verdana(bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    font.setBold(bold);
    return font;
}

void report(const TrovellaError& e, const QString& routine)
{
    Interaction::message(ErrorText::standard(e, routine), ErrorText::applicationTitle());
}

// Gives a plain exception the form report needs, reading its text in the local 8-bit encoding. The
// handlers catch TrovellaError first, because passing one through here would replace its own
// number with 5.
TrovellaError fromStd(const std::exception& e)
{
    return TrovellaError(5, QStringLiteral("ctlFileDetails"), QString::fromLocal8Bit(e.what()));
}

// The local paths among dropped data; anything that is not a local file is not for us.
QStringList droppedFiles(const QMimeData* data)
{
    // Null data and data without URLs both give an empty list, which acceptAsCopy takes as a
    // refusal. From a mixed drop of a web link and two local files, the two files remain.
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// The cells' formats, taken from the system's locale once per fill.
struct CellFormats
{
    // Members are initialised in the order they are declared, so locale has to stay above the two
    // formats read from it.
    QLocale locale = QLocale::system();
    QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    QString longTime = longTimeFormat(locale);

    CellFormats()
    {
        // Grouped by thousands even where the locale leaves grouping out by default ("C").
        locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    }

    // The locale's long time without the time zone, as a clock shows it.
    static QString longTimeFormat(const QLocale& locale)
    {
        const QString format = locale.timeFormat(QLocale::LongFormat);
        QString out;
        bool quoted = false;
        // Leaves out each t that stands outside quotes, so "HH:mm:ss t" becomes "HH:mm:ss " and
        // simplified() then takes off the blank left at the end. Quoted text is literal in a
        // format, so a t inside it stays, and the quotes are copied too because toString still
        // needs them.
        for (const QChar c : format) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (!quoted && c == QLatin1Char('t'))
                continue;
            out += c;
        }
        return out.simplified();
    }

    QString generalDate(const QDateTime& value) const
    {
        if (!value.isValid())
            return {};
        const QString date = locale.toString(value.date(), shortDate);
        // A time of exactly midnight is taken as a date without a time and shows the date alone.
        // One second past midnight shows both.
        if (value.time() == QTime(0, 0))
            return date;
        return date + QLatin1Char(' ') + locale.toString(value.time(), longTime);
    }

    QString size(qint64 bytes) const
    {
        // Zero and negative sizes give an empty cell. Otherwise 1024 bytes give 2047 / 1024 = 1
        // and 1025 bytes give 2048 / 1024 = 2 in whole-number division.
        if (bytes <= 0)
            return {};
        // Whole kilobytes, rounded up as file managers do, so a 1-byte file is "1 KB" and never "0".
        const qint64 kilobytes = (bytes + 1023) / 1024;
        //: A stored file's size in whole kilobytes.
        return ctlFileDetails::tr("%1 KB").arg(locale.toString(kilobytes));
    }
};

} // namespace

// lvFiles: the list in report form; it turns the mouse, keys and drops into the pane's routines.
class FileList : public QTreeWidget
{
public:
    // The pane is passed apart from the parent because the list sits inside the group box, so its
    // parent widget is not the pane whose routines it calls.
    explicit FileList(ctlFileDetails* pane, QWidget* parent) : QTreeWidget(parent), m_pane(pane) {}

protected:
    // The list's own size, not the pane's: the frame's layout gives the list its width after the pane's
    // resize, and a list resized while hidden hears of it only when shown.
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        m_pane->UserControl_Resize();
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->source() == this)
            event->ignore();
        else
            acceptAsCopy(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->source() == this)
            event->ignore();
        else
            acceptAsCopy(event);
    }
    // A row dragged out onto the desktop or a file manager: a copy of the stored bytes.
    void startDrag(Qt::DropActions) override { m_pane->DragFileOut(); }
    void dropEvent(QDropEvent* event) override
    {
        // A row dragged out and back in is no new file.
        if (event->source() == this) {
            event->ignore();
            return;
        }
        if (!acceptAsCopy(event))
            return;
        m_pane->lvFiles_OLEDragDrop(event->mimeData());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QTreeWidget::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            m_pane->lvFiles_MouseUp(event->button(), event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && currentItem() && currentItem()->isSelected())
            m_pane->ExportFile();
    }
    // A right click opens the pop-up on release; the Menu key (keyboard users) opens it at the current row.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        if (event->reason() != QContextMenuEvent::Keyboard)
            return;
        const QTreeWidgetItem* row = currentItem();
        m_pane->lvFiles_MouseUp(Qt::RightButton, row ? visualItemRect(row).center() : QPoint(4, 4));
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QTreeWidget::keyReleaseEvent(event);
        if (!event->isAutoRepeat() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace))
            m_pane->DeleteFile();
    }

private:
    // The library takes a copy: a file manager that proposes a move must never delete the user's file.
    static bool acceptAsCopy(QDropEvent* event)
    {
        if (droppedFiles(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
            event->ignore();
            return false;
        }
        // The action is set before accept(), so the drag's source is told Copy even when it
        // proposed something else.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }

    ctlFileDetails* m_pane;
};

struct ctlFileDetails::Impl
{
    std::shared_ptr<StoredFileSource> files;
    QString itemKey;
    FileList* lvFiles = nullptr;
    QMenu* mnuPopup = nullptr;
    QAction* mnuAddFile = nullptr;
    QAction* mnuExportFile = nullptr;
    QAction* mnuDeleteFile = nullptr;
    std::unique_ptr<QTemporaryDir> dragFolder; // the copy the last drag out carried

    QTreeWidgetItem* selectedRow() const
    {
        const QList<QTreeWidgetItem*> rows = lvFiles->selectedItems();
        return rows.isEmpty() ? nullptr : rows.first();
    }
    static QString storedFileId(const QTreeWidgetItem* row)
    {
        return row->data(0, KeyRole).toString().mid(RowKeyPrefix.size());
    }
    StoredFileSource& library() const
    {
        if (!files)
            throw TrovellaError(91, QStringLiteral("ctlFileDetails"),
                                ctlFileDetails::tr("Object variable or With block variable not set"));
        return *files;
    }
    // Writes the stored file out under the hourglass. The list may be older than the library: a row
    // another program deleted meanwhile is refused with missingText.
    void writeOut(const QString& id, const QString& target, const QString& missingText) const
    {
        CWaitCursor wait;
        wait.SetCursor(CWaitCursor::Hourglass);
        if (!library().exportStoredFile(id, target))
            throw TrovellaError(ErrorNumber::NoCurrentRecord, QStringLiteral("ctlFileDetails"), missingText);
    }
};

ctlFileDetails::ctlFileDetails(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    setFont(verdana(false));
    resize(Twips::toPixelsX(6045, this), Twips::toPixelsY(3960, this));

    auto* fraFile = new QGroupBox(this);
    fraFile->setObjectName(QStringLiteral("fraFile"));
    fraFile->setAccessibleName(tr("Attached files"));
    fraFile->setFont(verdana(true));

    d->lvFiles = new FileList(this, fraFile);
    QTreeWidget* lv = d->lvFiles;
    lv->setObjectName(QStringLiteral("lvFiles"));
    lv->setAccessibleName(tr("Attached files"));
    lv->setFont(verdana(false));
    // The frame fills the pane and the list the frame, at the designed distances from the frame's edges
    // (measured from its outer edge, so what the style draws as the frame's border counts in).
    auto* paneLayout = new QVBoxLayout(this);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(fraFile);
    auto* frameLayout = new QVBoxLayout(fraFile);
    const QMargins border = fraFile->contentsMargins();
    frameLayout->setContentsMargins(std::max(0, Twips::toPixelsX(ListLeftMargin, this) - border.left()),
                                    std::max(0, Twips::toPixelsY(ListTop, this) - border.top()),
                                    std::max(0, Twips::toPixelsX(ListRightMargin, this) - border.right()),
                                    std::max(0, Twips::toPixelsY(ListBottomMargin, this) - border.bottom()));
    frameLayout->addWidget(lv);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setItemsExpandable(false);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setAllColumnsShowFocus(true);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setContextMenuPolicy(Qt::DefaultContextMenu); // contextMenuEvent: only the Menu key opens it there
    lv->setDragDropMode(QAbstractItemView::DragDrop);
    lv->setDragEnabled(true);
    lv->setAcceptDrops(true);
    lv->viewport()->setAcceptDrops(true);
    lv->setSortingEnabled(false);

    lv->setItemDelegate(new CodeModule::ListCellDelegate(lv)); // cheap cell sizes for AutoSizeColumns
    lv->setColumnCount(4);
    //: The blanks at the end widen the column for the names.
    lv->setHeaderLabels(
        {tr("Original File Name              "), tr("File Date/Time"), tr("Date Added"), tr("Size (KB)")});
    QTreeWidgetItem* headerItem = lv->headerItem();
    headerItem->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 1; column < 4; ++column)
        headerItem->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    QHeaderView* header = lv->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);

    d->mnuPopup = new QMenu(this);
    d->mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    d->mnuAddFile = d->mnuPopup->addAction(tr("Add File"));
    d->mnuAddFile->setObjectName(QStringLiteral("mnuAddFile"));
    d->mnuExportFile = d->mnuPopup->addAction(tr("Export File"));
    d->mnuExportFile->setObjectName(QStringLiteral("mnuExportFile"));
    d->mnuDeleteFile = d->mnuPopup->addAction(tr("Delete File"));
    d->mnuDeleteFile->setObjectName(QStringLiteral("mnuDeleteFile"));
    d->mnuPopup->setDefaultAction(d->mnuExportFile);
    connect(d->mnuAddFile, &QAction::triggered, this, [this] { AddFile(); });
    connect(d->mnuExportFile, &QAction::triggered, this, [this] { ExportFile(); });
    connect(d->mnuDeleteFile, &QAction::triggered, this, [this] { DeleteFile(); });
}

// Defined here and not in the header because unique_ptr can only delete Impl where the struct is
// complete.
ctlFileDetails::~ctlFileDetails() = default;

QTreeWidget* ctlFileDetails::list() const
{
    return d->lvFiles;
}

void ctlFileDetails::Initialise(std::shared_ptr<StoredFileSource> files, const QString& sItemKey)
{
    d->lvFiles->clear();
    d->itemKey = sItemKey;
    d->files = std::move(files);
    PopulateListView();
    CodeModule::AutoSizeColumns(d->lvFiles, false);
}

void ctlFileDetails::Terminate()
{
    d->lvFiles->clear();
    d->itemKey.clear();
    d->files.reset();
}

QString ctlFileDetails::formatGeneralDate(const QDateTime& value)
{
    // Reads the system locale anew on each call. PopulateListView shares one CellFormats among its
    // rows instead.
    return CellFormats().generalDate(value);
}

QString ctlFileDetails::formatSize(qint64 bytes)
{
    return CellFormats().size(bytes);
}

void ctlFileDetails::PopulateListView()
{
    QTreeWidget* lv = d->lvFiles;
    lv->clear();
    if (!d->files || d->itemKey.isEmpty())
        return;

    const QList<StoredFileEntry> entries = d->files->storedFiles(d->itemKey);
    const CellFormats formats;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(entries.size());
    for (const StoredFileEntry& entry : entries) {
        auto* row = new QTreeWidgetItem;
        for (int column = 1; column < 4; ++column)
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, KeyRole, QString(RowKeyPrefix + entry.sId));
        row->setText(0, entry.sDescription);
        row->setText(1, formats.generalDate(entry.fileDateTime));
        row->setText(2, formats.generalDate(entry.dateAdded));
        row->setText(3, formats.size(entry.nSize));
        rows << row;
    }
    const bool wasEnabled = lv->updatesEnabled();
    lv->setUpdatesEnabled(false);
    lv->addTopLevelItems(rows);
    lv->setUpdatesEnabled(wasEnabled);
}

void ctlFileDetails::AddFile()
{
    try {
        QString name;
        // The handler fills name before the emit returns. An empty name means that no file was
        // chosen, or that nothing is connected.
        Q_EMIT RequestFileName(0, &name, tr("Select A File To Import"));
        if (name.isEmpty())
            return;
        // AddCodeFile reports its own failure and returns normally, so the list is read again
        // either way. The handlers below serve the name request and the refill.
        AddCodeFile(name);
        PopulateListView();
    } catch (const TrovellaError& e) {
        report(e, QStringLiteral("::ctlFileDetails_AddFile"));
    } catch (const std::exception& e) {
        report(fromStd(e), QStringLiteral("::ctlFileDetails_AddFile"));
    }
}

void ctlFileDetails::AddCodeFile(const QString& sFilename)
{
    try {
        if (d->itemKey.isEmpty())
            throw TrovellaError(91, QStringLiteral("ctlFileDetails"),
                                tr("Object variable or With block variable not set"));
        // A large file takes a while to stream into the library.
        CWaitCursor wait;
        wait.SetCursor(CWaitCursor::Hourglass);
        d->library().storeFile(d->itemKey, sFilename);
    } catch (const TrovellaError& e) {
        report(e, QStringLiteral("::ctlFileDetails_AddCodeFile"));
    } catch (const std::exception& e) {
        report(fromStd(e), QStringLiteral("::ctlFileDetails_AddCodeFile"));
    }
}

void ctlFileDetails::lvFiles_OLEDragDrop(const QMimeData* Data)
{
    try {
        const QStringList paths = droppedFiles(Data);
        // A file that fails is reported inside AddCodeFile and the loop goes on: if the second of
        // three cannot be stored, the third is still tried. The list is refilled once, after the
        // last.
        for (const QString& path : paths)
            AddCodeFile(path);
    } catch (const TrovellaError& e) {
        report(e, QStringLiteral("::lvFiles_OLEDragDrop"));
    } catch (const std::exception& e) {
        report(fromStd(e), QStringLiteral("::lvFiles_OLEDragDrop"));
    }
    PopulateListView();
}

void ctlFileDetails::ExportFile()
{
    QTreeWidgetItem* row = d->selectedRow();
    if (!row)
        return;
    const QString id = Impl::storedFileId(row);
    const QString storedName = row->text(0);
    QString name = storedName;
    Q_EMIT RequestFileName(1, &name, tr("Save File As : "));
    if (name.isEmpty())
        return;
    try {
        d->writeOut(id, name,
                    tr("The file \"%1\" is no longer in the library; it may have been deleted by another "
                       "program. Nothing was exported.")
                        .arg(storedName));
        Interaction::message(tr("File Exported to %1").arg(name), ErrorText::applicationTitle(),
                             Interaction::Buttons::Ok, Interaction::Icon::Information);
    } catch (const TrovellaError& e) {
        report(e, QStringLiteral("::ctlFileDetails_ExportFile"));
    } catch (const std::exception& e) {
        report(fromStd(e), QStringLiteral("::ctlFileDetails_ExportFile"));
    }
}

// The stored file is written, byte for byte and under its stored name, into a folder of its own in
// the temporary folder, and that file is what the drag carries. A file manager may copy it after the
// drop has returned, so the folder goes only when the next drag starts or the pane goes.
void ctlFileDetails::DragFileOut()
{
    QTreeWidgetItem* row = d->selectedRow();
    if (!row || !d->files)
        return;
    const QString id = Impl::storedFileId(row);
    const QString storedName = row->text(0);
    try {
        d->dragFolder.reset();
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/trovella-drag-XXXXXX"));
        if (!folder->isValid())
            throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("ctlFileDetails"),
                                tr("The file \"%1\" cannot be dragged out: no temporary folder can be made "
                                   "(%2).")
                                    .arg(storedName, folder->errorString()));
        QString name = QFileInfo(storedName).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QStringLiteral("file");
        const QString path = folder->filePath(name);
        d->writeOut(id, path,
                    tr("The file \"%1\" is no longer in the library; it may have been deleted by another "
                       "program.")
                        .arg(storedName));
        d->dragFolder = std::move(folder);
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls({QUrl::fromLocalFile(path)});
        Desktop::services().execDrag(*d->lvFiles, std::move(mime), Qt::CopyAction);
    } catch (const TrovellaError& e) {
        d->dragFolder.reset();
        report(e, QStringLiteral("::lvFiles_OLEStartDrag"));
    } catch (const std::exception& e) {
        d->dragFolder.reset();
        report(fromStd(e), QStringLiteral("::lvFiles_OLEStartDrag"));
    }
}

void ctlFileDetails::DeleteFile()
{
    try {
        QTreeWidgetItem* row = d->selectedRow();
        if (!row)
            return;
        const QString id = Impl::storedFileId(row);
        const Interaction::Answer answer = Interaction::message(
            tr("Do you really want to delete this file from the database ?"), tr("Delete File from Database"),
            Interaction::Buttons::YesNo, Interaction::Icon::Question, Interaction::Answer::No, this);
        if (answer != Interaction::Answer::Yes)
            return;
        d->library().deleteStoredFile(id);
        delete row;
    } catch (const TrovellaError& e) {
        report(e, QStringLiteral("::ctlFileDetails_DeleteFile"));
    } catch (const std::exception& e) {
        report(fromStd(e), QStringLiteral("::ctlFileDetails_DeleteFile"));
    }
}

void ctlFileDetails::lvFiles_MouseUp(Qt::MouseButton Button, const QPoint& position)
{
    if (Button == Qt::LeftButton)
        return;
    // position has to be in viewport coordinates, both for itemAt and for mapToGlobal below. Over
    // empty space only Add File can be chosen.
    const bool overRow = d->lvFiles->itemAt(position) != nullptr;
    d->mnuAddFile->setEnabled(true);
    d->mnuExportFile->setEnabled(overRow);
    d->mnuDeleteFile->setEnabled(overRow);
    d->mnuPopup->setDefaultAction(d->mnuExportFile);
    // popup() returns at once, unlike exec(); the chosen command runs later through the action's
    // triggered signal.
    d->mnuPopup->popup(d->lvFiles->viewport()->mapToGlobal(position));
}

void ctlFileDetails::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void ctlFileDetails::UserControl_Resize()
{
    // The layouts place frame and list; the last column fills what the list is given.
    CodeModule::AutoSizeLastColumn(d->lvFiles);
}
