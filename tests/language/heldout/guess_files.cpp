#include "LanguageGuess.h"

#include <QFile>
#include <cstdio>

// Prints the guess for each file named on the command line, one per line: "guess<TAB>file".
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QString guessed = LanguageGuess::guess(QString::fromUtf8(file.readAll()));
        std::printf("%s\t%s\n", qPrintable(guessed), argv[i]);
    }
    return 0;
}
