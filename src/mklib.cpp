// Makes the empty default library beside the program at build time; an existing file is left alone.
#include "CodeLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: trovella_mklib LIBRARY\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(path))
        return 0;
    try {
        CodeLibrary::createEmptyLibrary(path);
    } catch (const TrovellaError& e) {
        std::fprintf(stderr, "trovella_mklib: %s\n", e.what());
        return 1;
    }
    return 0;
}
