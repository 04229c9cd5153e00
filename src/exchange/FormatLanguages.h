#pragma once

#include <QString>

// The program's languages (LanguageGuess ids) as plain files name them: by a file's extension or whole
// name, by a Markdown fence's info string, by a VS Code language id; and back.
namespace FormatLanguages {

// "Makefile" -> makefile, "CMakeLists.txt" -> cmake, "x.py" -> python; empty when the name says nothing.
QString fromFileName(const QString& fileName);
// The extension a file of that language gets, without the dot ("txt" for plain text and unknown ids).
QString extensionFor(const QString& language);
// "py", "python3", "c++", "sh", "bash" -> a language id; empty for none known.
QString fromInfoString(const QString& info);
// The fence's info string for a language ("" for plain text).
QString infoStringFor(const QString& language);
// VS Code's language ids ("shellscript", "javascriptreact", "bat") -> a language id; empty for none.
QString fromVsCodeId(const QString& id);
// A language id -> VS Code's id ("" for plain text).
QString vsCodeIdFor(const QString& language);

} // namespace FormatLanguages
