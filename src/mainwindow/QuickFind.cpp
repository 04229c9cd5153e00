/*
 * Searches the window's open library while the user types and copies or opens the hit chosen. Each
 * text change refills the list, selecting a row fills the preview, and the row's stored id is what
 * the later steps use to read the code again. Keyboard focus stays in the search field; an event
 * filter passes the moving keys on to the list, and the widget itself handles Enter and Escape.
 * The library is asked from the window at each step and may be null, so no pointer to it is kept.
 */
#include "QuickFind.h"

#include "CodeLibrary.h"
#include "LibraryCommands.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The preview shows the code's first lines only: a snippet of megabytes must not stall a key press.
constexpr qsizetype PreviewCharacters = 4000;
// How long the "Copied" message stays readable before the window closes.
constexpr int ClosingMs = 800;

} // namespace

// Has no Qt parent, so it is a top-level window of its own and its creator must see to its
// deletion.
QuickFind::QuickFind(frmTrovella& window) : QWidget(nullptr, Qt::Window), m_window(window)
{
    setObjectName(QStringLiteral("QuickFind"));
    setWindowTitle(tr("Quick Find - Trovella Tool"));
    // Closing only hides the window; showAndFocus() brings the same object back with its last
    // search.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("quickSearch"));
    m_search->setPlaceholderText(tr("Find code: type words; Enter copies, Ctrl+Enter opens, Escape closes"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Find code"));
    m_hits = new QListWidget(this);
    m_hits->setObjectName(QStringLiteral("quickHits"));
    m_hits->setAccessibleName(tr("Hits"));
    m_hits->setUniformItemSizes(true);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("quickPreview"));
    m_preview->setAccessibleName(tr("Code"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFontInfo describes the font really found, which may differ from the one asked for.
    if (!QFontInfo(fixed).fixedPitch())
        fixed.setFamily(QStringLiteral("monospace"));
    m_preview->setFont(fixed);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_hits->setFocusPolicy(Qt::NoFocus);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("quickStatus"));
    layout->addWidget(m_search);
    // List and preview share the height left by the search field and the status line about 2 to 3.
    layout->addWidget(m_hits, 2);
    layout->addWidget(m_preview, 3);
    layout->addWidget(m_status);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &QuickFind::search);
    connect(m_hits, &QListWidget::currentRowChanged, this, &QuickFind::showPreview);
    connect(m_hits, &QListWidget::itemActivated, this, &QuickFind::copyChosen);
    resize(640, 460);
}

QuickFind::~QuickFind() = default;

void QuickFind::showAndFocus()
{
    m_status->clear();
    // Only a hidden window is centred; a visible one stays where the user put it. On a 1920 by
    // 1080 area at 0,0 a 640 by 460 window goes to 959 - 319 = 640 and 539 - 229 = 310.
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - rect().center());
        }
    }
    show();
    raise();
    activateWindow();
    m_search->setFocus();
    // The first key typed replaces the old words, while their hits stay usable until then.
    m_search->selectAll();
    if (!m_window.library())
        m_status->setText(tr("No library is open."));
}

void QuickFind::search()
{
    // Cleared before the early return, so emptying the field also empties the window.
    m_hits->clear();
    m_preview->clear();
    m_status->clear();
    CodeLibrary* library = m_window.library();
    const QString text = m_search->text();
    if (!library || text.trimmed().isEmpty())
        return;
    try {
        const QList<LibraryCommands::FoundItem> hits = LibraryCommands::find(*library, text, MaxHits);
        for (const LibraryCommands::FoundItem& hit : hits) {
            // simplified() turns line breaks and runs of blanks into single spaces, which keeps
            // rows one line high as setUniformItemSizes expects.
            auto* row = new QListWidgetItem(hit.path + QStringLiteral("  \u2014  ") + hit.line.simplified());
            row->setData(Qt::UserRole, hit.id);
            row->setToolTip(hit.path);
            m_hits->addItem(row);
        }
        if (hits.isEmpty())
            m_status->setText(tr("No code holds these words."));
        else
            m_hits->setCurrentRow(0);
    } catch (const TrovellaError& e) {
        m_status->setText(e.description());
    }
}

// Answers 0 when no row is current; callers take 0 as nothing chosen.
qint64 QuickFind::chosenId() const
{
    const QListWidgetItem* row = m_hits->currentItem();
    return row ? row->data(Qt::UserRole).toLongLong() : 0;
}

void QuickFind::showPreview()
{
    const qint64 id = chosenId();
    CodeLibrary* library = m_window.library();
    if (!id || !library) {
        m_preview->clear();
        return;
    }
    try {
        m_preview->setPlainText(library->itemCode(id).left(PreviewCharacters));
    } catch (const TrovellaError& e) {
        m_preview->setPlainText(e.description());
    }
}

void QuickFind::copyChosen()
{
    const qint64 id = chosenId();
    CodeLibrary* library = m_window.library();
    if (!id || !library)
        return;
    try {
        // Read again by id, because the preview may hold just the first 4000 characters.
        const LibraryCommands::Item item = LibraryCommands::item(*library, id);
        QGuiApplication::clipboard()->setText(item.code);
        m_status->setText(tr("Copied the code of '%1' to the clipboard.").arg(item.name));
        m_window.setStatusPanelText(1, m_status->text());
        // Typing during the delay would start a search, and that clears the message.
        m_search->setEnabled(false);
        // With this as context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(ClosingMs, this, [this] {
            // Enabled again before closing, since the next showAndFocus() needs a field that can
            // take the focus.
            m_search->setEnabled(true);
            close();
        });
    } catch (const TrovellaError& e) {
        m_status->setText(e.description());
    }
}

void QuickFind::openChosen()
{
    const qint64 id = chosenId();
    CodeLibrary* library = m_window.library();
    if (!id || !library)
        return;
    close();
    m_window.showToFront();
    try {
        m_window.ctlBookMarkList_ViewBookMark(QString::number(id));
    } catch (const TrovellaError&) {
    }
}

bool QuickFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int count = m_hits->count();
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && count > 0) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // Kept within the list: with 5 hits, Down on row 4 gives 5 and is held at 4, and Up on
            // row 0 stays at 0. Selecting the row updates the preview.
            m_hits->setCurrentRow(qBound(0, m_hits->currentRow() + step, count - 1));
            return true;
        }
        if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
            // The list handles the page keys itself, as it knows how many rows fit.
            QApplication::sendEvent(m_hits, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Enter and Escape arrive here because the search field leaves them unaccepted and Qt passes them
// to the parent.
void QuickFind::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A bit test, so Ctrl together with Shift also opens.
        if (event->modifiers() & Qt::ControlModifier)
            openChosen();
        else
            copyChosen();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
