// Makes the pictures of the code editor in the documentation: a highlighted snippet in the code
// details pane under a light and a dark palette (docs/editor-light.png, docs/editor-dark.png).
// usage: QT_QPA_PLATFORM=offscreen build/editor_shots [OUT_DIR]

#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "LibrarySchema.h"
#include "StorageValues.h"
#include "ctlCodeDetails.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>

// The code pane is handed the open library and the item's record, as the window hands them.
static std::shared_ptr<CodeLibrary> paneLibrary(const DbConnectionPtr& db)
{
    // Without a connection the pane gets a null library rather than a CodeLibrary built around a
    // null pointer.
    return db ? std::make_shared<CodeLibrary>(db) : nullptr;
}

namespace {

// The text starts right after the opening parenthesis, so the stored code has no blank first line.
// Being a raw string, it needs no escapes for its quotes, and its tabs reach the editor as they
// stand.
const char* const Snippet = R"(#include <fstream>
#include <sstream>
#include <string>

// Reads a whole file; an empty text when it cannot be opened.
std::string readWholeFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return {};
	std::ostringstream out;
	out << in.rdbuf();
	return out.str(); /* the whole file */
}

int main()
{
	const auto text = readWholeFile("example.txt");
	return text.empty() ? 1 : 0;
}
)";

// Each colour is set without a colour group, so it holds for active, inactive and disabled widgets
// alike; the pictures don't depend on whether the window has the focus.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(220, 220, 220));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(220, 220, 220));
    p.setColor(QPalette::Button, QColor(53, 53, 56));
    p.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before the loop because the light round takes its palette from the current style. Fusion
    // draws from the palette, so both rounds share one look on any desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString out = app.arguments().value(1, QStringLiteral("docs"));
    QDir().mkpath(out);
    // Declared before the connection, so it is destroyed after it; the directory and the library
    // in it go when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shots.mdb"));
    LibrarySchema::createEmptyLibrary(path);
    DbConnectionPtr db = DbConnection::open(path);
    CCodeItem item;
    // The empty key starts a new record; the key read after Commit is what each round loads it by.
    item.Initialise(db, QString());
    item.setDescription(QStringLiteral("Read a whole file"));
    item.setParentKey(QStringLiteral("0"));
    item.setCode(QString::fromUtf8(Snippet));
    item.Commit();

    for (const bool dark : {false, true}) {
        // The palette is in place before the pane is built, so the pane never starts in the other
        // round's colours.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        ctlCodeDetails pane;
        pane.resize(720, 480);
        auto shown = std::make_shared<CCodeItem>();
        shown->Initialise(db, item.Key());
        pane.Initialise(paneLibrary(db), itemRecord(shown));
        pane.show();
        // The caret on a brace, to show its match.
        pane.textBox()->setCursorPosition(7, 0);
        // Delivers the events still pending from showing the pane and moving the caret before the
        // picture is taken.
        QCoreApplication::processEvents();
        const QString file =
            out + (dark ? QStringLiteral("/editor-dark.png") : QStringLiteral("/editor-light.png"));
        // The .png suffix picks the image format. A failure ends the run with 1, so when the light
        // picture fails the dark one is not tried.
        if (!pane.grab().save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
