// Draws the program's picture (Icons::icon("APP")) into the PNGs that the desktop uses for the
// installed program, or checks that committed PNGs still show that picture.
//
//   trovella_mkicons DIR          writes DIR/trovella-<size>.png for every size
//   trovella_mkicons --check DIR  fails when a PNG in DIR is missing or differs from the drawing
#include "Icons.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Sizes[] = {16, 32, 48, 64, 128, 256};

QImage drawn(int size)
{
    return Icons::icon(QStringLiteral("APP"))
        .pixmap(QSize(size, size), 1.0)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Antialiasing may differ by a step between Qt builds; a changed design moves far more than that.
bool sameImage(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8 || std::abs(qAlpha(p) - qAlpha(q)) > 8)
                return false;
        }
    }
    return true;
}

QString fileFor(const QString& dir, int size)
{
    return dir + QStringLiteral("/trovella-%1.png").arg(size);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool check = !args.isEmpty() && args.first() == QLatin1String("--check");
    if (args.size() != (check ? 2 : 1)) {
        std::fprintf(stderr, "usage: trovella_mkicons [--check] DIR\n");
        return 2;
    }
    const QString dir = args.last();
    int failures = 0;
    for (int size : Sizes) {
        const QImage image = drawn(size);
        const QString path = fileFor(dir, size);
        if (check) {
            const QImage stored(path);
            if (stored.isNull() || !sameImage(stored.convertToFormat(QImage::Format_ARGB32), image)) {
                std::fprintf(stderr, "%s differs from Icons::icon(\"APP\") at %dx%d\n", qPrintable(path),
                             size, size);
                ++failures;
            }
        } else if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
