#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The languages the code view knows, and a guess of a text's language. No widgets, no database.
namespace LanguageGuess {

// Every language by its id, the text stored for a user's choice; "plain" first.
struct Language
{
    const char* id;
    const char* name; // as the combo box shows it
};
const QList<Language>& languages();

inline const QString PlainText = QStringLiteral("plain");

// The language's name for an id, empty for an unknown id.
QString displayName(const QString& id);
bool isKnown(const QString& id);

// The language that text most likely is, from its first lines only (so the time does not grow with the
// text): a "#!" line, markup and a diff's headers decide at once; otherwise lines that only one
// language writes score for it. "plain" when nothing stands out.
QString guess(QStringView text);

} // namespace LanguageGuess
