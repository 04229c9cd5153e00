/*
 * Turns typing in a search box into a list of hits and a status text. Each edit that leaves words
 * to look for restarts a debounce timer; when it fires, or Enter comes first, the text goes to the
 * worker, whose answer is taken only while the box still holds the same text. The answer fills the
 * model, the delegate draws it in two lines a row, and hitsChanged, hitActivated and cleared tell
 * the outside what the list shows. Beside this, the index job reports its progress and outcome,
 * which set the index status and run the current query again. Every way of ending a search goes
 * through endSearch, and a change of library clears the old search before the worker gets the new
 * path.
 */
#include "SearchPane.h"

#include "CodeTreeModel.h"
#include "SearchIndexJob.h"
#include "SearchWorker.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long a search runs before the status bar says it is still running.
constexpr int SearchingNoticeMs = 400;
// The most parents pathOf climbs, so that the climb ends even if the parent ids formed a ring.
constexpr int PathLevels = 64;

// The description gives an empty name: a match there is shown without a prefix, and callers test
// for the empty name to leave the "Name: " part out.
QString fieldName(LibrarySearch::Field field)
{
    switch (field) {
    case LibrarySearch::Field::Description:
        return {};
    case LibrarySearch::Field::Code:
        return QCoreApplication::translate("SearchPane", "Code");
    case LibrarySearch::Field::Notes:
        return QCoreApplication::translate("SearchPane", "Notes");
    case LibrarySearch::Field::Usage:
        return QCoreApplication::translate("SearchPane", "Usage");
    case LibrarySearch::Field::FileNames:
        //: The names of an item's attached files, where a search found its words.
        return QCoreApplication::translate("SearchPane", "Files");
    }
    // Reached only by a number outside the enum: paint casts an int from the model to Field.
    return {};
}

// The hits and their paths are two lists with one row number: m_paths[i] belongs to m_hits[i].
// Both are replaced and shortened together, and data() checks the row against m_hits alone, so
// setHits needs as many paths as hits.
class HitListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A whole reset, not row changes: the view loses its current row with it, so after a new
    // answer currentHit() is -1 and stepping starts from an end of the list.
    void setHits(QList<LibrarySearch::Hit> hits, QStringList paths)
    {
        beginResetModel();
        m_hits = std::move(hits);
        m_paths = std::move(paths);
        endResetModel();
    }
    const QList<LibrarySearch::Hit>& hits() const { return m_hits; }
    const QStringList& paths() const { return m_paths; }
    // Takes the one row out without a reset, so that the view keeps its place among the others.
    // The row must exist; this hides the base class's removeRow, which would ask removeRows
    // instead.
    void removeRow(int row)
    {
        beginRemoveRows({}, row, row);
        m_hits.removeAt(row);
        m_paths.removeAt(row);
        endRemoveRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row of the list, and rows have no children.
        return parent.isValid() ? 0 : int(m_hits.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_hits.size())
            return {};
        const LibrarySearch::Hit& hit = m_hits[index.row()];
        const QString& path = m_paths[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return hit.snippet;
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole: {
            const QString field = fieldName(hit.field);
            //: A search hit: the item's path, where it matched and the matching line.
            return field.isEmpty()
                       ? QCoreApplication::translate("SearchPane", "%1: %2").arg(path, hit.snippet)
                       : QCoreApplication::translate("SearchPane", "%1: %2: %3")
                             .arg(path, field, hit.snippet);
        }
        case SearchPane::ItemIdRole:
            return hit.id;
        case SearchPane::FieldRole:
            return int(hit.field);
        case SearchPane::PositionRole:
            return hit.position;
        case SearchPane::PathRole:
            return path;
        case SearchPane::SnippetRole:
            return hit.snippet;
        // Each mark goes out as a QPoint because a QVariant holds one readily: x is where the
        // match starts in the snippet, y where it ends (exclusive). A match over characters 4 to 8
        // is (4, 9).
        case SearchPane::MarksRole: {
            QVariantList marks;
            for (const auto& m : hit.marks)
                marks.append(QPoint(m.first, m.second));
            return marks;
        }
        default:
            return {};
        }
    }

private:
    QList<LibrarySearch::Hit> m_hits;
    QStringList m_paths;
};

// Two lines a hit: its item's path, and the matching line with the matches marked.
class HitDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int line = option.fontMetrics.height();
        // Two text lines and the 3 pixels that paint leaves free above and below: a font 16 high
        // gives 2 * 16 + 6 = 38. The 200 stands in while the view has not given the row a width.
        return {option.rect.width() > 0 ? option.rect.width() : 200, 2 * line + 6};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text emptied the style draws only the row's background, selection and focus;
        // the two lines are painted over that by hand.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const QColor text = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect area = opt.rect.adjusted(4, 3, -4, -3);
        const int line = opt.fontMetrics.height();
        // The view paints its rows with one painter, so the clip, pen and font set here must be
        // undone by the restore at the end.
        painter->save();
        painter->setClipRect(opt.rect);

        // The path, dimmed, shortened in the middle where it is too long.
        QColor dim = text;
        dim.setAlphaF(selected ? 0.85f : 0.6f);
        painter->setPen(dim);
        painter->setFont(opt.font);
        const QString path = index.data(SearchPane::PathRole).toString();
        painter->drawText(QRect(area.left(), area.top(), area.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(path, Qt::ElideMiddle, area.width()));

        // The snippet after its field's name, the matches bold on a marker colour.
        const auto field = LibrarySearch::Field(index.data(SearchPane::FieldRole).toInt());
        const QString prefix = fieldName(field).isEmpty()
                                   ? QString()
                                   : QCoreApplication::translate("SearchPane", "%1: ").arg(fieldName(field));
        const QString snippet = index.data(SearchPane::SnippetRole).toString();
        // Prefix and snippet are laid out as one text, so everything counted in the snippet has to
        // be moved by the prefix's length: after "Code: " (6 characters) the mark (4, 9) becomes
        // start 10, length 5.
        QTextLayout layout(prefix + snippet, opt.font);
        QList<QTextLayout::FormatRange> formats;
        if (!prefix.isEmpty()) {
            QTextLayout::FormatRange r;
            r.start = 0;
            r.length = int(prefix.size());
            r.format.setForeground(dim);
            formats.append(r);
        }
        // Where the first match starts in the laid out text; -1 when the hit has no marks, and
        // then the line is not scrolled.
        int firstMark = -1;
        for (const QVariant& v : index.data(SearchPane::MarksRole).toList()) {
            const QPoint m = v.toPoint();
            if (firstMark < 0)
                firstMark = int(prefix.size()) + m.x();
            QTextLayout::FormatRange r;
            r.start = int(prefix.size()) + m.x();
            r.length = m.y() - m.x();
            r.format.setFontWeight(QFont::Bold);
            // A selected row has the highlight as its background already, so its matches are
            // underlined there in place of the marker colour.
            if (!selected) {
                r.format.setBackground(QColor(255, 205, 40, 130));
            } else {
                r.format.setFontUnderline(true);
            }
            formats.append(r);
        }
        layout.setFormats(formats);
        // Only one line is ever created from the layout, so the text must not wrap: no wrapping
        // and a width far beyond any snippet keep all of it in that line.
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid())
            textLine.setLineWidth(1e6);
        layout.endLayout();
        // Scrolled so that the first match shows in a narrow list.
        qreal shift = 0;
        // A first match beyond 60% of the width is brought to 30% of it, leaving some text before
        // it in sight. In an area 200 wide, a match at x = 150 is past 120, so the line moves left
        // by 150 - 60 = 90 and the match is drawn at 60.
        if (textLine.isValid() && firstMark >= 0) {
            const qreal x = textLine.cursorToX(firstMark);
            if (x > area.width() * 0.6)
                shift = x - area.width() * 0.3;
        }
        painter->setPen(text);
        // Replaces the row's clip with the narrower text area, so that a line moved left or
        // running on does not paint into the margins.
        painter->setClipRect(area);
        layout.draw(painter, QPointF(area.left() - shift, area.top() + line));
        painter->restore();
    }
};

} // namespace

// The widgets, timers, actions and workers belong to the pane through their Qt parents; the
// pointers here only reach them. The tree model is borrowed and is never deleted here.
struct SearchPane::Impl
{
    QLineEdit* box = nullptr;
    QListView* list = nullptr;
    QLabel* message = nullptr;
    HitListModel* model = nullptr;
    SearchWorker* worker = nullptr;
    SearchIndexJob* job = nullptr;
    QWidget* indexStatus = nullptr;
    QLabel* indexLabel = nullptr;
    QProgressBar* indexProgress = nullptr;
    QString indexText;     // why search reads every item; empty while the index answers
    bool building = false; // the index is being built
    QTimer* debounce = nullptr;
    QTimer* searchingNotice = nullptr;
    QAction* next = nullptr;
    QAction* previous = nullptr;
    const CodeTreeModel* tree = nullptr;
    PathProvider paths;
    QString status;
    QString answeredText;       // the query the list shows the answer of
    bool shown = false;         // the window shows a search (hitsChanged sent, cleared not yet)
    bool activateFirst = false; // Enter came before the answer
};

SearchPane::SearchPane(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    d->box = new QLineEdit(this);
    d->box->setPlaceholderText(tr("Search"));
    d->box->setClearButtonEnabled(true);
    d->box->setAccessibleName(tr("Search"));
    d->box->setAccessibleDescription(
        tr("Finds items by their description, code, notes, usage and file names"));
    // The box and the list share one filter, so that Escape and Enter do the same in both; the
    // arrow keys are taken over only in the box.
    d->box->installEventFilter(this);

    d->model = new HitListModel(this);
    d->list = new QListView(this);
    d->list->setModel(d->model);
    d->list->setItemDelegate(new HitDelegate(d->list));
    // The view may measure one row for all of them, which keeps long lists quick. It holds because
    // the delegate's size does not depend on the index; a delegate with rows of differing height
    // would need this off.
    d->list->setUniformItemSizes(true);
    d->list->setSelectionMode(QAbstractItemView::SingleSelection);
    d->list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->list->setAccessibleName(tr("Search results"));
    d->list->installEventFilter(this);
    d->list->hide();

    d->message = new QLabel(this);
    d->message->setAccessibleName(tr("Search message"));
    d->message->setWordWrap(true);
    d->message->setContentsMargins(4, 2, 4, 2);
    d->message->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(d->box);
    layout->addWidget(d->message);
    layout->addWidget(d->list, 1);

    d->worker = new SearchWorker(this);
    d->job = new SearchIndexJob(this);
    d->indexStatus = new QWidget(this);
    d->indexStatus->setObjectName(QStringLiteral("searchIndexStatus"));
    d->indexLabel = new QLabel(d->indexStatus);
    d->indexLabel->setObjectName(QStringLiteral("searchIndexStatusText"));
    d->indexProgress = new QProgressBar(d->indexStatus);
    d->indexProgress->setMaximumWidth(160);
    d->indexProgress->setTextVisible(false);
    auto* statusLayout = new QHBoxLayout(d->indexStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(d->indexLabel);
    statusLayout->addWidget(d->indexProgress);
    d->indexStatus->hide();
    // Single shot and started again at each edit, so a query runs only once typing has paused for
    // DebounceMs.
    d->debounce = new QTimer(this);
    d->debounce->setSingleShot(true);
    d->debounce->setInterval(DebounceMs);
    d->searchingNotice = new QTimer(this);
    d->searchingNotice->setSingleShot(true);
    d->searchingNotice->setInterval(SearchingNoticeMs);

    d->next = new QAction(tr("Find &Next"), this);
    d->next->setShortcut(QKeySequence(Qt::Key_F3));
    d->next->setShortcutContext(Qt::WindowShortcut);
    d->previous = new QAction(tr("Find &Previous"), this);
    d->previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    d->previous->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that some widget has: added to the pane, F3 and Shift+F3
    // are heard with the focus anywhere in the window.
    addAction(d->next);
    addAction(d->previous);

    // textChanged, not the line edit's textEdited: it also comes when the text is set or cleared
    // by code, which clearSearch relies on.
    connect(d->box, &QLineEdit::textChanged, this, &SearchPane::textEdited);
    connect(d->debounce, &QTimer::timeout, this, &SearchPane::runQuery);
    connect(d->searchingNotice, &QTimer::timeout, this, [this] { setStatus(tr("Searching…")); });
    connect(d->worker, &SearchWorker::finished, this, &SearchPane::answerArrived);
    connect(d->worker, &SearchWorker::failed, this, &SearchPane::searchFailed);
    connect(d->worker, &SearchWorker::waiting, this, [this] {
        setStatus(
            tr("Searching… another program is writing to the library; the answer comes once it is done"));
    });
    connect(d->job, &SearchIndexJob::progress, this, [this](qint64 done, qint64 total) {
        d->building = true;
        // Short, for a status bar of any width; the tooltip says what it means.
        setIndexStatus(tr("Indexing for search: %1 of %2").arg(done).arg(total), done, total);
        // Set after setIndexStatus, which writes its own text into the tooltip while the total is
        // 0.
        d->indexStatus->setToolTip(
            tr("The search index is being built; until it is ready, search reads every item"));
    });
    connect(d->job, &SearchIndexJob::outcome, this, &SearchPane::indexOutcome);
    connect(d->list, &QListView::doubleClicked, this, [this](const QModelIndex& i) { activateRow(i.row()); });
    connect(d->next, &QAction::triggered, this, &SearchPane::nextHit);
    connect(d->previous, &QAction::triggered, this, &SearchPane::previousHit);
}

SearchPane::~SearchPane() = default;

// The search is cleared and both the job and the worker are stopped before the path changes, so
// that nothing of the old library runs on under the new one. The building flag and the index text
// are reset too, or the next library's answers would be explained by the old one's index.
void SearchPane::setLibraryPath(const QString& path)
{
    clearSearch();
    d->job->stop();
    d->worker->stop();
    d->worker->setLibraryPath(path);
    d->building = false;
    setIndexStatus(QString());
}

// Starts from the state with no library, whatever was open before; an empty path stops there and
// so closes the library.
void SearchPane::setLibrary(const QString& path, const LibraryFileIdentity& identity)
{
    setLibraryPath(QString());
    d->worker->setLibrary(path, identity);
    if (path.isEmpty())
        return;
    if (SearchIndexJob::isSmall(path)) {
        // A moment's work: done before the library shows, so that the first search has the index.
        indexOutcome(SearchIndexJob::checkNow(path, identity));
        d->job->start(path, identity, false);
        return;
    }
    // After the window has shown the library: the check and any build run meanwhile.
    QTimer::singleShot(0, d->job, [this, path, identity] {
        // Another library may have been set, or this one closed, before the event loop got here;
        // the job is then not started for a library no longer shown. With the job as the timer's
        // context, the call is also dropped if the job is gone.
        if (d->worker->libraryPath() == path)
            d->job->start(path, identity);
    });
}

SearchIndexJob* SearchPane::indexJob() const
{
    return d->job;
}

QWidget* SearchPane::indexStatusWidget() const
{
    return d->indexStatus;
}

QString SearchPane::indexStatusText() const
{
    return d->indexText;
}

// An empty text hides the whole status. With a total the progress bar shows and the tooltip is
// left to the caller; without one the tooltip repeats the text, which a narrow status bar may cut.
void SearchPane::setIndexStatus(const QString& text, qint64 done, qint64 total)
{
    if (total <= 0)
        d->indexStatus->setToolTip(text);
    d->indexText = text;
    d->indexLabel->setText(text);
    d->indexStatus->setVisible(!text.isEmpty());
    d->indexProgress->setVisible(total > 0);
    if (total > 0) {
        // The bar counts in thousandths, whatever the number of items.
        d->indexProgress->setRange(0, 1000);
        // 250 of 2000 items give 125. The division is done in 64 bits before the cast to int, and
        // the bounds keep the bar at its end if more are done than were counted.
        d->indexProgress->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
    }
}

// Also called directly for a small library, not only by the job's signal. A cancelled run leaves
// the index text as it was, while every outcome ends the building state and asks the current query
// again, so that the list and its status match the index as it now is.
void SearchPane::indexOutcome(const SearchIndexJob::Outcome& outcome)
{
    d->building = false;
    constexpr qint64 MB = 1024 * 1024;
    switch (outcome.kind) {
    case SearchIndexJob::Outcome::Ready:
        setIndexStatus(QString());
        break;
    case SearchIndexJob::Outcome::NoSpace:
        // The sizes are named only when both are known. The need is rounded up and the free space
        // down, so that a near miss does not read as enough: one byte over 10 MB needed says 11,
        // one byte short of 11 MB free says 10.
        setIndexStatus(outcome.neededBytes > 0 && outcome.freeBytes >= 0
                           ? tr("Search reads every item: the disk has too little free space for the search "
                                "index (it needs about %1 MB, %2 MB are free)")
                                 .arg((outcome.neededBytes + MB - 1) / MB)
                                 .arg(outcome.freeBytes / MB)
                           : tr("Search reads every item: the disk has too little free space for the search "
                                "index"));
        break;
    case SearchIndexJob::Outcome::Failed:
        setIndexStatus(
            tr("Search reads every item: the search index is not available (%1)").arg(outcome.description));
        break;
    case SearchIndexJob::Outcome::Cancelled:
        break;
    }
    refresh();
}

void SearchPane::setTreeModel(const CodeTreeModel* model)
{
    d->tree = model;
}

// A provider set here goes before the tree model in pathOf.
void SearchPane::setPathProvider(PathProvider provider)
{
    d->paths = std::move(provider);
}

QString SearchPane::text() const
{
    return d->box->text();
}

// Goes by the box's text alone: true from the first word typed, before any query has run, and
// still true once the answer is in. Blanks and quotes by themselves are no search.
bool SearchPane::isSearching() const
{
    return SearchWorker::hasWords(d->box->text());
}

QList<LibrarySearch::Hit> SearchPane::hits() const
{
    return d->model->hits();
}

int SearchPane::currentHit() const
{
    const QModelIndex current = d->list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString SearchPane::statusText() const
{
    return d->status;
}

QAction* SearchPane::findNextAction() const
{
    return d->next;
}

QAction* SearchPane::findPreviousAction() const
{
    return d->previous;
}

SearchWorker* SearchPane::worker() const
{
    return d->worker;
}

QLineEdit* SearchPane::searchBox() const
{
    return d->box;
}

QListView* SearchPane::resultsList() const
{
    return d->list;
}

QLabel* SearchPane::messageLabel() const
{
    return d->message;
}

// The old query is selected whole, so that typing replaces it.
void SearchPane::focusSearch()
{
    show();
    d->box->setFocus(Qt::ShortcutFocusReason);
    d->box->selectAll();
}

void SearchPane::textEdited()
{
    if (!isSearching()) {
        // Emptied (or only blanks and quotes left): the search is over at once.
        d->debounce->stop();
        endSearch();
        return;
    }
    d->debounce->start();
}

void SearchPane::runQuery()
{
    // Enter and refresh come here with the timer perhaps still running; left on, it would send the
    // same query a second time. The list keeps the previous answer until the new one arrives.
    d->debounce->stop();
    if (!isSearching()) {
        endSearch();
        return;
    }
    d->worker->search(d->box->text());
    d->searchingNotice->start();
}

// Runs the query again without the debounce, for when the library or its index changed rather than
// the text.
void SearchPane::refresh()
{
    // The command may have left many items to the index's job (a large import).
    d->job->wake();
    if (isSearching())
        runQuery();
}

// Stops all work on the library but keeps its path, the box's text and the listed hits, unlike
// setLibraryPath. The notice is stopped as well, or it would say "Searching…" with no search
// running.
void SearchPane::releaseLibrary()
{
    d->job->stop();
    d->worker->stop();
    d->searchingNotice->stop();
}

// Staleness is judged by the query's text, not by the number that comes with the answer. The test
// for words drops an answer that arrives after the search was ended.
void SearchPane::answerArrived(quint64, const QString& userText, const LibrarySearch::Result& result)
{
    if (userText != d->box->text() || !isSearching())
        return; // typed on meanwhile: the next answer is on its way
    d->searchingNotice->stop();
    QStringList paths;
    paths.reserve(result.hits.size());
    QSet<qint64> ids;
    ids.reserve(result.hits.size());
    for (const auto& hit : result.hits) {
        // Paths are looked up once, here, and kept with the hits: an item moved later shows its
        // old path until the next answer.
        paths.append(pathOf(hit.id));
        ids.insert(hit.id);
    }
    d->model->setHits(result.hits, paths);
    d->answeredText = userText;
    if (result.hits.isEmpty()) {
        showMessage(tr("No matches"));
    } else {
        d->message->hide();
        d->list->show();
    }
    // The order matters: an answer found without the index says so first, since that explains a
    // slow search, and a build under way goes before other reasons. Only answers from the index
    // report their count. Both %1 in the "More than" text are filled by the one arg call.
    if (!result.usedIndex && (d->building || result.building))
        setStatus(tr("Search read every item: the search index is being built"));
    else if (!result.usedIndex)
        setStatus(d->indexText.isEmpty() ? tr("Search reads every item: the search index is not available")
                                         : d->indexText);
    else if (result.hits.isEmpty())
        setStatus(tr("No matches"));
    else if (result.moreHits)
        setStatus(tr("More than %1 matches: the best %1 are listed").arg(result.hits.size()));
    else if (result.hits.size() == 1)
        setStatus(tr("1 match"));
    else
        setStatus(tr("%1 matches").arg(result.hits.size()));
    // Set before the signal, so that a handler which ends the search at once still gets cleared
    // sent.
    d->shown = true;
    Q_EMIT hitsChanged(ids);
    // Done last, so that listeners know the new hits before one of them is opened. The wish is
    // used up even when nothing was found; a later answer must not jump by itself.
    if (d->activateFirst) {
        d->activateFirst = false;
        if (!result.hits.isEmpty())
            activateRow(0);
    }
}

// A failure for a text since changed is ignored, as an answer would be. The rows are emptied as
// well as hidden, so that F3 cannot step through hits of an earlier query, and a waiting Enter is
// forgotten.
void SearchPane::searchFailed(quint64, const QString& userText, const QString& description)
{
    if (userText != d->box->text())
        return;
    d->searchingNotice->stop();
    d->activateFirst = false;
    d->model->setHits({}, {});
    const QString text = tr("The library could not be searched: %1").arg(description);
    showMessage(text);
    setStatus(text);
}

void SearchPane::showMessage(const QString& message)
{
    d->list->hide();
    d->message->setText(message);
    d->message->show();
}

void SearchPane::setStatus(const QString& text)
{
    if (text == d->status)
        return;
    // Stored before the signal, so that a handler asking statusText() gets the new text; an
    // unchanged text sends nothing.
    d->status = text;
    Q_EMIT statusTextChanged(text);
}

// Takes one item's hit out of the list without searching again, and announces the ids that remain.
// An item that is not listed changes nothing, and the reason is not shown either.
void SearchPane::dropHit(qint64 itemId, const QString& why)
{
    const auto& hits = d->model->hits();
    QSet<qint64> ids;
    int row = -1;
    for (int i = 0; i < hits.size(); ++i) {
        if (hits[i].id == itemId)
            row = i;
        else
            ids.insert(hits[i].id);
    }
    if (row < 0)
        return;
    d->model->removeRow(row);
    if (d->model->rowCount() == 0)
        showMessage(tr("No matches"));
    setStatus(why);
    Q_EMIT hitsChanged(ids);
}

// The provider decides if there is one, then the tree; with neither the path is empty. From the
// tree the path is built upwards from the item, each parent put in front, until a parent id that
// is not positive marks the top.
QString SearchPane::pathOf(qint64 itemId) const
{
    if (d->paths)
        return d->paths(itemId);
    if (d->tree && !d->tree->contains(itemId))
        //: A hit whose item another program added after the tree was read.
        return tr("Not in the tree yet (F5 reloads the library)");
    if (!d->tree)
        return QString();
    QStringList parts;
    qint64 node = itemId;
    for (int level = 0; node > 0 && level < PathLevels; ++level) {
        parts.prepend(d->tree->description(node));
        node = d->tree->parentItemId(node);
    }
    // Still on an item after the last allowed step: the path begins with "…" in place of the
    // root's name. An item 70 deep shows its nearest 64 levels; one exactly 64 deep still gets the
    // root.
    if (node > 0)
        parts.prepend(QStringLiteral("…"));
    else
        parts.prepend(d->tree->data(d->tree->rootIndex(), Qt::DisplayRole).toString());
    return parts.join(QStringLiteral(" > "));
}

void SearchPane::activateRow(int row)
{
    // Enter asks for row 0 even when the list is empty; that and any other row out of range end
    // here.
    if (row < 0 || row >= d->model->rowCount())
        return;
    const QModelIndex index = d->model->index(row, 0);
    d->list->setCurrentIndex(index);
    d->list->scrollTo(index);
    const LibrarySearch::Hit& hit = d->model->hits()[row];
    Q_EMIT hitActivated(hit.id, hit.field, hit.position);
}

void SearchPane::stepHit(int step)
{
    const int count = d->model->rowCount();
    if (count == 0)
        return;
    const int current = currentHit();
    // With no current row, forward starts at the first hit and backward at the last. Otherwise it
    // wraps around; adding the count keeps the remainder from going negative: of 5 hits, back from
    // row 0 is (0 - 1 + 5) % 5 = 4, and on from row 4 is 10 % 5 = 0.
    const int row = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    activateRow(row);
}

void SearchPane::nextHit()
{
    stepHit(1);
}

void SearchPane::previousHit()
{
    stepHit(-1);
}

void SearchPane::clearSearch()
{
    d->debounce->stop();
    if (!d->box->text().isEmpty())
        d->box->clear(); // textChanged ends the search
    // Needed when the box was empty already and no textChanged came. After a clear it is a second
    // pass, which sends nothing more because the first one reset the shown flag.
    endSearch();
}

// Can be called at any time and repeatedly: cleared goes out once for each search shown, and not
// for one that ended before its first answer. The flag is reset before the signal, so that a
// handler clearing the search again does not set off another.
void SearchPane::endSearch()
{
    d->worker->cancel();
    d->searchingNotice->stop();
    d->activateFirst = false;
    d->model->setHits({}, {});
    d->answeredText.clear();
    d->list->hide();
    d->message->hide();
    setStatus(QString());
    if (d->shown) {
        d->shown = false;
        Q_EMIT cleared();
    }
}

bool SearchPane::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == d->box || watched == d->list) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            // With nothing to clear, Escape is not consumed and goes on to the widget that had it.
            if (d->box->text().isEmpty() && !d->shown)
                break;
            clearSearch();
            // The list is hidden by now and may have had the focus.
            d->box->setFocus();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Both tests are needed. A letter typed and deleted again leaves the text equal to the
            // answered one while the timer still runs; once the timer has fired, only the
            // differing text tells that an answer is still due.
            if (d->debounce->isActive() || d->answeredText != d->box->text()) {
                // The answer to what is typed is not in yet: go to its best hit when it comes.
                d->activateFirst = true;
                // Enter does not wait for the pause in typing. If the query has gone out already,
                // the flag alone is enough.
                if (d->debounce->isActive())
                    runQuery();
            } else {
                // No current row (-1) becomes the first hit.
                activateRow(qMax(currentHit(), 0));
            }
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // From the box the arrows move the list's current row while the focus stays in the
            // text, and open nothing; Enter does that. In the list itself the keys are left to the
            // view.
            if (watched == d->box && d->model->rowCount() > 0) {
                const int count = d->model->rowCount();
                const int current = currentHit();
                // Unlike F3 this stops at the ends. With no current row (-1) both keys choose row
                // 0: Down by -1 + 1, Up by the lower bound.
                const int row =
                    key->key() == Qt::Key_Down ? qMin(current + 1, count - 1) : qMax(current - 1, 0);
                d->list->setCurrentIndex(d->model->index(row, 0));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
