/*
 * Loads the translations of the Qt libraries and then the program's own for one locale. Qt asks
 * the translator installed last first, so the order in install() lets the program's texts win.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translations {
namespace {

const QString Prefix = QStringLiteral("_");

bool installFirst(const QLocale& locale, const QString& name, const QStringList& searched)
{
    for (const QString& folder : searched) {
        // The application owns an installed translator, which must outlive this call; one that
        // fails to load is deleted at once.
        auto translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, name, Prefix, folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace

QStringList folders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/translations"),
            QDir::cleanPath(programDir + QStringLiteral("/../share/trovella/translations"))};
}

bool install(const QLocale& locale, const QStringList& ownFolders)
{
    if (!QCoreApplication::instance())
        return false;
    const QStringList libraries{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // Missing library texts are tolerated: only the program's own translation decides the result.
    installFirst(locale, QStringLiteral("qtbase"), libraries);
    installFirst(locale, QStringLiteral("qscintilla"), libraries);
    return installFirst(locale, QStringLiteral("trovella"), ownFolders);
}

} // namespace Translations
