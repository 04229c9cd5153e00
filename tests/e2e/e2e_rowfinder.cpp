// Looks at a window as a person would and tells where its highlighted row is: grabs the window from
// the X server and finds the band of the selection colour in a strip of it.
//
//   e2e_rowfinder WINDOW-ID X Y WIDTH HEIGHT [#RRGGBB]
//
// Prints the middle y of the highlighted band (window pixels) and exits 0; exits 1 when the strip
// shows no band of a row's height.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

namespace {

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 20 && std::abs(qGreen(a) - qGreen(b)) <= 20 &&
           std::abs(qBlue(a) - qBlue(b)) <= 20;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: e2e_rowfinder WINDOW-ID X Y WIDTH HEIGHT [#RRGGBB]\n");
        return 2;
    }
    const WId window = args.at(1).toULongLong(nullptr, 0);
    const QRect strip(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
    // Qt's own style paints the selection in this blue.
    const QRgb colour = QColor(args.size() > 6 ? args.at(6) : QStringLiteral("#308cc6")).rgb();

    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(window, strip.x(), strip.y(), strip.width(), strip.height())
                             .toImage();
    if (image.isNull())
        return 1;
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        int hits = 0;
        for (int x = 0; x < image.width(); ++x)
            hits += near(image.pixel(x, y), colour) ? 1 : 0;
        if (hits * 2 > image.width()) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    const int height = last - first + 1;
    if (first < 0 || height < 10 || height > 40)
        return 1;
    std::printf("%d\n", strip.y() + first + height / 2);
    return 0;
}
