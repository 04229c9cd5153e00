#pragma once

#include <QLocale>
#include <QStringList>

// The program's texts in the user's language: its own translation and those of the libraries whose
// texts it shows (Qt's standard dialogs and buttons, the code editor's menu).
namespace Translations {

// Where the program's own translations may be, in the order searched: the folder beside the program
// (the build tree) and the installed share folder.
QStringList folders();

// Loads the translations for the locale's languages that exist and installs them in the application
// object, which must exist and owns them. Answers whether the program's own translation was found;
// without one the program speaks English.
bool install(const QLocale& locale = QLocale(), const QStringList& ownFolders = folders());

} // namespace Translations
